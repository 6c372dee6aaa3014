// Shots across a loopback game of the server module with this build's client
// at either end. As the victim it paints the decals the server names and plays
// the hit reaction; as the shooter its shots go through a wall, wound and kill
// the rival, and the others see them replayed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "common/damage_decal_names.h"
#include "tests/clientshell/player_loopback_fixture.h"
#include "tests/support/fighter_boxes.h"

namespace {

constexpr uint8_t kShotGun = 0;  // a machine pistol, single shots
constexpr float kShotRange = 400.0f;
constexpr float kShotChest = 28.0f;  // above a body's centre
constexpr uint32_t kShotWallSurface = 22;  // soft wood: bullets pass it

class ShotRoundTripTest : public kntest::PlayerLoopbackTest {
public:
    void SetUp() override {
        PlayerLoopbackTest::SetUp();
        tap->after = [this](uint8_t id, const std::vector<uint8_t>&) { read.push_back(id); };
    }
    // This client (team 0) and the rival (team 1) buy the gun and spawn; a
    // third player joins team 0 and spawns too.
    void StartFight() {
        Host();
        rival = &Join("Rival");
        third = &Join("Third");
        ChooseTeam(engine, 0, 1);
        ChooseTeam(rival->engine, 1, 1);
        ChooseTeam(third->engine, 0, 1);
        for (standin::ClientEngine* buyer : {static_cast<standin::ClientEngine*>(&engine), &rival->engine})
            SendFrom(*buyer, MID_BUY_ITEM, [](EngineMessage* m) {
                for (uint8_t byte : {uint8_t{1}, uint8_t{255}, kShotGun, uint8_t{0}, uint8_t{0}}) m->WriteByte(byte);
            });
        Frames(2);
        for (standin::ClientEngine* c : Clients()) AskToSpawn(*c);
        ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
        Frames(10);
        GUI_SetScreen(kScreenHud);
        standin::Core& server = game.Server().GetCore();
        for (standin::ClientEngine* c : Clients()) {
            standin::ObjectInfo info;
            ASSERT_TRUE(server.Inspect(ServerObjectOf(*c), &info));
            server.SetModelNodeBoxes(info.model, kntest::FighterNodeBoxes());
            game.Server().Physics()->SetObjectDims(ServerObjectOf(*c), Vector3(kHalfWidth, kHalfHeight, kHalfWidth));
        }
    }
    std::vector<standin::ClientEngine*> Clients() { return {&engine, &rival->engine, &third->engine}; }
    // The rival takes its gun (from the slot the server handed it) in hand.
    void RivalHolds() {
        int slot = -1;
        for (const auto& [id, bytes] : rival->shell.received)
            if (id == MID_INVENTORY_ADD && bytes.size() >= 2 && bytes[0] == kShotGun) slot = bytes[1];
        ASSERT_NE(slot, -1);
        SendFrom(rival->engine, MID_SELECT_SLOT, [&](EngineMessage* m) { m->WriteByte(static_cast<uint8_t>(slot)); });
        Frames(1);
        HandStowKey(rival->engine);
        Frames(90);
    }
    // This client's own entry among the characters.
    OtherPlayerClient* Own() { return Character(Player().GetPlayerIndex()); }
    OtherPlayerClient* Character(int32_t index) {
        for (OtherPlayerClient& character : shell->m_OtherPlayers)
            if (index != -1 && character.GetPlayerIndex() == index) return &character;
        return nullptr;
    }
    OtherPlayerClient* Named(const char* name) {
        for (OtherPlayerClient& character : shell->m_OtherPlayers)
            if (character.GetPlayerIndex() != -1 && std::string(character.GetName()) == name) return &character;
        return nullptr;
    }
    // The server's instant effects since the mark that start with this id.
    std::vector<std::vector<uint8_t>> EffectsAt(uint8_t id, size_t mark) {
        std::vector<std::vector<uint8_t>> out;
        const auto& effects = game.Server().EffectsAt();
        for (size_t i = mark; i < effects.size(); ++i)
            if (!effects[i].bytes.empty() && effects[i].bytes[0] == id) out.push_back(effects[i].bytes);
        return out;
    }
    // The server's messages since the mark with this id.
    std::vector<const standin::SentMessage*> ServerSent(uint8_t id, size_t mark) {
        std::vector<const standin::SentMessage*> out;
        const auto& sent = game.Server().GetCore().SentMessages();
        for (size_t i = mark; i < sent.size(); ++i)
            if (sent[i].id == id) out.push_back(&sent[i]);
        return out;
    }
    static size_t Count(const kntest::ScriptedClient& client, uint8_t id) {
        return static_cast<size_t>(std::count_if(client.shell.received.begin(), client.shell.received.end(),
                                                 [&](const auto& entry) { return entry.first == id; }));
    }

    Vector3 Pos(standin::ClientEngine& client) { return ServerPosition(ServerObjectOf(client)); }

    kntest::ScriptedClient* rival = nullptr;
    kntest::ScriptedClient* third = nullptr;
    std::vector<uint8_t> read;  // by this client, in order
};

// The rival fires at this client's chest: the server's decals (5) name records
// of the one sample file that this client paints on its own character, and its
// hit reaction (183, an instant effect) reaches the character. The model
// object comes with message 175; its special-effect copy (175) stays with the
// object for clients that get it later, and this client has it already.
TEST_F(ShotRoundTripTest, ThisClientAsTheVictim) {
    int bound = 0, copies = 0;  // own models bound by the message; copies of it on objects this client had
    tap->before = [&](uint8_t id, const std::vector<uint8_t>& bytes) {
        if (id != MID_MODEL_OBJECT || bytes.empty()) return;
        if (OtherPlayerClient* character = Character(static_cast<int8_t>(bytes[0]))) character->SetModelObject(nullptr);
    };
    tap->after = [&, readId = tap->after](uint8_t id, const std::vector<uint8_t>& bytes) {
        readId(id, bytes);
        if (id != MID_MODEL_OBJECT) return;
        standin::MessageDecoder message(core(), bytes);
        const int32_t index = static_cast<int8_t>(message.Byte());
        const ObjectHandle object = message.Object();
        OtherPlayerClient* character = Character(index);
        if (character && character == Own() && object && character->GetModelObject() == object) ++bound;
    };
    tap->effectAfter = [&](ObjectHandle object, const std::vector<uint8_t>& bytes) {
        if (object && !bytes.empty() && bytes[0] == MID_MODEL_OBJECT && object == engine.GetClientObject()) ++copies;
    };
    ASSERT_NO_FATAL_FAILURE(StartFight());
    EXPECT_GT(bound, 0);
    EXPECT_EQ(copies, 0);
    tap->before = nullptr;
    tap->effectAfter = nullptr;
    ASSERT_NO_FATAL_FAILURE(RivalHolds());

    const Vector3 body = Pos(engine);
    game.Server().SetObjectPos(ServerObjectOf(rival->engine), body + Vector3(0.0f, 0.0f, 300.0f));
    const size_t mark = game.Server().GetCore().SentMessages().size();
    const size_t effectMark = game.Server().EffectsAt().size();
    trace().clear();
    const Vector3 eye = Pos(rival->engine) + Vector3(0.0f, 40.0f, 0.0f);
    const Vector3 aim = body + Vector3(0.0f, kShotChest, 0.0f) - eye;
    SendFrom(rival->engine, MID_WEAPON_FIRE, [&](EngineMessage* m) {
        m->WriteVectorC(eye);
        m->WriteVectorB(aim * (1.0f / aim.Length()));
    });
    Frames(5);

    OtherPlayerClient* own = Own();
    ASSERT_NE(own, nullptr);
    const PlayerDamage& damage = shell->m_PlayerDamage;
    const auto decals = ServerSent(MID_PLAYER_DAMAGE_DECAL, mark);
    ASSERT_FALSE(decals.empty());
    ASSERT_EQ(damage.GetDecalCount(own), static_cast<int32_t>(decals.size()));
    for (size_t k = 0; k < decals.size(); ++k) {
        SCOPED_TRACE(k);
        standin::MessageDecoder d(game.Server().GetCore(), *decals[k]);
        EXPECT_EQ(d.Byte(), Player().GetPlayerIndex());
        d.Byte();  // flags
        const uint8_t anim = d.Byte();
        bool painted = false;
        for (int32_t n = 0; n < damage.GetDecalCount(own); ++n) painted |= damage.GetDecal(own, n)->m_Anim == anim;
        EXPECT_TRUE(painted);
        // The server's index names a record of the type it picked, in the client's table too.
        const PlayerDamageAnim* record = damage.GetDamageAnim(anim);
        ASSERT_NE(record, nullptr);
        if (k == 0)
            EXPECT_TRUE(record->m_Type == PDT_ENTER || record->m_Type == PDT_KEVELAR) << record->m_Type;
        else
            EXPECT_EQ(record->m_Type, PDT_EXIT);
    }
    standin::EffectObjectInfo model;
    ASSERT_TRUE(engine.InspectEffect(own->GetModelObject(), &model));
    EXPECT_EQ(model.modelDecals.size(), decals.size());

    const auto reactions = EffectsAt(MID_HIT_REACTION, effectMark);
    ASSERT_EQ(reactions.size(), 1u);
    ASSERT_GE(reactions[0].size(), 3u);
    EXPECT_EQ(reactions[0][1], Player().GetPlayerIndex());
    const std::string reaction = "CharacterNodeControl::ApplyHitReaction " + std::to_string(reactions[0][1]) + " " +
                                 std::to_string(reactions[0][2]) + " ";
    EXPECT_EQ(CallsOf({reaction}).size(), 1u) << reaction;
}

// The road of one shot in a fight: this client's trigger goes through its gun
// as 0 with its eye and aim; the server traces it through a wooden wall into
// the rival, wounds and, with later rounds, kills it. The rival reads its hit
// effect, health, decal, death and the hit reaction (an instant effect); the
// shot is replayed to the others; the third player reads the rival's health
// state and the kill; this client reads the others' hit effect, the kill and
// its reward.
TEST_F(ShotRoundTripTest, ThisClientsShotsThroughAWallKillTheRival) {
    ASSERT_NO_FATAL_FAILURE(StartFight());
    GunClient* gun = nullptr;
    ASSERT_NO_FATAL_FAILURE(HoldGun(kShotGun, &gun));
    // This client looks down at the chest of the rival, who stands level with it.
    const Vector3 body = Pos(engine);
    Vector3 eye, aim, level;
    Player().GetEyePosition(&eye);
    Player().GetForward(&level);
    level.y = 0.0f;
    level = level * (1.0f / level.Length());
    const float pitch = std::atan((eye.y - body.y - kShotChest) / kShotRange);
    Player().SetPitch(pitch);
    game.Server().SetObjectPos(ServerObjectOf(rival->engine), body + level * kShotRange);
    // A wooden wall between them, a closed level's far wall behind.
    for (standin::Core* side : {&game.Server().GetCore(), &core()}) {
        side->AddSlab(body + level * (kShotRange / 2.0f), level * -1.0f, 4.0f, kShotWallSurface);
        side->AddSlab(body + level * (kShotRange * 3.0f), level * -1.0f, 16.0f, 0);
    }
    Frames(2);
    Player().GetEyePosition(&eye);
    Player().GetForward(&aim);
    engine.ClearClientMessages();
    for (auto* other : {rival, third}) {
        other->shell.received.clear();
        other->shell.effects.clear();
    }
    read.clear();
    trace().clear();

    OtherPlayerClient* b = Named("Rival");
    ASSERT_NE(b, nullptr);
    // The rival reads its own death notice: life state 5.
    auto dead = [&] {
        for (const auto& [id, bytes] : rival->shell.received) {
            if (id != MID_DEATH) continue;
            standin::MessageDecoder d(core(), bytes);
            if (d.Byte() == b->GetPlayerIndex() && d.DWord() == 5) return true;
        }
        return false;
    };
    // Each shot from the same aim: the kick raises the view.
    for (int shot = 0; shot < 20 && !dead(); ++shot) {
        Player().SetPitch(pitch);
        Frames(1);
        Pull();
    }
    ASSERT_TRUE(dead()) << "the rival lives";

    const auto reports = Sent(MID_WEAPON_FIRE);
    ASSERT_GE(reports.size(), 2u);
    standin::MessageDecoder report(core(), reports[0].bytes);
    EXPECT_LT((report.VecC() - eye).Length(), 1.0f);
    EXPECT_LT((report.VecB() - aim).Length(), 0.02f);
    // Through the item's command and the gun, a shell ejected per shot.
    EXPECT_GE(CallsOf({"GunClient::PrimaryHeld " + std::to_string(kShotGun)}).size(), reports.size());
    EXPECT_EQ(CallsOf({"GunClient::EjectShell 1"}).size(), reports.size());

    const uint8_t a = static_cast<uint8_t>(Player().GetPlayerIndex());
    for (uint8_t id : {MID_HIT_FX, MID_HEALTH, MID_PLAYER_DAMAGE_DECAL}) EXPECT_GT(Count(*rival, id), 0u) << int(id);
    for (const auto& [id, bytes] : rival->shell.received) {
        if (id == MID_PLAYER_DAMAGE_DECAL) {
            EXPECT_EQ(bytes.at(0), b->GetPlayerIndex());
        }
    }
    EXPECT_TRUE(std::any_of(rival->shell.effects.begin(), rival->shell.effects.end(), [&](const auto& effect) {
        return effect.first == nullptr && effect.second.size() > 2 && effect.second[0] == MID_HIT_REACTION &&
               effect.second[1] == b->GetPlayerIndex();
    }));
    // Each report replayed to the others, naming this player and its gun.
    for (auto* other : {rival, third}) {
        size_t replays = 0;
        for (const auto& [id, bytes] : other->shell.received)
            if (id == MID_WEAPON_FIRE) replays += bytes == std::vector<uint8_t>{a, kShotGun};
        EXPECT_EQ(replays, reports.size());
    }
    for (uint8_t id : {MID_CLIENT_HEALTH_STATE, MID_KILL}) EXPECT_GT(Count(*third, id), 0u) << int(id);
    for (uint8_t id : {MID_HIT_FX_2, MID_KILL, MID_CASH_ADD})
        EXPECT_NE(std::find(read.begin(), read.end(), id), read.end()) << int(id);
}

}  // namespace
