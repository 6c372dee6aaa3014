#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/standin/standin.h"
#include "tests/support/temp_dir.h"

namespace {

using standin::ClientEngine;
using standin::Loopback;
using standin::ServerEngine;

// A server shell that says hello to each client and gives it a plain object.
class HelloServer : public ServerShellBase {
public:
    explicit HelloServer(ServerEngine& engine) : m_engine(engine) {}
    void OnClientAdded(ClientHandle client) override {
        EngineMessage* message = m_engine.StartMessage(client, 50);
        message->WriteString("welcome");
        m_engine.EndMessage(message);
    }
    // The object returned becomes the client's own, and message 150 carries the same handle, so a
    // test can compare the two. onEntered runs before the return, so what it does to the object
    // happens while the client is still entering.
    ObjectHandle OnClientEnteredWorld(ClientHandle client) override {
        ObjectCreateRecord record;
        // OneHandleSpaceWhereClientChangesStayOnTheClient relies on this value: the client changes
        // the flags for itself, and the server must still show 7.
        record.m_Flags = 7;
        ObjectHandle player = m_engine.GetCore().CreatePlainObject(record);
        EngineMessage* message = m_engine.StartMessage(client, 150);
        message->WriteByte(3);
        message->WriteObject(player);
        m_engine.EndMessage(message);
        if (onEntered) onEntered(player);
        return player;
    }
    void OnClientRemoved(ClientHandle) override { ++removed; }
    void OnMessage(ClientHandle client, uint8_t id, EngineMessage* reader) override {
        // Takes one byte from each message, so a client message should begin with the byte a test
        // wants to check.
        received.push_back({client, id, reader->ReadByte()});
    }
    void Update(float) override {
        if (onUpdate) onUpdate();
    }
    struct Received {
        ClientHandle client;
        uint8_t id;
        uint8_t first;
    };
    std::vector<Received> received;
    std::function<void()> onUpdate;
    std::function<void(ObjectHandle)> onEntered;
    int removed = 0;

private:
    ServerEngine& m_engine;
};

// A client shell that records its slots as text.
class RecordingClient : public ClientShellBase {
public:
    explicit RecordingClient(ClientEngine& engine) : m_engine(engine) {}
    void OnMessage(uint8_t id, EngineMessage* reader) override {
        events.push_back("message " + std::to_string(id));
        if (onMessage) onMessage(id, reader);
    }
    void PreLoadWorld(const char* name) override { events.push_back(std::string("preload ") + name); }
    void OnEnterWorld() override {
        events.push_back(std::string("enter ") + (m_engine.GetClientObject() ? "with" : "without") + " object");
    }
    void OnExitWorld() override { events.push_back("exit"); }
    void OnSpecialEffectMessage(ObjectHandle object, EngineMessage* reader) override {
        events.push_back(std::string("effect ") + (object ? "on object " : "at point ") +
                         std::to_string(reader->ReadByte()));
    }
    void OnObjectRemove(ObjectHandle object) override {
        Vector3 pos;
        // Asks for the position inside the call, because the handle still resolves here and is
        // stale once the frame is over.
        removedLive.push_back(m_engine.GetObjectPos(object, &pos) == RESULT_OK);
        events.push_back("remove");
    }
    void Update() override { events.push_back("update"); }
    void OnEvent(uint32_t type, uint32_t value) override {
        // The code and the connection are read inside the call, so the text shows what the shell
        // can see at that moment: "event 1 93 code 93 connected" is a client told of its kick
        // before it is cut off.
        events.push_back("event " + std::to_string(type) + " " + std::to_string(value) + " code " +
                         std::to_string(m_engine.GetDisconnectCode()) +
                         (m_engine.IsConnected() ? " connected" : " not connected"));
    }
    std::vector<std::string> events;
    std::vector<bool> removedLive;  // whether each removed object still resolved in the call
    std::function<void(uint8_t, EngineMessage*)> onMessage;

private:
    ClientEngine& m_engine;
};

StartGameRequest StartRequestOf(uint32_t type, const char* world, const char* address = "") {
    StartGameRequest request;
    request.m_Type = type;
    std::snprintf(request.m_WorldName, sizeof(request.m_WorldName), "%s", world);
    std::snprintf(request.m_Address, sizeof(request.m_Address), "%s", address);
    return request;
}

class LoopbackTest : public ::testing::Test {
protected:
    LoopbackTest() {
        // The world file has to be there before a start is requested, since StartGame looks for it
        // at once.
        folder.Write("worlds/test.world", "# no objects\n");
        server.GetCore().SetDataRoot(folder.path().string());
        link.SetServerShell(&serverShell);
        link.Attach(client, &clientShell);
    }
    ~LoopbackTest() override {
        // Members are destroyed from the last declared to the first, so the client and both shells
        // go before link does. Taking them off here keeps link from holding pointers to destroyed
        // objects.
        link.Detach(client);
        link.SetServerShell(nullptr);
        server.RemoveAllObjects();
    }
    // Starts the test world and runs the frame that loads and joins it.
    void Join() {
        // The request points at this local array, so the frame that carries out the start is run
        // before the array goes out of scope. A failed ASSERT in here ends only Join, not the test
        // that called it.
        uint8_t record[180] = {'t', 'e', 's', 't'};
        StartGameRequest request = StartRequestOf(START_GAME_WORLD, "test");
        request.m_pGameData = record;
        request.m_GameDataSize = sizeof(record);
        ASSERT_EQ(client.StartGame(&request), RESULT_OK);
        link.RunFrame(0.1f);
    }

    kntest::TempDir folder;
    ServerEngine server;
    // The order of declaration matters: link and serverShell refer to server, and clientShell to
    // client, so each engine stands above what uses it.
    Loopback link{server};
    HelloServer serverShell{server};
    ClientEngine client;
    RecordingClient clientShell{client};
};

TEST_F(LoopbackTest, StartsAreCheckedAtOnce) {
    link.SetStartFailCode(55);
    struct Case {
        StartGameRequest request;
        EngineResult result;
    };
    const Case cases[] = {
        {StartRequestOf(START_GAME_WORLD, "missing"), 55},
        {StartRequestOf(START_GAME_JOIN, "", Loopback::kAddress), 55},  // no world loaded yet
        {StartRequestOf(7, "test"), 55},
        {StartRequestOf(START_GAME_HOST, "test"), RESULT_OK},
    };
    // An accepted start counts as connected at once, before the world is loaded. The host request
    // comes last because it is the one accepted: the refusals before it are checked on a client
    // that is not connected.
    for (const Case& c : cases) {
        EXPECT_EQ(client.StartGame(&c.request), c.result);
        EXPECT_EQ(client.IsConnected(), c.result == RESULT_OK);
    }
    EXPECT_EQ(clientShell.events, std::vector<std::string>{});  // nothing before the next frame
}

// A world named as a game path: the attribute reader's capitals and
// backslashes, with or without the folder and the extension.
TEST_F(LoopbackTest, AWorldIsFoundByItsPathForms) {
    for (const char* name : {"WORLDS\\TEST", "worlds/test", "Worlds\\Test.world", "test"}) {
        const StartGameRequest request = StartRequestOf(START_GAME_WORLD, name);
        EXPECT_EQ(client.StartGame(&request), RESULT_OK) << name;
        // No frame is run, so only the search for the file is tried; disconnecting clears the way
        // for the next start.
        client.Disconnect(0);
    }
}

TEST_F(LoopbackTest, AStartLoadsTheWorldAndJoinsItAtTheNextFrame) {
    // The update runs inside the joining frame, after the client has entered, so its message to
    // everyone arrives in that same frame, behind 50 and 150, which were sent while the client was
    // joining.
    serverShell.onUpdate = [&] {
        EngineMessage* message = server.StartMessage(nullptr, 252);
        message->WriteByte(255);
        server.EndMessage(message);
    };
    Join();
    EXPECT_EQ(clientShell.events,
              (std::vector<std::string>{"preload worlds/test.world", "enter with object", "message 50", "message 150",
                                        "message 252", "update"}));
    char record[180] = {};
    ASSERT_EQ(server.GetWorldName(record, sizeof(record)), RESULT_OK);
    EXPECT_STREQ(record, "test");
    EXPECT_EQ(link.DeliveredIds(client), (std::vector<uint8_t>{50, 150, 252}));
    ASSERT_NE(link.ClientOf(client), nullptr);
    EXPECT_NE(client.GetClientObject(), nullptr);
}

TEST_F(LoopbackTest, MessagesReadAsTheServerWroteThemAndOverrunPastTheEnd) {
    // The start values are the opposite of what is expected, so the test also fails if message 150
    // does not arrive.
    ObjectHandle object = nullptr;
    bool overrun = true;
    uint8_t pastEnd = 9;
    clientShell.onMessage = [&](uint8_t id, EngineMessage* reader) {
        if (id != 150) return;
        reader->ReadByte();
        object = reader->ReadObject();
        overrun = reader->IsOverrun();
        pastEnd = reader->ReadByte();
        // Folds two checks into one: false at the end means no overrun after the two written
        // values were read, and an overrun after the extra byte.
        overrun = overrun || !reader->IsOverrun();
    };
    Join();
    EXPECT_FALSE(overrun);
    EXPECT_EQ(pastEnd, 0);
    EXPECT_EQ(object, client.GetClientObject());
}

TEST_F(LoopbackTest, ClientMessagesReachTheServerShellAtTheNextFrame) {
    Join();
    // Tries both ways to send: a started message is handed over to SendMessage with the id it was
    // started with, while a built one stays owned by its unique_ptr and gets its id on sending.
    EngineMessage* started = client.StartMessage(103);
    started->WriteByte(1);
    client.SendMessage(started);
    std::unique_ptr<EngineMessage> built = client.GetCore().NewMessage();
    built->WriteByte(2);
    client.SendMessageObject(built.get(), 96, 0x80);
    EXPECT_TRUE(serverShell.received.empty());
    link.RunFrame(0.1f);
    ASSERT_EQ(serverShell.received.size(), 2u);
    EXPECT_EQ(serverShell.received[0].client, link.ClientOf(client));
    EXPECT_EQ(serverShell.received[0].id, 103);
    EXPECT_EQ(serverShell.received[1].id, 96);
    EXPECT_EQ(serverShell.received[1].first, 2);
    EXPECT_EQ(client.ClientMessages().size(), 2u);
}

TEST_F(LoopbackTest, RemovalsComeAfterTheMessagesAndBeforeTheHandleGoesStale) {
    Join();
    ObjectHandle doomed = server.GetCore().CreatePlainObject(ObjectCreateRecord());
    ObjectHandle read = nullptr;
    clientShell.onMessage = [&](uint8_t, EngineMessage* reader) { read = reader->ReadObject(); };
    // Writes the handle and removes the object in the same update. The client can still read the
    // handle, because removals are passed on after the frame's messages and the client's update.
    // Each OnObjectRemove call finds its object alive, and only then do the handles stop
    // resolving.
    serverShell.onUpdate = [&] {
        EngineMessage* message = server.StartMessage(nullptr, 39);
        message->WriteObject(doomed);
        server.EndMessage(message);
        server.RemoveObject(doomed);
        serverShell.onUpdate = nullptr;
    };
    ObjectCreateRecord record;
    ObjectHandle own = client.CreateObject(&record);
    // The client's own object goes the same way: its removal waits for the frame too, hence the
    // two "remove" entries.
    client.RemoveObject(own);
    clientShell.events.clear();
    link.RunFrame(0.1f);
    EXPECT_EQ(read, doomed);
    EXPECT_EQ(clientShell.events, (std::vector<std::string>{"message 39", "update", "remove", "remove"}));
    EXPECT_EQ(clientShell.removedLive, (std::vector<bool>{true, true}));
    Vector3 pos;
    EXPECT_NE(client.GetObjectPos(doomed, &pos), RESULT_OK);
    EXPECT_NE(client.GetObjectPos(own, &pos), RESULT_OK);
}

TEST_F(LoopbackTest, SpecialEffectsReachSlotTen) {
    Join();
    ObjectHandle carrier = server.GetCore().CreatePlainObject(ObjectCreateRecord());
    // The carrier is new to the client, so its message arrives with it. The effect at a point
    // belongs to no object and reaches the shell with a null one.
    EngineMessage* onObject = server.StartSpecialEffectMessage(carrier);
    onObject->WriteByte(7);
    server.EndMessage(onObject);
    std::unique_ptr<EngineMessage> atPoint = server.GetCore().NewMessage();
    atPoint->WriteByte(8);
    server.SendSpecialEffectAt(atPoint.get(), Vector3(1, 2, 3), 0);
    clientShell.events.clear();
    link.RunFrame(0.1f);
    EXPECT_EQ(clientShell.events, (std::vector<std::string>{"effect on object 7", "effect at point 8", "update"}));
}

// An object's own message comes with the object: once, as it carries it when
// it reaches the client. A message attached to an object the client already
// has, or to one gone before it got there, is not sent on its own.
TEST_F(LoopbackTest, AClientInTheWorldGetsAnObjectsMessageOnlyWithTheObject) {
    Join();
    auto carry = [&](ObjectHandle object, uint8_t id) {
        EngineMessage* effect = server.StartSpecialEffectMessage(object);
        effect->WriteByte(id);
        server.EndMessage(effect);
    };
    const ObjectHandle grenade = server.GetCore().CreatePlainObject(ObjectCreateRecord());
    carry(grenade, 24);
    // An object carries one message at a time: this one replaces 24, so the client hears 25 alone.
    carry(grenade, 25);
    clientShell.events.clear();
    link.RunFrame(0.1f);
    EXPECT_EQ(clientShell.events, (std::vector<std::string>{"effect on object 25", "update"}));

    carry(grenade, 26);  // it goes off: the client has it already
    const ObjectHandle brief = server.GetCore().CreatePlainObject(ObjectCreateRecord());
    // The object is made and removed before a frame runs, so the client does not hear 27. Two
    // frames are run to catch a message that arrives late.
    carry(brief, 27);
    server.RemoveObject(brief);
    clientShell.events.clear();
    link.RunFrame(0.1f);
    link.RunFrame(0.1f);
    for (const std::string& event : clientShell.events) EXPECT_NE(event.rfind("effect", 0), 0u) << event;
}

// A client entering the world gets the message of an object made as it
// enters with that object, once.
TEST_F(LoopbackTest, AnObjectMadeAsTheClientEntersBringsItsMessageOnce) {
    serverShell.onEntered = [&](ObjectHandle player) {
        EngineMessage* effect = server.StartSpecialEffectMessage(player);
        effect->WriteByte(175);
        server.EndMessage(effect);
    };
    Join();
    // A second frame, in which a repeated delivery would show.
    link.RunFrame(0.1f);
    std::vector<std::string> effects;
    for (const std::string& event : clientShell.events)
        if (event.rfind("effect", 0) == 0) effects.push_back(event);
    EXPECT_EQ(effects, std::vector<std::string>{"effect on object 175"});
}

TEST_F(LoopbackTest, OneHandleSpaceWhereClientChangesStayOnTheClient) {
    Join();
    const ObjectHandle player = client.GetClientObject();
    ASSERT_NE(player, nullptr);
    ObjectCreateRecord record;
    ObjectHandle own = client.CreateObject(&record);
    EXPECT_NE(own, player);
    Vector3 pos;
    EXPECT_NE(server.GetObjectPos(own, &pos), RESULT_OK);  // the server does not see the client's objects

    int marker = 0;
    // These changes stay on the client's side: the server still shows the default position, the
    // flags 7 given by HelloServer and the colour 1.
    client.SetObjectPos(player, Vector3(5, 6, 7));
    client.Common()->SetObjectFlags(player, 0, 0x40);
    client.SetObjectColour(player, 0.5f, 0.5f, 0.5f, 1.0f);
    client.SetObjectRecord(player, &marker);
    standin::ObjectInfo shown;
    ASSERT_TRUE(server.GetCore().Inspect(player, &shown));
    EXPECT_EQ(shown.pos, Vector3());
    EXPECT_EQ(shown.flags0, 7u);
    EXPECT_EQ(shown.colour[0], 1.0f);

    // Server changes reach the client at the next frame, except where the client changed the field.
    Rotation turned;
    // y 1 with w 0 is a half turn about y. The client has not touched the rotation, so the
    // server's value comes through; it has set the position, so its own (5, 6, 7) stays in place
    // of (9, 9, 9).
    turned.y = 1.0f;
    turned.w = 0.0f;
    server.SetObjectRotation(player, turned);
    server.SetObjectPos(player, Vector3(9, 9, 9));
    link.RunFrame(0.1f);
    Rotation rotation;
    client.GetObjectRotation(player, &rotation);
    EXPECT_EQ(rotation, turned);
    client.GetObjectPos(player, &pos);
    EXPECT_EQ(pos, Vector3(5, 6, 7));
    EXPECT_EQ(client.GetObjectRecord(player), &marker);
    uint32_t flags = 0;
    client.Common()->GetObjectFlags(player, 0, &flags);
    EXPECT_EQ(flags, 0x40u);
    client.RemoveObject(own);
    EXPECT_NE(client.RemoveObject(player), RESULT_OK);  // the server's object is the server's to remove
}

TEST_F(LoopbackTest, DisconnectLeavesTheWorldAndTheServer) {
    Join();
    // Taken while connected, to ask the server about it afterwards.
    const ClientHandle handle = link.ClientOf(client);
    clientShell.events.clear();
    client.Disconnect(4);
    // Leaving by choice needs no frame: the world is left first, then the event carries the reason
    // 4. The disconnect code stays 0 and the client is already off, unlike a client dropped by the
    // server.
    EXPECT_EQ(clientShell.events, (std::vector<std::string>{"exit", "event 1 4 code 0 not connected"}));
    EXPECT_EQ(serverShell.removed, 1);
    EXPECT_FALSE(server.IsClientLive(handle));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetClientObject(), nullptr);
    EXPECT_EQ(client.Disconnects(), std::vector<uint32_t>{4});
}

TEST_F(LoopbackTest, ASecondClientJoinsAtTheLoopbackAddress) {
    Join();
    ClientEngine second;
    RecordingClient secondShell{second};
    link.Attach(second, &secondShell);
    // Refused for its address: a world is loaded, and the same request with Loopback::kAddress is
    // accepted below.
    StartGameRequest elsewhere = StartRequestOf(START_GAME_JOIN, "", "10.1.1.1");
    EXPECT_NE(second.StartGame(&elsewhere), RESULT_OK);
    StartGameRequest join = StartRequestOf(START_GAME_JOIN, "", Loopback::kAddress);
    ASSERT_EQ(second.StartGame(&join), RESULT_OK);
    link.RunFrame(0.1f);
    ASSERT_NE(link.ClientOf(second), nullptr);
    EXPECT_NE(link.ClientOf(second), link.ClientOf(client));
    EXPECT_EQ(link.DeliveredIds(second), (std::vector<uint8_t>{50, 150}));
    // The greetings are addressed to the client that enters, so the first client's list does not
    // grow when the second joins.
    EXPECT_EQ(link.DeliveredIds(client), (std::vector<uint8_t>{50, 150}));
    // second and its shell are locals and are destroyed before link, so they come off it here.
    link.Detach(second);
}

// A client the server drops hears why, while still connected: a kick's
// reason with the disconnection event, a ban as the ban event with its
// minutes (0: for ever) as the value and the engine's disconnect code.
TEST_F(LoopbackTest, ADroppedClientHearsWhetherItWasKickedOrBanned) {
    struct Case {
        const char* name;
        std::function<void(ClientHandle)> drop;
        std::string event;
    };
    // The event's value is the kick's reason or the ban's minutes, and the disconnect code repeats
    // it: 93 with 93, 30 with 30.
    const Case cases[] = {
        {"kicked", [&](ClientHandle c) { server.KickClient(c, 93); }, "event 1 93 code 93 connected"},
        {"banned for ever", [&](ClientHandle c) { server.BanClient(c, 0); }, "event 9 0 code 0 connected"},
        {"banned for a while", [&](ClientHandle c) { server.BanClient(c, 30); }, "event 9 30 code 30 connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Joins anew each time, since the case before left the client dropped.
        Join();
        ASSERT_NE(link.ClientOf(client), nullptr);
        c.drop(link.ClientOf(client));
        // Cleared after the drop, so what is checked is told in the frame and not in the call.
        clientShell.events.clear();
        link.RunFrame(0.1f);
        std::vector<std::string> told;
        for (const std::string& event : clientShell.events)
            if (event.rfind("event", 0) == 0) told.push_back(event);
        EXPECT_EQ(told, std::vector<std::string>{c.event});
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(link.ClientOf(client), nullptr);
    }
}

// A start that comes to nothing at the next frame is told as a disconnection
// while the client is still connected: a world that does not load as an
// invalid world file (42), a join the server refuses as rejected (81).
TEST_F(LoopbackTest, AStartThatFailsAtTheNextFrameIsToldAsADisconnection) {
    folder.Write("worlds/broken.world", "object Door\n  Pos 1 2\n");
    // The file exists, so StartGame accepts it; its contents are found bad only in the frame. No
    // "preload" or "enter" is recorded, yet the shell still gets its update.
    const StartGameRequest broken = StartRequestOf(START_GAME_WORLD, "broken");
    ASSERT_EQ(client.StartGame(&broken), RESULT_OK);
    link.RunFrame(0.1f);
    EXPECT_EQ(clientShell.events, (std::vector<std::string>{"event 1 42 code 42 connected", "update"}));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(link.ClientOf(client), nullptr);

    // A good world is needed now, because a join request is turned down at once when none is
    // loaded.
    Join();
    folder.Write("banlist.txt", "10.0.0.1 0\n");  // the next joiner's address
    // Takes in the list just written under the data root. StartGame still accepts the join, so the
    // refusal comes in the frame.
    server.ReadBanList(0, nullptr);
    ClientEngine second;
    RecordingClient secondShell{second};
    link.Attach(second, &secondShell);
    const StartGameRequest join = StartRequestOf(START_GAME_JOIN, "", Loopback::kAddress);
    ASSERT_EQ(second.StartGame(&join), RESULT_OK);
    link.RunFrame(0.1f);
    EXPECT_EQ(secondShell.events, (std::vector<std::string>{"event 1 81 code 81 connected", "update"}));
    EXPECT_FALSE(second.IsConnected());
    link.Detach(second);
}

// A late joiner gets the message each live object carries now, once: not the
// ones replaced since, nor those of removed objects.
TEST_F(LoopbackTest, ALateJoinerGetsTheEffectsObjectsCarry) {
    Join();
    auto carry = [&](ObjectHandle object, uint8_t id) {
        EngineMessage* effect = server.StartSpecialEffectMessage(object);
        effect->WriteByte(id);
        server.EndMessage(effect);
    };
    const ObjectHandle kept = server.GetCore().CreatePlainObject(ObjectCreateRecord());
    const ObjectHandle removed = server.GetCore().CreatePlainObject(ObjectCreateRecord());
    // Carries no message, so it must add no effect for the joiner.
    server.GetCore().CreatePlainObject(ObjectCreateRecord());
    carry(kept, 7);
    carry(removed, 8);
    carry(kept, 9);
    server.RemoveObject(removed);
    // Runs before the second client exists, so the removal is complete and the objects are no
    // longer new when it joins. Of 7 and 9 on kept, only the later one is still carried.
    link.RunFrame(0.1f);
    ClientEngine second;
    RecordingClient secondShell{second};
    link.Attach(second, &secondShell);
    StartGameRequest join = StartRequestOf(START_GAME_JOIN, "", Loopback::kAddress);
    ASSERT_EQ(second.StartGame(&join), RESULT_OK);
    link.RunFrame(0.1f);
    std::vector<std::string> effects;
    for (const std::string& event : secondShell.events)
        if (event.rfind("effect", 0) == 0) effects.push_back(event);
    EXPECT_EQ(effects, std::vector<std::string>{"effect on object 9"});
    link.Detach(second);
}

}  // namespace
