// The joining, team, specialty and player-state messages, driven through the
// shell's client-message callback in a world with two teams.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/anim_controller.h"
#include "common/equip_item_base.h"
#include "common/player_class_table.h"
#include "object/equip_item_server.h"
#include "object/level_props.h"
#include "object/objective.h"
#include "object/rotator.h"
#include "object/seam_trace.h"
#include "object/vip_objective.h"
#include "object/destructible.h"
#include "object/doors.h"
#include "object/ai_services.h"
#include "object/speakers.h"
#include "object/vehicles.h"
#include "object/world_services.h"
#include "tests/object/match_world.h"

namespace {

using kntest::MatchWorld;
using kntest::TeamObject;

std::vector<std::string> g_JoinTrace;
void RecordJoinSeam(const char* call) { g_JoinTrace.push_back(call); }

// An objective whose state report is recorded.
class ReportingObjective : public Objective {
public:
    void OnInitialUpdate(uint32_t) override { g_pEngine->SetDeactivationMode(m_hObject, 1); }
    void SendState(ClientHandle client, uint8_t announce) override {
        g_JoinTrace.push_back("SendState " + std::to_string(reinterpret_cast<uintptr_t>(client)) + " " +
                              std::to_string(announce));
    }
};

PropertyDefinition g_JoinNoProps[] = {NoProperty()};
ClassDefinition g_JoinObjectiveClass =
    MakeClassDefinition<ReportingObjective>("Objective", &g_ClassDef_BaseVirtual, 0x10, g_JoinNoProps);
ClassDefinition g_JoinDestructibleClass =
    MakeClassDefinition<DestructibleModel>("DestructibleModel", &g_ClassDef_BaseVirtual, 0x10, g_JoinNoProps);
ClassDefinition g_JoinEquipmentClass =
    MakeClassDefinition<EquipItemServer>("EquipItemServer", &g_ClassDef_BaseVirtual, 0, g_JoinNoProps);

class JoiningTest : public MatchWorld {
protected:
    void SetUp() override {
        MatchWorld::SetUp();
        ClassDefinition* extra[] = {&g_JoinObjectiveClass, &g_JoinDestructibleClass, &g_JoinEquipmentClass,
                                    &g_ClassDef_VeryImportantPerson};
        engine.RegisterClasses(extra, 4);
        g_JoinTrace.clear();
        g_pfnSeamTrace = RecordJoinSeam;
    }
    void TearDown() override {
        g_pfnSeamTrace = nullptr;
        MatchWorld::TearDown();
    }
    static Writer Info(const std::string& name, uint8_t badge) {
        return [name, badge](EngineMessage* m) {
            StringHandle handle = g_pEngine->CreateHString(name.c_str());
            m->WriteHString(handle);
            g_pEngine->FreeHString(handle);
            m->WriteByte(badge);
            m->WriteByte(0);
        };
    }
    static Writer Text(const std::string& text) {
        return [text](EngineMessage* m) {
            StringHandle handle = g_pEngine->CreateHString(text.c_str());
            m->WriteHString(handle);
            g_pEngine->FreeHString(handle);
        };
    }
    // The two 32-bit fields of the 52 answer.
    std::pair<int32_t, int32_t> TeamAnswer(Player* player) {
        const auto answers = SentTo(player, MID_TEAM_CHANGE);
        if (answers.size() != 1) return {-100, -100};
        standin::MessageDecoder read(core(), answers[0]);
        const int32_t result = read.Long();
        return {result, read.Long()};
    }
    // The 53 answers: granted (1) or the reason's string id.
    std::vector<int32_t> SpecialtyAnswers(Player* player) {
        std::vector<int32_t> answers;
        for (const auto& sent : SentTo(player, MID_CLIENT_STATE)) {
            standin::MessageDecoder read(core(), sent);
            answers.push_back(read.Byte() == 1 ? 1 : read.Long());
        }
        return answers;
    }
    GunServer* GiveGun(Player* player, uint32_t row) {
        ObjectCreateRecord record;
        auto* gun = dynamic_cast<GunServer*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
        gun->SetItem(row, 0);
        player->GetInventory()->AddItem(gun);
        return gun;
    }
    int32_t ItemCount(Player* player) { return player->GetInventory()->GetItemCount(); }
};

// ---------------------------------------------------------------------------
// 73 and the password gate

TEST_F(JoiningTest, PasswordAnswersDecideAndOnlyTheAnswerPassesTheGate) {
    Settings("serverpassword \"secret1\"\n");
    Start(kntest::TwoTeamWorld());
    struct Case {
        const char* name;
        uint32_t id;
        const char* answer;  // null: no answer at all
        int32_t verdict;
    };
    const Case cases[] = {{"right", 1, "secret1", 1},
                          {"wrong case", 2, "Secret1", 2},
                          {"empty", 3, "", 2},
                          {"a short message", 4, nullptr, 0}};
    size_t strings = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHandle client = nullptr;
        Player* player = Join(c.id, c.name, &client);
        strings = core().LiveStringCount();
        Send(client, MID_TEAM_CHANGE, Long(-1));
        EXPECT_EQ(player->GetTeam(), -1) << "dropped before the answer";
        Send(client, MID_SERVER_PASSWORD, c.answer ? Text(c.answer) : Writer{});
        EXPECT_EQ(m_shell->FindPasswordSlot(client)->m_State, c.verdict);
        Send(client, MID_TEAM_CHANGE, Long(-1));
        EXPECT_EQ(player->GetTeam() != -1, c.verdict == 1);
    }
    EXPECT_EQ(core().LiveStringCount(), strings) << "every answer handle is freed";
    Run(kFrame);
    std::vector<uint32_t> kicked;
    for (const auto& kick : engine.Kicks()) {
        EXPECT_EQ(kick.reason, 94u);
        kicked.push_back(kick.clientId);
    }
    EXPECT_EQ(kicked, (std::vector<uint32_t>{2, 3})) << "the refused clients are dropped";
}

// The settings keep 31 characters of a text; a longer password is still matched whole.
TEST_F(JoiningTest, ALongServerPasswordIsMatchedWhole) {
    const std::string password = "a passphrase well beyond thirty-one characters";
    Settings("serverpassword \"" + password + "\"\n");
    Start(kntest::TwoTeamWorld());
    const struct {
        uint32_t id;
        std::string answer;
        int32_t verdict;
    } cases[] = {{1, password, GameServerShell::PASSWORD_ACCEPTED},
                 {2, password.substr(0, 31), GameServerShell::PASSWORD_REFUSED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ClientHandle client = nullptr;
        Join(c.id, "Joiner", &client);
        Send(client, MID_SERVER_PASSWORD, Text(c.answer));
        EXPECT_EQ(m_shell->FindPasswordSlot(client)->m_State, c.verdict);
    }
}

// An engine hands each new connection the next client id: one player after
// another comes and goes on a server with a password, 40 in all. Each is
// asked, answers and plays; before, from the 33rd on (ids past the 32 check
// slots) every newcomer was dropped as giving a wrong password.
TEST_F(JoiningTest, EveryNewcomerIsAskedForThePasswordHoweverManyCameBefore) {
    Settings("serverpassword \"secret1\"\n");
    Start(kntest::TwoTeamWorld());
    for (uint32_t id = 1; id <= 40; ++id) {
        SCOPED_TRACE(id);
        const size_t asked = Sent(MID_SERVER_PASSWORD).size();
        ClientHandle client = nullptr;
        Player* player = Join(id, "Guest", &client);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(Sent(MID_SERVER_PASSWORD).size(), asked + 1);
        Send(client, MID_SERVER_PASSWORD, Text("secret1"));
        Send(client, MID_TEAM_CHANGE, Long(0));
        EXPECT_EQ(player->GetTeam(), 0);
        Run(kFrame);
        EXPECT_TRUE(engine.Kicks().empty());
        engine.RemoveClient(client);
        Run(kFrame);
    }
}

// One answer per request: a client cannot try password after password
// between two frames, nor lose its place by a later answer.
TEST_F(JoiningTest, OnlyTheFirstPasswordAnswerCounts) {
    Settings("serverpassword \"secret1\"\n");
    Start(kntest::TwoTeamWorld());
    const struct {
        uint32_t id;
        std::vector<const char*> answers;
        int32_t verdict;
    } cases[] = {{1, {"guess1", "guess2", "secret1"}, GameServerShell::PASSWORD_REFUSED},
                 {2, {"secret1", "wrong"}, GameServerShell::PASSWORD_ACCEPTED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ClientHandle client = nullptr;
        Join(c.id, "Joiner", &client);
        for (const char* answer : c.answers) Send(client, MID_SERVER_PASSWORD, Text(answer));
        EXPECT_EQ(m_shell->FindPasswordSlot(client)->m_State, c.verdict);
    }
    Run(kFrame);
    ASSERT_EQ(engine.Kicks().size(), 1u);
    EXPECT_EQ(engine.Kicks()[0].clientId, 1u);
}

// A password set during a map holds back no player already in it: those
// never asked play on, and the next map asks them.
TEST_F(JoiningTest, APasswordSetDuringTheMapLeavesThePlayersInItPlaying) {
    Start(kntest::TwoTeamWorld());
    ClientHandle client = nullptr;
    Player* player = Join(1, "Early", &client);
    Run(kFrame);
    engine.RunConsoleString("r_serverpassword secret1");
    ASSERT_EQ(g_ServerOptions.m_PasswordSet, 1);
    Send(client, MID_TEAM_CHANGE, Long(0));
    EXPECT_EQ(player->GetTeam(), 0);
    ClientHandle late = nullptr;
    Player* newcomer = Join(2, "Late", &late);
    Send(late, MID_TEAM_CHANGE, Long(1));
    EXPECT_EQ(newcomer->GetTeam(), -1) << "a newcomer still answers first";
    Run(kFrame);
    EXPECT_TRUE(engine.Kicks().empty());
}

TEST_F(JoiningTest, AClientThatNeverAnswersIsDroppedAfter30Seconds) {
    Settings("serverpassword \"secret1\"\n");
    Start(kntest::TwoTeamWorld());
    ClientHandle silent = nullptr;
    Join(5, "Silent", &silent);
    Run(29.5f);
    EXPECT_TRUE(engine.Kicks().empty());
    Run(0.6f);
    ASSERT_EQ(engine.Kicks().size(), 1u);
    EXPECT_EQ(engine.Kicks()[0].reason, 94u);
    EXPECT_FALSE(engine.IsClientLive(silent));
}

// ---------------------------------------------------------------------------
// 150 and 151

TEST_F(JoiningTest, AJoiningClientIsAnnouncedAndSentTheWorldOnce) {
    Start(kntest::TwoTeamWorld());
    ClientHandle a = nullptr, b = nullptr, c = nullptr;
    Player* alpha = Join(1, "Alpha", &a);
    Player* bravo = Join(2, "Bravo", &b);
    alpha->m_BadgeFlag = 1;
    alpha->m_HalfReceived[0] = alpha->m_HalfReceived[1] = 1;
    bravo->m_BadgeFlag = 1;
    ObjectCreateRecord record;
    std::vector<ObjectHandle> models;
    for (int32_t mode : {0, 1, 2}) {
        auto* model = dynamic_cast<DestructibleModel*>(
            engine.CreateObject(engine.GetClass("DestructibleModel"), &record));
        model->m_Broken = 1;
        model->m_EffectId = 40 + mode;
        model->m_BreakDirection = mode;
        models.push_back(model->m_hObject);
    }
    engine.CreateObject(engine.GetClass("Objective"), &record);
    Player* charlie = Join(3, "Charlie", &c);
    charlie->m_HalfReceived[0] = charlie->m_HalfReceived[1] = 1;
    Forget();
    g_JoinTrace.clear();

    Send(c, MID_CLIENT_JOINED, Info("Charles", 1));
    EXPECT_STREQ(charlie->GetName(), "Charles");
    const auto connected = Sent(MID_PLAYER_CONNECTED);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].client, nullptr) << "to every client";
    std::vector<uint8_t> listed;
    for (const auto& entry : SentTo(charlie, MID_PLAYER_LIST_ENTRY)) listed.push_back(entry.bytes[0]);
    EXPECT_EQ(listed, (std::vector<uint8_t>{0, 1})) << "Alpha and Bravo";
    EXPECT_EQ(SentTo(alpha, MID_PLAYER_TEXTURE).size(), 2u) << "Charlie's badge to Alpha, who shows badges";
    EXPECT_EQ(SentTo(charlie, MID_PLAYER_TEXTURE).size(), 2u) << "Alpha's badge to Charlie";
    EXPECT_TRUE(SentTo(bravo, MID_PLAYER_TEXTURE).size() == 2u) << "Charlie's badge to Bravo too";
    const auto broken = SentTo(charlie, MID_DESTRUCTIBLE_BREAK);
    const auto state = SentTo(charlie, MID_DESTRUCTIBLE_STATE);
    ASSERT_EQ(broken.size(), 1u);
    ASSERT_EQ(state.size(), 1u) << "mode 2 is sent as neither";
    standin::MessageDecoder read(core(), state[0]);
    EXPECT_EQ(read.Word(), 41);
    EXPECT_EQ(read.Object(), models[1]);
    EXPECT_EQ(g_JoinTrace, (std::vector<std::string>{"SendState 3 1"}));
    EXPECT_TRUE(Sent(MID_PLAYER_TEAM).empty()) << "the team is announced in single player only";

    Forget();
    Send(c, MID_CLIENT_JOINED, Info("Charlene", 0));
    EXPECT_TRUE(core().SentMessages().empty()) << "answered once per client";
    EXPECT_STREQ(charlie->GetName(), "Charles");
}

// A client joining mid-round learns who carries an objective item, as the
// others learnt it at the pick-up; the defusing kit stays unspoken.
TEST_F(JoiningTest, AJoiningClientIsToldWhoCarriesTheObjectiveItems) {
    Start(kntest::TwoTeamWorld());
    ClientHandle a = nullptr, b = nullptr, c = nullptr;
    Player* alpha = Join(1, "Alpha", &a);
    Player* bravo = Join(2, "Bravo", &b);
    ObjectCreateRecord record;
    auto give = [&](Player* carrier, uint8_t id) {
        auto* item = dynamic_cast<EquipItemServer*>(engine.CreateObject(engine.GetClass("EquipItemServer"), &record));
        item->SetItemId(id);
        ASSERT_EQ(carrier->GetInventory()->AddItem(item), 10);
    };
    give(alpha, 78);
    give(bravo, 79);
    Player* charlie = Join(3, "Charlie", &c);
    Forget();

    Send(c, MID_CLIENT_JOINED, Info("Charlie", 0));
    const auto told = SentTo(charlie, MID_OBJECTIVE_ITEM_STATE);
    ASSERT_EQ(told.size(), 1u);
    standin::MessageDecoder read(core(), told[0]);
    EXPECT_EQ(read.Byte(), 1);
    EXPECT_EQ(read.Byte(), alpha->GetPlayerIndex());
    EXPECT_EQ(read.Byte(), 78);
    EXPECT_TRUE(read.AtEnd());
    EXPECT_TRUE(SentToAll(MID_OBJECTIVE_ITEM_STATE).empty()) << "the others know already";
}

// A client joining after a trigger switched a looping speaker, while a
// rotator turns, or after a vehicle's sound was switched is told of each: the
// world file alone would have it hear a speaker switched off, miss the
// fan's hum and the engine it missed being switched on.
TEST_F(JoiningTest, AJoiningClientHearsTheLevelSoundsAsTheyAreNow) {
    ClassDefinition* classes[] = {&g_ClassDef_Speaker,     &g_ClassDef_Rotator,      &g_ClassDef_Vehicle,
                                  &g_ClassDef_BasicDoor,   &g_ClassDef_SlidingDoor,  &g_ClassDef_RotatingDoor};
    engine.RegisterClasses(classes, 6);
    Start(kntest::TwoTeamWorld());
    auto make = [&](const char* cls, standin::PropertyValues props) {
        return engine.CreateWorldObject({cls, std::move(props)});
    };
    const ObjectHandle switched = make("Speaker", {{"Looping", "1"}, {"OnByDefault", "1"}});
    make("Speaker", {{"Looping", "1"}, {"OnByDefault", "0"}});
    const ObjectHandle twice = make("Speaker", {{"Looping", "1"}, {"OnByDefault", "0"}});
    const ObjectHandle once = make("Speaker", {{"Looping", "0"}});
    make("Rotator", {{"OnSound", "still.wav"}});
    const ObjectHandle fan = make("Rotator", {{"OnSound", "hum.wav"}});
    const ObjectHandle jeep = make("Vehicle", {{"Sound", "jeep.wav"}});
    make("Vehicle", {{"Sound", "truck.wav"}});
    // Slow doors: one on its way open, one on its way closed, one at rest open
    // and one moving without a travel sound.
    const standin::PropertyValues travel = {{"OpenTravelSound", "creak.wav"}, {"CloseTravelSound", "groan.wav"},
                                            {"Speed", "10"}};
    const ObjectHandle opening = make("RotatingDoor", travel);
    const ObjectHandle closing = make("SlidingDoor", travel);
    const ObjectHandle resting = make("SlidingDoor", {{"OpenTravelSound", "still.wav"}, {"Speed", "10000"}});
    const ObjectHandle silent = make("SlidingDoor", {{"Speed", "10"}});
    auto* closingDoor = dynamic_cast<SlidingDoor*>(engine.HandleToObject(closing));
    ASSERT_NE(closingDoor, nullptr);
    closingDoor->m_Speed = 10000.0f;
    UTIL_TriggerObject(nullptr, closing);
    Run(0.1f);
    ASSERT_EQ(closingDoor->m_PositionState, 1);
    closingDoor->m_Speed = 10.0f;
    for (ObjectHandle object : {switched, twice, twice, once, fan, opening, closing, resting, silent})
        UTIL_TriggerObject(nullptr, object);
    Run(0.5f);
    SendObjectOrder(nullptr, jeep, MID_VISIBILITY, 0, [](EngineMessage* m) {
        m->WriteByte(0);
        m->WriteByte(0);
    });
    ClientHandle c = nullptr;
    Player* charlie = Join(3, "Charlie", &c);
    Forget();

    Send(c, MID_CLIENT_JOINED, Info("Charles", 0));
    std::vector<std::string> told;
    for (const auto& sent : SentTo(charlie, MID_SOUND)) {
        standin::MessageDecoder m(core(), sent);
        const uint8_t kind = m.Byte();
        std::string line = std::to_string(kind);
        if (kind == 15) {
            m.Float(), m.Float(), m.Float();
            EXPECT_EQ(m.Byte(), 0) << "no one-shot";
            line += " " + std::to_string(m.Byte());
            line += " " + std::to_string(m.DWord());
            line += " " + m.String();
        } else {
            line += " " + std::to_string(m.Byte());
            line += " " + std::to_string(m.Byte());
        }
        EXPECT_TRUE(m.AtEnd()) << line;
        told.push_back(line);
    }
    std::sort(told.begin(), told.end());
    const auto* speaker = dynamic_cast<Speaker*>(engine.HandleToObject(switched));
    const auto* rotator = dynamic_cast<Rotator*>(engine.HandleToObject(fan));
    const auto* vehicle = dynamic_cast<Vehicle*>(engine.HandleToObject(jeep));
    const auto* openingDoor = dynamic_cast<RotatingDoor*>(engine.HandleToObject(opening));
    ASSERT_TRUE(speaker && rotator && vehicle && openingDoor);
    std::vector<std::string> expected = {"13 " + std::to_string(speaker->m_Index) + " 1",
                                         "15 1 " + std::to_string(1000 + rotator->m_Index) + " hum.wav",
                                         "15 1 " + std::to_string(openingDoor->m_DoorIndex) + " creak.wav",
                                         "15 1 " + std::to_string(closingDoor->m_DoorIndex) + " groan.wav",
                                         "18 " + std::to_string(vehicle->m_Key) + " 0"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
}

TEST_F(JoiningTest, PlayerInfoIsBroadcastOnlyForANewName) {
    Start(kntest::TwoTeamWorld());
    ClientHandle a = nullptr;
    Player* alpha = Join(1, "Alpha", &a);
    Send(a, MID_PLAYER_INFO, Info("Player", 1));
    EXPECT_TRUE(Sent(MID_PLAYER_INFO).empty()) << "the name stayed, only the badge flag changed";
    EXPECT_EQ(alpha->GetBadgeFlag(), 1);
    Send(a, MID_PLAYER_INFO, Info("Ace", 1));
    EXPECT_EQ(Sent(MID_PLAYER_INFO).size(), 1u);
}

// ---------------------------------------------------------------------------
// 52

TEST_F(JoiningTest, TeamChangesFollowTheBalanceAndSizeRules) {
    struct Case {
        const char* name;
        bool forced;
        std::vector<int32_t> counts;  // members of teams 0-2 besides the player
        int32_t from, to;
        std::pair<int32_t, int32_t> answer;
    };
    const Case cases[] = {
        {"its own team", false, {1, 0, 0}, 0, 0, {1, 0}},
        {"5 and 4: the larger team may be joined", true, {5, 4, 4}, 2, 0, {1, 0}},
        {"6 and 4: refused", true, {6, 4, 3}, 2, 0, {0, 2}},
        // The mover leaves his side: from 4 and 3 he would make them 5 and 2.
        {"4 and 3, from the smaller team: refused", true, {4, 2, 4}, 1, 0, {0, 1}},
        {"4 and 4, from the other team: joined", true, {4, 3, 4}, 1, 0, {1, 0}},
        {"a full team is not balanced but refused", true, {3, 0, 0}, 2, 0, {0, 2}},
        {"the automatic choice", true, {2, 1, 5}, -1, -1, {1, 1}},
        // From a team the automatic choice is another team: the rule holds for it.
        {"the automatic choice from a team, 6 and 4: refused", true, {6, 3, 7}, 1, -1, {0, 1}},
        {"the automatic choice from a team, unforced", false, {6, 3, 7}, 1, -1, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({TeamObject(0, "A", 3 + (c.counts[0] > 3 ? 12 : 0)), TeamObject(1, "B"), TeamObject(2, "C")});
        uint32_t id = 10;
        for (int32_t team = 0; team < 3; ++team)
            for (int32_t i = 0; i < c.counts[team]; ++i) JoinTeam(id++, team);
        Player* player = Join(1, "Mover");
        if (c.from >= 0) SendAs(player, MID_TEAM_CHANGE, Long(c.from));
        g_ServerOptions.m_ForceTeamBalance = c.forced ? 1 : 0;
        Forget();
        SendAs(player, MID_TEAM_CHANGE, Long(c.to));
        EXPECT_EQ(TeamAnswer(player), c.answer);
        EXPECT_EQ(player->GetTeam(), c.answer.second);
        const bool moved = c.answer.first == 1 && (c.from < 0 || c.from != c.to);
        EXPECT_EQ(Sent(MID_PLAYER_TEAM).size(), moved ? 1u : 0u);
        int32_t memberships = 0;
        for (int32_t t = 0; t < 3; ++t) memberships += TeamMgr::GetTeam(t)->IsMember(player) ? 1 : 0;
        EXPECT_EQ(memberships, player->GetTeam() == -1 ? 0 : 1);
    }
}

TEST_F(JoiningTest, ATeamChangeEndsTheOldLifeByItsState) {
    struct Case {
        int32_t life;
        int32_t after;
        int32_t previous;
    };
    const Case cases[] = {{3, 5, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {1, 1, 1}, {10, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        Start(kntest::TwoTeamWorld());
        Player* player = JoinTeam(1, 0, 2);
        GiveGun(player, 20);
        player->m_LifeState = player->m_PreviousLifeState = c.life;
        player->m_BleedOutTimer.m_StartTime = 5.0f;
        player->m_BleedOutTimer.m_Duration = 30.0f;
        player->m_GibFlag = 0;
        Forget();
        SendAs(player, MID_TEAM_CHANGE, Long(1));
        EXPECT_EQ(player->GetTeam(), 1);
        EXPECT_EQ(player->GetLifeState(), c.after);
        EXPECT_EQ(player->GetPreviousLifeState(), c.previous);
        EXPECT_EQ(player->m_BleedOutTimer.m_Duration, c.life == 4 ? 0.0f : 30.0f);
        EXPECT_EQ(player->m_GibFlag, c.life == 5 || c.life == 3 ? 1 : 0);
        EXPECT_EQ(SentTo(player, MID_PLAYER_STATUS).size(), 1u);
        EXPECT_EQ(Sent(MID_PLAYER_INFO).size(), 1u) << "the new team's specialty is announced";
        EXPECT_EQ(player->GetSpawnFlag(), 1);
    }
}

// A life left without a death (frozen at the round's end, looking on, placed,
// an officer at the cameras) goes to waiting, and every client hears of it: a
// client left in the old state kept looking through the eyes or cameras of
// the side or post it had left, and the others still saw him placed there.
TEST_F(JoiningTest, ALifeLeftWithoutADeathIsToldToTheClients) {
    struct Case {
        const char* name;
        uint8_t id;  // the team change to team 1, or the specialty request for commando
        int32_t life;
        int32_t specialty;
        std::vector<uint32_t> told;  // the states of his death notices
    };
    const int32_t officer = Actor::kSpecialtyIntelOfficer;
    const Case cases[] = {{"team, frozen", MID_TEAM_CHANGE, 7, 2, {1}},
                          {"team, looking on", MID_TEAM_CHANGE, 8, 2, {1}},
                          {"team, placed", MID_TEAM_CHANGE, 10, 2, {1}},
                          {"team, officer at the cameras", MID_TEAM_CHANGE, 3, officer, {1}},
                          {"team, waiting", MID_TEAM_CHANGE, 1, 2, {}},
                          {"team, alive", MID_TEAM_CHANGE, 3, 2, {5}},
                          {"specialty, officer at the cameras", MID_CLIENT_STATE, 3, officer, {1}},
                          {"specialty, officer waiting", MID_CLIENT_STATE, 1, officer, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kntest::TwoTeamWorld());
        Player* player = JoinTeam(1, 0, c.specialty);
        player->m_LifeState = player->m_PreviousLifeState = c.life;
        Forget();
        SendAs(player, c.id, Long(c.id == MID_TEAM_CHANGE ? 1 : 0));
        EXPECT_EQ(player->GetLifeState(), c.life == 3 && c.specialty != officer ? 5 : 1);
        std::vector<uint32_t> told;
        for (const auto& sent : SentToAll(MID_DEATH)) {
            standin::MessageDecoder read(core(), sent);
            if (read.Byte() == player->GetPlayerIndex()) told.push_back(read.Long());
        }
        EXPECT_EQ(told, c.told);
    }
}

// A team change ends a downed player's life even while a medic's revive gets
// him up: he bleeds out and spawns with his new team, never standing up on the
// new side where the old one lay.
TEST_F(JoiningTest, ATeamChangeDuringAReviveEndsTheOldLife) {
    Start(kntest::TwoTeamWorld());
    Player* player = JoinTeam(1, 0, 2);
    player->m_LifeState = player->m_PreviousLifeState = 4;
    player->m_BleedOutTimer.m_StartTime = core().Time();
    player->m_BleedOutTimer.m_Duration = 30.0f;
    player->m_BleedOutTimer.m_Active = 1;
    ASSERT_NE(player->GetAnimController(), nullptr);
    player->GetAnimController()->m_StandUpPlaying = 1;  // revived: the get-up plays
    SendAs(player, MID_TEAM_CHANGE, Long(1));
    ASSERT_EQ(player->GetTeam(), 1);
    Run(kFrame);
    EXPECT_NE(player->GetLifeState(), 3) << "not got up on the new side";
    EXPECT_EQ(player->m_BleedOutTimer.m_Active, 0) << "bled out";
    Run(0.5f);
    EXPECT_EQ(player->GetLifeState(), 10) << "placed by the new team";
}

// A killed VIP stays dead for the round on his side. Moved to the other side
// he holds no post there: he waits, is told so with every client, and his
// spawn request places him with his new team.
TEST_F(JoiningTest, ADeadVipWhoChangesSidesWaitsToSpawnOnTheNewOne) {
    Start(kntest::TwoTeamWorld());
    MarkVipTeam(0);
    Player* vip = JoinTeam(1, 0, 0);
    SendAs(vip, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
    ASSERT_EQ(vip->GetSpecialty(), Actor::kSpecialtyVip);
    vip->m_LifeState = vip->m_PreviousLifeState = 6;
    Forget();
    SendAs(vip, MID_TEAM_CHANGE, Long(1));
    ASSERT_EQ(vip->GetTeam(), 1);
    EXPECT_EQ(vip->GetLifeState(), 1);
    EXPECT_EQ(vip->GetSpecialty(), 0);
    EXPECT_EQ(TeamMgr::GetTeam(0)->GetVIPPlayer(), nullptr);
    std::vector<uint32_t> told;
    for (const auto& sent : SentToAll(MID_DEATH)) {
        standin::MessageDecoder read(core(), sent);
        if (read.Byte() == vip->GetPlayerIndex()) told.push_back(read.Long());
    }
    EXPECT_EQ(told, std::vector<uint32_t>{1});
    SendAs(vip, MID_SELECT_SPECIALTY);
    EXPECT_EQ(vip->GetLifeState(), 10) << "placed by the new team";
}

TEST_F(JoiningTest, LeavingATeamGivesUpItsPostsAndPaysBackTheKit) {
    Start(kntest::TwoTeamWorld());
    Team* blue = TeamMgr::GetTeam(0);
    blue->m_VIPTeam = 1;
    Player* vip = JoinTeam(1, 0, 0);
    SendAs(vip, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
    ASSERT_EQ(blue->GetVIPPlayer(), vip);
    Player* officer = JoinTeam(2, 0, 0);
    SendAs(officer, MID_CLIENT_STATE, Long(Actor::kSpecialtyIntelOfficer));
    ASSERT_EQ(blue->GetIntelOfficer(), officer);
    Player* armoured = JoinTeam(3, 0, 0);
    armoured->SetArmour(2);
    armoured->MarkArmourBought();
    armoured->m_FirstRound = 0;
    GunServer* rifle = GiveGun(armoured, 20);
    rifle->SetBought(true);

    SendAs(vip, MID_TEAM_CHANGE, Long(1));
    SendAs(officer, MID_TEAM_CHANGE, Long(1));
    EXPECT_EQ(blue->GetVIPPlayer(), nullptr);
    EXPECT_EQ(blue->GetIntelOfficer(), nullptr);
    EXPECT_EQ(vip->GetSpecialty(), 0);
    EXPECT_EQ(officer->GetSpecialty(), 0);
    const int32_t cash = armoured->GetCash();
    SendAs(armoured, MID_TEAM_CHANGE, Long(1));
    // The rifle is paid back though the team change strips it.
    const int32_t paid = cash + 1500 + GunTable::GetPrice(20);
    EXPECT_EQ(armoured->GetCash(), paid) << "heavy over medium, and the rifle";
    SendAs(armoured, MID_TEAM_CHANGE, Long(0));
    EXPECT_EQ(armoured->GetCash(), paid) << "paid once";
}

// The officer's own round cash is his start cash of nothing: leaving his team
// he is paid as the commando he becomes. In a map's first round he has a
// commando's start cash, not none; later what he bought comes back, once.
TEST_F(JoiningTest, AnOfficerChangingSidesIsPaidAsWhatHeBecomes) {
    for (int32_t firstRound : {1, 0}) {
        SCOPED_TRACE(firstRound);
        Start(kntest::TwoTeamWorld());
        Player* officer = JoinTeam(1, 0, 0);
        officer->m_FirstRound = firstRound;
        SendAs(officer, MID_CLIENT_STATE, Long(Actor::kSpecialtyIntelOfficer));
        ASSERT_EQ(officer->GetSpecialty(), Actor::kSpecialtyIntelOfficer);
        GunServer* pistol = GiveGun(officer, 0);
        pistol->SetBought(true);
        const int32_t cash = officer->GetCash();
        SendAs(officer, MID_TEAM_CHANGE, Long(1));
        ASSERT_EQ(officer->GetSpecialty(), 0);
        const int32_t expected = firstRound ? PlayerClassTable::Get(0)->m_StartCash : cash + GunTable::GetPrice(0);
        EXPECT_EQ(officer->GetCash(), expected);
    }
}

// An officer at the cameras has no body to kill: a team change puts him back
// to waiting as a commando, so the new team keeps one officer.
TEST_F(JoiningTest, AnOfficerAtTheCamerasLeavesThemWithHisTeam) {
    Start(kntest::TwoTeamWorld());
    Team* red = TeamMgr::GetTeam(1);
    Player* redOfficer = JoinTeam(5, 1, Actor::kSpecialtyIntelOfficer);
    Player* officer = JoinTeam(1, 0, Actor::kSpecialtyIntelOfficer);
    SendAs(officer, MID_SELECT_SPECIALTY);
    ASSERT_EQ(officer->GetLifeState(), 3);

    SendAs(officer, MID_TEAM_CHANGE, Long(1));
    EXPECT_EQ(officer->GetTeam(), 1);
    EXPECT_EQ(officer->GetSpecialty(), 0);
    EXPECT_EQ(officer->GetLifeState(), 1);
    SendAs(officer, MID_SELECT_SPECIALTY);
    EXPECT_EQ(officer->GetLifeState(), 10) << "spawned by the team, not sent to its cameras";
    Forget();
    SendAs(officer, MID_CLIENT_STATE, Long(Actor::kSpecialtyIntelOfficer));
    EXPECT_EQ(SpecialtyAnswers(officer), std::vector<int32_t>{1784});
    EXPECT_EQ(red->GetIntelOfficer(), redOfficer);
}

// An officer leaves his life without a kill (a team change, another
// specialty): who followed him lets go of him as at a death, and the AI no
// longer takes him for the human in play.
TEST_F(JoiningTest, AnOfficerLeavingHisLifeIsLetGoByWhoFollowedHim) {
    ClassDefinition* ai[] = {&g_ClassDef_aiPlayer};
    engine.RegisterClasses(ai, 1);
    Start(kntest::TwoTeamWorld(), kGameTypeSinglePlayer);
    struct Case {
        const char* name;
        uint8_t id;
        int32_t value;
    };
    const Case cases[] = {{"team change", MID_TEAM_CHANGE, 1}, {"another specialty", MID_CLIENT_STATE, 0}};
    uint32_t client = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player* officer = JoinTeam(client++, 0, Actor::kSpecialtyIntelOfficer);
        SendAs(officer, MID_SELECT_SPECIALTY);
        Frame(kFrame);  // his update takes up the new life
        ASSERT_EQ(officer->GetLifeState(), 3);
        ASSERT_EQ(aiWorldManager::GetHumanPlayer(), officer->m_hObject);
        const ObjectHandle placed =
            engine.CreateWorldObject({"aiPlayer", {{"AIType", "Hostage"}, {"Pos", "0 0 60"}}});
        auto* hostage = dynamic_cast<aiPlayer*>(engine.HandleToObject(placed));
        ASSERT_NE(hostage, nullptr);
        hostage->CreateControllers();
        hostage->SetLeader(officer->m_hObject, 1);
        ASSERT_EQ(hostage->m_hLeader, officer->m_hObject);

        SendAs(officer, c.id, Long(c.value));
        EXPECT_EQ(officer->GetLifeState(), 1);
        EXPECT_EQ(hostage->m_hLeader, nullptr);
        EXPECT_EQ(officer->m_Followers.Count(), 0);
        EXPECT_EQ(aiWorldManager::GetHumanPlayer(), nullptr);
    }
}

TEST_F(JoiningTest, ANewTeamMemberIsToldItsMatesScanModesAndWaypoints) {
    Start(kntest::TwoTeamWorld());
    Player* mate = JoinTeam(1, 1);
    Player* other = JoinTeam(2, 0);
    ObjectCreateRecord record;
    auto* detector = dynamic_cast<EquipItemServer*>(engine.CreateObject(engine.GetClass("EquipItemServer"), &record));
    detector->SetItemId(74);
    mate->m_LifeState = 3;
    mate->GetInventory()->AddItem(detector);
    mate->GetInventory()->SelectSlotNow(6);
    m_shell->m_TeamLSD[1].SetValue(mate->GetPlayerIndex(), 2);
    g_TeamIntelWaypoints[1].m_Records[3].m_Flags = 1;
    g_TeamIntelWaypoints[1].m_Records[3].m_Pos = Vector3(1.0f, 2.0f, 3.0f);
    Player* player = Join(3, "New");
    SendAs(player, MID_TEAM_CHANGE, Long(1));

    const auto modes = SentTo(player, MID_LSDSCANMODE);
    ASSERT_EQ(modes.size(), 1u) << "the other team's player is left out";
    EXPECT_EQ(modes[0].bytes, (std::vector<uint8_t>{static_cast<uint8_t>(mate->GetPlayerIndex()), 2}));
    EXPECT_EQ(modes[0].flags, 0x83u);
    const auto held = SentTo(player, MID_DEPLOYLSD_ALT);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].bytes.at(0), mate->GetPlayerIndex());
    const auto waypoints = SentTo(player, MID_SET_WAYPOINT);
    ASSERT_EQ(waypoints.size(), 1u);
    standin::MessageDecoder read(core(), waypoints[0]);
    EXPECT_EQ(read.Byte(), 3);
    EXPECT_EQ(read.Vec().y, 2.0f);
    EXPECT_EQ(m_shell->m_HostPlayerListDirty, 1);
    // Asking for the same team again gets the answer alone.
    Forget();
    SendAs(player, MID_TEAM_CHANGE, Long(1));
    EXPECT_EQ(TeamAnswer(player), (std::pair<int32_t, int32_t>{1, 1}));
    EXPECT_TRUE(SentTo(player, MID_SET_WAYPOINT).empty());
    (void)other;
    g_TeamIntelWaypoints[1].Clear();
}

// A requested move takes the player's scan mode to his new team's record,
// where an older one of his index may stand; the old team's forgets him.
TEST_F(JoiningTest, AScanModeGoesWithThePlayerToHisNewTeam) {
    Start(kntest::TwoTeamWorld());
    Player* player = JoinTeam(1, 1, 1);
    const int32_t index = player->GetPlayerIndex();
    m_shell->m_TeamLSD[1].SetValue(index, 2);
    m_shell->m_TeamLSD[0].SetValue(index, 1);  // left from an earlier stay
    Forget();
    SendAs(player, MID_TEAM_CHANGE, Long(0));
    ASSERT_EQ(TeamAnswer(player), (std::pair<int32_t, int32_t>{1, 0}));
    EXPECT_EQ(m_shell->m_TeamLSD[0].GetScanMode(index), 2);
    EXPECT_EQ(m_shell->m_TeamLSD[1].GetScanMode(index), 0);
    EXPECT_EQ(m_shell->m_TeamLSD[1].GetKind(index), 0);
}

TEST_F(JoiningTest, TeamChangesAreIgnoredWithoutTeamsAndRefusalsAreReported) {
    Start({});
    Player* player = Join(1, "Alone");
    Forget();
    SendAs(player, MID_TEAM_CHANGE, Long(0));
    EXPECT_TRUE(core().SentMessages().empty());
    Start({TeamObject(0, "Small", 0)});
    player = Join(2, "Refused");
    Forget();
    SendAs(player, MID_TEAM_CHANGE, Long(0));
    EXPECT_EQ(TeamAnswer(player), (std::pair<int32_t, int32_t>{0, -1}));
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "SyncWaypoints: Team id -1 out of range [0..4)\n");
}

// ---------------------------------------------------------------------------
// 53

TEST_F(JoiningTest, OnePerTeamSpecialtiesAreRefusedToASecondPlayer) {
    Start(kntest::TwoTeamWorld());
    MarkVipTeam(0);
    Player* first = JoinTeam(1, 0);
    Player* second = JoinTeam(2, 0);
    Forget();
    SendAs(first, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
    SendAs(first, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
    SendAs(second, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
    EXPECT_EQ(SpecialtyAnswers(first), std::vector<int32_t>{1}) << "the VIP's repeat is not answered";
    EXPECT_EQ(SpecialtyAnswers(second), std::vector<int32_t>{2433});
    EXPECT_EQ(second->GetSpecialty(), 0);

    SendAs(second, MID_CLIENT_STATE, Long(Actor::kSpecialtyIntelOfficer));
    EXPECT_EQ(TeamMgr::GetTeam(0)->GetIntelOfficer(), second);
    EXPECT_EQ(SentTo(second, MID_PLAYER_STATUS).size(), 1u);
    SendAs(first, MID_CLIENT_STATE, Long(Actor::kSpecialtyIntelOfficer));
    EXPECT_EQ(SpecialtyAnswers(first), (std::vector<int32_t>{1, 1784}));
    EXPECT_EQ(TeamMgr::GetTeam(0)->GetVIPPlayer(), first);
    SendAs(second, MID_CLIENT_STATE, Long(Actor::kSpecialtyIntelOfficer));
    EXPECT_EQ(SpecialtyAnswers(second), (std::vector<int32_t>{2433, 1, 1})) << "the officer may ask again";
    SendAs(second, MID_CLIENT_STATE, Long(3));
    EXPECT_EQ(TeamMgr::GetTeam(0)->GetIntelOfficer(), nullptr);
    EXPECT_EQ(second->GetLifeState(), 1);
    EXPECT_EQ(second->GetSpecialty(), 3);
}

// Only the side the level's VIP objective marks has a VIP post. A VIP request
// from any other side (a level without a VIP, or the hunting side of one) is
// refused and changes nothing: the player keeps his specialty and his cash,
// his team no VIP, and nobody is told of a new VIP.
TEST_F(JoiningTest, TheVipPostIsOnlyOnTheVipTeam) {
    const struct {
        const char* name;
        bool vipLevel;
        int32_t team;
        bool granted;
    } cases[] = {{"level without a VIP", false, 0, false},
                 {"the hunting side", true, 1, false},
                 {"the VIP's side", true, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kntest::WorldDesc world = kntest::TwoTeamWorld();
        if (c.vipLevel) world.push_back({"VeryImportantPerson", {{"Name", "VIP"}, {"Team", "Blue"}}});
        Start(world);
        Run(0.2f);  // the VIP object marks its team
        Player* player = JoinTeam(1, c.team, 2);
        const int32_t cash = player->GetCash();
        Forget();
        SendAs(player, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
        Team* team = TeamMgr::GetTeam(c.team);
        if (c.granted) {
            EXPECT_EQ(SpecialtyAnswers(player), std::vector<int32_t>{1});
            EXPECT_EQ(team->GetVIPPlayer(), player);
            EXPECT_EQ(player->GetSpecialty(), Actor::kSpecialtyVip);
            continue;
        }
        EXPECT_EQ(SpecialtyAnswers(player), std::vector<int32_t>{2433});
        EXPECT_EQ(team->GetVIPPlayer(), nullptr);
        EXPECT_EQ(player->GetSpecialty(), 2);
        EXPECT_EQ(player->GetRequestedSpecialty(), 2);
        EXPECT_EQ(player->GetCash(), cash);
        EXPECT_TRUE(SentToAll(MID_PLAYER_INFO).empty());
    }
}

// A refused VIP request changes nothing, for the team's officer too: he keeps
// his post and his cameras, and the team no second officer.
TEST_F(JoiningTest, ARefusedVipRequestLeavesTheOfficerAtHisPost) {
    Start(kntest::TwoTeamWorld());
    Team* blue = TeamMgr::GetTeam(0);
    JoinTeam(1, 0, Actor::kSpecialtyVip);
    Player* officer = JoinTeam(2, 0, Actor::kSpecialtyIntelOfficer);
    SendAs(officer, MID_SELECT_SPECIALTY);
    ASSERT_EQ(officer->GetLifeState(), 3);
    Forget();
    SendAs(officer, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
    EXPECT_EQ(SpecialtyAnswers(officer), std::vector<int32_t>{2433});
    EXPECT_EQ(blue->GetIntelOfficer(), officer);
    EXPECT_EQ(officer->GetLifeState(), 3);
    EXPECT_EQ(officer->GetSpecialty(), Actor::kSpecialtyIntelOfficer);
    Player* other = JoinTeam(3, 0, 0);
    Forget();
    SendAs(other, MID_CLIENT_STATE, Long(Actor::kSpecialtyIntelOfficer));
    EXPECT_EQ(SpecialtyAnswers(other), std::vector<int32_t>{1784});
}


// A VIP who asks for another specialty gives the team's post up when the new
// specialty is taken up: at once while waiting, at the end of his life while
// he plays on (as the VIP, or still as what he was when he asked for the
// post). Then a team-mate may become the VIP.
TEST_F(JoiningTest, AVipWhoTakesUpAnotherSpecialtyLeavesThePostFree) {
    struct Case {
        const char* name;
        int32_t specialty;  // before asking for the post
        bool playing;
    };
    const Case cases[] = {
        {"waiting VIP", 0, false},
        {"playing VIP", 0, true},
        {"asked for the post while playing", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kntest::TwoTeamWorld());
        MarkVipTeam(0);
        Team* blue = TeamMgr::GetTeam(0);
        Player* vip = JoinTeam(1, 0, c.specialty);
        Player* mate = JoinTeam(2, 0, 0);
        if (c.specialty == 0) SendAs(vip, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
        if (c.playing) vip->m_LifeState = vip->m_PreviousLifeState = 3;
        if (c.specialty != 0) SendAs(vip, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
        ASSERT_EQ(blue->GetVIPPlayer(), vip);
        SendAs(vip, MID_CLIENT_STATE, Long(3));
        if (c.playing) {
            Forget();
            SendAs(mate, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
            EXPECT_EQ(SpecialtyAnswers(mate), std::vector<int32_t>{2433}) << "until his life ends";
            vip->SetLifeState(7);  // the round is over: the next report takes the request up
            SendAs(vip, MID_PLAYER_UPDATE, Byte(0));
        }
        EXPECT_EQ(vip->GetSpecialty(), 3);
        EXPECT_EQ(blue->GetVIPPlayer(), nullptr);
        Forget();
        SendAs(mate, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
        EXPECT_EQ(SpecialtyAnswers(mate), std::vector<int32_t>{1});
        EXPECT_EQ(blue->GetVIPPlayer(), mate);
    }
}

// A player who asked for the post while playing and then asks for the
// specialty it plays again has nothing left to take up at its next spawn: the
// post is free for a team-mate at once, and stays free after that spawn.
TEST_F(JoiningTest, APlayerWhoTakesBackItsVipRequestLeavesThePostFree) {
    Start(kntest::TwoTeamWorld());
    MarkVipTeam(0);
    Team* blue = TeamMgr::GetTeam(0);
    Player* player = JoinTeam(1, 0, 1);
    Player* mate = JoinTeam(2, 0, 0);
    player->m_LifeState = player->m_PreviousLifeState = 3;
    SendAs(player, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
    ASSERT_EQ(blue->GetVIPPlayer(), player);
    SendAs(player, MID_CLIENT_STATE, Long(1));
    EXPECT_EQ(blue->GetVIPPlayer(), nullptr);
    player->SetLifeState(7);  // the round is over: the next report takes requests up
    SendAs(player, MID_PLAYER_UPDATE, Byte(0));
    EXPECT_EQ(player->GetSpecialty(), 1);
    Forget();
    SendAs(mate, MID_CLIENT_STATE, Long(Actor::kSpecialtyVip));
    EXPECT_EQ(SpecialtyAnswers(mate), std::vector<int32_t>{1});
    EXPECT_EQ(blue->GetVIPPlayer(), mate);
}

TEST_F(JoiningTest, OutOfRangeSpecialtiesAreDroppedBeforeAnyPayBack) {
    Start(kntest::TwoTeamWorld());
    Player* player = JoinTeam(1, 0, 1);
    GunServer* gun = GiveGun(player, 20);
    gun->SetBought(true);
    player->m_FirstRound = 0;
    const int32_t cash = player->GetCash();
    Forget();
    // No specialty (8) is no choice either: it would keep the class's kit
    // without its limits at the next spawn.
    for (int32_t value : {Actor::kSpecialtyNone, 9, -1, 0x7FFFFFFF}) SendAs(player, MID_CLIENT_STATE, Long(value));
    EXPECT_TRUE(core().SentMessages().empty());
    EXPECT_EQ(player->GetCash(), cash);
    EXPECT_EQ(player->GetSpecialty(), 1);
    EXPECT_EQ(player->GetRequestedSpecialty(), 1);
}

// A waiting player's requests pay back only what it bought, once: ten
// alternating requests leave the cash as the first one made it.
TEST_F(JoiningTest, ABoughtRifleIsPaidBackOnce) {
    Start(kntest::TwoTeamWorld());
    Player* player = JoinTeam(1, 0, 0);
    player->m_FirstRound = 0;
    player->m_LifeState = 10;
    GunServer* rifle = GiveGun(player, 20);
    rifle->SetBought(true);
    const int32_t cash = player->GetCash();
    SendAs(player, MID_CLIENT_STATE, Long(2));
    EXPECT_EQ(player->GetCash(), cash + GunTable::GetPrice(20));
    const int32_t paid = player->GetCash();
    for (int i = 0; i < 10; ++i) SendAs(player, MID_CLIENT_STATE, Long(i % 2 ? 1 : 3));
    EXPECT_EQ(player->GetCash(), paid) << "the free loadouts are worth nothing";
}

// A request that waits for the next spawn keeps the kit until then, and so
// its value: the spawn that replaces the kit pays it back. Asking for another
// specialty and then for its own again gets a dying player nothing.
TEST_F(JoiningTest, AWaitingRequestPaysBackWhenTheKitGoes) {
    struct Case {
        const char* name;
        int32_t specialty;  // the player's own
        std::vector<int32_t> requests;
        bool paid;  // the rifle's price, once, by the spawn after death
        bool kept;  // the rifle is still carried after the spawn
    };
    const Case cases[] = {
        {"away and back", 0, {2, 0}, false, true},
        {"away", 0, {2}, true, false},
        {"no specialty, back", Actor::kSpecialtyNone, {Actor::kSpecialtyNone}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kntest::TwoTeamWorld());
        Player* player = JoinTeam(1, 0, c.specialty);
        player->m_FirstRound = 0;
        player->m_LifeState = 5;
        GunServer* rifle = GiveGun(player, 20);
        rifle->SetBought(true);
        const int32_t cash = player->GetCash();
        for (int32_t request : c.requests) SendAs(player, MID_CLIENT_STATE, Long(request));
        EXPECT_EQ(player->GetCash(), cash) << "nothing while the kit is carried";
        player->m_SpawnTime = 0.0f;  // no survival pay or round cash
        player->m_LifeState = 6;
        Run(kFrame);
        EXPECT_EQ(player->GetCash(), cash + (c.paid ? GunTable::GetPrice(20) : 0));
        const bool carried = player->GetInventory()->GetItem(0) == rifle;
        EXPECT_EQ(carried, c.kept);
    }
}

// The host's player list follows the specialty a waiting request takes up at the spawn.
TEST_F(JoiningTest, ASpecialtyTakenUpAtTheSpawnIsListedToTheHost) {
    Start(kntest::TwoTeamWorld());
    m_shell->m_HostRequest = 1;
    Player* player = JoinTeam(1, 0, 0);
    player->m_LifeState = 5;
    SendAs(player, MID_CLIENT_STATE, Long(2));
    Run(kFrame);
    ASSERT_EQ(player->GetSpecialty(), 0);
    player->m_LifeState = 6;
    Run(kFrame);
    ASSERT_EQ(player->GetSpecialty(), 2);
    const std::string list = engine.ServerAppTexts().back();
    EXPECT_NE(list.find("\n1\nPlayer\n" + std::to_string(kntest::kTeamNameResource) + "\n2361\n"), std::string::npos)
        << list;
}

TEST_F(JoiningTest, WithoutTeamsASpecialtySpawnsAtTheLastStartPointWithTheFixedKit) {
    Start({kntest::StartPointObject("A", "5 0 0"), kntest::StartPointObject("B", "7 0 9")});
    Player* player = Join(1, "Solo");
    SendAs(player, MID_CLIENT_STATE, Long(3));
    EXPECT_EQ(player->GetLifeState(), 3);
    EXPECT_EQ(player->GetSpecialty(), 3);
    Vector3 pos;
    engine.GetObjectPos(player->m_hObject, &pos);
    EXPECT_EQ(pos.x, 7.0f);
    // The kit's items go where the inventory's slot rules put them.
    const std::vector<int> kit = {23, 16, 0, 64, 66, 67, 69, 70, 71, 75};
    int carried = 0;
    for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot) {
        ItemBase* item = player->GetInventory()->GetItem(slot);
        if (!item) continue;
        ++carried;
        EXPECT_NE(std::find(kit.begin(), kit.end(), item->GetItemId()), kit.end()) << int(item->GetItemId());
    }
    EXPECT_GE(carried, 5);
    ASSERT_NE(player->GetInventory()->GetItem(INV_PRIMARY_WEAPON), nullptr);
    EXPECT_EQ(player->GetInventory()->GetItem(INV_PRIMARY_WEAPON)->GetItemId(), 23);
    EXPECT_EQ(Sent(MID_PLAYER_INFO).size(), 1u);
    Forget();
    SendAs(player, MID_CLIENT_STATE, Long(1));
    EXPECT_TRUE(core().SentMessages().empty()) << "a living player is not spawned again";
    EXPECT_EQ(player->GetSpecialty(), 3);
}

// Without teams a specialty request spawns only a player out of play: a downed
// or dying one would skip his bleed-out and stand up again at once with the kit.
TEST_F(JoiningTest, WithoutTeamsADownedOrDyingPlayerIsNotSpawnedBySpecialtyRequest) {
    for (int32_t life : {4, 5}) {
        SCOPED_TRACE(life);
        Start({kntest::StartPointObject("A", "5 0 0")});
        Player* player = Join(1, "Solo");
        SendAs(player, MID_CLIENT_STATE, Long(3));
        ASSERT_EQ(player->GetLifeState(), 3);
        player->m_LifeState = player->m_PreviousLifeState = life;
        Forget();
        SendAs(player, MID_CLIENT_STATE, Long(1));
        EXPECT_EQ(player->GetLifeState(), life);
        EXPECT_TRUE(SentTo(player, MID_HEALTH_RESET).empty()) << "not spawned";
        EXPECT_EQ(player->GetSpecialty(), 3);
    }
}

// Without teams a player who bled out comes back at the start point with his
// class's kit, as a player of a team or a new round brings him back: not
// empty-handed.
TEST_F(JoiningTest, WithoutTeamsAPlayerWhoBledOutRespawnsWithAKit) {
    Start({kntest::StartPointObject("A", "5 0 0")});
    Player* player = Join(1, "Solo");
    SendAs(player, MID_CLIENT_STATE, Long(3));
    ASSERT_EQ(player->GetLifeState(), 3);
    g_ServerOptions.m_IncapacitatedTime = 1;
    player->Kill(nullptr, 255, 0);
    bool died = false;  // down, bled out and dead, then back
    for (int i = 0; i < 50 && !(died && player->GetLifeState() == 3); ++i) {
        for (AnimTracker* tracker : core().Trackers(player->m_hObject)) core().SetAnimDone(tracker, true);
        Run(kFrame);
        died = died || player->GetLifeState() == 6;
    }
    ASSERT_EQ(player->GetLifeState(), 3) << "respawned";
    Run(kFrame);
    ItemBase* knife = player->GetInventory()->GetItem(INV_KNIFE);  // the sniper's class kit
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->GetItemId(), ITEM_KNIFE);
}

// The officer's post and cameras belong to a team: spawned as one without
// teams, a player would stand armed, unseen and out of reach of every shot.
TEST_F(JoiningTest, WithoutTeamsTheOfficerIsNotASpecialtyToSpawnIn) {
    Start({kntest::StartPointObject("A", "5 0 0")});
    Player* player = Join(1, "Solo");
    SendAs(player, MID_CLIENT_STATE, Long(7));
    EXPECT_NE(player->GetLifeState(), 3);
    EXPECT_NE(player->GetSpecialty(), 7);
    EXPECT_EQ(ItemCount(player), 0);
    SendAs(player, MID_CLIENT_STATE, Long(3));
    EXPECT_EQ(player->GetLifeState(), 3) << "a soldier's specialty still spawns him";
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(player->m_hObject, 0, &flags);
    EXPECT_NE(flags, 0u);
}

TEST_F(JoiningTest, ALivingPlayersNewSpecialtyWaitsForItsNextSpawn) {
    Start(kntest::TwoTeamWorld());
    Player* player = JoinTeam(1, 0, 0);
    EXPECT_EQ(SpecialtyAnswers(player), std::vector<int32_t>{1}) << "granted at once while waiting";
    player->m_LifeState = 3;
    Forget();
    SendAs(player, MID_CLIENT_STATE, Long(4));
    EXPECT_TRUE(SpecialtyAnswers(player).empty());
    EXPECT_EQ(player->GetSpecialty(), 0);
    EXPECT_EQ(player->GetRequestedSpecialty(), 4);
}

// A downed player may yet be got up by a medic and fight on with what his body
// carries: a specialty he asks for lying there waits for his next spawn, as a
// dying player's does, with no fresh kit and nothing paid for the kit he keeps.
TEST_F(JoiningTest, ADownedOrDyingPlayersNewSpecialtyWaitsForItsNextSpawn) {
    for (int32_t life : {4, 5}) {
        SCOPED_TRACE(life);
        Start(kntest::TwoTeamWorld());
        Player* player = JoinTeam(1, 0, 0);
        player->m_FirstRound = 0;
        player->m_LifeState = player->m_PreviousLifeState = life;
        GunServer* rifle = GiveGun(player, 20);
        rifle->SetBought(true);
        const int32_t cash = player->GetCash(), items = ItemCount(player);
        SendAs(player, MID_CLIENT_STATE, Long(4));
        EXPECT_EQ(player->GetSpecialty(), 0);
        EXPECT_EQ(player->GetRequestedSpecialty(), 4);
        EXPECT_EQ(player->GetCash(), cash);
        EXPECT_EQ(player->GetInventory()->GetItem(INV_PRIMARY_WEAPON), rifle);
        EXPECT_EQ(ItemCount(player), items) << "no fresh kit";
    }
}

// A post asked for while dying on one team waits for the next spawn; the
// player who changes team before then leaves the request with the post: he
// comes back on his new team as neither its officer nor its VIP.
TEST_F(JoiningTest, APostAskedForWhileDyingStaysWithTheTeamHeLeaves) {
    for (int32_t post : {Actor::kSpecialtyIntelOfficer, Actor::kSpecialtyVip}) {
        SCOPED_TRACE(post);
        Start(kntest::TwoTeamWorld(600, 2, 1));
        TeamMgr::GetTeam(1)->m_VIPTeam = 1;
        Player* player = JoinTeam(1, 0, 0);
        SendAs(player, MID_SELECT_SPECIALTY);
        Run(5.0f);
        ASSERT_EQ(player->GetLifeState(), 3);
        player->Kill(player, 1, 0);
        ASSERT_EQ(player->GetLifeState(), 5);
        // Dying, he moves over, asks there for the post, and goes back.
        SendAs(player, MID_TEAM_CHANGE, Long(1));
        ASSERT_EQ(player->GetSpecialty(), Actor::kSpecialtyNone);
        SendAs(player, MID_CLIENT_STATE, Long(post));
        Team* red = TeamMgr::GetTeam(1);
        ASSERT_EQ(post == Actor::kSpecialtyVip ? red->GetVIPPlayer() : red->GetIntelOfficer(), player);
        ASSERT_EQ(player->GetRequestedSpecialty(), post) << "waits for the next spawn";
        SendAs(player, MID_TEAM_CHANGE, Long(0));
        EXPECT_EQ(red->GetVIPPlayer(), nullptr);
        EXPECT_EQ(red->GetIntelOfficer(), nullptr);
        EXPECT_NE(player->GetRequestedSpecialty(), post);
        Run(40.0f);
        ASSERT_EQ(player->GetLifeState(), 3) << "spawned again";
        EXPECT_NE(player->GetSpecialty(), post) << "not taken up on the team without the post";
        // The post of his new team is free for a team-mate.
        Player* mate = JoinTeam(2, 0, 0);
        SendAs(mate, MID_CLIENT_STATE, Long(Actor::kSpecialtyIntelOfficer));
        EXPECT_EQ(TeamMgr::GetTeam(0)->GetIntelOfficer(), mate);
        EXPECT_NE(player->GetSpecialty(), Actor::kSpecialtyIntelOfficer) << "one officer a team";
    }
}

// At his cameras the officer plays the round as a spawned soldier does: what
// he earned there stays his when he leaves the post for another specialty or
// another team, instead of the cash starting again from a class's start cash.
TEST_F(JoiningTest, AnOfficerWhoHasTakenUpHisCamerasKeepsHisCash) {
    for (bool teamChange : {false, true}) {
        SCOPED_TRACE(teamChange ? "team change" : "specialty change");
        Start(kntest::TwoTeamWorld());
        Player* officer = JoinTeam(1, 0, Actor::kSpecialtyIntelOfficer);
        ASSERT_EQ(officer->GetSpecialty(), Actor::kSpecialtyIntelOfficer);
        SendAs(officer, MID_SELECT_SPECIALTY);
        ASSERT_EQ(officer->GetLifeState(), 3);
        officer->AddCash(4000);  // a round's pay
        const int32_t cash = officer->GetCash();
        if (teamChange)
            SendAs(officer, MID_TEAM_CHANGE, Long(1));
        else
            SendAs(officer, MID_CLIENT_STATE, Long(0));
        EXPECT_NE(officer->GetSpecialty(), Actor::kSpecialtyIntelOfficer);
        EXPECT_EQ(officer->GetCash(), cash);
    }
}

// Waiting, frozen at a round's end or placed at a spawn, the player takes up
// the new specialty at once and its kit replaces what he carried: what he
// bought for the old one is paid back, not lost with it. The officer's post
// is no exception, and in a map's first round it leaves him his cash; nor is
// the VIP's, whose cash takes no additions once he holds the post (in a map's
// first round he has the VIP's start cash).
TEST_F(JoiningTest, ARequestTakenUpAtOncePaysBackTheKitItReplaces) {
    const struct {
        int32_t life;
        int32_t request;
        int32_t firstRound;
        int32_t cash = -1;  // -1: the cash before and the rifle's price
    } cases[] = {{7, 4, 0},
                 {10, 4, 0},
                 {1, Actor::kSpecialtyIntelOfficer, 0},
                 {1, Actor::kSpecialtyIntelOfficer, 1},
                 {7, Actor::kSpecialtyIntelOfficer, 0},
                 {10, Actor::kSpecialtyIntelOfficer, 0},
                 {1, Actor::kSpecialtyVip, 0},
                 {7, Actor::kSpecialtyVip, 0},
                 {10, Actor::kSpecialtyVip, 0},
                 {1, Actor::kSpecialtyVip, 1, 2500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "life state " << c.life << ", request " << c.request << ", first round "
                                        << c.firstRound);
        Start(kntest::TwoTeamWorld());
        MarkVipTeam(0);
        Player* player = JoinTeam(1, 0, 0);
        player->m_FirstRound = c.firstRound;
        player->m_LifeState = player->m_PreviousLifeState = c.life;
        GunServer* rifle = GiveGun(player, 20);
        rifle->SetBought(true);
        const int32_t cash = player->GetCash();
        SendAs(player, MID_CLIENT_STATE, Long(c.request));
        EXPECT_EQ(player->GetSpecialty(), c.request);
        EXPECT_NE(player->GetInventory()->GetItem(INV_PRIMARY_WEAPON), rifle);
        EXPECT_EQ(player->GetCash(), c.cash >= 0 ? c.cash : cash + GunTable::GetPrice(20));
    }
}

// A lesson takes up a specialty without a new kit: the VIP or officer keeps
// what he carried, so the post pays nothing for it.
TEST_F(JoiningTest, ALessonsPostKeepsTheKitAndPaysNothingForIt) {
    for (int32_t post : {Actor::kSpecialtyVip, Actor::kSpecialtyIntelOfficer}) {
        SCOPED_TRACE(post);
        Start(kntest::TwoTeamWorld(), kGameTypeScripted);
        MarkVipTeam(0);
        Player* player = JoinTeam(1, 0, 0);
        player->m_FirstRound = 0;
        GunServer* rifle = GiveGun(player, 20);
        rifle->SetBought(true);
        const int32_t cash = player->GetCash();
        SendAs(player, MID_CLIENT_STATE, Long(post));
        ASSERT_EQ(player->GetSpecialty(), post);
        EXPECT_EQ(player->GetInventory()->GetItem(INV_PRIMARY_WEAPON), rifle);
        EXPECT_EQ(player->GetCash(), cash);
    }
}

// ---------------------------------------------------------------------------
// 146, 95, 147, 185

TEST_F(JoiningTest, TheSpawnRequestDependsOnTheSpecialtyAndLifeState) {
    struct Case {
        const char* name;
        int32_t specialty;
        int32_t life;
        int32_t after;
    };
    const Case cases[] = {
        {"waiting", 0, 1, 10}, {"dead", 0, 6, 6},     {"alive", 0, 3, 3},     {"placed", 0, 10, 10},
        {"vip", 6, 1, 10},     {"officer", 7, 1, 3},
        // A downed player stays down, as a dying or dead one does: placed at a
        // spawn he would skip the bleed-out and come back with the kit his body carries.
        {"incapacitated", 0, 4, 4}, {"incapacitated vip", 6, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kntest::TwoTeamWorld());
        Player* player = JoinTeam(1, 0, c.specialty);
        player->m_LifeState = c.life;
        SendAs(player, MID_SELECT_SPECIALTY);
        EXPECT_EQ(player->GetLifeState(), c.after);
    }
}

TEST_F(JoiningTest, SinglePlayerStartsTheRoundWithTheFirstSpawnRequest) {
    Start(kntest::TwoTeamWorld(), kGameTypeSinglePlayer);
    EXPECT_FALSE(ScenarioMgr::IsRoundRunning());
    Player* player = Join(1, "Solo");
    SendAs(player, MID_SELECT_SPECIALTY);
    EXPECT_TRUE(ScenarioMgr::IsRoundRunning());
}

// In a local game the VIP's spawn request starts the round as a soldier's
// does; a round never started never ends, not even by the VIP's escape.
TEST_F(JoiningTest, ALocalVipStartsTheRoundWithHisSpawnRequest) {
    constexpr int32_t kGameTypeLocal = 3;
    for (int32_t gameType : {kGameTypeSinglePlayer, kGameTypeLocal}) {
        SCOPED_TRACE(gameType);
        kntest::WorldDesc world = kntest::TwoTeamWorld();
        world.push_back({"VeryImportantPerson", {{"Name", "VIP"}, {"Team", "Blue"}}});
        Start(world, gameType);
        Run(0.2f);  // the VIP object marks its team
        ASSERT_TRUE(TeamMgr::GetTeam(0)->IsVIPTeam());
        Player* vip = JoinTeam(1, 0, kntest::kVip);
        ASSERT_EQ(vip->GetRequestedSpecialty(), kntest::kVip);
        SendAs(vip, MID_SELECT_SPECIALTY);
        EXPECT_EQ(vip->GetLifeState(), 10);
        EXPECT_TRUE(ScenarioMgr::IsRoundRunning());
    }
}

// The intelligence officer's request to go to his cameras starts a local
// round too: before, it only set him watching, so the round never started and
// the bots waited for good; his later requests (the next camera) start nothing.
TEST_F(JoiningTest, ALocalOfficerStartsTheRoundWithHisFirstRequest) {
    constexpr int32_t kGameTypeLocal = 3;
    for (int32_t gameType : {kGameTypeSinglePlayer, kGameTypeLocal}) {
        SCOPED_TRACE(gameType);
        Start(kntest::TwoTeamWorld(), gameType);
        Player* officer = JoinTeam(1, 0, kntest::kIntel);
        ASSERT_EQ(officer->GetSpecialty(), kntest::kIntel);
        ASSERT_FALSE(ScenarioMgr::IsRoundRunning());
        SendAs(officer, MID_SELECT_SPECIALTY);
        EXPECT_EQ(officer->GetLifeState(), 3);
        EXPECT_TRUE(ScenarioMgr::IsRoundRunning());
        const float started = ScenarioMgr::Get().m_StartTime;
        Run(1.0f);
        SendAs(officer, MID_SELECT_SPECIALTY);
        EXPECT_EQ(ScenarioMgr::Get().m_StartTime, started);
    }
}

// The start record's team: in single player every client hears of it, and in
// a scripted game the player spawns on it, only when the player took it; a team
// without room leaves him teamless and waiting, and nobody is told otherwise.
TEST_F(JoiningTest, TheStartTeamIsAnnouncedAndSpawnedOnlyWhenJoined) {
    const struct {
        const char* name;
        int32_t gameType;
        int32_t maxPlayers;  // of team 0, the start record's team
        bool joined;
    } cases[] = {
        {"single player, room", kGameTypeSinglePlayer, 12, true},
        {"single player, no room", kGameTypeSinglePlayer, 0, false},
        {"scripted, room", kGameTypeScripted, 12, true},
        {"scripted, no room", kGameTypeScripted, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({kntest::TeamObject(0, "Blue", c.maxPlayers), kntest::TeamObject(1, "Red"),
               kntest::StartPointObject("Start", "0 0 0")},
              c.gameType);
        Player* player = Join(1, "Solo");
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->GetTeam(), c.joined ? 0 : -1);
        if (c.gameType == kGameTypeScripted) {
            EXPECT_EQ(player->GetLifeState() != 1, c.joined) << "spawned";
        }
        const auto team = Sent(MID_PLAYER_TEAM);
        ASSERT_EQ(team.size(), c.gameType == kGameTypeSinglePlayer && c.joined ? 1u : 0u);
        if (!team.empty()) {
            standin::MessageDecoder read(core(), team[0]);
            EXPECT_EQ(read.Byte(), player->GetPlayerIndex());
            EXPECT_EQ(read.Long(), 0);
        }
        const auto& lines = core().ConsoleLines();
        EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                              [](const std::string& line) { return line.find("not joined") != std::string::npos; }),
                  !c.joined);
    }
}

TEST_F(JoiningTest, SmallReportsActOnlyInTheirStates) {
    Start(kntest::TwoTeamWorld());
    Player* player = JoinTeam(1, 0);
    player->m_BleedOutTimer.m_StartTime = 1.0f;
    player->m_BleedOutTimer.m_Duration = 30.0f;
    SendAs(player, MID_DEAD_MODE, Byte(1));
    EXPECT_EQ(player->m_BleedOutTimer.m_Duration, 30.0f) << "only an incapacitated player gives up";
    player->m_LifeState = 4;
    SendAs(player, MID_DEAD_MODE);
    EXPECT_EQ(player->m_BleedOutTimer.m_Duration, 0.0f);
    EXPECT_EQ(player->m_BleedOutTimer.m_StartTime, 0.0f);

    SendAs(player, MID_PLAYER_STATUS, Byte(7));
    EXPECT_EQ(player->m_StatusValue, 7);
    SendAs(player, MID_PLAYER_STATUS);
    EXPECT_EQ(player->m_StatusValue, 7) << "a short report is dropped";

    // A jump report reaches only a character in play: one arriving late, once
    // it is down, dead, frozen at the round's end or placed, would leave it in
    // the air with nothing to land it.
    const struct {
        int32_t state;
        int32_t jumpState;
    } cases[] = {{3, 3}, {4, 0}, {5, 0}, {7, 0}, {10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        player->m_LifeState = c.state;
        player->SetJumpState(0);
        SendAs(player, MID_PLAYER_SET_STATE);
        EXPECT_EQ(player->GetJumpState(), c.jumpState);
    }
}

// The client's jump report puts the player's character in the air: the server
// plays the jump and, where it moves the body itself, launches it.
TEST_F(JoiningTest, AJumpReportMakesTheServerCharacterJump) {
    for (int32_t gameType : {kGameTypeMultiplayer, kGameTypeSinglePlayer}) {
        SCOPED_TRACE(gameType);
        Start({kntest::StartPointObject("A", "5 0 0")}, gameType);
        Player* player = Join(1, "Solo");
        SendAs(player, MID_CLIENT_STATE, Long(3));
        ASSERT_EQ(player->GetLifeState(), 3);
        Frame(0.05f);
        ASSERT_NE(player->GetAnimController()->m_BaseMovement, BM_JUMP);

        SendAs(player, MID_PLAYER_SET_STATE);
        Frame(0.05f);
        EXPECT_EQ(player->GetAnimController()->m_BaseMovement, BM_JUMP);
        Vector3 velocity;
        engine.Physics()->GetVelocity(player->m_hObject, &velocity);
        const float launch = player->GetSpeedMatrix()[PlayerClassTable::kJumpColumn];
        if (gameType == kGameTypeSinglePlayer)
            EXPECT_EQ(velocity.y, launch) << "the server moves a single player's body";
        else
            EXPECT_LT(velocity.y, launch) << "the engine moves a network player's body";
    }
}

}  // namespace
