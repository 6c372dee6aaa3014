// A whole match of the server module, loaded from its file, with scripted
// clients over the loopback: the host program's news, a server-list query
// over loopback UDP, chat, a map vote that changes the level, remote
// administration, a leave, and shutdown with nothing left behind. (Voice
// between team-mates is played in voice_loopback_test.cpp on the same set-up.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/message_ids.h"
#include "platform/standin/standin.h"
#include "tests/support/fake_master.h"
#include "tests/support/loopback_match.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace {

constexpr uint8_t kVotePassed = 0;
constexpr uint8_t kAdminRefused = 0;

class ServerMatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        std::filesystem::copy(kntest::SourceData(), folder.path(), std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        m_started = std::filesystem::current_path();
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        folder.Write("worlds/second.world", folder.Read("worlds/sample.world"));
        folder.Write("kestrane/server.cfg", folder.Read("kestrane/server.cfg") +
                                                "voting 1\nmapvote 0.5\nremoteadminpassword \"letmein1\"\n"
                                                "NumMaps 2\nmap0 worlds/sample\nmap1 worlds/second\n");
        standin::Core& server = match.game.Server().GetCore();
        server.SetVar("queryport", "0");
        server.SetVar("masterserver", ("127.0.0.1:" + std::to_string(master.Address().port)).c_str());
        std::string error;
        ASSERT_TRUE(match.Load(&error)) << error;
    }
    void TearDown() override {
        match.End();
        std::filesystem::current_path(m_started);
    }

    // A message of texts (string fields) and then bytes, as a client writes it.
    static void Send(standin::ClientEngine& client, uint8_t id, const std::vector<std::string>& texts,
                     const std::vector<uint8_t>& bytes = {}) {
        EngineMessage* message = client.StartMessage(id);
        for (const std::string& text : texts) {
            const StringHandle handle = client.CreateHString(text.c_str());
            message->WriteHString(handle);
            client.FreeHString(handle);
        }
        for (uint8_t byte : bytes) message->WriteByte(byte);
        client.SendMessage(message);
    }
    // Each message of that id the client was handed, its fields read by `read`.
    template <typename Read>
    static std::vector<std::string> Fields(standin::ClientEngine& client, const kntest::RecordingClientShell& shell,
                                           uint8_t id, Read read) {
        std::vector<std::string> out;
        for (const auto& bytes : shell.With(id)) {
            standin::MessageDecoder message(client.GetCore(), bytes);
            out.push_back(read(message));
            EXPECT_TRUE(message.AtEnd() && !message.Overrun()) << int(id);
        }
        return out;
    }
    static std::string Text(standin::MessageDecoder& m) { return m.String(); }
    static std::string Number(standin::MessageDecoder& m) { return std::to_string(m.Byte()); }
    static std::string TextAndIndex(standin::MessageDecoder& m) {
        const std::string text = m.String();
        return text + " from " + std::to_string(m.Byte());
    }
    uint32_t IdOf(standin::ClientEngine& client) { return match.game.Server().GetClientId(match.game.Link().ClientOf(client)); }
    void ForgetReceived() {
        for (kntest::RecordingClientShell* shell : {&alphaShell, &bravoShell, &charlieShell}) shell->received.clear();
    }

    kntest::TempDir folder;
    kntest::FakeMaster master;
    kntest::LoopbackMatch match;
    standin::ClientEngine alpha, bravo, charlie;
    kntest::RecordingClientShell alphaShell{alpha}, bravoShell{bravo}, charlieShell{charlie};

private:
    std::filesystem::path m_started;
};

TEST_F(ServerMatchTest, FirstJoinToLevelChangeAndShutdown) {
    standin::ServerEngine& server = match.game.Server();
    // The host program asks for news before anybody joins.
    server.HostMessage("\x01\n");
    match.Attach(alpha, &alphaShell);
    match.Attach(bravo, &bravoShell);
    match.Attach(charlie, &charlieShell);
    ASSERT_EQ(match.Host(alpha), RESULT_OK);
    ASSERT_EQ(match.Join(bravo), RESULT_OK);
    ASSERT_EQ(match.Join(charlie), RESULT_OK);
    kntest::LoopbackMatch::Introduce(alpha, "Alpha", 0);
    kntest::LoopbackMatch::Introduce(bravo, "Bravo", 0);
    kntest::LoopbackMatch::Introduce(charlie, "Charlie", 1);
    match.Frames(3);

    // Host news: each join, then the player list ending "-1".
    const std::vector<std::string>& texts = server.ServerAppTexts();
    for (standin::ClientEngine* client : {&alpha, &bravo, &charlie}) {
        const std::string added = "\x01\n" + std::to_string(IdOf(*client)) + "\n";
        EXPECT_NE(std::find(texts.begin(), texts.end(), added), texts.end()) << added;
    }
    ASSERT_FALSE(texts.empty());
    const std::string list = texts.back();
    EXPECT_EQ(list.rfind("\x03\n", 0), 0u) << list;
    for (const char* name : {"\nAlpha\n", "\nBravo\n", "\nCharlie\n"}) EXPECT_NE(list.find(name), std::string::npos) << list;
    EXPECT_EQ(list.substr(list.size() - 4), "\n-1\n");

    // A server-list query over loopback: the heartbeat names the query port.
    std::string heartbeat;
    for (int i = 0; i < 20 && heartbeat.empty(); ++i) {
        for (const std::string& datagram : master.Drain())
            if (datagram.rfind("\\heartbeat\\", 0) == 0) heartbeat = datagram;
        if (heartbeat.empty()) match.Frames(1);
    }
    ASSERT_FALSE(heartbeat.empty());
    const uint16_t port = static_cast<uint16_t>(std::stoi(heartbeat.substr(11)));
    kntest::LoopbackPeer browser(2);
    browser.SendTo("\\status\\", port);
    std::string reply;
    for (int i = 0; i < 20 && reply.find("\\final\\") == std::string::npos; ++i) {
        match.Frames(1);
        for (const std::string& datagram : browser.Drain()) reply += datagram;
    }
    EXPECT_NE(reply.find("\\numplayers\\3\\"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\\mapname\\sample\\"), std::string::npos) << reply;
    for (const char* name : {"\\Alpha", "\\Bravo", "\\Charlie"}) EXPECT_NE(reply.find(name), std::string::npos) << reply;
    EXPECT_NE(reply.find("\\final\\"), std::string::npos) << reply;

    // Chat: everybody hears a line, only the team its team line.
    ForgetReceived();
    Send(alpha, MID_SAY, {"hello"});
    Send(alpha, MID_TEAM_SAY, {"push left"});
    match.Frames(1);
    const std::string alphaIndex = std::to_string(alphaShell.With(MID_SAY).empty() ? -1 : alphaShell.With(MID_SAY)[0].back());
    for (auto* c : {&bravo, &charlie})
        EXPECT_EQ(Fields(*c, c == &bravo ? bravoShell : charlieShell, MID_SAY, TextAndIndex),
                  std::vector<std::string>{"hello from " + alphaIndex});
    EXPECT_EQ(Fields(bravo, bravoShell, MID_TEAM_SAY, TextAndIndex), std::vector<std::string>{"push left from " + alphaIndex});
    EXPECT_TRUE(charlieShell.With(MID_TEAM_SAY).empty());

    // Remote administration: a wrong password is refused; the right one runs the command.
    ForgetReceived();
    Send(charlie, MID_ADMIN_COMMAND, {"guessed1", "r_Say \"no\""});
    Send(alpha, MID_ADMIN_COMMAND, {"letmein1", "r_Say \"from the admin\""});
    match.Frames(1);
    EXPECT_EQ(Fields(charlie, charlieShell, MID_ADMIN_COMMAND, Number), std::vector<std::string>{std::to_string(kAdminRefused)});
    EXPECT_TRUE(alphaShell.With(MID_ADMIN_COMMAND).empty());
    for (auto* c : {&alpha, &bravo, &charlie}) {
        const auto& shell = c == &alpha ? alphaShell : c == &bravo ? bravoShell : charlieShell;
        EXPECT_EQ(Fields(*c, shell, MID_SERVER_MESSAGE, Text), std::vector<std::string>{"from the admin"});
    }

    // A map vote: two of three say yes; it passes and the level changes.
    ForgetReceived();
    Send(bravo, MID_VOTE_MAP, {}, {1});
    match.Frames(1);
    Send(alpha, MID_VOTE_YES, {});
    Send(charlie, MID_VOTE_NO, {});
    match.Frames(1);
    EXPECT_EQ(charlieShell.With(MID_VOTE_MAP).size(), 1u);
    EXPECT_EQ(Fields(charlie, charlieShell, MID_VOTE_YES, Number), std::vector<std::string>{"2"});
    EXPECT_EQ(Fields(charlie, charlieShell, MID_VOTE_NO, Number), std::vector<std::string>{"1"});
    match.Frames(400);
    EXPECT_EQ(Fields(alpha, alphaShell, MID_VOTE_RESULT, Number), std::vector<std::string>{std::to_string(kVotePassed)});
    char world[180] = {};
    ASSERT_EQ(server.GetWorldName(world, sizeof(world)), RESULT_OK);
    EXPECT_STREQ(world, "worlds/second");
    EXPECT_EQ(alphaShell.With(MID_CLIENT_JOINED).size(), 1u) << "the new level entered";

    // A leave is news too; then the host's quit through remote administration.
    const std::string removed = "\x02\n" + std::to_string(IdOf(charlie)) + "\n";
    charlie.Disconnect(0);
    match.Frames(1);
    EXPECT_NE(std::find(texts.begin(), texts.end(), removed), texts.end());
    Send(alpha, MID_ADMIN_COMMAND, {"letmein1", "r_Quit"});
    match.Frames(1);
    EXPECT_EQ(texts.back(), "\x07\n");

    // Shutdown leaves no object and no string.
    match.End();
    EXPECT_TRUE(match.ServerLeftNothing());
    for (standin::ClientEngine* client : {&alpha, &bravo, &charlie}) EXPECT_EQ(client->GetCore().LiveStringCount(), 0u);
}

}  // namespace
