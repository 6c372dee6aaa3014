// The server module's writers read by this build's client readers, and the
// client's writers read by the server module, in one loopback game: each
// message as the real writer produced it, checked field by field where the
// reader keeps it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "common/client_services.h"
#include "clientshell/other_player_client.h"
#include "common/player_class_table.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace {

constexpr float kWireTolerance = 0.01f;
constexpr float kPi = 3.14159265f;

// What the client held before a message arrived.
struct WireBefore {
    int32_t cash = 0;
    size_t trace = 0;
    int32_t spare[3] = {};
};

class PlayerWireTest : public kntest::PlayerLoopbackTest {
public:
    using Check = void (*)(PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore& before);

    // Every message of the ids with a check is checked after the client read it.
    void CheckEachMessage(const std::map<uint8_t, Check>& checks) {
        tap->before = [this](uint8_t, const std::vector<uint8_t>&) {
            PlayerClient* player = shell->GetPlayerClient();
            m_before.cash = player ? player->m_Cash : 0;
            m_before.trace = trace().size();
            for (int slot = 0; slot < 3; ++slot)
                m_before.spare[slot] = player ? player->GetInventoryClient().GetGun(slot)->m_Spare : 0;
        };
        tap->after = [this, checks](uint8_t id, const std::vector<uint8_t>& bytes) {
            const auto found = checks.find(id);
            if (found == checks.end()) return;
            ++checked[id];
            SCOPED_TRACE(testing::Message() << "message " << int(id) << " #" << checked[id]);
            standin::MessageDecoder decoder(game.Server().GetCore(), bytes);
            found->second(*this, decoder, m_before);
        };
    }
    // Whether the client's trace got this line while it read the message.
    bool TracedSince(const WireBefore& before, const std::string& line) const {
        for (size_t i = before.trace; i < trace().size(); ++i)
            if (trace()[i] == line) return true;
        return false;
    }
    OtherPlayerClient* Other(int32_t index) { return shell->GetOtherPlayer(index); }
    GameClientShell& Shell() { return *shell; }

    std::map<uint8_t, int> checked;

private:
    WireBefore m_before;
};

std::string Formatted(const char* format, float value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, kWireTolerance);
    EXPECT_NEAR(actual.y, expected.y, kWireTolerance);
    EXPECT_NEAR(actual.z, expected.z, kWireTolerance);
}

int64_t ClampedCash(int64_t value) { return std::clamp<int64_t>(value, 0, 2147483647); }

// Server writers (their names in the row's comment) and what their fields become on the client.
const std::map<uint8_t, PlayerWireTest::Check> kServerWriters = {
    // Actor::SetSpawnFlag
    {MID_SPAWN_FLAG, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         EXPECT_EQ(t.Player().m_SpawnFlag, d.Byte());
     }},
    // Actor::SetSpecialty, Actor::ResetScore: the class row's 30 speeds
    {MID_CLASS_SPEEDS, [](PlayerWireTest&, standin::MessageDecoder& d, const WireBefore&) {
         const uint8_t specialty = d.Byte();
         const PlayerClassInfo* row = PlayerClassTable::Get(specialty);
         ASSERT_NE(row, nullptr);
         for (int i = 0; i < PlayerClassTable::kSpeedValues; ++i) EXPECT_EQ(row->m_SpeedMatrix[i], d.Float()) << i;
         EXPECT_TRUE(d.AtEnd());
     }},
    // Actor::SetCash, Actor::GiveRoundCash
    {MID_CASH_TOTAL, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         EXPECT_EQ(t.Player().m_Cash, ClampedCash(d.Long()));
     }},
    // Actor::AddCash, Actor::AddCashSilently
    {MID_CASH_ADD, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore& before) {
         EXPECT_EQ(t.Player().m_Cash, ClampedCash(int64_t{before.cash} + d.Long()));
     }},
    // Actor::SubtractCash
    {MID_CASH_SUBTRACT, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore& before) {
         EXPECT_EQ(t.Player().m_Cash, ClampedCash(int64_t{before.cash} - d.Long()));
     }},
    // Actor::SetPosition, Actor::Teleport
    {MID_SET_POSITION, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         ExpectNear(t.Player().m_Pos, d.Vec());
     }},
    // Actor::Teleport: pitch and yaw
    {MID_SET_VIEW, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         const Vector3 angles = d.Vec();
         EXPECT_FLOAT_EQ(t.Player().GetPitch(), angles.x);
         EXPECT_FLOAT_EQ(t.Player().GetYaw(), angles.y);
     }},
    // Actor::SetArmour: the status byte; the speed scale after it is not read
    {MID_ACTOR_164, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         EXPECT_EQ(t.Player().GetArmourType(), d.Byte());
         d.Float();
         EXPECT_TRUE(d.AtEnd());
     }},
    // Player::SendPositionCorrection
    {MID_POSITION_CORRECTION, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         ExpectNear(t.Player().m_Pos, d.Vec());
     }},
    // Player::UpdateIncapacitated, Player::FinishDeathAnimation: down for good (a byte 1 the client
    // does not read) or up again (no byte); either ends the dead mode and the held commands
    {MID_DEAD_MODE, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore& before) {
         if (!d.AtEnd()) {
             EXPECT_EQ(d.Byte(), 1);
         }
         EXPECT_TRUE(d.AtEnd());
         EXPECT_TRUE(t.TracedSince(before, "HUD_SetDeadMode 0"));
         EXPECT_EQ(t.Player().m_PreviousLifeState, 4);
         EXPECT_EQ(t.Player().m_Commands, 0u);
         EXPECT_EQ(t.Player().m_Latched, 0u);
     }},
    // Player::Spawn: no fields; the client's input starts afresh
    {MID_HEALTH_RESET, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         EXPECT_TRUE(d.AtEnd());
         EXPECT_EQ(t.Player().m_InputResetPending, 1);
         EXPECT_EQ(GuiManager::s_LastHealth, 100.0f);
     }},
    // Actor::SendHealth
    {MID_HEALTH, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore& before) {
         const float health = d.Float();
         EXPECT_EQ(GuiManager::s_LastHealth, health);
         EXPECT_TRUE(t.TracedSince(before, Formatted("HUD_SetHealth %g", health)));
     }},
    // Actor::SendDeathNotice: the character's life state, and the local player's when it is its own
    {MID_DEATH, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         const uint8_t index = d.Byte();
         const uint32_t state = d.DWord();
         ASSERT_NE(t.Other(index), nullptr);
         EXPECT_EQ(t.Other(index)->GetLifeState(), static_cast<int32_t>(state));
         if (index == t.Player().GetPlayerIndex()) {
             EXPECT_EQ(t.Player().GetLifeState(), static_cast<int32_t>(state));
         }
     }},
    // Actor::SendHealth: the character's health for the others
    {MID_CLIENT_HEALTH_STATE, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         const uint8_t index = d.Byte();
         const int16_t health = static_cast<int16_t>(d.Word());
         ASSERT_NE(t.Other(index), nullptr);
         EXPECT_EQ(t.Other(index)->GetHealth(), std::min<float>(health, t.Other(index)->GetHealthCap()));
     }},
    // Actor::SendTimerToClient
    {MID_SPAWN_WAIT_TIME, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore& before) {
         EXPECT_TRUE(t.TracedSince(before, Formatted("HUD_SetTtdTimer %g", d.Float())));
     }},
    // Actor::SetCountdown and the round's timers
    {MID_COUNTDOWN_TIME, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore& before) {
         EXPECT_TRUE(t.TracedSince(before, Formatted("HUD_SetRoundTimer %g", d.Float())));
     }},
    // Actor::SendModelObject
    {MID_MODEL_OBJECT, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         const uint8_t index = d.Byte();
         ASSERT_NE(t.Other(index), nullptr);
         EXPECT_EQ(t.Other(index)->GetModelObject(), d.Object());
     }},
    // Player::RequestSpecialty: the player index first
    {MID_SPECIALTY_CHANGED, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         const uint8_t index = d.Byte();
         const uint32_t specialty = d.DWord();
         ASSERT_NE(t.Other(index), nullptr);
         if (specialty <= 8) {
             EXPECT_EQ(t.Other(index)->GetSpecialty(), static_cast<int32_t>(specialty));
         }
     }},
    // GameServerShell::CreatePlayer: index, uploads, voice
    {MID_CLIENT_JOINED, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         d.Byte();
         EXPECT_EQ(t.Player().m_Joined, 1);
         EXPECT_EQ(t.Shell().m_ServerBadges, d.Byte());
         EXPECT_EQ(t.Shell().m_ServerVoice, d.Byte());
     }},
    // InventoryServer::SendAdd: the item in its slot (objective items name no slot)
    {MID_INVENTORY_ADD, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         const uint8_t id = d.Byte();
         const uint8_t slot = d.Byte();
         ASSERT_LT(slot, InventoryClient::kSlotCount);
         const ItemBase* item = t.Player().GetInventoryClient().GetPresentItem(slot);
         ASSERT_NE(item, nullptr);
         EXPECT_EQ(item->GetItemId(), id);
     }},
    // InventoryServer::SendRemove
    {MID_INVENTORY_REMOVE, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         const uint8_t slot = d.Byte();
         ASSERT_LT(slot, InventoryClient::kSlotCount);
         EXPECT_EQ(t.Player().GetInventoryClient().GetPresentItem(slot), nullptr);
     }},
    // GunServer::SendAttachments: the word, the gun, its slot
    {MID_GUN_ATTACHMENTS, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         const uint32_t word = d.DWord();
         const uint8_t id = d.Byte();
         const uint8_t slot = d.Byte();
         ASSERT_LT(slot, 3);
         GunClient* gun = t.Player().GetInventoryClient().GetGun(slot);
         EXPECT_EQ(gun->GetItemId(), id);
         EXPECT_EQ(gun->m_AttachmentWord, word);
     }},
    // AmmoBox::Refill: each gun of a named slot takes a clip more while its spare stays below its reserve
    {MID_AMMOBOX_REFILL, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore& before) {
         const uint8_t flags = d.Byte();
         static constexpr uint8_t kBits[3] = {0x4, 0x2, 0x1};
         int named = 0;
         for (int slot = 0; slot < 3; ++slot) {
             GunClient* gun = t.Player().GetInventoryClient().GetGun(slot);
             if (!(flags & kBits[slot]) || !gun->IsPresent()) continue;
             ++named;
             const GunInfo& row = g_GunInfoRows[gun->GetItemId()];
             const bool extended = (gun->m_AttachmentWord & kAttachMagazineA) != 0;
             const int32_t clip = extended ? row.m_RoundsExt : row.m_RoundsStd;
             const int32_t clips = extended ? row.m_ClipsExt : row.m_ClipsStd;
             const int32_t more = before.spare[slot] + clip;
             EXPECT_EQ(gun->m_Spare, more < clip * (clips - 1) ? more : before.spare[slot]) << slot;
         }
         EXPECT_GT(named, 0);
     }},
    // Player::SendCustomTexture: another player's badge half
    {MID_PLAYER_TEXTURE, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         const uint8_t index = d.Byte();
         const uint8_t half = d.Byte();
         ASSERT_NE(t.Other(index), nullptr);
         ASSERT_LT(half, 2);
         EXPECT_EQ(t.Other(index)->m_HalfReceived[half], 1);
         for (int i = 0; i < OtherPlayerClient::kBadgeHalf; ++i)
             ASSERT_EQ(t.Other(index)->m_BadgeHalves[half][i], d.Byte()) << i;
     }},
};

// The shot relays: the shooter's gun on the others' side takes the item and counts the shot.
void ExpectShot(PlayerWireTest& t, standin::MessageDecoder& d, int counter, uint8_t* shooter = nullptr) {
    const uint8_t index = d.Byte();
    if (shooter) *shooter = index;
    ASSERT_NE(t.Other(index), nullptr);
    GunClient& gun = t.Other(index)->GetGun();
    if (counter < 2) {
        EXPECT_EQ(gun.GetItemId(), d.Byte());
    }
    EXPECT_GT(gun.m_RemoteShots[counter], 0);
}

const std::map<uint8_t, PlayerWireTest::Check> kShotWriters = {
    // GunServer::RelayShot: a single shot
    {MID_WEAPON_FIRE, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) { ExpectShot(t, d, 0); }},
    // GunServer::Fire: a burst's first round (the others' gun runs as in automatic fire)
    {MID_WEAPON_BURST_START, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore& before) {
         uint8_t index = 0;
         ExpectShot(t, d, 1, &index);
         EXPECT_TRUE(t.TracedSince(before, "OtherPlayerClient::OnStartBurstFire " + std::to_string(index)));
     }},
    // GunServer::CheckFullAuto, GunServer::Fire: a pull that fires nothing new; the shooter's
    // gun row names the sound
    {MID_WEAPON_DRY_FIRE, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         const uint8_t index = d.Byte();
         const uint8_t row = d.Byte();
         EXPECT_TRUE(d.AtEnd());
         ASSERT_NE(t.Other(index), nullptr);
         EXPECT_NE(t.Other(index)->GetEngineObject(), nullptr);
         EXPECT_EQ(t.Other(index)->GetGun().GetItemId(), row);
     }},
    // GunServer::CheckFullAuto
    {MID_WEAPON_FIRE_AUTO, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) { ExpectShot(t, d, 1); }},
    // GunServer::SendFireStop
    {MID_WEAPON_FIRE_STOP, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) { ExpectShot(t, d, 2); }},
    // Player::ReadAliveReport: another player's pitch byte as its head's bias
    {MID_NODE_BIAS, [](PlayerWireTest& t, standin::MessageDecoder& d, const WireBefore&) {
         const uint8_t index = d.Byte();
         ASSERT_NE(t.Other(index), nullptr);
         EXPECT_EQ(t.Other(index)->m_Aim, static_cast<int8_t>(d.Byte()));
     }},
};

constexpr uint8_t kPistol = 1;     // single shots only
constexpr uint8_t kBurstSmg = 17;     // single, burst or automatic; a commando's second slot
constexpr uint32_t kCommando = 0;     // the class whose cash buys it

class PlayerWireGameTest : public PlayerWireTest {
public:
    // A gun bought into any free slot.
    void Buy(standin::ClientEngine& from, uint8_t gun) {
        SendFrom(from, MID_BUY_ITEM, [&](EngineMessage* m) {
            m->WriteByte(1);
            m->WriteByte(255);
            m->WriteByte(gun);
            m->WriteByte(0);
        });
        Frames(2);
    }
    // The stand-in gives world models neither size nor ray hits: these get a
    // box reaching above the eye.
    void MakeRayTargets(const std::vector<ObjectHandle>& objects) {
        for (ObjectHandle object : objects) {
            game.Server().Physics()->SetObjectDims(object, Vector3(20.0f, 100.0f, 20.0f));
            uint32_t flags = 0;
            game.Server().Common()->GetObjectFlags(object, 0, &flags);
            game.Server().Common()->SetObjectFlags(object, 0, flags | OF_RAY_HIT);
        }
    }
    ObjectEntryPoints* ServerEntryOf(standin::ClientEngine& client) {
        return static_cast<ObjectEntryPoints*>(game.Server().GetClientUserData(HandleOf(client)));
    }
    ObjectHandle Named(const char* name) {
        ObjectHandle found[2] = {};
        return game.Server().FindNamedObjects(name, found, 2) == 1 ? found[0] : nullptr;
    }
};

TEST_F(PlayerWireGameTest, ServerWritersReachTheClientReaders) {
    std::map<uint8_t, Check> checks = kServerWriters;
    checks.insert(kShotWriters.begin(), kShotWriters.end());
    CheckEachMessage(checks);
    // A player who goes down bleeds out within the test's wait.
    folder.Write("kestrane/server.cfg", "logevents 1\nIncapacitatedTime 3\n");
    Host();
    // Another player with a badge joins: the server hands its badge to this client.
    kntest::ScriptedClient& rival = Join("Rival", true);
    ChooseTeam(engine, 0, 1);
    ChooseTeam(rival.engine, 0, kCommando);
    // Purchases before the spawn: a pistol and an attachment it is offered.
    Buy(engine, kPistol);
    // Sold, it leaves its slot (81); bought again for what follows.
    SendFrom(engine, MID_SELL_ITEM, [](EngineMessage* m) {
        m->WriteByte(1);
        m->WriteByte(2);
        m->WriteByte(kPistol);
    });
    Frames(2);
    Buy(engine, kPistol);
    const uint8_t attachment = g_GunInfoRows[kPistol].m_OfferedAttachments[0];
    ASSERT_NE(attachment, 255);
    SendFrom(engine, MID_BUY_ATTACHMENT, [&](EngineMessage* m) {
        m->WriteByte(2);
        m->WriteByte(kPistol);
        m->WriteByte(attachment);
    });
    Frames(2);
    // Selling the attachment pays it back; armour replaces the class's own.
    SendFrom(engine, MID_CHANGE_AMMO, [&](EngineMessage* m) {
        m->WriteByte(2);
        m->WriteByte(kPistol);
        m->WriteByte(attachment);
    });
    Frames(2);
    SendFrom(engine, MID_BUY_ARMOUR, [](EngineMessage* m) { m->WriteByte(1); });
    Buy(rival.engine, kBurstSmg);
    AskToSpawn(engine);
    AskToSpawn(rival.engine);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
    Frames(10);

    // The other player takes its gun: the engine reports the stow animation's key.
    SendFrom(rival.engine, MID_SELECT_SLOT, [](EngineMessage* m) { m->WriteByte(1); });
    Frames(2);
    char stowKey[] = "KEY_STOW_GUN";
    ServerEntryOf(rival.engine)->OnEngineMessage(NOTIFY_MODEL_KEY, stowKey, 0.0f);
    Frames(45);
    // The other player fires a single shot, a burst, then automatic fire (a second
    // pull while it runs fires nothing new) and its end, and looks down.
    const Vector3 muzzle = ServerPosition(ServerObjectOf(rival.engine)) + Vector3(0.0f, 40.0f, 0.0f);
    for (uint8_t mode : {0, 1}) {
        SendFrom(rival.engine, MID_FIRE_MODE_CHANGE, [&](EngineMessage* m) { m->WriteByte(mode); });
        Frames(10);
        SendFrom(rival.engine, MID_WEAPON_FIRE, [&](EngineMessage* m) {
            m->WriteVectorC(muzzle);
            m->WriteVectorB(Vector3(1.0f, 0.0f, 0.0f));
        });
        Frames(15);
    }
    SendFrom(rival.engine, MID_FIRE_MODE_CHANGE, [](EngineMessage* m) { m->WriteByte(2); });
    Frames(10);
    SendFrom(rival.engine, MID_WEAPON_FIRE_AUTO);
    Frames(3);
    SendFrom(rival.engine, MID_WEAPON_FIRE_AUTO);
    Frames(1);
    SendFrom(rival.engine, MID_WEAPON_FIRE_STOP, [](EngineMessage* m) { m->WriteByte(255); });
    SendFrom(rival.engine, MID_PLAYER_UPDATE, [](EngineMessage* m) {
        m->WriteByte(3);
        m->WriteByte(0);
        m->WriteByte(0);
        m->WriteVector(Vector3());
        m->WriteByte(static_cast<uint8_t>(-40));
    });
    Frames(10);
    // The client's object is moved far off and walks: its report is refused with 106.
    engine.Physics()->TeleportObject(Player().GetEngineObject(),
                                     ServerPosition(ServerObjectOf(engine)) + Vector3(0.0f, 0.0f, 400.0f), 1);
    shell->OnCommandOn(commands::kForward);
    EXPECT_TRUE(FramesUntil([&] { return checked[MID_POSITION_CORRECTION] > 0; }, 30));
    shell->OnCommandOff(commands::kForward);
    // A fall of 600: the player goes down (the stand-in's death animation ends
    // when told), bleeds out, and 95 ends its dead mode.
    SendFrom(engine, MID_FALL_START, [](EngineMessage* m) { m->WriteFloat(600.0f); });
    SendFrom(engine, MID_FALL_LAND, [](EngineMessage* m) {
        m->WriteFloat(0.0f);
        m->WriteFloat(1.0f);
    });
    standin::Core& server = game.Server().GetCore();
    for (int i = 0; i < 40 && checked[MID_DEAD_MODE] == 0; ++i) {
        Frames(1, 0.25f);
        const auto trackers = server.Trackers(ServerObjectOf(engine));
        if (!trackers.empty()) server.SetAnimDone(trackers[0], true);
    }
    bool wentDown = false;
    for (const auto& notice : SentTo(engine, MID_DEATH))
        wentDown |= notice.bytes.size() == 5 && notice.bytes[0] == Player().GetPlayerIndex() && notice.bytes[1] == 4;
    EXPECT_TRUE(wentDown) << "incapacitated before its dead mode";

    // Every writer above reached this client and was read.
    for (uint8_t id : {MID_SPAWN_FLAG, MID_CLASS_SPEEDS, MID_CASH_TOTAL, MID_CASH_ADD, MID_CASH_SUBTRACT,
                       MID_SET_POSITION, MID_SET_VIEW, MID_ACTOR_164, MID_POSITION_CORRECTION, MID_HEALTH_RESET,
                       MID_HEALTH, MID_DEATH, MID_CLIENT_HEALTH_STATE, MID_SPAWN_WAIT_TIME, MID_COUNTDOWN_TIME,
                       MID_MODEL_OBJECT, MID_SPECIALTY_CHANGED, MID_CLIENT_JOINED, MID_INVENTORY_ADD,
                       MID_INVENTORY_REMOVE, MID_GUN_ATTACHMENTS, MID_PLAYER_TEXTURE, MID_WEAPON_FIRE,
                       MID_WEAPON_BURST_START, MID_WEAPON_DRY_FIRE, MID_WEAPON_FIRE_AUTO, MID_WEAPON_FIRE_STOP,
                       MID_NODE_BIAS, MID_DEAD_MODE})
        EXPECT_GT(checked[id], 0) << "message " << int(id) << " never arrived";
}

// A report's fields as the client wrote them in life state 3.
struct WireReport {
    uint8_t content = 0;
    Vector3 position;
    int8_t heading = 0;
    int8_t pitch = 0;
};

WireReport ReadReport(standin::Core& core, const std::vector<uint8_t>& bytes) {
    standin::MessageDecoder d(core, bytes);
    WireReport report;
    EXPECT_EQ(d.Byte(), 3);
    report.content = d.Byte();
    if (report.content & 0x1) report.position = d.Vec();
    if (report.content & 0x8) d.DWord();
    report.heading = static_cast<int8_t>(d.Byte());
    d.Vec();
    report.pitch = static_cast<int8_t>(d.Byte());
    EXPECT_TRUE(d.AtEnd());
    return report;
}

// The server's replies to the client's messages, read back: the use key's 132
// and 181 reach the object used; the drop key's 83 goes out after the stow;
// the reports move its object and tell the others the pitch; a new name
// reaches the others.
TEST_F(PlayerWireGameTest, ClientWritersReachTheServerReaders) {
    CheckEachMessage(kServerWriters);
    Host();
    kntest::ScriptedClient& rival = Join("Rival");
    ChooseTeam(engine, 0, 1);
    ChooseTeam(rival.engine, 0, 1);
    Buy(engine, kPistol);
    AskToSpawn(engine);
    AskToSpawn(rival.engine);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
    Frames(10);
    const ObjectHandle self = ServerObjectOf(engine);
    ASSERT_NE(self, nullptr);

    // 132 and 181 from the use key: the ammo box ahead refills (237); the
    // panel to the right starts its hold (137: 0 and its period) and turning
    // away from it ends the hold (137: -1, -1).
    const ObjectHandle box = Named("Blue Ammo");
    const ObjectHandle panel = Named("Blue Panel");
    ASSERT_TRUE(box && panel);
    MakeRayTargets({box, panel});
    // The rival's body would stand in the way of the use ray.
    const ObjectHandle rivalBody = ServerObjectOf(rival.engine);
    ASSERT_NE(rivalBody, nullptr);
    game.Server().SetObjectPos(rivalBody, Vector3(3000.0f, 0.0f, 3000.0f));
    engine.ClearClientMessages();
    Player().SetYaw(0.0f);
    Frames(12);
    shell->OnCommandOn(commands::kUse);
    Frames(2);
    shell->OnCommandOff(commands::kUse);
    Frames(2);
    Player().SetYaw(kPi / 2.0f);
    Frames(12);
    shell->OnCommandOn(commands::kUse);
    Frames(2);
    Player().SetYaw(kPi);
    Frames(12);
    shell->OnCommandOff(commands::kUse);
    Frames(2);
    std::vector<ObjectHandle> used, released;
    for (const auto& m : Sent(MID_ACTIVATE)) used.push_back(standin::MessageDecoder(core(), m.bytes).Object());
    for (const auto& m : Sent(MID_DEACTIVATE)) released.push_back(standin::MessageDecoder(core(), m.bytes).Object());
    EXPECT_EQ(used, (std::vector<ObjectHandle>{box, panel}));
    EXPECT_EQ(released, (std::vector<ObjectHandle>{box, panel}));
    EXPECT_EQ(checked[MID_AMMOBOX_REFILL], 1);
    std::vector<std::pair<float, float>> progress;
    for (const auto& m : SentTo(engine, MID_PROGRESS)) {
        standin::MessageDecoder d(game.Server().GetCore(), m);
        const float first = d.Float();
        progress.emplace_back(first, d.Float());
    }
    EXPECT_EQ(progress, (std::vector<std::pair<float, float>>{{0.0f, 4.0f}, {-1.0f, -1.0f}}));

    // 83 from the drop key with the pistol in hand, once its stow is over; the
    // server drops it silently (no 81: the client has taken it out). Items
    // change on the HUD screen, which the (stand-in) team menus would have shown.
    GUI_SetScreen(kScreenHud);
    shell->OnCommandOn(commands::kSelect1 + 2);
    shell->OnCommandOff(commands::kSelect1 + 2);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetInventoryClient().GetCurrentItemId() == kPistol; }, 150));
    Frames(30);
    shell->OnCommandOn(commands::kDropItem);
    Frames(2);
    shell->OnCommandOff(commands::kDropItem);
    Frames(60);
    const auto drops = Sent(MID_DROP_ITEM);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(standin::MessageDecoder(core(), drops[0].bytes).Byte(), 2);
    EXPECT_EQ(checked[MID_INVENTORY_REMOVE], 0);
    EXPECT_EQ(Player().GetInventoryClient().GetPresentItem(2), nullptr);

    // 103: a walk forward (run, the settings' default) and a look down; the
    // server's object stands where the client last wrote its position.
    Player().SetYaw(0.0f);
    shell->OnCommandOn(commands::kForward);
    Frames(15);
    shell->OnCommandOff(commands::kForward);
    Player().SetPitch(0.5f);
    Frames(15);
    std::vector<standin::ClientSentMessage> reports;
    for (const auto& report : Sent(MID_PLAYER_UPDATE))
        if (!report.bytes.empty() && report.bytes[0] == 3) reports.push_back(report);
    ASSERT_FALSE(reports.empty());
    WireReport moved;
    for (const auto& report : reports) {
        const WireReport fields = ReadReport(core(), report.bytes);
        if (fields.content & 0x1) moved = fields;
    }
    EXPECT_GT(moved.position.z, -480.0f + 100.0f) << "it walked";
    // The position goes out only from a frame that moved; a stop between
    // reports leaves the last one written up to a report's walk behind.
    const Vector3 gap = moved.position - Player().m_Pos;
    EXPECT_LT(gap.Length(), 385.0f / 8.0f + 1.0f);
    ExpectNear(ServerPosition(self), moved.position);
    const WireReport last = ReadReport(core(), reports.back().bytes);
    EXPECT_NE(last.pitch, 0);
    const int8_t index = static_cast<int8_t>(Player().GetPlayerIndex());
    bool biasSeen = false;
    for (const auto& [id, bytes] : rival.shell.received)
        if (id == MID_NODE_BIAS && bytes.size() == 2 && static_cast<int8_t>(bytes[0]) == index)
            biasSeen = static_cast<int8_t>(bytes[1]) == last.pitch;
    EXPECT_TRUE(biasSeen) << "the others get the pitch byte as written";
    Player().SetPitch(0.0f);

    // 151: a new name goes to everybody.
    Player().SetName("Wired");
    Player().SendName();
    Frames(2);
    std::string told;
    for (const auto& [id, bytes] : rival.shell.received)
        if (id == MID_PLAYER_INFO) {
            standin::MessageDecoder d(game.Server().GetCore(), bytes);
            if (static_cast<int8_t>(d.Byte()) != index) continue;
            d.DWord();
            told = d.String();
        }
    EXPECT_EQ(told, "Wired");
}

}  // namespace
