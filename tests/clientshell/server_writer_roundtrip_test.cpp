// The server module's messages read back by this build's client shell, and
// the client's messages read by the server module, through the loopback: the
// server module is loaded from its file, the other players are scripted
// clients. Each row plays the part of a match that makes the writer write,
// then checks what the reader did with the fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "clientshell/client_rotators.h"
#include "clientshell/fx_manager.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/phantom_gunners.h"
#include "clientshell/player_client.h"
#include "clientshell/world_sounds.h"
#include "common/client_scenario.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/item_ids.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/fighter_boxes.h"
#include "tests/support/loopback_match.h"
#include "tests/support/test_paths.h"
#include "tests/support/vehicle_level.h"

namespace {

// Hands the loopback's calls to the shell and notes every message it read
// past the end of what the server wrote.
class ReadCheckingShell : public ClientShellBase {
public:
    explicit ReadCheckingShell(GameClientShell*& shell) : m_shell(shell) {}
    void OnMessage(uint8_t id, EngineMessage* reader) override {
        m_shell->OnMessage(id, reader);
        read.push_back(id);
        if (reader->IsOverrun()) overrun.push_back(id);
    }
    void PreLoadWorld(const char* world) override { m_shell->PreLoadWorld(world); }
    void OnEnterWorld() override { m_shell->OnEnterWorld(); }
    void OnExitWorld() override { m_shell->OnExitWorld(); }
    void OnSpecialEffectMessage(ObjectHandle object, EngineMessage* reader) override {
        m_shell->OnSpecialEffectMessage(object, reader);
    }
    void OnObjectRemove(ObjectHandle object) override { m_shell->OnObjectRemove(object); }
    void Update() override { m_shell->Update(); }
    void OnEvent(uint32_t type, uint32_t value) override { m_shell->OnEvent(type, value); }
    size_t Count(uint8_t id) const { return static_cast<size_t>(std::count(read.begin(), read.end(), id)); }
    std::vector<uint8_t> read, overrun;

private:
    GameClientShell*& m_shell;
};

// A level without teams: a player spawns at its start point once it asks for a specialty.
constexpr const char* kTeamlessWorld =
    "object StartPoint\n  Name \"Start\"\n  Pos 64 0 64\nend\n"
    "object Brush\n  Name \"Floor\"\n  Pos 0 -8 0\nend\n";

// A fan at full speed, a stopped one and two life-signs nodes, the second
// dead; then a silent cart, the transport truck (its gun on the socket "Gun0")
// and a car with two engine sounds on a road of its own.
std::string PeripheryWorld() {
    std::vector<standin::WorldObjectDesc> objects = kntest::TransportObjects();
    objects.insert(objects.begin() + 1, {"Vehicle", {{"Name", "Cart"}, {"Pos", "0 40 300"}, {"VPath", "Road0"}, {"Speed", "20"}}});
    objects.push_back({"Vehicle",
                       {{"Name", "Car"}, {"Pos", "0 40 400"}, {"VPath", "Road0"}, {"Speed", "20"},
                        {"Sound", "snd/car.wav"}, {"UseTwoSounds", "1"}, {"Dims", "30 20 50"}}});
    for (auto& node : kntest::VehiclePathObjects("Road", {"0 40 400", "300 40 400", "600 40 400"}))
        objects.push_back(node);
    return "object StartPoint\n  Name \"Start\"\n  Pos 64 0 64\nend\n"
           "object Brush\n  Name \"Floor\"\n  Pos 0 -8 0\nend\n"
           "object Rotator\n  Name \"Fan\"\n  Pos 0 100 0\n  On 1\nend\n"
           "object Rotator\n  Name \"Still\"\n  Pos 50 100 0\nend\n"
           "object lsdNode\n  Name \"Live\"\n  Pos 0 10 100\nend\n"
           "object lsdNode\n  Name \"Dead\"\n  Pos 0 10 200\n  Alive 0\nend\n" +
           kntest::WorldObjectsText(objects);
}

// The sample level with a third team, allied to Blue, whose VIP it protects.
constexpr const char* kVipObjects =
    "object Team\n  Name \"Green Team\"\n  TeamID 2\n  MaxPlayers 12\nend\n"
    "object VeryImportantPerson\n  Name \"VIP\"\n  Team \"Blue Team\"\n  AlliedTeam \"Green Team\"\nend\n";

struct MatchSetup {
    const char* world = "sample";
    const char* settings = "";  // lines added to the server's settings
    const char* password = "";  // the local client's "password" setting
};

// A scripted host ("Hosting", team 1) starts the world; this build's client
// ("Local") joins it.
class ServerWriterRoundTrip : public kntest::ClientShellTest {
protected:
    void StartMatch(const MatchSetup& setup) {
        std::error_code ec;
        std::filesystem::copy(kntest::SourceData(), folder.path(), std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        folder.Write("worlds/teamless.world", kTeamlessWorld);
        folder.Write("worlds/periphery.world", PeripheryWorld());
        folder.Write("worlds/vip.world", folder.Read("worlds/sample.world") + kVipObjects);
        folder.Write("kestrane/server.cfg", folder.Read("kestrane/server.cfg") + setup.settings);
        std::string error;
        ASSERT_TRUE(match.Load(&error)) << error;
        match.game.Server().GetCore().SetModelSocket("/models/vehicles/default.abc", "Gun0",
                                                     Transform{Vector3(0, 60, 0), Rotation()});
        // The players stand on the ground on both sides (the levels have none to the stand-in).
        for (standin::Core* c : {&match.game.Server().GetCore(), &core()}) c->SetGroundPlane(true, 0.0f);
        match.Attach(host, &hostShell);
        ASSERT_EQ(match.Host(host, setup.world), RESULT_OK);
        Answer(host, "Hosting", 1);
        CreateShell();
        match.Attach(engine, &checked);
        core().SetVar("connect", standin::Loopback::kAddress);
        core().SetVar("ProfileName", "Local");
        core().SetVar("password", setup.password);
        ASSERT_EQ(Start(), RESULT_OK);
        match.Frames(5);
        ASSERT_NE(match.game.Link().ClientOf(engine), nullptr);
    }
    void TearDown() override {
        match.End();
        ClientShellTest::TearDown();
    }
    // A scripted client answers the server's password request, then introduces itself.
    void Answer(standin::ClientEngine& client, const char* name, int32_t team) {
        if (!match.game.Server().GetCore().SentTo(match.game.Link().ClientOf(client), MID_SERVER_PASSWORD).empty())
            Say(client, MID_SERVER_PASSWORD, "secret1");
        kntest::LoopbackMatch::Introduce(client, name, team);
        match.Frames(2);
    }
    void JoinOther(const char* name = "Other", int32_t team = 0) {
        match.Attach(other, &otherShell);
        ASSERT_EQ(match.Join(other), RESULT_OK);
        Answer(other, name, team);
    }
    // A message of one text and the bytes after it, as a scripted client writes it.
    static void Say(standin::ClientEngine& client, uint8_t id, const char* text, std::vector<uint8_t> tail = {}) {
        EngineMessage* message = client.StartMessage(id);
        const StringHandle handle = client.CreateHString(text);
        message->WriteHString(handle);
        client.FreeHString(handle);
        for (uint8_t byte : tail) message->WriteByte(byte);
        client.SendMessage(message);
    }
    // The local shell's entry for the player of that name; null when it has none.
    OtherPlayerClient* Named(const char* name) {
        for (OtherPlayerClient& character : shell->m_OtherPlayers)
            if (character.GetPlayerIndex() != -1 && std::string(character.GetName()) == name) return &character;
        return nullptr;
    }
    ClientHandle HandleOf(standin::ClientEngine& client) { return match.game.Link().ClientOf(client); }
    // The local client's game log, opened now in a folder of its own.
    void OpenClientLog() {
        std::filesystem::create_directories(folder.path() / "clientlog");
        delete shell->m_pLog;
        shell->m_pLog = new Log("clientlog");
        shell->m_pLog->Open();
    }
    std::string ClientLog() const {
        std::string out;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "clientlog")) {
            std::ifstream file(entry.path());
            std::stringstream text;
            text << file.rdbuf();
            out += text.str();
        }
        return out;
    }
    bool Traced(const std::string& call) const { return Count(call) > 0; }

    // A fight in the level without teams: every player asks for its specialty
    // and spawns at the start point with its kit; "Other" is taken 300 units
    // down the level and the host 100 to the side. Each character gets a body
    // box and the fighters' hit boxes (the stand-in's models have none), and
    // Other draws its gun: the stand-in plays no animation, so the test hands
    // its player the stow key the draw waits for.
    void PrepareShots() {
        JoinOther("Other", 0);
        for (standin::ClientEngine* client : {&host, &other}) {
            EngineMessage* choice = client->StartMessage(MID_CLIENT_STATE);
            choice->WriteDWord(0);
            client->SendMessage(choice);
        }
        match.Frames(2);
        standin::ServerEngine& server = match.game.Server();
        standin::ObjectInfo info;
        ASSERT_TRUE(server.GetCore().Inspect(engine.GetClientObject(), &info));
        server.GetCore().SetModelNodeBoxes(info.model, kntest::FighterNodeBoxes());
        for (standin::ClientEngine* client : {static_cast<standin::ClientEngine*>(&engine), &host, &other})
            server.Physics()->SetObjectDims(client->GetClientObject(), Vector3(16, 56, 16));
        m_spot = info.pos;
        server.SetObjectPos(other.GetClientObject(), m_spot + Vector3(0, 0, 300));
        server.SetObjectPos(host.GetClientObject(), m_spot + Vector3(100, 0, 0));
        OtherHolds(0);
        m_sentMark = server.GetCore().SentMessages().size();  // the loopback delivers from the record: kept
        trace().clear();
    }
    // Other takes the item of a slot in hand: the test hands its player the
    // stow key the change waits for, then lets the item get ready.
    void OtherHolds(uint8_t slot) {
        match.HoldSlot(other, slot);
        match.Frames(50);
    }
    // Other asks its gun in hand for a light or laser state (1-4).
    void OtherSwitches(uint8_t code) {
        EngineMessage* request = other.StartMessage(MID_KNIFE_ATTACK);
        request->WriteByte(code);
        other.SendMessage(request);
        match.Frames(5);  // past the gun's wait after a switch
    }
    // Other fires from its eye at a point of the victim's body (its centre plus `offset`).
    void Shoot(standin::ClientEngine& victim, const Vector3& offset) {
        Vector3 body, eye;
        standin::ServerEngine& server = match.game.Server();
        server.GetObjectPos(victim.GetClientObject(), &body);
        server.GetObjectPos(other.GetClientObject(), &eye);
        eye = eye + Vector3(0, 55, 0);
        Vector3 aim = body + offset - eye;
        aim = aim * (1.0f / aim.Length());
        EngineMessage* fire = other.StartMessage(MID_WEAPON_FIRE);
        fire->WriteVectorC(eye);
        fire->WriteVectorB(aim);
        other.SendMessage(fire);
        match.Frames(2);
    }
    // The one message of that id the server sent since the shots were prepared, read as written.
    std::unique_ptr<standin::MessageDecoder> ServerSent(uint8_t id) {
        standin::Core& server = match.game.Server().GetCore();
        const auto& sent = server.SentMessages();
        std::vector<const standin::SentMessage*> found;
        for (size_t i = m_sentMark; i < sent.size(); ++i)
            if (sent[i].id == id) found.push_back(&sent[i]);
        EXPECT_EQ(found.size(), 1u) << int(id);
        return found.empty() ? nullptr : std::make_unique<standin::MessageDecoder>(server, *found[0]);
    }
    // The effects manager's active effects of a row at a point.
    int32_t EffectsAt(int32_t sfx, const Vector3& pos) {
        int32_t count = 0;
        for (LinkedListNode* node = shell->GetFXManager().m_Active.m_pHead; node; node = node->m_pNext) {
            const auto* effect = static_cast<const SpriteFXInstance*>(node->m_pData);
            count += effect->m_Sfx == sfx && (effect->m_Pos - pos).Length() < 1e-2f ? 1 : 0;
        }
        return count;
    }
    // The hit's effect at its point: its own row, or the puff shown with blood spray off.
    int32_t HitEffectsAt(standin::MessageDecoder& hit) {
        const int32_t sfx = hit.Word();
        const Vector3 at = hit.VecB();
        int32_t count = EffectsAt(sfx, at);
        for (int32_t puff : {388, 393, 394}) count += EffectsAt(puff, at);
        return count;
    }
    // One effect started on the character's node (the trace ends with the node).
    bool AttachedOn(int index, int node) {
        const std::string start = "OtherPlayerClient::StartAttachedFX " + std::to_string(index) + " ";
        const std::string end = " " + std::to_string(node);
        const auto calls = CallsOf({start});
        return calls.size() == 1 && calls[0].size() > end.size() &&
               calls[0].compare(calls[0].size() - end.size(), end.size(), end) == 0;
    }
    Vector3 m_spot;
    size_t m_sentMark = 0;

public:
    kntest::LoopbackMatch match;
    standin::ClientEngine host, other;
    kntest::RecordingClientShell hostShell{host}, otherShell{other};
    ReadCheckingShell checked{shell};
};

// Chat typed on this build's client reaches the other players as the server
// relays it (team chat only to the team), and a scripted player's line, written
// as the client writes it, reaches this client's chat lines.
TEST_F(ServerWriterRoundTrip, ChatTypedOnOneClientReachesTheOthers) {
    StartMatch({});
    JoinOther("Other", 0);
    EngineMessage* team = engine.StartMessage(MID_TEAM_CHANGE);
    team->WriteDWord(1);  // the host's team
    engine.SendMessage(team);
    match.Frames(2);
    const int32_t local = shell->GetPlayerClient()->GetPlayerIndex();
    ASSERT_GE(local, 0);
    hostShell.received.clear();
    otherShell.received.clear();

    shell->SendChat("hello all", 0);
    shell->SendChat(" \t ", 0);  // blank: not sent
    shell->SendChat("team only", 1);
    match.Frames(2);
    // What the client was handed, as its fields.
    auto lines = [](standin::ClientEngine& client, const kntest::RecordingClientShell& shell, uint8_t id) {
        std::vector<std::string> out;
        for (const auto& bytes : shell.With(id)) {
            standin::MessageDecoder message(client.GetCore(), bytes);
            const std::string text = message.String();
            out.push_back(text + " from " + std::to_string(message.Byte()));
            EXPECT_TRUE(message.AtEnd() && !message.Overrun());
        }
        return out;
    };
    const std::string from = " from " + std::to_string(local);
    EXPECT_EQ(lines(host, hostShell, MID_SAY), std::vector<std::string>{"hello all" + from});
    EXPECT_EQ(lines(other, otherShell, MID_SAY), std::vector<std::string>{"hello all" + from});
    EXPECT_EQ(lines(host, hostShell, MID_TEAM_SAY), std::vector<std::string>{"team only" + from});
    EXPECT_TRUE(otherShell.With(MID_TEAM_SAY).empty()) << "another team";

    // The sender sees its own line too; the other player's line reaches it.
    Say(other, MID_SAY, "hi back");
    match.Frames(2);
    const std::string otherIndex = std::to_string(Named("Other")->GetPlayerIndex());
    EXPECT_EQ(CallsOf({"HUD_AddChatLine"}),
              (std::vector<std::string>{"HUD_AddChatLine " + std::to_string(local) + " hello all 0",
                                        "HUD_AddChatLine " + std::to_string(local) + " team only 1",
                                        "HUD_AddChatLine " + otherIndex + " hi back 0"}));
}

class ServerWriterRoundTripTable;

struct RoundTripCase {
    const char* name;
    std::vector<uint8_t> ids;  // read by the local client, none past its end
    MatchSetup setup;
    std::function<void(ServerWriterRoundTripTable&)> play;
    std::function<void(ServerWriterRoundTripTable&)> check;
    std::vector<uint8_t> shortIds = {};  // written without their last field on purpose
};

class ServerWriterRoundTripTable : public ServerWriterRoundTrip, public ::testing::WithParamInterface<RoundTripCase> {
public:
    using ServerWriterRoundTrip::ClientLog;
    using ServerWriterRoundTrip::AttachedOn;
    using ServerWriterRoundTrip::EffectsAt;
    using ServerWriterRoundTrip::HitEffectsAt;
    using ServerWriterRoundTrip::PrepareShots;
    using ServerWriterRoundTrip::ServerSent;
    using ServerWriterRoundTrip::Shoot;
    using ServerWriterRoundTrip::OtherHolds;
    using ServerWriterRoundTrip::OtherSwitches;
    using ServerWriterRoundTrip::OpenClientLog;
    using ServerWriterRoundTrip::HandleOf;
    using ServerWriterRoundTrip::JoinOther;
    using ServerWriterRoundTrip::Named;
    using ServerWriterRoundTrip::Say;
    using ServerWriterRoundTrip::Traced;
    using ServerWriterRoundTrip::CallsOf;
    using ServerWriterRoundTrip::shell;
    using ServerWriterRoundTrip::engine;
    standin::Core& Core() { return core(); }
};

using RoundTrip = ServerWriterRoundTripTable;

const RoundTripCase kRoundTrips[] = {
    {"ListEntryOfThePlayersAlreadyIn", {MID_PLAYER_LIST_ENTRY}, {}, [](RoundTrip&) {},
     [](RoundTrip& t) {
         OtherPlayerClient* host = t.Named("Hosting");
         ASSERT_NE(host, nullptr);
         EXPECT_EQ(host->GetTeam(), 1);
         EXPECT_TRUE(t.Traced("StatusBoard_AddClient " + std::to_string(host->GetPlayerIndex()) + " 1 8 Hosting"));
     }},
    {"ConnectedOfOneJoiningLater", {MID_PLAYER_CONNECTED}, {}, [](RoundTrip& t) { t.JoinOther(); },
     [](RoundTrip& t) {
         ASSERT_NE(t.Named("Other"), nullptr);
         const auto& lines = t.Core().ConsoleLines();
         EXPECT_NE(std::find(lines.begin(), lines.end(), "Other connected"), lines.end());
     }},
    {"OwnEntryMakesTheWorldActive", {MID_PLAYER_CONNECTED}, {}, [](RoundTrip&) {},
     [](RoundTrip& t) {
         EXPECT_EQ(t.shell->IsWorldActive(), 1);
         OtherPlayerClient* own = t.Named("Local");
         ASSERT_NE(own, nullptr);
         EXPECT_EQ(t.shell->GetPlayerClient()->GetPlayerIndex(), own->GetPlayerIndex());
     }},
    {"InfoOfANewName", {MID_PLAYER_INFO},  {},
     [](RoundTrip& t) {
         t.JoinOther();
         RoundTrip::Say(t.other, MID_PLAYER_INFO, "Renamed", {0});
         t.match.Frames(2);
     },
     [](RoundTrip& t) {
         EXPECT_EQ(t.Named("Other"), nullptr);
         OtherPlayerClient* renamed = t.Named("Renamed");
         ASSERT_NE(renamed, nullptr);
         EXPECT_TRUE(t.Traced("StatusBoard_SetClientName " + std::to_string(renamed->GetPlayerIndex()) + " Renamed"));
     }},
    {"LeftOfOneLeaving", {MID_PLAYER_LEFT}, {},
     [](RoundTrip& t) {
         t.JoinOther();
         t.other.Disconnect(0);
         t.match.Frames(2);
     },
     [](RoundTrip& t) {
         EXPECT_EQ(t.Named("Other"), nullptr);
         const auto& lines = t.Core().ConsoleLines();
         EXPECT_NE(std::find(lines.begin(), lines.end(), "Other has left the game"), lines.end());
     }},
    // One who leaves before he introduced himself was never named to this
    // client: no line names a player by the free record's default name.
    {"LeftOfOneNeverIntroduced", {MID_PLAYER_LEFT}, {},
     [](RoundTrip& t) {
         t.match.Attach(t.other, &t.otherShell);
         ASSERT_EQ(t.match.Join(t.other), RESULT_OK);
         t.match.Frames(2);
         t.other.Disconnect(0);
         t.match.Frames(2);
     },
     [](RoundTrip& t) {
         for (const std::string& line : t.Core().ConsoleLines())
             EXPECT_EQ(line.find("has left the game"), std::string::npos) << line;
     }},
    {"PingList", {MID_PING_LIST}, {},
     [](RoundTrip& t) {
         t.match.game.Server().SetClientPing(t.HandleOf(t.host), 0.125f);
         t.match.Frames(30);
     },
     [](RoundTrip& t) {
         ASSERT_NE(t.Named("Hosting"), nullptr);
         EXPECT_EQ(t.Named("Hosting")->m_Ping, 125);
     }},
    // The round ends by time: each team's result is an event the client logs;
    // the next round's list entries come without the life state, which stays.
    {"RoundEndEventsAndTheNextRoundsEntries", {MID_GAME_EVENT, MID_ROUND_END, MID_ROUND_START, MID_PLAYER_LIST_ENTRY},  {},
     [](RoundTrip& t) {
         t.OpenClientLog();
         t.JoinOther("Other", 0);
         t.Named("Hosting")->SetLifeState(4);
         t.match.Frames(450);
     },
     [](RoundTrip& t) {
         const std::string log = t.ClientLog();
         for (const char* line : {"Team \"IDS_AFFILIATION_ANTARCTICA_TEAM1\" wins\n",
                                  "Team \"IDS_AFFILIATION_ANTARCTICA_TEAM1\" receiving cash 4000\n",
                                  "Team \"IDS_AFFILIATION_ANTARCTICA_TEAM2\" loses\n",
                                  "Team \"IDS_AFFILIATION_ANTARCTICA_TEAM2\" receiving cash 3000\n"})
             EXPECT_NE(log.find(line), std::string::npos) << line << log;
         const auto& short_ = t.checked.overrun;
         EXPECT_NE(std::find(short_.begin(), short_.end(), MID_PLAYER_LIST_ENTRY), short_.end());
         EXPECT_EQ(t.Named("Hosting")->GetLifeState(), 4);
     },
     {MID_PLAYER_LIST_ENTRY}},
    // Without teams the local client asks for specialty 0 itself: the server
    // spawns its player and tells everybody the model object.
    {"ClassChoiceWithoutTeamsSpawnsWithAModel", {MID_MODEL_OBJECT}, {"teamless"}, [](RoundTrip& t) { t.match.Frames(5); },
     [](RoundTrip& t) {
         const auto& sent = t.engine.ClientMessages();
         EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const standin::ClientSentMessage& m) {
             return m.id == MID_CLIENT_STATE && m.bytes == std::vector<uint8_t>{0, 0, 0, 0};
         }));
         OtherPlayerClient* own = t.Named("Local");
         ASSERT_NE(own, nullptr);
         EXPECT_NE(own->GetModelObject(), nullptr);
         EXPECT_EQ(own->GetModelObject(), t.engine.GetClientObject());
     }},
    // The server's grant of a class choice starts the tutorial's purchases:
    // its free gun (row 2) is read, bought and handed over.
    {"TutorialPurchaseOnTheClassAnswer", {MID_CLIENT_STATE, MID_INVENTORY_ADD, MID_CASH_SUBTRACT}, {},
     [](RoundTrip& t) {
         GameStartInfo& start = t.shell->GetGameStartInfo();
         start.SetGameMode(kGameModeTutorial);
         start.SetWord(176, 2u | 0xffffff00u);  // free guns: row 2, none
         Tutorials lessons;  // the started lesson: no attachments or equipment
         lessons.count = 1;
         lessons.started = 0;
         lessons.tutorials = std::make_unique<Tutorial[]>(1);
         for (auto [id, value] : {std::pair<uint8_t, uint32_t>{MID_TEAM_CHANGE, 1}, {MID_CLIENT_STATE, 0}}) {
             EngineMessage* choice = t.engine.StartMessage(id);  // the in-game menu's choices
             choice->WriteDWord(value);
             t.engine.SendMessage(choice);
             t.match.Frames(2);
         }
     },
     [](RoundTrip& t) {
         const auto& sent = t.engine.ClientMessages();
         EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const standin::ClientSentMessage& m) {
                       return m.id == MID_BUY_ITEM && m.bytes == std::vector<uint8_t>{1, 255, 2, 0};
                   }),
                   1);
         ItemBase* gun = t.shell->GetPlayerClient()->GetInventoryClient().GetItem(2);
         ASSERT_NE(gun, nullptr);
         EXPECT_EQ(gun->GetItemId(), 2);
     }},
    // Shots in a level laid out for a fight. Through this client's chest: its
    // own hit effect (read by the effects manager's hit reader from the first
    // byte of the payload) and the exit wound on the node the server named.
    {"ShotThroughThisClientsChest", {MID_HIT_FX, MID_PLAYER_HIT_FX}, {"teamless"},
     [](RoundTrip& t) {
         t.PrepareShots();
         t.Shoot(t.engine, {0, 28, 0});
     },
     [](RoundTrip& t) {
         auto hit = t.ServerSent(MID_HIT_FX);
         auto exit = t.ServerSent(MID_PLAYER_HIT_FX);
         ASSERT_TRUE(hit && exit);
         EXPECT_GT(t.HitEffectsAt(*hit), 0);
         const int index = exit->Byte(), node = exit->Byte();
         EXPECT_EQ(index, t.shell->GetPlayerClient()->GetPlayerIndex());
         exit->Byte();  // kind
         const Vector3 point = exit->VecB();
         EXPECT_TRUE(t.AttachedOn(index, node)) << ::testing::PrintToString(t.CallsOf({"OtherPlayerClient::StartAttachedFX"}));
         EXPECT_GT(t.EffectsAt(332, point), 0) << "exit wound at the exit point";
     }},
    // Through the head: the exit is an effect at the exit point.
    {"ShotThroughThisClientsHead", {MID_HIT_FX, MID_SPRITE_FX_AT_OBJECT}, {"teamless"},
     [](RoundTrip& t) {
         t.PrepareShots();
         t.Shoot(t.engine, {0, 51, 0});
     },
     [](RoundTrip& t) {
         auto exit = t.ServerSent(MID_SPRITE_FX_AT_OBJECT);
         ASSERT_TRUE(exit);
         const int32_t sfx = exit->Word();
         EXPECT_TRUE(sfx == 330 || sfx == 334) << sfx;
         EXPECT_GT(t.EffectsAt(sfx, exit->VecB()), 0);
     }},
    // Another player hit: this client gets the others' hit effect and the exit wound on that player.
    {"ShotThroughAnotherPlayer", {MID_HIT_FX_2, MID_PLAYER_HIT_FX}, {"teamless"},
     [](RoundTrip& t) {
         t.PrepareShots();
         t.Shoot(t.host, {0, 28, 0});
     },
     [](RoundTrip& t) {
         auto hit = t.ServerSent(MID_HIT_FX_2);
         auto exit = t.ServerSent(MID_PLAYER_HIT_FX);
         ASSERT_TRUE(hit && exit);
         EXPECT_GT(t.HitEffectsAt(*hit), 0);
         const int index = exit->Byte(), node = exit->Byte();
         EXPECT_EQ(index, t.Named("Hosting")->GetPlayerIndex());
         EXPECT_TRUE(t.AttachedOn(index, node)) << ::testing::PrintToString(t.CallsOf({"OtherPlayerClient::StartAttachedFX"}));
     }},
    // In a level with teams Other buys a pistol with a laser (slot 2) and a
    // shotgun with a light (slot 1) from its start cash and is placed; it
    // takes each in hand (82) and asks it on and off (20). The server switches
    // the gun of the slot asked for, and this client finds that gun at the
    // character's wrist and marks it.
    {"LightsAndLasersOfAnotherPlayersGuns",
     {MID_GUN_LIGHT_STATE_1, MID_GUN_LIGHT_STATE_2, MID_GUN_LIGHT_STATE_3, MID_GUN_LIGHT_STATE_4}, {},
     [](RoundTrip& t) {
         t.JoinOther("Other", 0);
         EngineMessage* choice = t.other.StartMessage(MID_CLIENT_STATE);
         choice->WriteDWord(0);
         t.other.SendMessage(choice);
         t.match.Frames(2);
         EngineMessage* buy = t.other.StartMessage(MID_BUY_ITEM);
         // P14 with its laser (id 0), 870 with its light (id 1): 725 + 975 of 2300.
         for (uint8_t byte : {2, 255, 3, 1, 0, 255, 9, 1, 1}) buy->WriteByte(byte);
         t.other.SendMessage(buy);
         t.match.Frames(2);
         t.other.SendMessage(t.other.StartMessage(MID_SELECT_SPECIALTY));
         t.match.Frames(2);
         // The stand-in's character model gets the wrist node the held item hangs from.
         standin::Core& server = t.match.game.Server().GetCore();
         standin::ObjectInfo info;
         ASSERT_TRUE(server.Inspect(t.other.GetClientObject(), &info));
         server.SetModelNodeBoxes(info.model, {{"r_wrist", {10, -6, -3}, {14, -4, 3}, 0}});
         t.OtherHolds(INV_SIDEARM);
         t.OtherSwitches(GUN_LASER_ON);
         t.OtherSwitches(GUN_LASER_OFF);
         t.OtherHolds(INV_SECONDARY_WEAPON);
         t.OtherSwitches(GUN_LIGHT_ON);
         t.OtherSwitches(GUN_LIGHT_OFF);
     },
     [](RoundTrip& t) {
         EXPECT_TRUE(t.otherShell.With(MID_BUY_ITEM).empty()) << "purchase refused";
         // The guns Other was handed, by slot, with their attachment words.
         std::map<int, std::pair<uint16_t, ObjectHandle>> bought;
         for (const auto& bytes : t.otherShell.With(MID_INVENTORY_ADD)) {
             standin::MessageDecoder add(t.other.GetCore(), bytes);
             const uint8_t item = add.Byte(), slot = add.Byte();
             const uint16_t attachments = add.Word();
             add.Word();
             add.DWord();
             if ((item == 3 && slot == INV_SIDEARM) || (item == 9 && slot == INV_SECONDARY_WEAPON))
                 bought[slot] = {attachments, add.Object()};
         }
         ASSERT_EQ(bought.size(), 2u);
         EXPECT_EQ(bought[INV_SIDEARM].first, kAttachLaser);
         EXPECT_EQ(bought[INV_SECONDARY_WEAPON].first, kAttachTacLight);
         // Each state once, from the gun of the slot taken in hand; the client
         // shows the laser (1) and the light (2) on the gun it found, off without one.
         const int32_t index = t.Named("Other")->GetPlayerIndex();
         for (auto [id, slot] : {std::pair<uint8_t, int>{MID_GUN_LIGHT_STATE_3, INV_SIDEARM},
                                 {MID_GUN_LIGHT_STATE_1, INV_SECONDARY_WEAPON}}) {
             auto on = t.ServerSent(id);
             ASSERT_TRUE(on);
             EXPECT_EQ(on->Byte(), index);
             const ObjectHandle gun = on->Object();
             EXPECT_TRUE(on->AtEnd());
             EXPECT_EQ(gun, bought[slot].second) << int(id);
             EXPECT_EQ(t.engine.GetObjectClientFlagWord(gun) & 0x1u, 0x1u) << int(id);
         }
         for (uint8_t id : {MID_GUN_LIGHT_STATE_2, MID_GUN_LIGHT_STATE_4}) {
             auto off = t.ServerSent(id);
             ASSERT_TRUE(off);
             EXPECT_EQ(off->Byte(), index);
             EXPECT_TRUE(off->AtEnd());
         }
         // Each state arrives once, as the message: its special-effect copy stays
         // on the gun for clients that get the gun later, and this one has it.
         EXPECT_EQ(t.CallsOf({"FXManager::SetLightState"}),
                   (std::vector<std::string>{"FXManager::SetLightState 1 1 1", "FXManager::SetLightState 1 0 0",
                                             "FXManager::SetLightState 2 1 1", "FXManager::SetLightState 2 0 0"}));
     }},
    // A server with a password: the local client's answer lets it in.
    {"PasswordAnswer", {MID_SERVER_PASSWORD, MID_PLAYER_CONNECTED}, {"sample", "serverpassword \"secret1\"\n", "secret1"},
     [](RoundTrip&) {}, [](RoundTrip& t) { EXPECT_EQ(t.shell->IsWorldActive(), 1); }},
};

TEST_P(ServerWriterRoundTripTable, WrittenByTheServerReadByTheClient) {
    const RoundTripCase& c = GetParam();
    StartMatch(c.setup);
    if (HasFatalFailure()) return;
    c.play(*this);
    for (uint8_t id : c.ids) EXPECT_GT(checked.Count(id), 0u) << "never read: " << int(id);
    for (uint8_t id : checked.overrun)
        EXPECT_NE(std::find(c.shortIds.begin(), c.shortIds.end(), id), c.shortIds.end()) << "read past its end: " << int(id);
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerWriterRoundTripTable, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// This client joins after the server set its rotators, life-signs nodes and
// vehicles up: it gets what each carries, binding them as it numbers them from
// the world (the engine sounds by their keys, in world order, of the vehicles
// with a sound only, as the server numbers them; the truck's gun on its
// socket); a node switched afterwards binds itself.
TEST_F(ServerWriterRoundTrip, ALateJoinerGetsTheRotatorsLifeSignNodesAndVehicles) {
    StartMatch({"periphery"});
    standin::ServerEngine& server = match.game.Server();
    const struct {
        const char* name;
        float offset;  // the half-length along x with two engine sounds
    } vehicles[] = {{"Truck", 0.0f}, {"Car", 30.0f}};
    for (int key = 0; key < 2; ++key) {
        SCOPED_TRACE(vehicles[key].name);
        ObjectHandle object = nullptr;
        ASSERT_EQ(server.FindNamedObjects(vehicles[key].name, &object, 1), 1u);
        const VehicleSound* sound = FindVehicleSoundByKey(key);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->m_hObject, object);
        EXPECT_TRUE(sound->m_Attached);
        EXPECT_EQ(sound->m_Offset.x, vehicles[key].offset);
        // The client's own entry for this vehicle, not the silent cart's.
        EXPECT_EQ(sound->m_TwoPoints, vehicles[key].offset > 0.0f);
    }
    ObjectHandle truck = nullptr;
    server.FindNamedObjects("Truck", &truck, 1);
    ASSERT_NE(shell->m_pPhantomGunners, nullptr);
    const PhantomGunnerClient* gunner = shell->m_pPhantomGunners->Get(0);
    EXPECT_EQ(gunner->m_hCarrier, truck);
    EXPECT_NE(gunner->m_hModel, nullptr) << "the gun's model";
    EXPECT_EQ(checked.Count(MID_PHANTOMGUNNER_ATTACH), 1u);
    EXPECT_EQ(shell->m_pPhantomGunners->Get(1)->m_hCarrier, nullptr) << "one gunner only";

    const char* rotators[] = {"Fan", "Still"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rotators[i]);
        ObjectHandle object = nullptr;
        ASSERT_EQ(server.FindNamedObjects(rotators[i], &object, 1), 1u);
        ClientRotator* rotator = shell->m_pRotators ? shell->m_pRotators->GetAt(i) : nullptr;
        ASSERT_NE(rotator, nullptr);
        EXPECT_EQ(rotator->m_hObject, object);
        EXPECT_EQ(rotator->m_State, i == 0 ? RotatorBase::FULL_SPEED : RotatorBase::STOPPED);
    }
    const char* nodes[] = {"Live", "Dead"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(nodes[i]);
        ObjectHandle object = nullptr;
        ASSERT_EQ(server.FindNamedObjects(nodes[i], &object, 1), 1u);
        const LSDNode* node = LSDNodeList::GetNode(i);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->m_hObject, object);
        EXPECT_EQ(node->m_Active, i == 0 ? 1 : 0);
    }
    ObjectHandle dead = nullptr;
    server.FindNamedObjects("Dead", &dead, 1);
    std::unique_ptr<EngineMessage> trigger = server.GetCore().NewMessage();
    server.SendToObject(trigger.get(), MID_TRIGGER, nullptr, dead, 0);
    match.Frames(2);
    EXPECT_EQ(LSDNodeList::GetNode(1)->m_Active, 1);
    EXPECT_TRUE(checked.overrun.empty());
}

// A client that joins after the VIP team was set up hears no VIP state
// message; it learns the VIP team and its ally from the VIP object it gets.
TEST_F(ServerWriterRoundTrip, ALateJoinerLearnsTheVipTeamsAlly) {
    StartMatch({"vip"});
    ASSERT_EQ(checked.Count(MID_VIP_STATE), 0u) << "the broadcast went out before this client joined";
    const ClientTeam* blue = g_ClientTeamManager.FindTeam(0);
    const ClientTeam* red = g_ClientTeamManager.FindTeam(1);
    const ClientTeam* green = g_ClientTeamManager.FindTeam(2);
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(blue->m_AlliedTeam, 2);
    EXPECT_EQ(green->m_AlliedTeam, 0);
    EXPECT_EQ(red->m_AlliedTeam, -1);
    EXPECT_TRUE(checked.overrun.empty());
}

}  // namespace

// A round restart makes the level's rotators again: this client binds the new
// ones as they come, "Fan" (on) turning at once, "Still" (triggered to turn
// before the restart) standing still again.
TEST_F(ServerWriterRoundTrip, ARoundRestartBindsTheRotatorsMadeAgain) {
    StartMatch({"periphery"});
    standin::ServerEngine& server = match.game.Server();
    ObjectHandle still = nullptr;
    ASSERT_EQ(server.FindNamedObjects("Still", &still, 1), 1u);
    std::unique_ptr<EngineMessage> trigger = server.GetCore().NewMessage();
    server.SendToObject(trigger.get(), MID_TRIGGER, nullptr, still, 0);
    match.Frames(2);
    ASSERT_NE(shell->m_pRotators, nullptr);
    ASSERT_EQ(shell->m_pRotators->GetAt(1)->m_State, RotatorBase::ACCELERATING);
    const ObjectHandle oldFan = shell->m_pRotators->GetAt(0)->m_hObject;
    server.RunConsoleString("r_Restart");
    for (int i = 0; i < 80 && checked.Count(MID_ROUND_RESTART) == 0; ++i) match.Frames(1);
    ASSERT_GT(checked.Count(MID_ROUND_RESTART), 0u);
    match.Frames(3);
    const char* names[] = {"Fan", "Still"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        ObjectHandle object = nullptr;
        ASSERT_EQ(server.FindNamedObjects(names[i], &object, 1), 1u);
        const ClientRotator* rotator = shell->m_pRotators->GetAt(i);
        EXPECT_EQ(rotator->m_hObject, object);
        EXPECT_EQ(rotator->m_State, i == 0 ? RotatorBase::FULL_SPEED : RotatorBase::STOPPED);
    }
    EXPECT_NE(shell->m_pRotators->GetAt(0)->m_hObject, oldFan) << "made again";
}
