// A real knserver in a temporary copy of the install folder, found by the
// server-list client through a LAN search and through the test master that
// heard its heartbeat.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/os/os_ticks.h"
#include "serverlist/server_list.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_master.h"

// Starts a server process on a scratch install, puts one player in it through its standard input,
// and checks that both ways of finding it give the same record. HostProcess owns the child and its
// pipe; the child's output goes to a file that the test polls to learn how far the server has
// come. WaitFor paces those waits, and its step callback pumps the test master and the list client
// from the test's own loop. A heartbeat has to be heard before either search, since the port to
// look for is taken from it.
extern char** environ;

namespace knserver_listing_test {

// knserver -s in `folder`, its standard input a pipe and its output a file.
class HostProcess {
public:
    explicit HostProcess(const std::filesystem::path& folder) : m_log(folder / "host.out") {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child in the order added. Its copy of the pipe's write end is
        // closed so that closing m_input here can give it an end of input.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Added after descriptor 1 is opened on the log, so errors land in the same file as the
        // output.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string install = folder.string();
        const char* argv[] = {KN_KNSERVER_PATH, "-s", "--install-dir", install.c_str(), nullptr};
        // posix_spawn returns an error number and may leave the pid undefined on failure, so it is
        // set back to the -1 that Running and the destructor test for.
        if (posix_spawn(&m_pid, KN_KNSERVER_PATH, &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[0]);
        m_input = pipeEnds[1];
    }
    ~HostProcess() {
        if (m_input >= 0) close(m_input);
        // A pid of -1 passed to kill would signal every process the user may signal, hence the
        // guard. The wait then reaps the child before the test's folder goes out of scope.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    bool Running() const { return m_pid > 0; }
    void Line(const std::string& text) {
        const std::string line = text + "\n";
        if (write(m_input, line.data(), line.size()) < 0) ADD_FAILURE() << "knserver's input closed";
    }
    // Reads the whole log afresh on each call, so a poll sees everything written so far; a log
    // that cannot be opened reads as empty.
    std::string Output() const {
        std::ifstream in(m_log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_log;
    pid_t m_pid = -1;
    int m_input = -1;
};

// Waits, in steps of a few real milliseconds, until `done` (at most 30 s).
bool WaitFor(const std::function<bool()>& done, const std::function<void()>& step = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // The step runs before the check, so the check sees what the step has just brought in.
        if (step) step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Binding to port 0 lets the system pick a free port. Nothing reserves the number after that, so
// the test searches on the port heard in the heartbeat instead.
uint16_t FreeUdpPort() {
    os::UdpSocket probe;
    probe.Open();
    probe.Bind(os::SocketAddress{0, 0});
    return probe.LocalPort();
}

struct Found {
    std::string hostName, mapName, version, player;
    int players = -1;
    int answers = 0;
};

void OnEvent(SdkServerList*, int32_t message, void* user, SdkServer* server, int32_t) {
    if (message != kSdkServerUpdated) return;
    auto* found = static_cast<Found*>(user);
    // A repeated update overwrites the texts but still raises the count, so a server reported
    // twice shows up as 2.
    ++found->answers;
    // The fallbacks "?" and -1 tell a missing key from an empty text or a count of 0.
    found->hostName = SdkServer_GetStringValue(server, "hostname", "?");
    found->mapName = SdkServer_GetStringValue(server, "mapname", "?");
    found->version = SdkServer_GetStringValue(server, "gamever", "?");
    found->players = SdkServer_GetIntValue(server, "numplayers", -1);
    found->player = SdkServer_GetPlayerValue(server, 0, "player", "?");
}

TEST(KnserverListing, LanSearchAndMasterListingFileItsRecord) {
    kntest::TempDir folder;
    std::filesystem::copy(KN_INSTALL_PATH, folder.path(), std::filesystem::copy_options::recursive);
    kntest::TestMaster master;
    master.fromHeartbeats = true;
    const uint16_t queryPort = FreeUdpPort();
    {
        // Appending keeps the installed settings, and the enclosing block closes the stream so the
        // lines are on disk before the server starts.
        std::ofstream cfg(folder.path() / "kestrane/server.cfg", std::ios::app);
        cfg << "queryport " << queryPort << "\nmasterserver \"127.0.0.1:" << master.Address().port << "\"\n";
    }
    HostProcess host(folder.path());
    ASSERT_TRUE(host.Running());
    ASSERT_TRUE(WaitFor([&] { return host.Output().find("Hosted world") != std::string::npos; })) << host.Output();
    host.Line("client_join Alpha 0 1");
    ASSERT_TRUE(WaitFor([&] { return host.Output().find("Join: Alpha") != std::string::npos; })) << host.Output();
    ASSERT_TRUE(WaitFor([&] { return !master.heard.empty(); }, [&] { master.Pump(); }));
    const uint16_t heardPort = master.heard[0].port;

    // The list's own clock moves by hand, no faster than the real one (a step
    // waits 5 ms), so that a slow server still answers within its time.
    os::FixedTicks clock;
    clock.now = 5000;
    os::TickSource* previous = os::SetTickSource(&clock);
    for (const bool lan : {true, false}) {
        SCOPED_TRACE(lan ? "LAN search" : "master listing");
        // Each pass has its own record and list, so the master listing cannot pass on what the LAN
        // search found.
        Found found;
        SdkServerList* list = SdkServerList_New("kestrane", "kestrane", master.key.c_str(), 5, OnEvent, 0, &found);
        SdkServerList_SetBroadcastAddress(list, "127.0.0.1");
        SdkServerList_SetMaster(list, master.HostAndPort().c_str());
        // The port the heartbeat named (the reporter takes the next free one when the one asked for is taken).
        ASSERT_EQ(lan ? SdkServerList_SearchLAN(list, heardPort, heardPort, 1) : SdkServerList_UpdateFromMaster(list),
                  kSdkNoError);
        EXPECT_TRUE(WaitFor([&] { return SdkServerList_GetState(list) == kSdkIdle; },
                            [&] {
                                master.Pump();
                                SdkServerList_Think(list);
                                clock.now += 5;
                            }));
        ASSERT_EQ(SdkServerList_Count(list), 1);
        EXPECT_EQ(SdkServer_GetPort(SdkServerList_GetServer(list, 0)), heardPort);
        EXPECT_EQ(found.answers, 1);
        EXPECT_EQ(found.hostName, "Kestrane Server");
        EXPECT_NE(found.mapName, "?");
        EXPECT_EQ(found.version, "2.0");
        EXPECT_EQ(found.players, 1);
        EXPECT_EQ(found.player, "Alpha");
        SdkServerList_Free(list);
    }
    os::SetTickSource(previous);
    EXPECT_TRUE(master.validated);
}

}  // namespace knserver_listing_test
