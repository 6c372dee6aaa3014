// Team communication: waypoints, scan modes and scan-device kinds, radio
// commands and voice chunks reach the sender's team and nobody else.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "common/item_ids.h"
#include "object/equip_item_server.h"
#include "object/inventory_server.h"
#include "object/team.h"
#include "object/voice_relay.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "tests/object/client_message_world.h"

namespace team_messages_test {

using kntest::ClientMessageWorld;

// Tests call Teams() first, then feed messages in with Send() as though a given client had sent
// them, and read back what went out and which errors were reported since the last Forget().
class TeamMessagesTest : public ClientMessageWorld {
protected:
    // Tests below create Team and EquipItemServer objects by class name, so both classes have to
    // be known to the engine. The list is filled in the constructor, before the world starts.
    TeamMessagesTest() { m_extraClasses = {&g_ClassDef_Team, &g_ClassDef_BaseClass, &g_ClassDef_EquipItemServer}; }

    // A and B on team 1, C on team 2.
    void Teams() {
        Start();
        clientC = engine.AddClient(3, "Charlie");
        // Entering the world is what gives a client its player. Tests that need a sender without a
        // player call AddClient and leave this step out.
        engine.EnterWorld(clientC);
        playerC = ClientMessages::GetPlayer(clientC);
        playerA->SetTeam(1);
        playerB->SetTeam(1);
        playerC->SetTeam(2);
        // The waypoint tables are global and outlive a test, so slots filled by an earlier test
        // would shift the ids this one expects.
        for (IntelWaypoints& waypoints : g_TeamIntelWaypoints) waypoints.Clear();
        // Drops whatever the joins and team changes sent, so the checks see traffic from the
        // test's own messages.
        Forget();
    }
    static Writer Position(const Vector3& pos) {
        return [pos](EngineMessage* m) { m->WriteVector(pos); };
    }
    // Asks the three fixture clients in turn, so expected lists must be in the order A, B, C. A
    // client added by a test is not looked at; such tests ask SentTo() themselves.
    std::vector<ClientHandle> Reached(uint8_t id) {
        std::vector<ClientHandle> out;
        for (ClientHandle client : {clientA, clientB, clientC})
            if (!core().SentTo(client, id).empty()) out.push_back(client);
        return out;
    }
    // Keeps the order in which the errors were reported and the trailing newline of each text, so
    // expected strings need both.
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> out;
        for (const auto& error : core().Errors()) out.push_back(error.text);
        return out;
    }

    ClientHandle clientC = nullptr;
    Player* playerC = nullptr;
};

TEST_F(TeamMessagesTest, WaypointsGoToTheWholeTeamAndAFifthIsRefused) {
    Teams();
    // Sends x = 0, 10, 20, 30 and 40. The first four take slots 0 to 3, and the fifth finds no
    // slot and is sent to nobody.
    for (int i = 0; i < 5; ++i) Send(clientA, MID_SET_WAYPOINT, Position(Vector3(10.0f * i, 0, 0)));
    EXPECT_EQ(Reached(MID_SET_WAYPOINT), (std::vector<ClientHandle>{clientA, clientB})) << "the sender too";
    const auto sent = core().SentTo(clientB, MID_SET_WAYPOINT);
    ASSERT_EQ(sent.size(), 4u) << "four waypoints a team";
    // The relayed message holds the slot and then the position: the fourth one is slot 3 at x = 10
    // * 3 = 30.
    standin::MessageDecoder last(core(), sent[3]);
    EXPECT_EQ(last.Byte(), 3);
    EXPECT_EQ(last.Vec(), Vector3(30, 0, 0));
    EXPECT_EQ(sent[3].flags, 0x83u);
    // FindFree() gives -1 once all four slots are in use. Team 2 still has slot 0 free, so the
    // waypoints went into the sender's team's table alone.
    EXPECT_EQ(g_TeamIntelWaypoints[1].FindFree(), -1);
    EXPECT_EQ(g_TeamIntelWaypoints[2].FindFree(), 0);

    Forget();
    Send(clientC, MID_CLEAR_WAYPOINT, Bytes({0}));  // not in use on team 2: relayed all the same
    EXPECT_EQ(Reached(MID_CLEAR_WAYPOINT), (std::vector<ClientHandle>{clientC}));
    Send(clientB, MID_CLEAR_WAYPOINT, Bytes({2}));
    // Slots 0, 1 and 3 are still in use, so the first free one is the slot just cleared.
    EXPECT_EQ(g_TeamIntelWaypoints[1].FindFree(), 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Slot 2 is free at this point, so a position that was accepted would fill it and FindFree()
    // would turn to -1.
    Send(clientB, MID_SET_WAYPOINT, Position(Vector3(nan, 0, 0)));
    Send(clientB, MID_SET_WAYPOINT, Position(Vector3(0, std::numeric_limits<float>::infinity(), 0)));
    EXPECT_EQ(g_TeamIntelWaypoints[1].FindFree(), 2) << "non-finite positions are ignored";
    // Covers the messages since the last Forget(): neither clearing an unused slot nor a
    // non-finite position counts as an error.
    EXPECT_TRUE(core().Errors().empty());
}

TEST_F(TeamMessagesTest, WaypointSendersWithoutAPlayerOrTeamAreReported) {
    Teams();
    ClientHandle waiting = engine.AddClient(4, "Delta");
    // Gives C a player but no valid team, so that the sender check on the team is reached after
    // the one on the player has passed.
    playerC->SetTeam(-1);
    Forget();
    Send(waiting, MID_SET_WAYPOINT, Position(Vector3()));
    Send(clientC, MID_SET_WAYPOINT, Position(Vector3()));
    // Slots run from 0 to 3, so 4 is the first id out of range.
    Send(clientA, MID_CLEAR_WAYPOINT, Bytes({4}));
    Send(waiting, MID_CLEAR_WAYPOINT, Bytes({1}));
    Send(clientC, MID_CLEAR_WAYPOINT, Bytes({1}));
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{
                                "recv_MID_SET_WAYPOINT: Client 0x00000004 (sender) without player\n",
                                "recv_MID_SET_WAYPOINT: Sender is not on a valid team (-1)\n",
                                "recv_MID_CLEAR_WAYPOINT: Waypoint id 4 out of range [0..4)\n",
                                "recv_MID_CLEAR_WAYPOINT: Client 0x00000004 (sender) without player\n",
                                "recv_MID_CLEAR_WAYPOINT: Sender is not on a valid team (-1)\n"}));
    Forget();
    // The sender is in order this time. The client still waiting without a player is met among the
    // receivers, and its error text lacks the "(sender)" mark.
    Send(clientA, MID_SET_WAYPOINT, Position(Vector3()));
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"recv_MID_SET_WAYPOINT: Client 0x00000004 without player\n"}))
        << "a receiver without a player is reported and skipped";
    EXPECT_EQ(Reached(MID_SET_WAYPOINT), (std::vector<ClientHandle>{clientA, clientB}));
}

TEST_F(TeamMessagesTest, ScanModesReachTheOtherTeamMatesAndModesAboveTwoAreIgnored) {
    Teams();
    // The first byte is the index the client claims. The record and the relayed bytes are both
    // checked under playerA's own index instead.
    Send(clientA, MID_LSDSCANMODE, Bytes({9, 2}));
    EXPECT_EQ(m_shell->m_TeamLSD[1].GetScanMode(playerA->GetPlayerIndex()), 2);
    EXPECT_EQ(Reached(MID_LSDSCANMODE), (std::vector<ClientHandle>{clientB})) << "not the sender";
    EXPECT_EQ(core().SentTo(clientB, MID_LSDSCANMODE)[0].bytes,
              (std::vector<uint8_t>{static_cast<uint8_t>(playerA->GetPlayerIndex()), 2}));
    Forget();
    // Mode 3 is the first one past the highest, 2: the record keeps the 2 set before and nothing
    // is relayed.
    Send(clientA, MID_LSDSCANMODE, Bytes({0, 3}));
    EXPECT_EQ(m_shell->m_TeamLSD[1].GetScanMode(playerA->GetPlayerIndex()), 2);
    EXPECT_TRUE(core().SentMessages().empty());
    ClientHandle waiting = engine.AddClient(4, "Delta");
    Forget();
    Send(waiting, MID_LSDSCANMODE, Bytes({0, 1}));
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"recv_MID_LSDSCANMODE: null player instance\n"}));

    TeamLSDData& data = m_shell->m_TeamLSD[1];
    const int32_t index = playerB->GetPlayerIndex();
    // Nothing was told for B yet, so he starts at mode 0. Two steps forward go 0, 1, 2, and the
    // third wraps round to 0.
    UTIL_CycleState(&data, index, 0);
    UTIL_CycleState(&data, index, 0);
    EXPECT_EQ(data.GetScanMode(index), 2);
    UTIL_CycleState(&data, index, 0);
    EXPECT_EQ(data.GetScanMode(index), 0);
    UTIL_CycleState(&data, index, 1);
    EXPECT_EQ(data.GetScanMode(index), 2) << "backwards: 0 to 2";
}

// A detector's owner stepping the scan mode: his client tells the new mode
// (178) and then the step itself (0 up, 20 down); the team's record keeps the
// mode told, whichever way, so a joiner and the recon pay see the one shown.
TEST_F(TeamMessagesTest, ADetectorsStepKeepsTheModeItsOwnerTold) {
    Teams();
    playerA->SetLifeState(3);
    ObjectCreateRecord record;
    record.Reset();
    auto* detector =
        dynamic_cast<EquipItemServer*>(engine.CreateObject(engine.GetClass("EquipItemServer"), &record));
    ASSERT_NE(detector, nullptr);
    detector->SetItemId(ITEM_LIFE_SIGNS_DETECTOR);
    const uint8_t slot = playerA->GetInventory()->AddItem(detector);
    playerA->GetInventory()->SelectSlotNow(slot);
    const int32_t index = playerA->GetPlayerIndex();
    // Each told mode is one step from the last: down 0, 2, 1 with the knife message, then up 1, 2,
    // 0 with the fire message. Were the step message to move the record too, the first pass would
    // end at 1 instead of 2.
    const struct {
        uint8_t step;
        uint8_t told;
    } steps[] = {{MID_KNIFE_ATTACK, 2}, {MID_KNIFE_ATTACK, 1}, {MID_WEAPON_FIRE, 2}, {MID_WEAPON_FIRE, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.told));
        // Puts the detector back to ready with no time left to wait, so each pass starts alike
        // whatever the last step did to it.
        detector->m_State = EQUIP_STATE_READY;
        detector->m_StateTimer = 0.0f;
        // The mode has to go first, as from the client: a step that changed the record would then
        // spoil the told value and show in the check.
        Send(clientA, MID_LSDSCANMODE, Bytes({static_cast<uint8_t>(index), s.told}));
        Send(clientA, s.step, s.step == MID_WEAPON_FIRE ? Bytes({3}) : Writer{});
        EXPECT_EQ(m_shell->m_TeamLSD[1].GetScanMode(index), s.told);
    }
}

// A deployed detector (scan mode 2) counts for recon support pay and is told
// to team-mates who join: the scan modes of a player who left are not handed
// on with his index, whichever team he had them on.
TEST_F(TeamMessagesTest, APlayerHandedTheIndexOfOneWhoLeftStartsWithNoScanMode) {
    Teams();
    const int32_t index = playerA->GetPlayerIndex();
    // Written straight into team 2's record, because playerA is on team 1 and his own message
    // below lands in team 1's.
    m_shell->m_TeamLSD[2].SetValue(index, 1);  // from a time on the other team
    Send(clientA, MID_LSDSCANMODE, Bytes({0, 2}));
    ASSERT_EQ(m_shell->m_TeamLSD[1].GetScanMode(index), 2);

    engine.RemoveClient(clientA);
    const ClientHandle newcomer = engine.AddClient(4, "Delta");
    engine.EnterWorld(newcomer);
    // Guards the check that follows: with a fresh index, the modes would be 0 even if nothing had
    // been cleared.
    ASSERT_EQ(ClientMessages::GetPlayer(newcomer)->GetPlayerIndex(), index);
    // Before the leave, team 1 held mode 2 and team 2 held mode 1 under this index, so clearing
    // just the player's current team would fail here.
    for (int32_t team = 0; team < 4; ++team) EXPECT_EQ(m_shell->m_TeamLSD[team].GetScanMode(index), 0) << team;
}

TEST_F(TeamMessagesTest, DeployedDetectorsAreToldToTheOtherTeamMates) {
    Teams();
    const int32_t index = playerA->GetPlayerIndex();
    struct Case {
        int32_t kind;
        uint8_t id;  // 0: nothing sent
    };
    // Kinds 1 and 2 have a message each. Kind 0 and the unknown kind 7 are stored all the same but
    // tell nobody.
    for (const Case& c : {Case{1, MID_DEPLOYLSD}, Case{2, MID_DEPLOYLSD_ALT}, Case{0, 0}, Case{7, 0}}) {
        SCOPED_TRACE(c.kind);
        Forget();
        // SetSource() both stores the kind and sends the message, so no client message is needed
        // to set it off.
        m_shell->m_TeamLSD[1].SetSource(index, c.kind);
        EXPECT_EQ(m_shell->m_TeamLSD[1].GetKind(index), c.kind);
        if (c.id == 0) {
            EXPECT_TRUE(core().SentMessages().empty());
            continue;
        }
        EXPECT_EQ(Reached(c.id), (std::vector<ClientHandle>{clientB}));
        EXPECT_EQ(core().SentTo(clientB, c.id)[0].bytes, (std::vector<uint8_t>{static_cast<uint8_t>(index)}));
    }
    Forget();
    m_shell->m_TeamLSD[1].SetSource(30, 1);  // an index nobody holds
    EXPECT_TRUE(core().SentMessages().empty());
}

TEST_F(TeamMessagesTest, RadioCommandsReachTheTeamAndItsPartnerOnly) {
    Teams();
    Send(clientA, MID_SOUND, Bytes({7, 5}));
    EXPECT_EQ(Reached(MID_SOUND), (std::vector<ClientHandle>{clientB}));
    const auto sent = core().SentTo(clientB, MID_SOUND);
    // Sub-type 7 comes in and 8 goes out, with the command kept and the speaker's index added at
    // the end.
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{8, 5, static_cast<uint8_t>(playerA->GetPlayerIndex())}));
    EXPECT_EQ(sent[0].flags, 2u);

    ObjectCreateRecord record;
    auto* team = dynamic_cast<Team*>(engine.CreateObject(engine.GetClass("Team"), &record));
    // The partner is read from the sender's team object, so C hears the command although the
    // player's own team number is unchanged.
    team->m_AlliedTeam = 2;
    playerA->SetTeamObject(team);
    Forget();
    Send(clientA, MID_SOUND, Bytes({7, 17}));
    EXPECT_EQ(Reached(MID_SOUND), (std::vector<ClientHandle>{clientB, clientC})) << "the partner team hears it";
    playerA->SetTeamObject(nullptr);
    Forget();
    Send(clientA, MID_SOUND, Bytes({7, 23}));
    EXPECT_EQ(Reached(MID_SOUND), (std::vector<ClientHandle>{clientB})) << "the last category's last message";
    Forget();
    Send(clientA, MID_SOUND, Bytes({7, 24}));
    Send(engine.AddClient(4, "Delta"), MID_SOUND, Bytes({7, 1}));
    Send(clientA, MID_SOUND, Bytes({12, 1}));
    EXPECT_TRUE(Reached(MID_SOUND).empty()) << "command 24, a sender without a player, another sub-type";
}

// A team without a partner team shares its radio with nobody else: a player
// who has not yet chosen a team hears no team's commands.
TEST_F(TeamMessagesTest, RadioCommandsMissPlayersWithoutATeam) {
    Teams();
    // Reached() does not look at this fourth client, so the checks ask for his messages directly.
    const ClientHandle clientD = engine.AddClient(5, "Echo");
    engine.EnterWorld(clientD);
    ClientMessages::GetPlayer(clientD)->SetTeam(-1);
    ObjectCreateRecord record;
    auto* team = dynamic_cast<Team*>(engine.CreateObject(engine.GetClass("Team"), &record));
    // The value for no partner team equals the team number of a player without a team. Matching
    // the two numbers alone would let clientD hear the radio.
    ASSERT_EQ(team->GetAlliedTeam(), -1);
    for (Team* object : {static_cast<Team*>(nullptr), team}) {
        playerA->SetTeamObject(object);
        Forget();
        Send(clientA, MID_SOUND, Bytes({7, 5}));
        EXPECT_EQ(core().SentTo(clientB, MID_SOUND).size(), 1u);
        EXPECT_TRUE(core().SentTo(clientD, MID_SOUND).empty()) << (object ? "team object" : "no team object");
    }
    playerA->SetTeamObject(nullptr);
}

TEST_F(TeamMessagesTest, VoiceChunksOfOneTo35BytesReachTheRelay) {
    sndsys::Reset();
    // The setting has to be on disk before Teams() starts the world; the assertion below checks
    // that it took effect.
    m_dir.Write("kestrane/server.cfg", "voip 1\n");
    Teams();
    ASSERT_TRUE(VoiceRelay::IsEnabled());
    // A stand-in ".v24" packet of 900 samples, one run with a level; a lone
    // talker's packet is relayed to its team-mates at once.
    std::vector<uint8_t> packet(VoiceRelay::kPacketBytes, 0);
    packet[0] = 0x24;
    // The sample count goes low byte first: 900 & 0xff is 132 and 900 >> 8 is 3, and 3 * 256 + 132
    // = 900.
    packet[1] = 900 & 0xff;
    packet[2] = 900 >> 8;
    packet[3] = 1;
    // The accepted length comes last, so the refused ones before it must leave no speaker behind.
    // Nothing is forgotten between passes, and the single message counted after the loop covers
    // all four.
    for (uint8_t length : {0, 36, 255, 35}) {
        SCOPED_TRACE(static_cast<int>(length));
        std::vector<uint8_t> bytes = {9, 0, length};
        // The index wraps round the packet, so lengths beyond its size can be filled without
        // reading past its end.
        for (uint8_t i = 0; i < length; ++i) bytes.push_back(packet[i % packet.size()]);
        Send(clientA, MID_SOUND, Bytes(bytes));
        EXPECT_EQ(VoiceRelay::SpeakerCount(), length == 35 ? 1 : 0);
        EXPECT_EQ(Reached(MID_SOUND), (length == 35 ? std::vector<ClientHandle>{clientB} : std::vector<ClientHandle>{}));
    }
    const auto relayed = core().SentTo(clientB, MID_SOUND);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].bytes[0], VoiceRelay::kVoiceSubType);
    Forget();
    // Claims 10 bytes but carries 2. The one speaker still counted is A from the loop above, so B
    // was not added.
    Send(clientB, MID_SOUND, Bytes({9, 0, 10, 1, 2}));  // shorter than it says
    EXPECT_EQ(VoiceRelay::SpeakerCount(), 1);
    EXPECT_TRUE(core().SentMessages().empty());
    Send(clientA, MID_SOUND, Bytes({11}));
    EXPECT_EQ(VoiceRelay::SpeakerCount(), 0) << "the talk ended";
}

// On a server with a password, a player who has not given it yet hears
// nobody: no chat, no team chat, no radio and no voice, until he answers.
TEST_F(TeamMessagesTest, APlayerWhoHasNotGivenTheServerPasswordHearsNoTalk) {
    sndsys::Reset();
    m_dir.Write("kestrane/server.cfg", "serverpassword \"secret1\"\nvoip 1\n");
    Teams();
    // C has to be a team-mate of A here, or team chat, radio and voice would miss him for his team
    // and not for the password.
    playerC->SetTeam(1);
    const auto answer = [&](ClientHandle client) { Send(client, MID_SERVER_PASSWORD, Text("secret1")); };
    answer(clientA);
    answer(clientB);
    ASSERT_TRUE(m_shell->IsPasswordPending(clientC));
    std::vector<uint8_t> voice = {9, 0, VoiceRelay::kPacketBytes, 0x24, 900 & 0xff, 900 >> 8, 1};
    // Pads the packet with zeros to the length named in the third byte; the 3 is the message's own
    // leading bytes.
    voice.resize(3 + VoiceRelay::kPacketBytes, 0);
    // Forgets first, so the result tells who heard this one message and not an earlier one.
    const auto talk = [&](uint8_t id, const Writer& write) {
        Forget();
        Send(clientA, id, write);
        return Reached(id);
    };
    for (bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "password not given" : "password given");
        const std::vector<ClientHandle> others =
            pending ? std::vector<ClientHandle>{clientA, clientB} : std::vector<ClientHandle>{clientA, clientB, clientC};
        const std::vector<ClientHandle> mates =
            pending ? std::vector<ClientHandle>{clientB} : std::vector<ClientHandle>{clientB, clientC};
        // Chat and team chat come back to the sender as well, while radio and voice below reach
        // just his mates.
        EXPECT_EQ(talk(MID_SAY, Text("hello")), others);
        EXPECT_EQ(talk(MID_TEAM_SAY, Text("regroup")), others);
        EXPECT_EQ(talk(MID_SOUND, Bytes({7, 5})), mates);
        EXPECT_EQ(talk(MID_SOUND, Bytes(voice)), mates);
        // Ends A's talk, so the voice packet of the second pass again comes from a talker who has
        // just begun.
        Send(clientA, MID_SOUND, Bytes({11}));
        // C's answer at the end of the first pass is what makes the second pass the one with the
        // password given.
        answer(clientC);
    }
}

}  // namespace team_messages_test
