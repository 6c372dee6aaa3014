// Explosives in a whole game: the client module (A) and this build's client
// (B) stand side by side on the blue team. A's frag grenade goes off between
// them: both clients play the blast and shake, B is told to go deaf (7) and
// is, and the server hurts B. A's flash grenade gives B 6 and the white flash
// layer. A's timed charge counts down on both clients' LCD digits. B's own
// grenade, thrown with its fire button, reaches A the same way.
#include <gtest/gtest.h>

#include <algorithm>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/hud_layers.h"
#include "clientshell/kn_sound.h"
#include "common/item_ids.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace {

class ExplosivesLoopbackTest : public kntest::PlayerLoopbackTest {
protected:
    void SetUp() override {
        PlayerLoopbackTest::SetUp();
        if (HasFatalFailure()) return;
        Host();
        JoinModuleClient("Thrower", &a);
        if (HasFatalFailure()) return;
        ASSERT_NE(ShellA().GetPlayerClient(), nullptr);
        a->Physics()->SetObjectDims(Thrower().GetEngineObject(), Vector3(kHalfWidth, kHalfHeight, kHalfWidth));
    }
    // Both take the blue team's first class, the buyer (A unless named) buys the item, both spawn.
    void Spawn(uint8_t item, standin::ClientEngine* buyer = nullptr) {
        for (standin::ClientEngine* client : {a, static_cast<standin::ClientEngine*>(&engine)}) ChooseTeam(*client, 0, 1);
        SendFrom(buyer ? *buyer : *a, MID_BUY_ITEM, [&](EngineMessage* m) {
            for (uint8_t byte : {uint8_t{1}, uint8_t{255}, item, uint8_t{0}}) m->WriteByte(byte);
        });
        Frames(2);
        for (standin::ClientEngine* client : {a, static_cast<standin::ClientEngine*>(&engine)}) AskToSpawn(*client);
        ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3 && Thrower().GetLifeState() == 3; }));
        Frames(5);
    }

    GameClientShell& ShellA() { return *static_cast<GameClientShell*>(game.ShellOf(*a)); }
    PlayerClient& Thrower() { return *ShellA().GetPlayerClient(); }
    // A's slot holding the item; -1 when it holds none.
    int SlotOf(uint8_t item) {
        for (int slot = 0; slot < InventoryClient::kSlotCount; ++slot)
            if (ItemBase* held = Thrower().GetInventoryClient().GetItem(slot); held && held->GetItemId() == item)
                return slot;
        return -1;
    }
    // A takes the item in hand on the server.
    void Hold(uint8_t item) {
        const int slot = SlotOf(item);
        ASSERT_GE(slot, 0) << int(item);
        SendFrom(*a, MID_SELECT_SLOT, [&](EngineMessage* m) { m->WriteByte(static_cast<uint8_t>(slot)); });
        Frames(5);
        HandStowKey(*a);
        Frames(60);
    }
    // The item's pin pulled (27 with the slot) and, half a second on, the
    // overhand throw (24) from A's eye straight down at its feet.
    void Throw(uint8_t item) {
        const int slot = SlotOf(item);
        SendFrom(*a, MID_LAW_FIRE, [&](EngineMessage* m) { m->WriteByte(static_cast<uint8_t>(slot)); });
        Frames(15);
        Vector3 eye;
        Thrower().GetEyePosition(&eye);
        SendFrom(*a, MID_GRENADE_THROW, [&](EngineMessage* m) {
            m->WriteVectorC(eye);
            m->WriteVector(Vector3(0.0f, -1.0f, 0.0f));
            m->WriteWord(50);
        });
    }
    static int ActiveOf(GameClientShell& shell, int32_t sfx) {
        int count = 0;
        for (LinkedListNode* node = shell.GetFXManager().m_Active.m_pHead; node; node = node->m_pNext)
            count += static_cast<const SpriteFXInstance*>(node->m_pData)->m_Sfx == sfx ? 1 : 0;
        return count;
    }

    standin::ClientEngine* a = nullptr;
};

TEST_F(ExplosivesLoopbackTest, AFragGrenadeBlastsShakesDeafensAndHurts) {
    Spawn(ITEM_FRAG_GRENADE);
    Hold(ITEM_FRAG_GRENADE);
    const size_t healthBefore = SentTo(engine, MID_HEALTH).size();
    int blastsSeen = 0;
    bool shookA = false, shookB = false;
    tap->effectAfter = [&](ObjectHandle, const std::vector<uint8_t>& bytes) {
        if (bytes.empty() || bytes[0] != MID_GRENADE_DETONATE) return;
        ++blastsSeen;
        shookB = shell->GetFXManager().m_ShakeTime > 0.0f;
        EXPECT_GT(ActiveOf(*shell, 156), 0);
    };
    Throw(ITEM_FRAG_GRENADE);
    ASSERT_TRUE(FramesUntil([&] { return blastsSeen > 0; }, 300));
    // A reads the same frame's messages after B.
    shookA = ShellA().GetFXManager().m_ShakeTime > 0.0f;
    EXPECT_GT(ActiveOf(ShellA(), 156), 0);
    Frames(5);
    tap->effectAfter = nullptr;
    EXPECT_EQ(blastsSeen, 1) << "played once: B had the grenade before it went off";
    EXPECT_TRUE(shookA);
    EXPECT_TRUE(shookB);
    EXPECT_FALSE(SentTo(engine, MID_DEAFEN).empty());
    EXPECT_TRUE(KnSound_GetDeafness().active);
    const auto health = SentTo(engine, MID_HEALTH);
    ASSERT_GT(health.size(), healthBefore) << "the server's blast damage";
    EXPECT_LT(standin::MessageDecoder(game.Server().GetCore(), health.back()).Float(), 100.0f);
}

// A flash grenade at B's side: B reads 6 and its HUD's flash layer turns white.
TEST_F(ExplosivesLoopbackTest, AFlashGrenadeWhitensTheScreen) {
    ASSERT_NE(g_pPlayerHud, nullptr);
    HudScreenFlash* flash = g_pPlayerHud->GetFlashLayer();
    ASSERT_NE(flash, nullptr);
    Spawn(ITEM_FLASH_GRENADE);
    Hold(ITEM_FLASH_GRENADE);
    float whiteAtMessage = -1.0f;
    tap->after = [&](uint8_t id, const std::vector<uint8_t>&) {
        if (id == MID_FLASH_EFFECT) whiteAtMessage = flash->GetAlpha();
    };
    Throw(ITEM_FLASH_GRENADE);
    ASSERT_TRUE(FramesUntil([&] { return !SentTo(engine, MID_FLASH_EFFECT).empty(); }, 300));
    tap->after = nullptr;
    const auto sent = SentTo(engine, MID_FLASH_EFFECT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_GT(standin::MessageDecoder(game.Server().GetCore(), sent[0]).Byte(), 0);
    EXPECT_EQ(whiteAtMessage, 255.0f);
}

// A timed charge planted on a wall ahead of A (facing half right, from
// 50 units) with 9 seconds: both clients
// paint 9 on it, ask the server for the time left, and count down with it.
TEST_F(ExplosivesLoopbackTest, ATimedChargeCountsDownOnBothClients) {
    for (standin::Core* c : {&game.Server().GetCore(), &core(), &a->GetCore()})
        c->AddBox(Vector3(-700.0f, -kHalfHeight, -430.0f), Vector3(-200.0f, 200.0f, -410.0f));
    Spawn(ITEM_TIMED_C4);
    Hold(ITEM_TIMED_C4);
    SendFrom(*a, MID_SET_ITEM_TIMER, [](EngineMessage* m) { m->WriteByte(9); });
    auto record = [](GameClientShell& shell) -> const ObjectFXRecord* {
        for (LinkedListNode* node = shell.GetFXManager().m_ObjectFX.m_pHead; node; node = node->m_pNext)
            if (static_cast<const ObjectFXRecord*>(node->m_pData)->m_Kind == 7)
                return static_cast<const ObjectFXRecord*>(node->m_pData);
        return nullptr;
    };
    ASSERT_TRUE(FramesUntil([&] { return record(*shell) && record(ShellA()); }, 60));
    const ObjectHandle charge = record(*shell)->m_hObject, chargeOnA = record(ShellA())->m_hObject;
    EXPECT_GE(record(*shell)->m_Countdown, 8);
    EXPECT_GE(record(ShellA())->m_Countdown, 8);
    Frames(30 * 4);
    for (GameClientShell* client : {shell, &ShellA()}) {
        SCOPED_TRACE(client == shell ? "B" : "A");
        const ObjectFXRecord* counting = record(*client);
        ASSERT_NE(counting, nullptr);
        EXPECT_GE(counting->m_Countdown, 3);
        EXPECT_LE(counting->m_Countdown, 5);
    }
    EXPECT_FALSE(Sent(MID_ITEM_TIME_LEFT).empty()) << "B asked the server";
    for (auto [client, object] : {std::pair{static_cast<standin::ClientEngine*>(&engine), charge}, std::pair{a, chargeOnA}}) {
        standin::EffectObjectInfo digits;
        ASSERT_TRUE(client->InspectEffect(object, &digits));
        EXPECT_EQ(digits.modelDecals.size(), 2u);
    }
}

// A planted charge reaches each client once: a client in the world gets the
// message at its place (it has the pooled charge already), one joining later
// the charge's own message with the charge. Each keeps one record of it.
TEST_F(ExplosivesLoopbackTest, APlantedChargeReachesEachClientOnce) {
    for (standin::Core* c : {&game.Server().GetCore(), &core(), &a->GetCore()})
        c->AddBox(Vector3(-700.0f, -kHalfHeight, -430.0f), Vector3(-200.0f, 200.0f, -410.0f));
    Spawn(ITEM_TIMED_C4);
    Hold(ITEM_TIMED_C4);
    int plants = 0;
    tap->effectAfter = [&](ObjectHandle, const std::vector<uint8_t>& bytes) {
        plants += !bytes.empty() && bytes[0] == MID_PLANTED_ITEM_FX;
    };
    SendFrom(*a, MID_SET_ITEM_TIMER, [](EngineMessage* m) { m->WriteByte(9); });
    Frames(30);
    tap->effectAfter = nullptr;
    standin::ClientEngine* late = nullptr;
    JoinModuleClient("Late", &late);
    if (HasFatalFailure()) return;
    Frames(3);
    EXPECT_EQ(plants, 1);
    for (GameClientShell* client : {shell, static_cast<GameClientShell*>(game.ShellOf(*late))}) {
        SCOPED_TRACE(client == shell ? "in the world" : "joined later");
        int records = 0;
        for (LinkedListNode* node = client->GetFXManager().m_ObjectFX.m_pHead; node; node = node->m_pNext) ++records;
        EXPECT_EQ(records, 1);
    }
}

// The other way round, through this client's own grenade: selected with its
// key, primed and thrown with the fire button. The client module's player
// plays the blast and shakes, is told to go deaf and is hurt by the server.
TEST_F(ExplosivesLoopbackTest, AGrenadeThrownWithTheFireButtonReachesTheOtherClient) {
    Spawn(ITEM_FRAG_GRENADE, &engine);
    GUI_SetScreen(kScreenHud);
    InventoryClient& inventory = Player().GetInventoryClient();
    int slot = -1;
    for (int s = InventoryClient::kGunSlots; s < InventoryClient::kSlotCount; ++s)
        if (inventory.GetPresentItem(s) && inventory.GetItem(s)->GetItemId() == ITEM_FRAG_GRENADE) slot = s;
    ASSERT_GE(slot, 0);
    // The select keys take the slots in the order 0, 1, 2, 9, 3 ... 8, 10.
    static constexpr int kKeyOfSlot[InventoryClient::kSlotCount] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 3, 10};
    shell->OnCommandOn(commands::kSelect1 + kKeyOfSlot[slot]);
    shell->OnCommandOff(commands::kSelect1 + kKeyOfSlot[slot]);
    ASSERT_TRUE(FramesUntil([&] { return inventory.GetCurrentItemId() == ITEM_FRAG_GRENADE; }, 150));
    Frames(5);
    HandStowKey(engine);
    Frames(90);
    const size_t healthBefore = SentTo(*a, MID_HEALTH).size();
    bool shookA = false;
    int blastsOnA = 0;
    tap->effectAfter = [&](ObjectHandle, const std::vector<uint8_t>& bytes) {
        if (bytes.empty() || bytes[0] != MID_GRENADE_DETONATE) return;
        EXPECT_GT(ActiveOf(*shell, 156), 0);
    };
    shell->OnCommandOn(commands::kPrimary);
    Frames(20);
    shell->OnCommandOff(commands::kPrimary);
    ASSERT_EQ(Sent(MID_GRENADE_THROW).size(), 1u);
    ASSERT_TRUE(FramesUntil([&] {
        blastsOnA = ActiveOf(ShellA(), 156);
        shookA = ShellA().GetFXManager().m_ShakeTime > 0.0f;
        return blastsOnA > 0;
    }, 300));
    tap->effectAfter = nullptr;
    EXPECT_TRUE(shookA);
    Frames(5);
    EXPECT_FALSE(SentTo(*a, MID_DEAFEN).empty());
    const auto health = SentTo(*a, MID_HEALTH);
    ASSERT_GT(health.size(), healthBefore) << "the server's blast damage";
    EXPECT_LT(standin::MessageDecoder(game.Server().GetCore(), health.back()).Float(), 100.0f);
}

// A client joining after A's grenade went off is not shown the blast: the
// spent grenade waits in the pool with nothing left for a newcomer to play.
TEST_F(ExplosivesLoopbackTest, AClientJoiningAfterABlastDoesNotReplayIt) {
    Spawn(ITEM_FRAG_GRENADE);
    Hold(ITEM_FRAG_GRENADE);
    int blastsSeen = 0;
    tap->effectAfter = [&](ObjectHandle, const std::vector<uint8_t>& bytes) {
        if (!bytes.empty() && bytes[0] == MID_GRENADE_DETONATE) ++blastsSeen;
    };
    Throw(ITEM_FRAG_GRENADE);
    ASSERT_TRUE(FramesUntil([&] { return blastsSeen > 0; }, 300));
    tap->effectAfter = nullptr;
    Frames(200);
    standin::ClientEngine* late = nullptr;
    JoinModuleClient("Late", &late);
    if (HasFatalFailure()) return;
    GameClientShell& lateShell = *static_cast<GameClientShell*>(game.ShellOf(*late));
    EXPECT_EQ(ActiveOf(lateShell, 156), 0);
    EXPECT_EQ(lateShell.GetFXManager().m_ShakeTime, 0.0f);
    EXPECT_EQ(lateShell.GetFXManager().m_ObjectFX.m_pHead, nullptr);
}

}  // namespace
