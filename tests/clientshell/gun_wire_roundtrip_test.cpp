// The client gun's messages read by the server module in a loopback game, and
// the server's answers read by the client gun: each step is what the player's
// gun does, the messages it wrote, what the server told the other player and
// what it answered the owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace {

constexpr uint8_t kGunWireMachinePistol = 0;  // single or automatic
constexpr uint8_t kGunWireLaserPistol = 3;     // bought with its laser (attachment 0)
constexpr uint8_t kGunWireShotgun = 9;         // loads one round at a time
constexpr uint8_t kGunWireRevolver = 5;        // fires straight from its magazine

class GunWireTest : public kntest::PlayerLoopbackTest {
public:
    // This client holds the gun (with the attachment, 255 for none), drawn on both
    // sides; a rival watches from its team.
    void SetUpGame(uint8_t item, uint8_t attachments, uint32_t specialty = 1) {
        Host();
        rival = &Join("Rival");
        ChooseTeam(engine, 0, specialty);
        ChooseTeam(rival->engine, 0, 1);
        SendFrom(engine, MID_BUY_ITEM, [&](EngineMessage* m) {
            m->WriteByte(1);
            m->WriteByte(255);
            m->WriteByte(item);
            m->WriteByte(attachments == 255 ? 0 : 1);
            m->WriteByte(attachments == 255 ? 0 : attachments);
        });
        Frames(2);
        AskToSpawn(engine);
        AskToSpawn(rival->engine);
        ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
        Frames(10);
        GUI_SetScreen(kScreenHud);
        Hold(item);
    }
    void Hold(uint8_t item) { HoldGun(item, &gun); }
    // The selector turns until the gun is in that mode.
    void SelectMode(int32_t mode) {
        for (int i = 0; i < 4 && gun->m_FireMode != mode; ++i) {
            gun->UpdateFireSelector();
            Frames(30);
        }
        ASSERT_EQ(gun->m_FireMode, mode);
    }

    void Command(int command, int frames) {
        shell->OnCommandOn(command);
        Frames(frames);
        shell->OnCommandOff(command);
        Frames(frames);
    }

    kntest::TracingClientEngine& Client() { return engine; }

    kntest::ScriptedClient* rival = nullptr;
    GunClient* gun = nullptr;
};

// The gun's messages this client wrote since the mark, in order.
const std::vector<uint8_t> kGunWireIds = {MID_WEAPON_FIRE,      MID_WEAPON_DRY_FIRE, MID_WEAPON_FIRE_AUTO,
                                          MID_WEAPON_FIRE_STOP, MID_KNIFE_ATTACK,    MID_FIRE_MODE_CHANGE,
                                          MID_RELOAD_ROUND};

struct GunWireStep {
    const char* name;
    std::function<void(GunWireTest&)> act;
    std::vector<uint8_t> written;   // by this client's gun
    std::vector<uint8_t> relayed;   // by the server to the rival, each naming this player and (0-3) its gun
    std::function<void(GunWireTest&, standin::Core& server, const std::vector<standin::SentMessage>& answers)>
        answered;  // the server's 91 and 92 to this client, and what the gun made of them
};

// The server's count of the gun in 91 and 92 (item, rounds with the chambered
// one, spare) is the client gun's after the last of them.
void ExpectCountTaken(GunWireTest& t, standin::Core& server, const std::vector<standin::SentMessage>& answers,
                      uint8_t id, size_t expected) {
    size_t seen = 0;
    for (const auto& answer : answers) {
        if (answer.id != id) continue;
        ++seen;
        standin::MessageDecoder d(server, answer);
        EXPECT_EQ(d.Byte(), t.gun->GetItemId());
        const uint8_t rounds = d.Byte();
        const uint8_t spare = d.Byte();
        EXPECT_TRUE(d.AtEnd());
        if (&answer != &answers.back()) continue;
        EXPECT_EQ(t.gun->RoundsLeft(), rounds);
        EXPECT_EQ(t.gun->m_Spare & 0xFF, spare);
    }
    EXPECT_GT(seen, 0u) << int(id);
    EXPECT_EQ(seen, expected) << int(id);
}

const std::vector<GunWireStep> kGunWireSteps = {
    // In single mode the server relays the report's shot.
    {"single shot", [](GunWireTest& t) { t.SelectMode(GUN_MODE_SINGLE); t.Pull(); },
     {MID_WEAPON_FIRE}, {MID_WEAPON_FIRE}, {}},
    {"selector to automatic", [](GunWireTest& t) { t.SelectMode(GUN_MODE_AUTOMATIC); },
     {MID_FIRE_MODE_CHANGE}, {}, {}},
    // The server took the mode from 35. A tap sends only the first round's
    // report: the others see that one shot, and no run.
    {"tap in automatic mode", [](GunWireTest& t) { t.Pull(); },
     {MID_WEAPON_FIRE}, {MID_WEAPON_FIRE}, {}},
    // Held, the run starts with the second round: the first is its own shot.
    {"automatic run", [](GunWireTest& t) { t.Pull(6); },
     {MID_WEAPON_FIRE, MID_WEAPON_FIRE_AUTO, MID_WEAPON_FIRE_STOP},
     {MID_WEAPON_FIRE, MID_WEAPON_FIRE_AUTO, MID_WEAPON_FIRE_STOP}, {}},
    {"selector back to single, shot", [](GunWireTest& t) { t.SelectMode(GUN_MODE_SINGLE); t.Pull(); },
     {MID_FIRE_MODE_CHANGE, MID_WEAPON_FIRE}, {MID_WEAPON_FIRE}, {}},
    // A dry pull the server disagrees with: its 91 gives the client the server's count.
    {"dry pull with rounds on the server", [](GunWireTest& t) {
         t.gun->SetAmmo(0, t.gun->m_Spare);
         t.gun->m_Chambered = 0;
         t.Pull();
     },
     {MID_WEAPON_DRY_FIRE}, {},
     [](GunWireTest& t, standin::Core& server, const std::vector<standin::SentMessage>& answers) {
         ExpectCountTaken(t, server, answers, MID_WEAPON_AMMO, 1);
     }},
    // The reload key goes out in the report; the server's 92 starts the gun's reload.
    {"reload", [](GunWireTest& t) {
         t.Command(commands::kReload, 1);
         t.Frames(10);
     },
     {}, {},
     [](GunWireTest& t, standin::Core& server, const std::vector<standin::SentMessage>& answers) {
         // The server answers each of its frames while the report carries the key; the first starts the reload.
         ExpectCountTaken(t, server, answers, MID_WEAPON_RELOADED, answers.size());
         EXPECT_FALSE(answers.empty());
         EXPECT_NE(t.gun->m_Reloading, 0);
     }},
};

const std::vector<GunWireStep> kGunWireLaserSteps = {
    // The laser's requests (codes 3 and 4) reach the others as its states.
    {"laser on and off", [](GunWireTest& t) {
         for (int i = 0; i < 2; ++i) {
             t.gun->ToggleTacLas();
             t.Frames(30);  // past the gun's wait after a switch
         }
     },
     {MID_KNIFE_ATTACK, MID_KNIFE_ATTACK}, {MID_GUN_LIGHT_STATE_3, MID_GUN_LIGHT_STATE_4}, {}},
};

// A round-by-round reload cut short by the trigger: the client writes its
// count in 43 while the server answers the reload key with 92.
const std::vector<GunWireStep> kGunWireShotgunSteps = {
    {"two shots", [](GunWireTest& t) { t.Pull(); t.Frames(30); t.Pull(); t.Frames(30); },
     {MID_WEAPON_FIRE, MID_WEAPON_FIRE}, {MID_WEAPON_FIRE, MID_WEAPON_FIRE}, {}},
    {"reload cut short", [](GunWireTest& t) {
         t.Command(commands::kReload, 1);
         t.Frames(3);  // the reload runs on both sides, before the client loads its first round
         t.Pull();
     },
     {MID_RELOAD_ROUND}, {},
     [](GunWireTest& t, standin::Core& server, const std::vector<standin::SentMessage>& answers) {
         ExpectCountTaken(t, server, answers, MID_WEAPON_RELOADED, answers.size());
     }},
};

void RunGunWireSteps(GunWireTest& t, const std::vector<GunWireStep>& steps) {
    standin::Core& server = t.game.Server().GetCore();
    const uint8_t index = static_cast<uint8_t>(t.Player().GetPlayerIndex());
    for (const GunWireStep& step : steps) {
        SCOPED_TRACE(step.name);
        t.Client().ClearClientMessages();
        t.rival->shell.received.clear();
        const size_t mark = server.SentMessages().size();
        step.act(t);

        std::vector<uint8_t> written;
        for (const auto& message : t.Client().ClientMessages())
            for (uint8_t id : kGunWireIds)
                if (message.id == id) written.push_back(id);
        EXPECT_EQ(written, step.written);

        std::vector<uint8_t> relayed;
        for (const auto& [id, bytes] : t.rival->shell.received) {
            const bool shot = id <= MID_WEAPON_FIRE_STOP;
            if (!shot && (id < MID_GUN_LIGHT_STATE_1 || id > MID_GUN_LIGHT_STATE_4)) continue;
            relayed.push_back(id);
            ASSERT_FALSE(bytes.empty());
            EXPECT_EQ(bytes[0], index);
            if (shot && id != MID_WEAPON_FIRE_STOP) {
                ASSERT_EQ(bytes.size(), 2u);
                EXPECT_EQ(bytes[1], t.gun->GetItemId());
            }
        }
        EXPECT_EQ(relayed, step.relayed);

        std::vector<standin::SentMessage> answers;
        const auto& sent = server.SentMessages();
        for (size_t i = mark; i < sent.size(); ++i)
            if (sent[i].id == MID_WEAPON_AMMO || sent[i].id == MID_WEAPON_RELOADED) answers.push_back(sent[i]);
        if (step.answered) {
            step.answered(t, server, answers);
        } else {
            EXPECT_TRUE(answers.empty());
        }
    }
}

TEST_F(GunWireTest, LightRequestsOfTheClientGun) {
    ASSERT_NO_FATAL_FAILURE(SetUpGame(kGunWireLaserPistol, 0));
    RunGunWireSteps(*this, kGunWireLaserSteps);
}

TEST_F(GunWireTest, ReloadRoundOfTheClientGun) {
    ASSERT_NO_FATAL_FAILURE(SetUpGame(kGunWireShotgun, 255, 0));  // a specialty that may buy it
    RunGunWireSteps(*this, kGunWireShotgunSteps);
    // The cut reload ends on both sides (each player's movement record completes
    // it) and the gun fires again; then the reload key's 92 carries the client's
    // count: the server reconciled with the client's 43.
    ASSERT_TRUE(FramesUntil([&] { return gun->m_Reloading == 0; }, 200));
    EXPECT_EQ(gun->m_ReloadInterrupted, 0);
    const int32_t rounds = gun->RoundsLeft();
    Client().ClearClientMessages();
    Pull();
    EXPECT_EQ(gun->RoundsLeft(), rounds - 1);
    ASSERT_FALSE(Client().ClientMessages().empty());
    EXPECT_EQ(Client().ClientMessages().front().id, MID_WEAPON_FIRE);

    standin::Core& server = game.Server().GetCore();
    const size_t mark = server.SentMessages().size();
    const int32_t left = gun->RoundsLeft(), spare = gun->m_Spare;
    Command(commands::kReload, 1);
    // The request rides on the next state report (eight a second).
    const auto& sent = server.SentMessages();
    auto reloaded = [&] {
        return std::find_if(sent.begin() + static_cast<std::ptrdiff_t>(mark), sent.end(),
                            [](const standin::SentMessage& m) { return m.id == MID_WEAPON_RELOADED; });
    };
    FramesUntil([&] { return reloaded() != sent.end(); }, 8);
    auto answer = reloaded();
    ASSERT_NE(answer, sent.end());
    standin::MessageDecoder d(server, *answer);
    EXPECT_EQ(d.Byte(), gun->GetItemId());
    EXPECT_EQ(d.Byte(), left);
    EXPECT_EQ(d.Byte(), spare & 0xFF);
}

// A revolver that counts two rounds more than the server: the shot past the
// server's count is the server's cue to send its 0, and the next pull clicks
// dry; the server fires neither.
TEST_F(GunWireTest, TheServersEmptyCountEmptiesTheRevolver) {
    ASSERT_NO_FATAL_FAILURE(SetUpGame(kGunWireRevolver, 255));
    for (int shot = 0; shot < 6; ++shot) Pull();
    ASSERT_EQ(gun->RoundsLeft(), 0);
    gun->m_Magazine = 2;
    gun->m_Chambered = 1;
    Pull();
    ASSERT_EQ(gun->RoundsLeft(), 0);
    Client().ClearClientMessages();
    rival->shell.received.clear();
    Pull();
    std::vector<uint8_t> written;
    for (const auto& message : Client().ClientMessages())
        if (message.id <= MID_WEAPON_FIRE_STOP) written.push_back(message.id);
    EXPECT_EQ(written, std::vector<uint8_t>{MID_WEAPON_DRY_FIRE});
    for (const auto& [id, bytes] : rival->shell.received) EXPECT_NE(id, MID_WEAPON_FIRE);
}

TEST_F(GunWireTest, ClientGunMessagesAndTheServersAnswers) {
    ASSERT_NO_FATAL_FAILURE(SetUpGame(kGunWireMachinePistol, 255));
    RunGunWireSteps(*this, kGunWireSteps);
}

}  // namespace
