// Hostages, VIPs and armed characters: leaders and their follower limit,
// touch and rescue pay, extraction, leaving play, no-hostage zones, round
// end, targets by name and the armed characters' fire rate.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/gun_base.h"
#include "common/user_flags.h"
#include "common/world_volumes.h"
#include "object/grenade_base.h"
#include "object/objective.h"
#include "object/scenario_mgr.h"
#include "object/server_sound_util.h"
#include "tests/support/ai_npc_world.h"

namespace {

class AiNpcTest : public kntest::AiNpcWorldTest {
protected:
    struct CentreText {
        int32_t id = -1;  // -1: sent as text
        std::string text;
        Vector3 colour;
        float seconds = 0.0f;
    };
    std::vector<CentreText> TextsTo(ClientHandle client) {
        std::vector<CentreText> out;
        for (const standin::SentMessage& m : Sent(MID_TEXT_MESSAGE, client)) {
            auto read = core().MakeReader(m.bytes);
            CentreText t;
            if (read->ReadByte()) {
                t.id = static_cast<int32_t>(read->ReadDWord());
            } else {
                const StringHandle text = read->ReadHString();
                t.text = engine.GetHStringText(text);
                engine.FreeHString(text);
            }
            t.colour = read->ReadVector();
            t.seconds = read->ReadFloat();
            EXPECT_FALSE(read->IsOverrun());
            out.push_back(t);
        }
        return out;
    }
};

// A human leads at most three: the fourth brings him string 2630 (as a 32-bit
// id); a bot is refused silently. The allied touch pays once per character;
// the second use lets go with string 2629 naming the character, its other
// '%' kept as they stand.
TEST_F(AiNpcTest, LeadersTakeThreeFollowersAndTheTouchPaysOnce) {
    core().SetStringResource(2629, "%s stops at 100% of %d");
    Player* human = MakeHuman(0, Vector3(0.0f, 36.0f, 0.0f));
    aiPlayer* bot = MakeLiveBot(0, 1, Vector3(300.0f, 36.0f, 0.0f));
    ASSERT_NE(human, nullptr);
    ASSERT_NE(bot, nullptr);
    struct Case {
        const char* name;
        Actor* leader;
        int32_t expectedCash;  // after four hostages asked to follow
        size_t texts;
    };
    const Case cases[] = {{"human", human, 450, 1}, {"bot", bot, 450, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().ClearSentMessages();
        c.leader->SetCash(0);
        std::vector<aiPlayer*> hostages;
        for (int i = 0; i < 4; ++i) {
            hostages.push_back(PlaceNpc("Hostage", Vector3(40.0f * static_cast<float>(i), 36.0f, 100.0f), 0));
            hostages.back()->SetLeader(c.leader->m_hObject, 0);
        }
        EXPECT_EQ(c.leader->m_Followers.Count(), 3);
        EXPECT_EQ(hostages[3]->m_State, AISTATE_IDLE);
        EXPECT_FALSE(hostages[3]->m_Following);
        EXPECT_EQ(c.leader->GetCash(), c.expectedCash);
        const std::vector<CentreText> texts = TextsTo(c.leader->GetClient());
        ASSERT_EQ(texts.size(), c.texts);
        if (c.texts) {
            EXPECT_EQ(texts[0].id, 2630);
            EXPECT_FLOAT_EQ(texts[0].colour.x, 255.0f);
            EXPECT_FLOAT_EQ(texts[0].colour.y, 255.0f);
            EXPECT_FLOAT_EQ(texts[0].colour.z, 0.0f);
            EXPECT_FLOAT_EQ(texts[0].seconds, 2.0f);
        }
        for (aiPlayer* h : hostages) {
            engine.RemoveObject(h->m_hObject);
        }
        core().FlushRemovals();
        EXPECT_EQ(c.leader->m_Followers.Count(), 0) << "a removed follower leaves the list";
    }
    EXPECT_EQ(CountPrinted("touched a hostage"), 6);

    // Let go and taken again: the text names her, the touch is not paid twice.
    core().ClearSentMessages();
    human->SetCash(0);
    aiPlayer* hana = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 100.0f), 0);
    hana->SetName("Hana");
    hana->SetLeader(human->m_hObject, 0);
    hana->SetLeader(human->m_hObject, 0);
    EXPECT_FALSE(hana->m_Following);
    hana->SetLeader(human->m_hObject, 0);
    EXPECT_TRUE(hana->m_Following);
    EXPECT_EQ(human->GetCash(), 150);
    const std::vector<CentreText> texts = TextsTo(human->GetClient());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].id, -1);
    EXPECT_EQ(texts[0].text, "Hana stops at 100% of %d");

    // The next round's hostage is touched afresh: it pays once more. The new
    // round lets it go without telling its old leader.
    core().ClearSentMessages();
    hana->Spawn();
    EXPECT_FALSE(hana->m_Following);
    EXPECT_EQ(human->m_Followers.Count(), 0);
    EXPECT_TRUE(TextsTo(human->GetClient()).empty()) << "told at the round's start";
    hana->m_AlliedTeam = 0;  // as placed: no team object names it here
    hana->SetLeader(human->m_hObject, 0);
    ASSERT_TRUE(hana->m_Following);
    EXPECT_EQ(human->GetCash(), 300);
}

// A follower used by a leader who already leads three stays with the one it
// follows: still in his list (so he still leads three at most) and he is not
// told it stopped; only the full leader hears he has too many.
TEST_F(AiNpcTest, AFollowerRefusedByAFullLeaderStaysWithItsOwn) {
    core().SetStringResource(2629, "%s stops following you");
    for (const char* kind : {"Hostage", "VIP"}) {
        SCOPED_TRACE(kind);
        core().ClearSentMessages();
        Player* own = MakeHuman(0, Vector3(0.0f, 36.0f, 0.0f));
        Player* full = MakeHuman(0, Vector3(200.0f, 36.0f, 0.0f));
        aiPlayer* npc = PlaceNpc(kind, Vector3(0.0f, 36.0f, 100.0f), 0);
        npc->SetLeader(own->m_hObject, 0);
        for (int i = 0; i < 3; ++i)
            PlaceNpc("Hostage", Vector3(200.0f + 40.0f * static_cast<float>(i), 36.0f, 100.0f), 0)
                ->SetLeader(full->m_hObject, 0);
        ASSERT_EQ(full->m_Followers.Count(), 3);
        npc->SetLeader(full->m_hObject, 0);
        EXPECT_EQ(npc->m_hLeader, own->m_hObject);
        EXPECT_TRUE(npc->m_Following);
        EXPECT_EQ(own->m_Followers.IndexOf(npc->m_hObject), 0);
        EXPECT_EQ(full->m_Followers.Count(), 3);
        EXPECT_TRUE(TextsTo(own->GetClient()).empty());
        const std::vector<CentreText> refused = TextsTo(full->GetClient());
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].id, 2630);
    }
}

// Rescue needs an active extraction sector; a VIP also leaves through a VIP
// extraction sector, switched off only when a bot leads. It pays once.
TEST_F(AiNpcTest, ExtractionSectorsRescueByKindLeaderAndActivity) {
    struct Case {
        const char* name;
        const char* kind;
        bool botLeads;
        uint32_t flags;
        bool active;
        bool rescued;
        const char* event;
    };
    const Case cases[] = {
        {"hostage, active", "Hostage", false, kSectorExtraction, true, true, "rescued a hostage"},
        {"hostage, switched off", "Hostage", false, kSectorExtraction, false, false, nullptr},
        {"hostage, VIP sector", "Hostage", false, kSectorVIPExtraction, true, false, nullptr},
        {"VIP, bot, switched off", "VIP", true, kSectorVIPExtraction, false, true, "rescued a VIP"},
        {"VIP, human, switched off", "VIP", false, kSectorVIPExtraction, false, false, nullptr},
        {"VIP, human, active", "VIP", false, kSectorVIPExtraction, true, true, "rescued a VIP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().ClearConsoleLines();
        Actor* leader = c.botLeads ? static_cast<Actor*>(MakeLiveBot(0, 1, Vector3(0.0f, 36.0f, 0.0f)))
                                   : static_cast<Actor*>(MakeHuman(0, Vector3(0.0f, 36.0f, 0.0f)));
        aiPlayer* npc = PlaceNpc(c.kind, Vector3(0.0f, 36.0f, 100.0f), 0);
        ASSERT_NE(npc->m_pVolumeQuery, nullptr);
        npc->SetLeader(leader->m_hObject, 0);
        ASSERT_TRUE(npc->m_Following);
        SectorRecord sector;
        sector.m_Flags = c.flags;
        sector.m_Active = c.active ? 1 : 0;
        npc->m_pVolumeQuery->m_pSpecialArea = &sector;
        const int32_t before = leader->GetCash();
        for (int i = 0; i < 2; ++i) c.kind[0] == 'V' ? npc->CheckVIPEscaped() : npc->CheckHostageRescued();
        EXPECT_EQ(npc->m_Rescued != 0, c.rescued);
        EXPECT_EQ(leader->GetCash() - before, c.rescued ? 750 : 0) << "paid once";
        if (c.event) {
            EXPECT_EQ(CountPrinted(c.event), 1);
        }
        if (c.rescued) {
            EXPECT_EQ(leader->m_Followers.Count(), 0);
            EXPECT_EQ(npc->GetLifeState(), 0) << "no sector to walk to: it leaves play at once";
            EXPECT_NE(npc->m_Removed, 0);
        }
        npc->m_pVolumeQuery->m_pSpecialArea = nullptr;
    }
}

// Leaving play credits the rescue objective for an allied rescuer, the
// capture objective for another, and tells the hostage objective (5). The
// side is the one the rescuer was on when he brought the hostage out; he is
// named only while he is still on it.
TEST_F(AiNpcTest, LeavingPlayCreditsTheRescuersObjective) {
    auto* rescue = Listener("rescue");
    auto* capture = Listener("capture");
    auto* hostageObjective = Listener("hostage");
    struct Case {
        const char* name;
        int32_t teamAtRescue;
        int32_t teamNow;
    };
    const Case cases[] = {
        {"allied", 0, 0},
        {"other side", 1, 1},
        {"allied, then changed sides", 0, 1},
        {"other side, then changed sides", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rescue->heard.clear();
        capture->heard.clear();
        hostageObjective->heard.clear();
        Player* rescuer = MakeHuman(c.teamAtRescue, Vector3(0.0f, 36.0f, 0.0f));
        aiPlayer* hostage = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 100.0f), 0);
        hostage->m_hObjectives[0] = rescue->m_hObject;
        hostage->m_hObjectives[1] = capture->m_hObject;
        hostage->m_hObjectives[2] = hostageObjective->m_hObject;
        hostage->m_hRescuer = rescuer->m_hObject;
        hostage->m_RescuerTeam = c.teamAtRescue;
        rescuer->SetTeam(c.teamNow);
        hostage->LeavePlay();
        kntest::OrderListener* credited = c.teamAtRescue == 0 ? rescue : capture;
        kntest::OrderListener* other = c.teamAtRescue == 0 ? capture : rescue;
        ASSERT_EQ(credited->heard.size(), 1u);
        EXPECT_EQ(credited->heard[0].id, 0);
        EXPECT_EQ(credited->heard[0].object, c.teamNow == c.teamAtRescue ? rescuer->m_hObject : nullptr)
            << "the objective takes the side of whoever it names";
        EXPECT_TRUE(other->heard.empty());
        EXPECT_EQ(hostageObjective->Ids(), std::vector<uint8_t>{5});
        EXPECT_EQ(hostage->m_hRescuer, nullptr);
    }
}

// Leaving play is told to every client as life state 0: to them the
// character would stay alive where it vanished, a life sign on every
// detector until the round's end.
TEST_F(AiNpcTest, ACharacterLeavingPlayIsToldToEveryClient) {
    for (const char* kind : {"Hostage", "VIP"}) {
        SCOPED_TRACE(kind);
        aiPlayer* npc = PlaceNpc(kind, Vector3(0.0f, 36.0f, 100.0f), 0);
        ASSERT_NE(npc, nullptr);
        core().ClearSentMessages();
        npc->LeavePlay();
        const std::vector<standin::SentMessage> notices = Sent(MID_DEATH);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].client, nullptr);
        auto read = core().MakeReader(notices[0].bytes);
        EXPECT_EQ(read->ReadByte(), static_cast<uint8_t>(npc->GetPlayerIndex()));
        EXPECT_EQ(read->ReadDWord(), 0u);
        EXPECT_FALSE(read->IsOverrun());
    }
}

// A placed character's objective or allied team that names nothing would let
// its rescue or death count nowhere: said once, not at every round.
TEST_F(AiNpcTest, LinksThatNameNothingAreSaidOnce) {
    Listener("rescue");
    aiPlayer* hostage = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 100.0f), 0,
                                 {{"InGameName", "Hostage One"}, {"ObjectiveRescue", "rescue"},
                                  {"ObjectiveCapture", "Gone"}, {"AlliedTeam", "Nobody"}});
    ASSERT_NE(hostage, nullptr);
    hostage->ResetRoundState();
    EXPECT_EQ(CountPrinted("\"Hostage One\": ObjectiveCapture \"Gone\" names no object"), 1);
    EXPECT_EQ(CountPrinted("\"Hostage One\": AlliedTeam \"Nobody\" names no object"), 1);
    EXPECT_EQ(CountPrinted("\"rescue\""), 0);
    // An allied team that names another kind of object: the lookup's line, once too.
    Listener("post");
    aiPlayer* guard = PlaceNpc("Hostage", Vector3(40.0f, 36.0f, 100.0f), 0, {{"AlliedTeam", "post"}});
    ASSERT_NE(guard, nullptr);
    guard->ResetRoundState();
    EXPECT_EQ(CountPrinted("FindTeam: \"post\" is not a Team object"), 1);
}

// At a round's end a hostage still in play and not rescued reports to its
// hostage objective (message 0, no character); a dead or rescued one does not.
TEST_F(AiNpcTest, RoundEndReportsOnlyHostagesStillHeld) {
    auto* objective = Listener("held");
    struct Case {
        const char* name;
        const char* kind;
        int32_t life;
        bool rescued;
        bool reports;
    };
    const Case cases[] = {
        {"held", "Hostage", 3, false, true},     {"down", "Hostage", 4, false, true},
        {"dying", "Hostage", 5, false, false},   {"dead", "Hostage", 6, false, false},
        {"rescued", "Hostage", 3, true, false},  {"a VIP", "VIP", 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objective->heard.clear();
        aiPlayer* npc = PlaceNpc(c.kind, Vector3(), 0);
        npc->m_hObjectives[2] = objective->m_hObject;
        npc->m_LifeState = c.life;
        npc->m_Rescued = c.rescued;
        npc->NotifyRoundEnd();
        ASSERT_EQ(objective->heard.size(), c.reports ? 1u : 0u);
        if (c.reports) {
            EXPECT_EQ(objective->heard[0].id, 0);
            EXPECT_EQ(objective->heard[0].object, nullptr);
        }
    }
}

// Through the round's own end: play stops (every character observes) and a
// second later the result is drawn. A hostage killed during the round was
// reported lost at its death and is not reported held as well; one still
// held reports.
TEST_F(AiNpcTest, AHostageKilledBeforeTheRoundRunsOutIsNotReportedHeldAtItsEnd) {
    auto* objective = Listener("held");
    Player* human = MakeHuman(1, Vector3(0.0f, 36.0f, 300.0f));
    aiPlayer* killed = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 100.0f), 0);
    aiPlayer* held = PlaceNpc("Hostage", Vector3(100.0f, 36.0f, 100.0f), 0);
    ASSERT_NE(human, nullptr);
    ASSERT_NE(killed, nullptr);
    ASSERT_NE(held, nullptr);
    killed->m_hObjectives[2] = held->m_hObjectives[2] = objective->m_hObject;
    killed->Kill(human, 0, 0);
    ASSERT_EQ(objective->Ids(), std::vector<uint8_t>{2});

    ScenarioMgr::Clear();
    ScenarioMgr::StartRoundTimer();
    core().SetTime(core().Time() + ScenarioMgr::kDefaultScenarioTime + 0.5f);
    ScenarioMgr::Update();  // play ends
    ASSERT_TRUE(ScenarioMgr::IsEndDelay());
    EXPECT_EQ(killed->GetLifeState(), 7);
    core().SetTime(core().Time() + 1.5f);
    ScenarioMgr::Update();  // the result
    ASSERT_EQ(objective->heard.size(), 2u) << "the loss, then the held one's report only";
    EXPECT_EQ(objective->heard[1].id, 0);
    EXPECT_EQ(objective->heard[1].sender, held->m_hObject);
    ScenarioMgr::Clear();
}

// The held hostages' report comes with the result, after play has ended:
// their winning objective still completes there, though a winning objective
// reported in the end delay wins nothing.
TEST_F(AiNpcTest, AHostageHeldAtTheRoundsEndCompletesItsWinningObjective) {
    auto* objective = dynamic_cast<Objective*>(engine.HandleToObject(engine.CreateWorldObject(
        {"Objective", {{"Name", "held"}, {"Tasks", "1"}, {"TasksToComplete", "1"}, {"WinningObjective", "1"}}})));
    ASSERT_NE(objective, nullptr);
    aiPlayer* held = PlaceNpc("Hostage", Vector3(100.0f, 36.0f, 100.0f), 0);
    ASSERT_NE(held, nullptr);
    held->m_hObjectives[2] = objective->m_hObject;

    ScenarioMgr::Clear();
    ScenarioMgr::StartRoundTimer();
    core().SetTime(core().Time() + ScenarioMgr::kDefaultScenarioTime + 0.5f);
    ScenarioMgr::Update();  // play ends
    ASSERT_TRUE(ScenarioMgr::IsEndDelay());
    EXPECT_FALSE(objective->IsCompleted());
    core().SetTime(core().Time() + 1.5f);
    ScenarioMgr::Update();  // the result
    EXPECT_TRUE(objective->IsCompleted());
    ScenarioMgr::Clear();
}

// A player walking into a no-hostage zone loses the hostages and VIPs he
// leads, each saying its refusal; his bots follow on and say nothing. So
// they do when one of his hostages walks in.
TEST_F(AiNpcTest, ANoHostageZoneTurnsBackOnlyTheHostagesAndVipsALeaderLeads) {
    ObjectCreateRecord record;
    auto* zone = dynamic_cast<BaseClass*>(engine.CreateObject(engine.GetClass("NoHostageZone"), &record));
    ASSERT_NE(zone, nullptr);
    Player* human = MakeHuman(0, Vector3(0.0f, 36.0f, 0.0f));
    aiPlayer* bot = MakeLiveBot(0, 1, Vector3(100.0f, 36.0f, 0.0f));
    bot->SetPlayerIndex(5);
    aiPlayer* hostage = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 100.0f), 0);
    aiPlayer* vip = PlaceNpc("VIP", Vector3(60.0f, 36.0f, 100.0f), 0);
    bot->SetLeader(human->m_hObject, 0);
    hostage->SetLeader(human->m_hObject, 0);
    vip->SetLeader(human->m_hObject, 0);
    ASSERT_EQ(human->m_Followers.Count(), 3);
    core().ClearSentMessages();
    human->OnTouch(zone->m_hObject, 0);
    EXPECT_FALSE(hostage->m_Following);
    EXPECT_FALSE(vip->m_Following);
    EXPECT_EQ(bot->m_hLeader, human->m_hObject);
    EXPECT_EQ(human->m_Followers.Count(), 1);
    std::vector<std::pair<int, int>> lines;  // speaker index, line
    for (const standin::SentMessage& m : Sent(MID_SOUND, human->GetClient())) {
        auto read = core().MakeReader(m.bytes);
        if (read->ReadByte() != ServerSoundUtil::kAISpeech) continue;
        const int line = read->ReadByte();
        lines.emplace_back(static_cast<int>(read->ReadDWord()), line);
    }
    const std::vector<std::pair<int, int>> refusals = {{hostage->GetPlayerIndex(), 7}, {vip->GetPlayerIndex(), 23}};
    EXPECT_EQ(lines, refusals);

    // A hostage that walks in turns back with the other hostages of its
    // leader; his bot still follows him.
    aiPlayer* other = PlaceNpc("Hostage", Vector3(-60.0f, 36.0f, 100.0f), 0);
    hostage->SetLeader(human->m_hObject, 0);
    other->SetLeader(human->m_hObject, 0);
    ASSERT_EQ(human->m_Followers.Count(), 3);
    hostage->OnTouch(zone->m_hObject, 0);
    EXPECT_EQ(hostage->m_State, AISTATE_LEAVE_ZONE);
    EXPECT_FALSE(other->m_Following);
    EXPECT_EQ(bot->m_hLeader, human->m_hObject);
    EXPECT_EQ(human->m_Followers.Count(), 1);

    // A hostage killed on the way says nothing when its leader walks in later.
    other->SetLeader(human->m_hObject, 0);
    ASSERT_TRUE(other->m_Following);
    other->Kill(nullptr, 255, 0);
    core().ClearSentMessages();
    human->OnTouch(zone->m_hObject, 0);
    for (const standin::SentMessage& m : Sent(MID_SOUND))
        EXPECT_NE(m.bytes.empty() ? 0 : m.bytes[0], ServerSoundUtil::kAISpeech) << "a body spoke";
}

// A scared hostage says so whenever it is led or let go. It still refuses a
// leader, but one it follows (taken while stepping aside) is let go: a
// leader that dies, or a new scare, must not leave it attached for good.
// Either way it goes on cowering.
TEST_F(AiNpcTest, AScaredHostageSpeaksAndCowersWhenLetGo) {
    Player* human = MakeHuman(0, Vector3(0.0f, 36.0f, 0.0f));
    for (const bool following : {false, true}) {
        SCOPED_TRACE(following ? "following" : "alone");
        aiPlayer* hostage = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 100.0f), 0);
        if (following) {
            hostage->SetLeader(human->m_hObject, 0);
            ASSERT_TRUE(hostage->m_Following);
        }
        hostage->m_State = AISTATE_PAUSE;
        hostage->m_PauseUntil = core().Time() + 3.0f;
        core().ClearSentMessages();
        hostage->SetLeader(nullptr, 0);
        hostage->SetLeader(human->m_hObject, 0);
        std::vector<int> lines;
        for (const standin::SentMessage& m : Sent(MID_SOUND, human->GetClient())) {
            auto read = core().MakeReader(m.bytes);
            if (read->ReadByte() == ServerSoundUtil::kAISpeech) lines.push_back(read->ReadByte());
        }
        EXPECT_EQ(lines, (std::vector<int>{10, 10}));
        EXPECT_EQ(hostage->m_State, AISTATE_PAUSE);
        EXPECT_EQ(hostage->m_hLeader, nullptr);
        EXPECT_FALSE(hostage->m_Following);
        EXPECT_EQ(human->m_Followers.Count(), 0);
        engine.RemoveObject(hostage->m_hObject);
        core().FlushRemovals();
    }
}

// A hostage or VIP brought out walks on to its sector through a no-hostage
// zone: turned back, it set off on the same way again and again and never
// left play. One not yet rescued still backs out.
TEST_F(AiNpcTest, ARescuedCharacterWalkingOutPassesNoHostageZones) {
    ObjectCreateRecord record;
    auto* zone = dynamic_cast<BaseClass*>(engine.CreateObject(engine.GetClass("NoHostageZone"), &record));
    ASSERT_NE(zone, nullptr);
    Player* human = MakeHuman(0, Vector3(0.0f, 36.0f, 0.0f));  // within earshot
    struct Case {
        const char* name;
        const char* kind;
        bool rescued;
        int32_t state;
    };
    const Case cases[] = {
        {"hostage on its way", "Hostage", false, AISTATE_LEAVE_ZONE},
        {"rescued hostage", "Hostage", true, AISTATE_GOTO_SECTOR},
        {"escaped VIP", "VIP", true, AISTATE_GOTO_SECTOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* npc = PlaceNpc(c.kind, Vector3(0.0f, 36.0f, 100.0f), 0);
        npc->m_Rescued = c.rescued ? 1 : 0;
        npc->m_GoalNode = 3;
        npc->m_State = AISTATE_GOTO_SECTOR;
        core().ClearSentMessages();
        npc->OnTouch(zone->m_hObject, 0);
        EXPECT_EQ(npc->m_State, c.state);
        EXPECT_EQ(Sent(MID_SOUND, human->GetClient()).empty(), c.rescued) << "the refusal line";
    }
}

// A watched player who dies is no longer watched: the hostage does not keep
// turning to the body.
TEST_F(AiNpcTest, AWatchedPlayerWhoDiesIsForgotten) {
    Player* human = MakeHuman(0, Vector3(0.0f, 36.0f, 200.0f));
    aiPlayer* hostage = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 0.0f), 0);
    hostage->m_Forward = Vector3(0.0f, 0.0f, 1.0f);
    for (int frame = 0; frame < 20 && hostage->m_hWatched == nullptr; ++frame) {
        core().SetTime(core().Time() + 0.05f);
        hostage->Think();
    }
    ASSERT_EQ(hostage->m_hWatched, human->m_hObject);
    human->Kill(nullptr, 0, 0);
    ASSERT_NE(human->GetLifeState(), 3);
    for (int frame = 0; frame < 20; ++frame) {
        core().SetTime(core().Time() + 0.05f);
        hostage->Think();
        EXPECT_EQ(hostage->m_hWatched, nullptr) << frame;
    }
}

// Out of a no-hostage zone by the nearest side it projects onto, else away
// from the centre; a zone with no extent leaves a character on its centre
// no heading: the view stays as it is, never NaN.
TEST_F(AiNpcTest, ANoHostageZoneIsLeftByItsNearestSide) {
    struct Case {
        const char* name;
        Vector3 dims;
        Vector3 at;
        Vector3 exit;
    };
    const Vector3 box(100.0f, 50.0f, 60.0f);
    const Case cases[] = {
        {"near +x", box, {90.0f, 36.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"near -z", box, {10.0f, 36.0f, -55.0f}, {0.0f, 0.0f, -1.0f}},
        {"near +z", box, {-50.0f, 36.0f, 58.0f}, {0.0f, 0.0f, 1.0f}},
        {"at the centre: the nearer side first", box, {0.0f, 36.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
        {"outside a corner", box, {130.0f, 36.0f, 90.0f}, {0.8221f, 0.0f, 0.5693f}},
        {"a zone of no extent", Vector3(), {0.0f, 36.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* zone = Listener("zone");
        MakeSolid(zone->m_hObject, Vector3(0.0f, 36.0f, 0.0f), c.dims);
        aiPlayer* hostage = PlaceNpc("Hostage", c.at, 0);
        hostage->OnEnterNoHostageZone(zone->m_hObject);
        EXPECT_EQ(hostage->m_State, AISTATE_LEAVE_ZONE);
        EXPECT_NEAR(hostage->m_ExitDirection.x, c.exit.x, 1e-3f);
        EXPECT_NEAR(hostage->m_ExitDirection.z, c.exit.z, 1e-3f);
        // Entering again while leaving only extends the deadline.
        core().SetTime(core().Time() + 0.1f);
        hostage->OnEnterNoHostageZone(zone->m_hObject);
        EXPECT_FLOAT_EQ(hostage->m_LeaveZoneUntil, core().Time() + 0.24f);
        const Rotation before = hostage->m_ViewRotation;
        hostage->ClearActions();
        hostage->StepLeaveZone();
        EXPECT_TRUE(std::isfinite(hostage->m_ViewRotation.w));
        if (c.exit.Length() == 0.0f) {
            EXPECT_EQ(hostage->m_ViewRotation.x, before.x);
            EXPECT_EQ(hostage->m_ViewRotation.y, before.y);
        }
        core().SetTime(core().Time() + 0.3f);
        hostage->StepLeaveZone();
        EXPECT_EQ(hostage->m_State, AISTATE_IDLE);
        engine.RemoveObject(zone->m_hObject);
        core().FlushRemovals();
    }
}

// Backing out of a no-hostage zone (not solid, to pass whoever stands in
// the way) is not cut short by a player's touch or a scare: cut short, the
// character stayed not solid for good, inside the zone. The scare (and a
// touch that goes on) still counts once it is out.
TEST_F(AiNpcTest, BackingOutOfAZoneEndsSolidWhateverHappensMeanwhile) {
    auto* zone = Listener("zone");
    MakeSolid(zone->m_hObject, Vector3(0.0f, 36.0f, 0.0f), Vector3(100.0f, 50.0f, 60.0f));
    Player* human = MakeHuman(0, Vector3(60.0f, 36.0f, 0.0f));
    struct Case {
        const char* name;
        bool touch;  // else a scare
    };
    for (const Case& c : {Case{"touched by a player", true}, Case{"scared", false}}) {
        SCOPED_TRACE(c.name);
        aiPlayer* hostage = PlaceNpc("Hostage", Vector3(90.0f, 36.0f, 0.0f), 0);
        hostage->OnEnterNoHostageZone(zone->m_hObject);
        ASSERT_EQ(hostage->m_State, AISTATE_LEAVE_ZONE);
        if (c.touch)
            hostage->OnTouch(human->m_hObject, std::bit_cast<uint32_t>(1.0f));
        else
            hostage->m_Courage = 0.0f;
        for (int frame = 0; frame < 40; ++frame) {
            core().SetTime(core().Time() + 0.01f);
            hostage->Think();
            if (core().Time() - 10.0f < 0.23f) {
                EXPECT_EQ(hostage->m_State, AISTATE_LEAVE_ZONE) << frame;
            }
        }
        uint32_t word = 0;
        engine.Common()->GetObjectFlags(hostage->m_hObject, 0, &word);
        EXPECT_TRUE(word & OF_SOLID);
        EXPECT_EQ(hostage->m_State, c.touch ? AISTATE_IDLE : AISTATE_PAUSE);
        engine.RemoveObject(hostage->m_hObject);
        core().FlushRemovals();
        core().SetTime(10.0f);
    }
}

// "ShootObject": a name that matches nothing is forgotten on the next
// perception tick; a name that matches is attacked.
TEST_F(AiNpcTest, AShootObjectNameIsAttackedOrForgotten) {
    Listener("crate");
    for (const char* name : {"nothing_here", "crate"}) {
        SCOPED_TRACE(name);
        aiPlayer* police = PlaceNpc("Police", Vector3(), 0, {{"ShootObject", name}});
        police->m_PerceptionTick = 0;
        police->ThinkArmedNPC();
        EXPECT_STREQ(engine.GetHStringText(police->m_hShootObjectName), name) << "only on a perception tick";
        police->m_PerceptionTick = 1;
        police->ThinkArmedNPC();
        const bool found = std::string(name) == "crate";
        EXPECT_EQ(police->m_hShootObjectName == nullptr, !found);
        EXPECT_EQ(police->m_State == AISTATE_ATTACK || police->m_State == AISTATE_SHOOT_AT, found);
    }

    // A name forgotten in one round is the level's again in the next, when
    // its object may be back.
    aiPlayer* police = PlaceNpc("Police", Vector3(), 0, {{"ShootObject", "barrel"}});
    police->m_PerceptionTick = 1;
    police->ThinkArmedNPC();
    ASSERT_EQ(police->m_hShootObjectName, nullptr);
    Listener("barrel");
    police->Spawn();
    EXPECT_STREQ(engine.GetHStringText(police->m_hShootObjectName), "barrel");
    police->m_PerceptionTick = 1;
    police->ThinkArmedNPC();
    EXPECT_TRUE(police->m_State == AISTATE_ATTACK || police->m_State == AISTATE_SHOOT_AT);
}

// Once facing its target a guard fires on every fire-every-N-th step: every
// step at Hard (which also has no reaction delay), every 16th at Normal,
// every 32nd at Easy.
TEST_F(AiNpcTest, ArmedCharactersFireByTheirDifficulty) {
    struct Case {
        const char* difficulty;
        int fires;
    };
    const Case cases[] = {{"Hard", 20}, {"Normal", 2}, {"Easy", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        Actor* target = MakeCharacter(Vector3(0.0f, 36.0f, 300.0f));
        target->SetTeam(1);
        aiPlayer* police = PlaceNpc("Police", Vector3(0.0f, 36.0f, 0.0f), 0, {{"Difficulty", c.difficulty}});
        auto* gun = dynamic_cast<GunBase*>(police->m_Inventory.GetItem(police->m_Inventory.GetCurrentSlot()));
        ASSERT_NE(gun, nullptr);
        police->StartAttack(target->m_hObject);
        if (c.fires == 20) {
            EXPECT_FLOAT_EQ(police->m_ReactionEnd, core().Time());
        }
        police->m_ReactionEnd = 0.0f;
        int fires = 0;
        for (int step = 0; step < 20; ++step) {
            core().SetTime(core().Time() + 0.033f);
            gun->m_FireMode = GUN_MODE_SINGLE;
            gun->m_ReadyTime = 0.0f;
            gun->m_Reloading = 0;
            gun->m_Magazine = 10;
            police->ClearActions();
            police->AttackArmed();
            if (police->HasAction(ACTION_FIRE)) ++fires;
        }
        EXPECT_EQ(police->m_State, AISTATE_ATTACK);
        EXPECT_EQ(fires, c.fires);
        engine.RemoveObject(target->m_hObject);
        engine.RemoveObject(police->m_hObject);
        core().FlushRemovals();
    }
}

}  // namespace

namespace {

class AiNpcContactTest : public kntest::AiNpcWorldTest {
protected:
    static uint32_t Force() { return std::bit_cast<uint32_t>(1.0f); }
    // The sub-types of every MID_SOUND sent so far.
    std::vector<uint8_t> SoundKinds() {
        std::vector<uint8_t> kinds;
        for (const standin::SentMessage& m : Sent(MID_SOUND)) kinds.push_back(m.bytes.empty() ? 0 : m.bytes[0]);
        return kinds;
    }
};

// A live player's touch makes a placed character attend (a bot raises the
// touched event); placed characters step aside for each other, bots make way.
TEST_F(AiNpcContactTest, TouchesAttendOrMakeWayByKind) {
    Player* human = MakeHuman(0, Vector3(0.0f, 36.0f, -40.0f));
    aiPlayer* hostage = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 0.0f), 0);
    aiPlayer* other = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 40.0f), 0);
    aiPlayer* bot = MakeLiveBot(0, 1, Vector3(60.0f, 36.0f, 0.0f));
    aiPlayer* bot2 = MakeLiveBot(1, 1, Vector3(120.0f, 36.0f, 0.0f));

    hostage->OnTouch(human->m_hObject, Force());
    EXPECT_EQ(hostage->m_State, AISTATE_ATTEND);
    EXPECT_EQ(hostage->m_hTouchedBy, human->m_hObject);
    bot->OnTouch(human->m_hObject, Force());
    EXPECT_NE(bot->m_PendingEvents & AIEVENT_TOUCHED, 0u);
    other->OnTouch(hostage->m_hObject, Force());
    EXPECT_EQ(hostage->m_State, AISTATE_MAKE_WAY) << "the toucher steps aside";
    hostage->OnTouch(bot->m_hObject, Force());
    EXPECT_NE(bot->m_PendingEvents & AIEVENT_PUSHED, 0u);
    bot->OnTouch(bot2->m_hObject, Force());
    EXPECT_NE(bot2->m_PendingEvents & AIEVENT_PUSHED, 0u);
    // The attending character lets go once the toucher has moved on.
    hostage->m_State = AISTATE_ATTEND;
    hostage->m_hTouchedBy = human->m_hObject;
    hostage->m_AttendPoint = human->m_Position;
    human->m_Position = human->m_Position + Vector3(0.0f, 0.0f, -100.0f);
    hostage->AttendToucher();
    EXPECT_EQ(hostage->m_State, AISTATE_IDLE);
    EXPECT_EQ(hostage->m_hTouchedBy, nullptr);

    // A follower waiting by its leader walks up to him in his extraction
    // sector, and follows on once he walks off.
    other->SetLeader(human->m_hObject, 0);
    ASSERT_TRUE(other->m_Following);
    other->m_State = AISTATE_ATTEND;
    other->m_hTouchedBy = human->m_hObject;
    other->m_AttendPoint = human->m_Position;
    if (human->m_pVolumeQuery == nullptr) human->m_pVolumeQuery = new VolumeQuery();
    SectorRecord sector;
    sector.m_Flags = kSectorExtraction;
    sector.m_Active = 1;
    human->m_pVolumeQuery->m_pSpecialArea = &sector;
    other->ClearActions();
    other->AttendToucher();
    EXPECT_TRUE(other->HasAction(ACTION_FORWARD));
    EXPECT_EQ(other->m_State, AISTATE_ATTEND);
    human->m_pVolumeQuery->m_pSpecialArea = nullptr;
    human->m_Position = human->m_Position + Vector3(0.0f, 0.0f, -100.0f);
    other->AttendToucher();
    EXPECT_EQ(other->m_State, AISTATE_IDLE);
    other->IdleHostage(true);
    EXPECT_EQ(other->m_State, AISTATE_FOLLOW_LEADER);
}

// An armed character turns on the first visible character of neither its
// own nor its allied side; a character without a gun never does. Out of
// rounds it reloads when it has spares and is re-armed when it has none; a
// target gone sends it idle.
TEST_F(AiNpcContactTest, ArmedCharactersPickEnemiesAndReloadOrRearm) {
    struct Case {
        const char* name;
        int32_t team;
        standin::PropertyValues props;
        bool attacks;
    };
    const Case cases[] = {
        {"an enemy", 1, {}, true},
        {"the allied side", 0, {}, false},
        {"its own side", -2, {}, false},
        {"no gun", 1, {{"NoGun", "1"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* target = MakeCharacter(Vector3(0.0f, 36.0f, -300.0f));  // behind: any direction counts
        target->SetTeam(c.team);
        aiPlayer* police = PlaceNpc("Police", Vector3(0.0f, 36.0f, 0.0f), 0, c.props);
        police->m_NearbyCount = 1;
        police->m_Nearby[0] = target->m_hObject;
        police->m_PerceptionTick = 1;
        police->AcquireTarget();
        EXPECT_EQ(police->m_State == AISTATE_ATTACK, c.attacks);
        if (c.attacks) {
            EXPECT_GT(police->m_AttackUntil, core().Time() + 11.9f);
            EXPECT_LT(police->m_AttackUntil, core().Time() + 17.9f);
        }
        engine.RemoveObject(target->m_hObject);
        engine.RemoveObject(police->m_hObject);
        core().FlushRemovals();
    }

    Actor* target = MakeCharacter(Vector3(0.0f, 36.0f, 300.0f));
    aiPlayer* police = PlaceNpc("Police", Vector3(0.0f, 36.0f, 0.0f), 0);
    auto* gun = dynamic_cast<GunBase*>(police->m_Inventory.GetItem(police->m_Inventory.GetCurrentSlot()));
    ASSERT_NE(gun, nullptr);
    police->StartAttack(target->m_hObject);
    gun->m_Magazine = 0;
    gun->m_Chambered = 0;
    gun->m_Spare = 30;
    police->AttackArmed();
    EXPECT_EQ(police->m_State, AISTATE_SHOOT_AT);
    police->ClearActions();
    gun->m_Reloading = 0;
    police->ShootAtArmed();
    EXPECT_TRUE(police->HasAction(ACTION_RELOAD));
    gun->m_Magazine = 5;
    police->ShootAtArmed();
    EXPECT_EQ(police->m_State, AISTATE_ATTACK);
    gun->m_Magazine = 0;
    gun->m_Spare = 0;
    police->AttackArmed();
    EXPECT_EQ(police->m_State, AISTATE_ATTACK);
    EXPECT_GT(gun->m_Magazine + gun->m_Chambered + gun->m_Spare, 0) << "re-armed from its row";
    engine.RemoveObject(target->m_hObject);
    core().FlushRemovals();
    police->AttackArmed();
    EXPECT_EQ(police->m_State, AISTATE_IDLE);
    EXPECT_EQ(police->m_hAttackTarget, nullptr);
}

// A guard stops shooting at a character that is down or dead and goes back
// to idle, where it picks its next target: fixed on a body it would ignore
// every live enemy. Both the attack and the out-of-rounds step let go.
TEST_F(AiNpcContactTest, AGuardLetsGoOfATargetThatIsNoLongerAlive) {
    struct Case {
        const char* name;
        int32_t life;
        bool keeps;
    };
    const Case cases[] = {
        {"alive", 3, true}, {"down", 4, false}, {"dying", 5, false}, {"dead", 6, false},
    };
    for (const bool shootAt : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (shootAt ? ", out of rounds" : ", attacking"));
            Actor* target = MakeCharacter(Vector3(0.0f, 36.0f, 300.0f));
            target->SetTeam(1);
            aiPlayer* police = PlaceNpc("Police", Vector3(0.0f, 36.0f, 0.0f), 0);
            auto* gun = dynamic_cast<GunBase*>(police->m_Inventory.GetItem(police->m_Inventory.GetCurrentSlot()));
            ASSERT_NE(gun, nullptr);
            police->StartAttack(target->m_hObject);
            if (shootAt) {
                police->m_State = AISTATE_SHOOT_AT;
                gun->m_Magazine = 0;
                gun->m_Chambered = 0;
                gun->m_Spare = 30;
            }
            target->m_LifeState = c.life;
            police->ClearActions();
            shootAt ? police->ShootAtArmed() : police->AttackArmed();
            EXPECT_EQ(police->m_hAttackTarget == target->m_hObject, c.keeps);
            EXPECT_EQ(police->m_State == AISTATE_IDLE, !c.keeps);
            engine.RemoveObject(target->m_hObject);
            engine.RemoveObject(police->m_hObject);
            core().FlushRemovals();
        }
    }
}

// Through the engine's frames: a guard perceives an enemy standing behind
// it, turns and shoots him; an ally in the same place is only watched.
// Below the guard (it stands on a roof) the enemy is hit too: the guard
// fires along its aim, not along its level heading over his head.
TEST_F(AiNpcContactTest, AGuardTurnsOnAnEnemyBehindItAndShoots) {
    struct Case {
        const char* name;
        int32_t team;
        float below;
    };
    const Case cases[] = {{"an enemy", 1, 0.0f}, {"an ally", 0, 0.0f}, {"an enemy far below", 1, 400.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t team = c.team;
        aiPlayer* police = PlaceNpc("Police", Vector3(0.0f, 36.0f, 0.0f), 0, {{"Difficulty", "Hard"}});
        engine.Physics()->SetObjectDims(police->m_hObject, Vector3(16.0f, 36.0f, 16.0f));
        Actor* other = MakeCharacter(Vector3(0.0f, 56.0f - c.below, -200.0f));
        other->SetTeam(team);
        engine.Physics()->SetObjectDims(other->m_hObject, Vector3(16.0f, 56.0f, 16.0f));
        engine.SetObjectUserFlags(other->m_hObject, UF_DAMAGEABLE | UF_CHARACTER_MARKS);
        bool attacked = false;
        for (int frame = 0; frame < 400 && other->GetHealth() == 100.0f; ++frame) {
            engine.RunFrame(0.01f);
            attacked = attacked || police->m_hAttackTarget == other->m_hObject;
        }
        EXPECT_EQ(attacked, team == 1);
        EXPECT_EQ(other->GetHealth() < 100.0f, team == 1);
        engine.RemoveObject(other->m_hObject);
        engine.RemoveObject(police->m_hObject);
        core().FlushRemovals();
    }
}

// Whatever the level arms it with, a guard facing an enemy uses it, and the
// clients are told: a pistol, shotgun, sniper rifle or grenade launcher
// fires rounds the others see, a LAW launches its rocket.
TEST_F(AiNpcContactTest, AGuardFiresEveryWeaponTheLevelGivesIt) {
    struct Case {
        const char* weapon;
        uint8_t told;
    };
    const Case cases[] = {
        {"USP45", MID_WEAPON_FIRE}, {"870", MID_WEAPON_FIRE}, {"PSG1", MID_WEAPON_FIRE}, {"69A1", MID_WEAPON_FIRE}, {"LAW", MID_LAW_FIRED}};
    ObjectLists::OnWorldStarted();  // the rockets' pool
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        core().ClearSentMessages();
        aiPlayer* police = PlaceNpc("Police", Vector3(0.0f, 36.0f, 0.0f), 0, {{"Difficulty", "Hard"}, {"Gun", c.weapon}});
        engine.Physics()->SetObjectDims(police->m_hObject, Vector3(16.0f, 36.0f, 16.0f));
        // Far enough that the LAW has its clear line out.
        Actor* other = MakeCharacter(Vector3(0.0f, 56.0f, 800.0f));
        other->SetTeam(1);
        engine.Physics()->SetObjectDims(other->m_hObject, Vector3(16.0f, 56.0f, 16.0f));
        engine.SetObjectUserFlags(other->m_hObject, UF_DAMAGEABLE | UF_CHARACTER_MARKS);
        for (int frame = 0; frame < 400 && Sent(c.told).empty(); ++frame) engine.RunFrame(0.01f);
        EXPECT_FALSE(Sent(c.told).empty());
        std::vector<GrenadeBase*> flying;
        for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g; g = ObjectLists::NextGrenade(g)) flying.push_back(g);
        for (GrenadeBase* g : flying) ObjectLists::ReleaseGrenade(g);
        engine.RemoveObject(other->m_hObject);
        engine.RemoveObject(police->m_hObject);
        core().FlushRemovals();
    }
}

// An AI character's gun finishes its reload through the engine's frames, as
// a player's does: the rounds move from the spare into the magazine.
TEST_F(AiNpcContactTest, AnAiCharactersReloadEndsOnTheServer) {
    aiPlayer* police = PlaceNpc("Police", Vector3(0.0f, 36.0f, 0.0f), 0);
    auto* gun = dynamic_cast<GunBase*>(police->m_Inventory.GetItem(police->m_Inventory.GetCurrentSlot()));
    ASSERT_NE(gun, nullptr);
    gun->m_Magazine = 0;
    gun->m_Chambered = 0;
    gun->m_Spare = 60;
    gun->m_ReadyTime = 0.0f;  // drawn already
    gun->Reload(nullptr);
    ASSERT_EQ(gun->m_Reloading, 1);
    for (int frame = 0; frame < 1000 && gun->m_Reloading; ++frame) engine.RunFrame(0.01f);
    EXPECT_EQ(gun->m_Reloading, 0) << "the reload ended within 10 s";
    EXPECT_GT(gun->m_Magazine + gun->m_Chambered, 0);
    EXPECT_LT(gun->m_Spare, 60);
}

// Holding a post: crouched, the view sweeps from the post's front-right to
// its front-left and back until the post's time is up.
TEST_F(AiNpcContactTest, AGuardHoldingItsPostSweepsItsView) {
    aiPlayer* police = PlaceNpc("Police", Vector3(0.0f, 36.0f, 0.0f), 0);
    police->m_State = AISTATE_HOLD;
    police->m_HoldStart = core().Time();
    police->m_GoalWait = 5.0f;
    police->m_FacingRotation = Rotation();  // the post faces +z
    std::vector<int32_t> sides;
    for (int frame = 0; frame < 700 && police->m_State == AISTATE_HOLD; ++frame) {
        core().SetTime(core().Time() + 0.01f);
        police->ClearActions();
        police->HoldArmed();
        if (police->m_State == AISTATE_HOLD) {
            EXPECT_TRUE(police->HasAction(ACTION_CROUCH));
        }
        EXPECT_TRUE(std::isfinite(police->m_ViewRotation.w));
        if (sides.empty() || sides.back() != police->m_SweepSide) sides.push_back(police->m_SweepSide);
    }
    EXPECT_EQ(police->m_State, AISTATE_IDLE) << "after the post's five seconds";
    EXPECT_GE(sides.size(), 3u) << "right, left and right again";
}

// A flight from a grenade that ends another way (the hostage is led off,
// touched or scared) leaves it ready to flee the next grenade.
TEST_F(AiNpcContactTest, AHostageWhoseFlightEndedOtherwiseFleesTheNextGrenade) {
    Player* human = MakeHuman(0, Vector3(0.0f, 36.0f, 40.0f));
    ObjectCreateRecord record;
    auto* grenade = dynamic_cast<GrenadeBase*>(engine.CreateObject(engine.GetClass("GrenadeBase"), &record));
    ASSERT_NE(grenade, nullptr);
    grenade->m_Kind = 0;
    grenade->m_Live = 1;
    engine.SetObjectPos(grenade->m_hObject, Vector3(0.0f, 36.0f, 300.0f));
    struct Case {
        const char* name;
        void (*cut)(aiPlayer* hostage, Player* human);
        int32_t state;  // the state the flight ended in
    };
    const Case cases[] = {
        {"led off by a player", [](aiPlayer* h, Player* p) { h->OnActivate(p->m_hObject); }, AISTATE_FOLLOW_LEADER},
        {"touched by a player", [](aiPlayer* h, Player* p) { h->OnTouch(p->m_hObject, Force()); }, AISTATE_ATTEND},
        {"scared",
         [](aiPlayer* h, Player*) {
             h->m_Courage = 0.0f;
             h->Think();
         },
         AISTATE_PAUSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* hostage = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 100.0f), 0);
        hostage->OnGrenadeNear(grenade->m_hObject);
        ASSERT_EQ(hostage->m_State, AISTATE_EVADE_GRENADE);
        c.cut(hostage, human);
        ASSERT_EQ(hostage->m_State, c.state);
        hostage->OnGrenadeNear(grenade->m_hObject);
        EXPECT_EQ(hostage->m_State, AISTATE_EVADE_GRENADE);
        engine.RemoveObject(hostage->m_hObject);
        core().FlushRemovals();
    }
}

// The flight ends with the grenade: spent, or its pooled object thrown again
// (here as a smoke grenade) is no grenade to run from.
TEST_F(AiNpcContactTest, AHostageStopsFleeingOnceItsGrenadeIsGone) {
    ObjectCreateRecord record;
    auto* grenade = dynamic_cast<GrenadeBase*>(engine.CreateObject(engine.GetClass("GrenadeBase"), &record));
    ASSERT_NE(grenade, nullptr);
    struct Case {
        const char* name;
        void (*end)(GrenadeBase* grenade);
        bool flees;
    };
    const Case cases[] = {
        {"still live", [](GrenadeBase*) {}, true},
        {"spent", [](GrenadeBase* g) { g->m_Live = 0; }, false},
        {"thrown again", [](GrenadeBase* g) { g->Launch(GRENADE_SMOKE, "", "", 0, 0.0f, 0, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grenade->m_Kind = GRENADE_FRAG;
        grenade->m_Live = 1;
        engine.SetObjectPos(grenade->m_hObject, Vector3(0.0f, 36.0f, 300.0f));
        aiPlayer* hostage = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 100.0f), 0);
        hostage->OnGrenadeNear(grenade->m_hObject);
        ASSERT_EQ(hostage->m_State, AISTATE_EVADE_GRENADE);
        c.end(grenade);
        hostage->FleeGrenade();
        EXPECT_EQ(hostage->m_State == AISTATE_EVADE_GRENADE, c.flees);
        engine.RemoveObject(hostage->m_hObject);
        core().FlushRemovals();
    }
}

// One countdown for all idle hostages: the 3800th perception tick speaks to
// the first other live hostage within 512. The police countdown runs on the
// ticks of every idle armed character, but only police speak.
TEST_F(AiNpcContactTest, ChatterWaitsForItsCountdown) {
    aiPlayer* speaker = PlaceNpc("Hostage", Vector3(), 0);
    aiPlayer* listener = PlaceNpc("Hostage", Vector3(0.0f, 0.0f, 500.0f), 0);
    PlaceNpc("Hostage", Vector3(0.0f, 0.0f, 100.0f), 0)->m_LifeState = 6;  // dead: never a listener
    const auto tick = [](aiPlayer* ai) {
        ai->m_PerceptionTick = 1;
        ai->ClearActions();
        if (ai->m_AiKind == AITYPE_HOSTAGE)
            ai->IdleHostage(true);
        else
            ai->IdleArmed();
    };
    for (int i = 0; i < 3799; ++i) tick(speaker);
    EXPECT_TRUE(SoundKinds().empty());
    tick(speaker);
    const auto chats = Sent(MID_SOUND);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].bytes, (std::vector<uint8_t>{14, static_cast<uint8_t>(speaker->GetPlayerIndex()),
                                                     static_cast<uint8_t>(listener->GetPlayerIndex()), 8}));

    core().ClearSentMessages();
    aiPlayer* sympathizer = PlaceNpc("Civilian Sympathizer", Vector3(0.0f, 0.0f, 2000.0f), 0);
    aiPlayer* officer = PlaceNpc("Police", Vector3(0.0f, 0.0f, 2100.0f), 0);
    aiPlayer* partner = PlaceNpc("Police", Vector3(0.0f, 0.0f, 2200.0f), 0);
    for (int i = 0; i < 4000; ++i) tick(sympathizer);
    EXPECT_TRUE(SoundKinds().empty());
    tick(officer);
    const auto talks = Sent(MID_SOUND);
    ASSERT_EQ(talks.size(), 1u);
    ASSERT_EQ(talks[0].bytes.size(), 4u);
    EXPECT_EQ(talks[0].bytes[1], static_cast<uint8_t>(officer->GetPlayerIndex()));
    EXPECT_EQ(talks[0].bytes[2], static_cast<uint8_t>(partner->GetPlayerIndex()));
    EXPECT_LE(talks[0].bytes[3], 7);
}

}  // namespace
