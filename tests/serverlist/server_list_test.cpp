#include "serverlist/server_list.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/os/os_sockets.h"
#include "platform/os/os_ticks.h"
#include "serverlist/list_records.h"
#include "tests/support/test_master.h"

namespace srvlist_test {

using kntest::Dotted;
using kntest::ListRecord;

// ---- The list reply's records, cut every way ----

struct Record {
    uint32_t address;
    uint16_t port;
    bool operator==(const Record&) const = default;
};

void Collect(uint32_t address, uint16_t port, void* user) {
    static_cast<std::vector<Record>*>(user)->push_back({address, port});
}

// Feeds the stream in the given pieces; the records seen and whether the end mark came.
std::pair<std::vector<Record>, bool> Feed(const std::string& stream, const std::vector<size_t>& cuts) {
    std::vector<Record> got;
    ListTail tail;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t end : ends) {
        if (ParseListRecords(tail, reinterpret_cast<const uint8_t*>(stream.data()) + from,
                             static_cast<int32_t>(end - from), Collect, &got))
            return {got, true};
        from = end;
    }
    return {got, false};
}

TEST(ListRecordParse, EveryCutGivesEachRecordOnce) {
    const Record a{Dotted(127, 0, 0, 1), 28672}, b{Dotted(10, 1, 2, 3), 1}, c{Dotted(92, 1, 2, 3), 65535};
    // Bytes that spell "\final" as a record, then a record not starting with '\'.
    const Record lookalike{Dotted(92, 102, 105, 110), 24940}, after{Dotted(65, 1, 1, 1), 80};
    auto bytes = [](std::initializer_list<Record> records) {
        std::string out;
        for (const Record& r : records) out += ListRecord(r.address, r.port);
        return out;
    };
    struct Case {
        const char* name;
        std::string stream;
        std::vector<Record> records;
        bool final;
    };
    const Case cases[] = {
        {"records then the end mark", bytes({a, b, c}) + "\\final\\", {a, b, c}, true},
        {"the end mark at once", "\\final\\", {}, true},
        {"bytes after the end mark are ignored", bytes({a}) + "\\final\\" + bytes({b}), {a}, true},
        {"a record that spells the mark's start", bytes({a, lookalike, after}) + "\\final\\", {a, lookalike, after}, true},
        {"cut inside a record, no end mark", bytes({a, b}) + bytes({c}).substr(0, 4), {a, b}, false},
        {"cut inside the end mark", bytes({a}) + "\\final", {a}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const size_t n = test.stream.size();
        // Whole, every single cut, every pair of cuts, and every piece size.
        EXPECT_EQ(Feed(test.stream, {}), std::make_pair(test.records, test.final));
        for (size_t i = 0; i <= n; ++i) {
            EXPECT_EQ(Feed(test.stream, {i}), std::make_pair(test.records, test.final)) << "cut at " << i;
            for (size_t j = i; j <= n; ++j)
                EXPECT_EQ(Feed(test.stream, {i, j}), std::make_pair(test.records, test.final)) << i << "," << j;
        }
        for (size_t size = 1; size <= n; ++size) {
            std::vector<size_t> cuts;
            for (size_t at = size; at < n; at += size) cuts.push_back(at);
            EXPECT_EQ(Feed(test.stream, cuts), std::make_pair(test.records, test.final)) << "pieces of " << size;
        }
    }
}

// ---- The list against loopback peers on the injected clock ----

struct Answer {
    std::string where;
    std::string hostName;
    int ping;
    int percentage;
};

struct Seen {
    std::vector<int> states;
    std::vector<Answer> answers;
};

void OnEvent(SdkServerList* list, int32_t message, void* user, SdkServer* server, int32_t percentage) {
    auto* seen = static_cast<Seen*>(user);
    if (message == kSdkStateChanged) seen->states.push_back(SdkServerList_GetState(list));
    if (message == kSdkServerUpdated)
        seen->answers.push_back({std::string(SdkServer_GetAddressText(server)) + ":" +
                                     std::to_string(SdkServer_GetPort(server)),
                                 SdkServer_GetStringValue(server, "hostname", "?"), SdkServer_GetPing(server),
                                 percentage});
}

std::string Where(const kntest::LoopbackPeer& peer) { return peer.Text(); }
std::string RecordOf(const kntest::LoopbackPeer& peer) {
    return ListRecord(peer.Address().address, peer.Address().port);
}

// Sanitized builds run the same steps several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSlowdown = 6.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr double kSlowdown = 6.0;
#else
constexpr double kSlowdown = 1.0;
#endif
#else
constexpr double kSlowdown = 1.0;
#endif
// The longest step, in this thread's processor time and in wall time. A
// listing's steps take under 4 ms each here; one that read the whole list at
// once would take hundreds, so the bound leaves room for a loaded machine.
constexpr double kStepCpuLimitMs = 15.0 * kSlowdown;
constexpr double kStepWallLimitMs = 50.0 * kSlowdown;

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The time this thread has stood ready to run while others held the
// processors (the second figure of its scheduler statistics); nought where
// the system keeps none.
double ThreadQueuedMs() {
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file) return 0;
    unsigned long long running = 0, queued = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &queued);
    std::fclose(file);
    return read == 2 ? static_cast<double>(queued) / 1e6 : 0;
}

class ServerListLoop : public ::testing::Test {
protected:
    static constexpr char kKey[] = "tK3m9Q";

    void SetUp() override {
        m_previous = os::SetTickSource(&clock);
        clock.now = 100000;
        list = SdkServerList_New("kestrane", "kestrane", kKey, 5, OnEvent, 0, &seen);
        SdkServerList_SetBroadcastAddress(list, "127.0.0.1");
    }
    void TearDown() override {
        SdkServerList_Free(list);
        os::SetTickSource(m_previous);
    }

    struct Run {
        std::vector<int> errors;
        // Wall time less the time spent queued behind other work shows a step
        // that waits; this thread's processor time, one that works too long,
        // whatever else the machine runs.
        double longestThinkMs = 0;
        double longestThinkCpuMs = 0;
        uint32_t endedAt = 0;  // ms after the start
        bool ended = false;
    };
    // Steps the list, pumping the peers first, until `done` or `steps` steps.
    Run Drive(const std::function<void()>& pump, uint32_t stepMs, int steps,
              const std::function<bool()>& done = {}) {
        Run run;
        const uint32_t start = clock.now;
        for (int i = 0; i < steps; ++i) {
            if (pump) pump();
            // The queued time is read outside the wall clock's span, so a wait
            // for the processor anywhere in that span is taken off.
            const double queuedBefore = ThreadQueuedMs();
            const auto before = std::chrono::steady_clock::now();
            const double cpuBefore = ThreadCpuMs();
            const int32_t result = SdkServerList_Think(list);
            const double cpu = ThreadCpuMs() - cpuBefore;
            const auto after = std::chrono::steady_clock::now();
            const double queued = ThreadQueuedMs() - queuedBefore;
            const double ms = std::chrono::duration<double, std::milli>(after - before).count() - queued;
            run.longestThinkMs = std::max(run.longestThinkMs, ms);
            run.longestThinkCpuMs = std::max(run.longestThinkCpuMs, cpu);
            if (result) run.errors.push_back(result);
            if (done ? done() : SdkServerList_GetState(list) == kSdkIdle) {
                run.ended = true;
                break;
            }
            clock.now += stepMs;
        }
        run.endedAt = clock.now - start;
        return run;
    }
    SdkError StartListing(kntest::TestMaster& master) {
        SdkServerList_SetMaster(list, master.HostAndPort().c_str());
        return SdkServerList_UpdateFromMaster(list);
    }

    os::FixedTicks clock;
    SdkServerList* list = nullptr;
    Seen seen;

private:
    os::TickSource* m_previous = nullptr;
};

TEST_F(ServerListLoop, MasterListingQueriesEachServerOnce) {
    kntest::TestGameServer one(1), two(2), three(3);
    two.reply = {"\\hostname\\Second\\final\\"};
    three.reply = {"\\hostname\\Third\\final\\"};
    kntest::TestMaster master;
    master.list = RecordOf(one) + RecordOf(two) + ListRecord(Dotted(0, 1, 2, 3), 28672) +
                  ListRecord(Dotted(255, 255, 255, 255), 1) + ListRecord(Dotted(224, 0, 0, 5), 2) + RecordOf(one) +
                  ListRecord(Dotted(10, 0, 0, 1), 0) + RecordOf(three) + RecordOf(two);
    master.chunk = 5;
    ASSERT_EQ(StartListing(master), kSdkNoError);
    const Run run = Drive([&] { master.Pump(), one.Pump(), two.Pump(), three.Pump(); }, 10, 200);

    EXPECT_TRUE(run.ended);
    EXPECT_TRUE(master.validated);
    EXPECT_NE(master.request.find("\\list\\cmp\\gamename\\kestrane\\final\\"), std::string::npos);
    EXPECT_EQ(seen.states, (std::vector<int>{kSdkListing, kSdkQuerying, kSdkIdle}));
    ASSERT_EQ(SdkServerList_Count(list), 3);
    ASSERT_EQ(seen.answers.size(), 3u);
    std::vector<std::string> names;
    for (const Answer& answer : seen.answers) names.push_back(answer.where + " " + answer.hostName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{Where(one) + " Test Server", Where(two) + " Second",
                                               Where(three) + " Third"}));
    EXPECT_EQ(seen.answers.back().percentage, 100);
    EXPECT_EQ(one.queries + two.queries + three.queries, 3);
    EXPECT_EQ(one.lastQuery, "\\status\\");
    SdkServer* first = SdkServerList_GetServer(list, 0);
    EXPECT_LT(SdkServer_GetPing(first), 9999);
    EXPECT_STREQ(SdkServer_GetStringValue(first, "MapName", "?"), "antarctica");
    EXPECT_EQ(SdkServer_GetIntValue(first, "numplayers", -1), 1);
    EXPECT_STREQ(SdkServer_GetPlayerValue(first, 0, "player", "?"), "Alpha");
    EXPECT_STREQ(SdkServer_GetStringValue(first, "final", "none"), "none");
}

TEST_F(ServerListLoop, MasterEndingsTable) {
    kntest::TestGameServer server(1);
    struct Case {
        const char* name;
        std::function<void(kntest::TestMaster&)> script;
        int error;  // from a step; 0 none
        std::vector<int> states;
        int servers;
        int answers;
    };
    const std::string two = RecordOf(server) + ListRecord(Dotted(10, 9, 9, 9), 28672);
    const Case cases[] = {
        {"greeting without \\secure\\", [](kntest::TestMaster& m) { m.greeting = "\\basic\\hello\\"; },
         kSdkUnexpectedData, {kSdkListing, kSdkIdle}, 0, 0},
        {"\\final\\ at once", [](kntest::TestMaster&) {}, 0, {kSdkListing, kSdkQuerying, kSdkIdle}, 0, 0},
        {"a wrong key", [](kntest::TestMaster& m) { m.key = "other!", m.list = "xxxxxx"; }, kSdkMasterReset,
         {kSdkListing, kSdkQuerying, kSdkIdle}, 0, 0},
        {"a reset inside a record",
         [&](kntest::TestMaster& m) { m.list = two, m.mode = kntest::TestMaster::Mode::kReset, m.resetAfter = 9; },
         kSdkMasterReset, {kSdkListing, kSdkQuerying, kSdkIdle}, 1, 0},
        {"a long greeting without \\secure\\", [](kntest::TestMaster& m) { m.greeting = std::string(300, 'x'); },
         kSdkUnexpectedData, {kSdkListing, kSdkIdle}, 0, 0},
        {"a challenge cut short", [](kntest::TestMaster& m) { m.greeting = "\\basic\\\\secure\\abc"; },
         kSdkUnexpectedData, {kSdkListing, kSdkIdle}, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SdkServerList_Clear(list);
        seen = Seen{};
        kntest::TestMaster master;
        test.script(master);
        ASSERT_EQ(StartListing(master), kSdkNoError);
        const Run run = Drive([&] { master.Pump(), server.Pump(); }, 100, 100);
        if (test.error)
            EXPECT_EQ(run.errors, std::vector<int>{test.error});
        else
            EXPECT_TRUE(run.errors.empty());
        EXPECT_EQ(seen.states, test.states);
        EXPECT_EQ(SdkServerList_Count(list), test.servers);
        EXPECT_EQ(static_cast<int>(seen.answers.size()), test.answers);
        SdkServerList_Halt(list);
        Drive({}, 10, 3);
    }
    EXPECT_EQ(server.queries, 0);
}

// Each list reads into a buffer of its own: two listings at once keep their records apart.
TEST_F(ServerListLoop, TwoListingsAtOnceKeepTheirRecords) {
    kntest::TestMaster first, second;
    std::string one, two;
    for (int i = 1; i <= 20; ++i) {
        one += ListRecord(Dotted(127, 20, 1, i), 28672);
        two += ListRecord(Dotted(127, 20, 2, i), 28672);
    }
    first.list = one, first.chunk = 5;
    second.list = two, second.chunk = 7;
    Seen otherSeen;
    SdkServerList* other = SdkServerList_New("kestrane", "kestrane", kKey, 5, OnEvent, 0, &otherSeen);
    ASSERT_EQ(StartListing(first), kSdkNoError);
    SdkServerList_SetMaster(other, second.HostAndPort().c_str());
    ASSERT_EQ(SdkServerList_UpdateFromMaster(other), kSdkNoError);
    for (int i = 0; i < 100; ++i) {
        first.Pump(), second.Pump();
        for (SdkServerList* each : {list, other})
            if (SdkServerList_GetState(each) == kSdkListing) SdkServerList_Think(each);
        clock.now += 10;
    }
    for (SdkServerList* each : {list, other}) {
        ASSERT_EQ(SdkServerList_GetState(each), kSdkQuerying);
        ASSERT_EQ(SdkServerList_Count(each), 20);
        const int group = each == list ? 1 : 2;
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(SdkServer_GetAddress(SdkServerList_GetServer(each, i)), Dotted(127, 20, group, i + 1));
        SdkServerList_Halt(each);
        SdkServerList_Think(each);
    }
    SdkServerList_Free(other);
}

TEST_F(ServerListLoop, NoMasterOrNoKeyFailsAtOnce) {
    kntest::TestMaster master;
    EXPECT_EQ(SdkServerList_UpdateFromMaster(list), kSdkNoMaster);  // none set
    SdkServerList* keyless = SdkServerList_New("kestrane", "kestrane", "", 5, OnEvent, 0, &seen);
    SdkServerList_SetMaster(keyless, master.HostAndPort().c_str());
    EXPECT_EQ(SdkServerList_UpdateFromMaster(keyless), kSdkNoMaster);
    SdkServerList_Free(keyless);
    SdkServerList_SetMaster(list, "127.0.0.1:99999");
    EXPECT_EQ(SdkServerList_UpdateFromMaster(list), kSdkNoMaster);
    master.Pump();
    EXPECT_EQ(master.connections, 0);
    EXPECT_TRUE(seen.states.empty());
}

// A name lookup that the test holds back until it lets it go: "localhost" is
// the loopback address, every other name is unknown. A lookup still held
// after 30 s goes on by itself, so that a step that waited for it shows as
// a late answer rather than a hang.
class HeldLookup {
public:
    HeldLookup() : m_system(os::SetNameLookup(&Lookup)) {
        std::lock_guard<std::mutex> held(s_lock);
        s_released = false;
        s_late = false;
        s_threads.clear();
        s_ended = 0;
    }
    ~HeldLookup() {
        Release();
        os::SetNameLookup(m_system);
    }
    void Release() {
        std::lock_guard<std::mutex> held(s_lock);
        s_released = true;
        s_changed.notify_all();
    }
    void Hold() {
        std::lock_guard<std::mutex> held(s_lock);
        s_released = false;
    }
    // Whether a lookup was answered only when its wait ran out.
    static bool Late() {
        std::lock_guard<std::mutex> held(s_lock);
        return s_late;
    }
    // Waits until this many lookups have returned: a lookup thread is detached,
    // so one still running when the test program exits would meet this
    // fixture's statics already destroyed.
    static bool WaitUntilEnded(size_t count) {
        std::unique_lock<std::mutex> held(s_lock);
        return s_changed.wait_for(held, std::chrono::seconds(30), [count] { return s_ended >= count; });
    }
    // The threads the lookups ran on.
    static std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> held(s_lock);
        return s_threads;
    }

private:
    static bool Lookup(const char* name, uint16_t, os::SocketAddress* out) {
        std::unique_lock<std::mutex> held(s_lock);
        s_threads.push_back(std::this_thread::get_id());
        if (!s_changed.wait_for(held, std::chrono::seconds(30), [] { return s_released; })) s_late = true;
        ++s_ended;
        s_changed.notify_all();
        if (std::string(name) != "localhost") return false;
        out->address = os::kLoopbackAddress;
        return true;
    }
    static inline std::mutex s_lock;
    static inline std::condition_variable s_changed;
    static inline bool s_released = false, s_late = false;
    static inline std::vector<std::thread::id> s_threads;
    static inline size_t s_ended = 0;
    os::NameLookupFn m_system;
};

// Names are looked up beside the steps: while the answer is held back the
// steps go on, and no step waits for it.
TEST_F(ServerListLoop, HostNamesAreLookedUpOffTheStep) {
    HeldLookup lookup;
    kntest::TestGameServer server(1);
    kntest::TestMaster master;
    master.list = RecordOf(server);
    SdkServerList_SetMaster(list, ("localhost:" + std::to_string(master.TcpPort())).c_str());
    ASSERT_EQ(SdkServerList_UpdateFromMaster(list), kSdkNoError);
    EXPECT_EQ(seen.states, std::vector<int>{kSdkListing});
    const Run held = Drive([&] { master.Pump(); }, 0, 20);
    EXPECT_FALSE(held.ended);
    EXPECT_TRUE(held.errors.empty());
    EXPECT_EQ(master.connections, 0) << "the master is called only with the answer";
    lookup.Release();
    // The clock stands still until the lookup has come back and the master took the call.
    Drive([&] { master.Pump(); }, 0, 10000000, [&] { return master.connections > 0; });
    const Run run = Drive([&] { master.Pump(), server.Pump(); }, 10, 200);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(seen.answers.size(), 1u);

    // A name whose answer never comes while the list steps: the listing gives up at its time limit.
    lookup.Hold();
    seen = Seen{};
    SdkServerList_SetMaster(list, "no-such-host.invalid");
    ASSERT_EQ(SdkServerList_UpdateFromMaster(list), kSdkNoError);
    const Run failed = Drive({}, 1000, 10);
    EXPECT_EQ(failed.errors, std::vector<int>{kSdkNoMaster});
    EXPECT_EQ(seen.states, (std::vector<int>{kSdkListing, kSdkIdle}));
    EXPECT_LT(failed.longestThinkCpuMs, kStepCpuLimitMs);
    lookup.Release();
    ASSERT_TRUE(HeldLookup::WaitUntilEnded(2));
    EXPECT_FALSE(HeldLookup::Late()) << "a step waited for a lookup";
    const std::vector<std::thread::id> threads = HeldLookup::Threads();
    ASSERT_EQ(threads.size(), 2u);
    for (const std::thread::id& thread : threads) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(ServerListLoop, BlockingAddReturnsWhenTheQueryEnded) {
    kntest::TestGameServer server(1);
    std::atomic<bool> stop{false};
    std::thread answering([&] {
        while (!stop) {
            server.Pump();
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", server.Address().port, 0, kSdkQueryRules),
              kSdkNoError);
    stop = true;
    answering.join();
    EXPECT_EQ(SdkServerList_GetState(list), kSdkIdle);
    ASSERT_EQ(seen.answers.size(), 1u);
    EXPECT_EQ(server.lastQuery, "\\rules\\");
}

TEST_F(ServerListLoop, ServerAddedBeforeOrDuringListingIsKeptOnce) {
    kntest::TestGameServer one(1), two(2), three(3);
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", one.Address().port, 1, kSdkQueryInfo), kSdkNoError);
    Drive([&] { one.Pump(); }, 10, 20);
    EXPECT_EQ(one.lastQuery, "\\info\\");
    kntest::TestMaster master;
    master.list = RecordOf(one) + RecordOf(two) + RecordOf(three);
    master.chunk = 6;
    ASSERT_EQ(StartListing(master), kSdkNoError);
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.3", three.Address().port, 1, kSdkQueryStatus),
              kSdkNoError);
    Drive([&] { master.Pump(), one.Pump(), two.Pump(), three.Pump(); }, 10, 100);
    EXPECT_EQ(SdkServerList_Count(list), 3);
    EXPECT_EQ(one.queries, 2);
    EXPECT_EQ(two.queries, 1);
    EXPECT_EQ(three.queries, 1);
}

TEST_F(ServerListLoop, LanSearchFindsTheServerOnItsPort) {
    kntest::TestGameServer server(1);
    const uint16_t port = server.Address().port;
    ASSERT_EQ(SdkServerList_SearchLAN(list, port, port, 1), kSdkNoError);
    EXPECT_EQ(SdkServerList_SearchLAN(list, port, port, 1), kSdkBusy);
    EXPECT_EQ(SdkServerList_Clear(list), kSdkBusy);
    const Run run = Drive([&] { server.Pump(); }, 100, 100);
    EXPECT_TRUE(run.ended);
    EXPECT_GE(run.endedAt, 3000u);
    EXPECT_EQ(seen.states, (std::vector<int>{kSdkLanSearch, kSdkQuerying, kSdkIdle}));
    ASSERT_EQ(seen.answers.size(), 1u);
    EXPECT_EQ(seen.answers[0].where, Where(server));
    EXPECT_EQ(seen.answers[0].hostName, "Test Server");
    EXPECT_EQ(server.queries, 2);  // the broadcast, then the status query
}

TEST_F(ServerListLoop, StrangersReplyIsIgnoredAndTheQueryTimesOutAt3000) {
    kntest::TestGameServer server(1), stranger(2);
    server.silent = true;
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", server.Address().port, 1, kSdkQueryStatus),
              kSdkNoError);
    const uint32_t sent = clock.now;
    SdkServerList_Think(list);
    server.Pump();
    ASSERT_EQ(server.queries, 1);
    stranger.SendToAddress(server.reply[0], server.lastAsker);
    clock.now = sent + 3000;
    SdkServerList_Think(list);
    EXPECT_EQ(SdkServerList_GetState(list), kSdkQuerying);
    clock.now = sent + 3001;
    SdkServerList_Think(list);
    SdkServerList_Think(list);
    EXPECT_EQ(SdkServerList_GetState(list), kSdkIdle);
    EXPECT_TRUE(seen.answers.empty());
    EXPECT_EQ(SdkServer_GetPing(SdkServerList_GetServer(list, 0)), 9999);
}

// A server that is gone refuses its query (the port-unreachable error waits
// on the slot's socket); the server the slot takes next is still asked and
// answers.
TEST_F(ServerListLoop, AServerAfterARefusingOneIsStillAsked) {
    SdkServerList_Free(list);
    list = SdkServerList_New("kestrane", "kestrane", kKey, 1, OnEvent, 0, &seen);
    uint16_t gone = 0;
    {
        kntest::LoopbackPeer closed(1);
        gone = closed.Address().port;
    }
    kntest::TestGameServer server(1);
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", gone, 1, kSdkQueryStatus), kSdkNoError);
    SdkServerList_Think(list);  // the gone one is asked
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", server.Address().port, 1, kSdkQueryStatus),
              kSdkNoError);
    const Run run = Drive([&] { server.Pump(); std::this_thread::sleep_for(std::chrono::milliseconds(2)); }, 100, 100);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(server.queries, 1);
    ASSERT_EQ(seen.answers.size(), 1u);
    EXPECT_EQ(seen.answers[0].where, Where(server));
}

TEST_F(ServerListLoop, AnswerInSeveralDatagramsReportsOnceWithTheFirstPing) {
    kntest::TestGameServer server(1);
    server.split = true;
    server.reply = {"\\hostname\\Split\\numplayers\\2", "\\player_0\\Ann\\player_1\\Bob\\final\\\\queryid\\1.2"};
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", server.Address().port, 1, kSdkQueryPlayers),
              kSdkNoError);
    SdkServerList_Think(list);
    server.Pump();  // the query in, the first datagram out
    clock.now += 40;
    SdkServerList_Think(list);
    clock.now += 500;
    server.Pump();  // the second
    SdkServerList_Think(list);
    ASSERT_EQ(seen.answers.size(), 1u);
    EXPECT_EQ(seen.answers[0].ping, 40);
    SdkServer* found = SdkServerList_GetServer(list, 0);
    EXPECT_STREQ(SdkServer_GetPlayerValue(found, 1, "player", "?"), "Bob");
    EXPECT_EQ(SdkServer_GetIntValue(found, "ping", 0), 40);
}

// A server asked again for its status or its players answers with the
// players it has now: the names of players who left are gone with them.
TEST_F(ServerListLoop, AnAnswerAgainForgetsThePlayersWhoLeft) {
    for (const int32_t type : {kSdkQueryStatus, kSdkQueryPlayers}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(SdkServerList_Clear(list), kSdkNoError);
        seen = Seen();
        kntest::TestGameServer server(1);
        server.reply = {"\\hostname\\Host\\numplayers\\3\\player_0\\Ann\\frags_0\\4\\player_1\\Bob"
                        "\\player_2\\Cy\\final\\"};
        ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", server.Address().port, 1, kSdkQueryStatus),
                  kSdkNoError);
        Drive([&] { server.Pump(); }, 10, 20);
        server.reply = {"\\numplayers\\1\\player_2\\Cy\\frags_2\\1\\final\\"};
        ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", server.Address().port, 1, type), kSdkNoError);
        Drive([&] { server.Pump(); }, 10, 20);
        ASSERT_EQ(seen.answers.size(), 2u);
        SdkServer* found = SdkServerList_GetServer(list, 0);
        EXPECT_STREQ(SdkServer_GetPlayerValue(found, 0, "player", "?"), "?");
        EXPECT_STREQ(SdkServer_GetPlayerValue(found, 0, "frags", "?"), "?");
        EXPECT_STREQ(SdkServer_GetPlayerValue(found, 1, "player", "?"), "?");
        EXPECT_STREQ(SdkServer_GetPlayerValue(found, 2, "player", "?"), "Cy");
        EXPECT_STREQ(SdkServer_GetStringValue(found, "hostname", "?"), "Host") << "the rest stays";
    }
}

// Servers the list already holds when a search starts are asked again with
// the others: each new answer is timed afresh and lists the players now there.
TEST_F(ServerListLoop, ASearchOverKnownServersTimesTheirAnswersAfresh) {
    kntest::TestGameServer server(1);
    const uint16_t port = server.Address().port;
    server.reply = {"\\hostname\\Host\\numplayers\\2\\player_0\\Ann\\player_1\\Bob\\final\\"};
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", port, 1, kSdkQueryStatus), kSdkNoError);
    Drive([&] { server.Pump(); }, 40, 20);
    ASSERT_EQ(seen.answers.size(), 1u);
    ASSERT_EQ(seen.answers[0].ping, 40);

    server.reply = {"\\numplayers\\1\\player_1\\Bob\\final\\"};
    ASSERT_EQ(SdkServerList_SearchLAN(list, port, port, 1), kSdkNoError);
    const Run run = Drive([&] { server.Pump(); }, 10, 400);
    EXPECT_TRUE(run.ended);
    ASSERT_EQ(SdkServerList_Count(list), 1);
    ASSERT_EQ(seen.answers.size(), 2u);
    EXPECT_EQ(seen.answers[1].ping, 10);
    SdkServer* found = SdkServerList_GetServer(list, 0);
    EXPECT_EQ(SdkServer_GetPing(found), 10);
    EXPECT_STREQ(SdkServer_GetPlayerValue(found, 0, "player", "?"), "?");
    EXPECT_STREQ(SdkServer_GetPlayerValue(found, 1, "player", "?"), "Bob");
}

// A server that answers one query twice: the copy still waiting when the
// slot asks it the next query is not taken for the new answer.
TEST_F(ServerListLoop, AnAnswerSentTwiceIsNotTakenForTheNextQuery) {
    kntest::TestGameServer server(1);
    const uint16_t port = server.Address().port;
    server.reply = {"\\timelimit\\20\\final\\", "\\timelimit\\20\\final\\"};
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", port, 1, kSdkQueryRules), kSdkNoError);
    SdkServerList_Think(list);  // the rules query out
    server.Pump();              // both copies back
    clock.now += 30;
    SdkServerList_Think(list);
    ASSERT_EQ(seen.answers.size(), 1u);
    // Asked for the players while the list is still busy, as the details are.
    ASSERT_EQ(SdkServerList_GetState(list), kSdkQuerying);
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", port, 1, kSdkQueryPlayers), kSdkNoError);
    server.reply = {"\\player_0\\Ann\\final\\"};
    clock.now += 10;
    SdkServerList_Think(list);  // the players query out
    clock.now += 20;
    SdkServerList_Think(list);
    clock.now += 30;
    Drive([&] { server.Pump(); }, 10, 20);
    ASSERT_EQ(seen.answers.size(), 2u);
    EXPECT_EQ(seen.answers[1].ping, 50);
    EXPECT_STREQ(SdkServer_GetPlayerValue(SdkServerList_GetServer(list, 0), 0, "player", "?"), "Ann");
}

// A name that reads "final" is a value like any other: only the end mark's
// key ends an answer that comes in several datagrams.
TEST_F(ServerListLoop, AValueSpellingTheEndMarkDoesNotEndTheAnswer) {
    struct Case {
        const char* name;
        std::vector<std::string> reply;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"host name", {"\\hostname\\final\\numplayers\\1\\queryid\\2.1", "\\player_0\\Ann\\final\\\\queryid\\2.2"},
         "player_0", "Ann"},
        {"map name", {"\\mapname\\final\\queryid\\2.1", "\\hostname\\Host\\final\\\\queryid\\2.2"}, "hostname", "Host"},
        {"player name", {"\\player_0\\final\\frags_0\\3\\queryid\\2.1", "\\player_1\\Bob\\final\\\\queryid\\2.2"},
         "player_1", "Bob"},
        {"after an empty value", {"\\admin\\\\email\\final\\queryid\\2.1", "\\web\\site\\final\\\\queryid\\2.2"}, "web",
         "site"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SdkServerList_Clear(list), kSdkNoError);
        seen = Seen();
        kntest::TestGameServer server(1);
        server.split = true;
        server.reply = c.reply;
        ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", server.Address().port, 1, kSdkQueryStatus),
                  kSdkNoError);
        Drive([&] { server.Pump(); }, 10, 50);
        ASSERT_EQ(seen.answers.size(), 1u);
        SdkServer* found = SdkServerList_GetServer(list, 0);
        EXPECT_STREQ(SdkServer_GetStringValue(found, c.key, "?"), c.value);
    }
}

// Keys are found whatever their case, but every value keeps the case the
// server gave it, also when the same letters came earlier in another case.
TEST_F(ServerListLoop, ValuesKeepTheirCase) {
    struct Case {
        const char* name;
        std::string reply;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"after a value", "\\gamename\\kestrane\\hostname\\KesTrane\\final\\", "hostname", "KesTrane"},
        {"after a key", "\\mapname\\x\\hostname\\MAPNAME\\final\\", "hostname", "MAPNAME"},
        {"two players", "\\player_0\\ann\\player_1\\ANN\\final\\", "player_1", "ANN"},
        {"a key in another case", "\\HostName\\Dam\\mapname\\dam\\final\\", "mapname", "dam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SdkServerList_Clear(list), kSdkNoError);
        seen = Seen();
        kntest::TestGameServer server(1);
        server.reply = {c.reply};
        ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", server.Address().port, 1, kSdkQueryStatus),
                  kSdkNoError);
        Drive([&] { server.Pump(); }, 10, 20);
        ASSERT_EQ(seen.answers.size(), 1u);
        SdkServer* found = SdkServerList_GetServer(list, 0);
        EXPECT_STREQ(SdkServer_GetStringValue(found, c.key, "?"), c.value);
    }
}

TEST_F(ServerListLoop, HaltEndsEveryStateAtTheNextStep) {
    kntest::TestGameServer server(1);
    server.silent = true;
    const uint16_t port = server.Address().port;
    const std::function<void()> starts[] = {
        [&] { SdkServerList_AddOrUpdateServer(list, "127.0.0.1", port, 1, kSdkQueryStatus); },
        [&] { SdkServerList_SearchLAN(list, port, port, 1); },
    };
    for (const auto& start : starts) {
        seen = Seen{};
        start();
        SdkServerList_Think(list);
        SdkServerList_Halt(list);
        Drive({}, 1, 3);
        EXPECT_EQ(SdkServerList_GetState(list), kSdkIdle);
        EXPECT_EQ(seen.states.back(), kSdkIdle);
    }
    kntest::TestMaster master;
    master.mode = kntest::TestMaster::Mode::kSilent;
    ASSERT_EQ(StartListing(master), kSdkNoError);
    master.Pump();
    SdkServerList_Halt(list);
    SdkServerList_Think(list);
    EXPECT_EQ(SdkServerList_GetState(list), kSdkIdle);
}

TEST_F(ServerListLoop, RemovingAServerBelowTheNextKeepsTheRestQueued) {
    std::vector<std::unique_ptr<kntest::TestGameServer>> servers;
    kntest::TestMaster master;
    for (uint32_t i = 1; i <= 7; ++i) {
        servers.push_back(std::make_unique<kntest::TestGameServer>(i));
        servers.back()->silent = i != 1;
        master.list += RecordOf(*servers.back());
    }
    ASSERT_EQ(StartListing(master), kSdkNoError);
    auto pump = [&] {
        master.Pump();
        for (auto& server : servers) server->Pump();
    };
    // The first answers, and its slot goes to the sixth.
    Drive(pump, 10, 100, [&] { return !seen.answers.empty(); });
    SdkServerList_RemoveServer(list, "127.0.0.1", servers[0]->Address().port);
    Drive(pump, 100, 100);
    for (size_t i = 1; i < servers.size(); ++i) EXPECT_EQ(servers[i]->queries, 1) << "server " << i + 1;
    EXPECT_EQ(SdkServerList_Count(list), 6);
}

TEST_F(ServerListLoop, AddingRefusesWhatIsNoServerAddress) {
    struct Case {
        const char* address;
        int port;
        SdkError result;
    };
    const Case cases[] = {{"999.1.1.1", 28672, kSdkUnexpectedData},  {"host.example", 28672, kSdkUnexpectedData},
                          {"0.1.2.3", 28672, kSdkUnexpectedData},    {"255.255.255.255", 1, kSdkUnexpectedData},
                          {"224.1.2.3", 28672, kSdkUnexpectedData},  {"10.0.0.1", 0, kSdkUnexpectedData},
                          {"10.0.0.1", 70000, kSdkUnexpectedData},   {"", 28672, kSdkUnexpectedData},
                          {"192.168.1.20", 28672, kSdkNoError}};
    for (const Case& test : cases) {
        EXPECT_EQ(SdkServerList_AddOrUpdateServer(list, test.address, test.port, 1, kSdkQueryInfo), test.result)
            << test.address << ":" << test.port;
    }
    EXPECT_EQ(SdkServerList_Count(list), 1);
    SdkServerList_Halt(list);
    SdkServerList_Think(list);
}

// Untrusted masters and peers: each ends within its time-out and cap, and no
// step takes long.
TEST_F(ServerListLoop, HostileInputsEndWithinLimits) {
    using Mode = kntest::TestMaster::Mode;
    enum Kind { kListing, kLanAnswers, kSlotFlood };
    struct Case {
        const char* name;
        Kind kind;
        std::function<void(kntest::TestMaster&)> script;  // the master of a listing
        uint32_t stepMs;
        uint32_t deadline;    // ms until the state has moved on
        int atLeast, atMost;  // servers then
    };
    std::string many, repeated;
    for (uint32_t i = 0; i < 30000; ++i)
        many += ListRecord(Dotted(127, 10 + (i >> 16 & 0xff), i >> 8 & 0xff, i & 0xff), 28672);
    for (int i = 0; i < 5; ++i) repeated += ListRecord(Dotted(127, 9, 0, i + 1), 28672);
    repeated += ListRecord(Dotted(0, 0, 0, 0), 1) + ListRecord(Dotted(239, 1, 1, 1), 28672) +
                ListRecord(Dotted(127, 9, 0, 9), 0);
    // A trickle of one byte a step reads about 600 bytes before the time-out.
    // The LAN socket's buffer keeps a few hundred of the 500 small answers sent at once.
    // The flooded query ends with its server's answer, long before its time-out.
    const Case cases[] = {
        {"silent after accept", kListing, [](kntest::TestMaster& m) { m.mode = Mode::kSilent; }, 50,
         kSdkGreetingTimeout + 50, 0, 0},
        {"trickle", kListing, [&](kntest::TestMaster& m) { m.list = many.substr(0, 6000), m.chunk = 1; }, 50,
         kSdkListingTimeout + 50, 90, 101},
        {"no \\final\\", kListing, [&](kntest::TestMaster& m) { m.list = repeated, m.final = false; }, 50,
         kSdkListingTimeout + 50, 5, 5},
        {"30 000 records", kListing, [&](kntest::TestMaster& m) { m.list = many; }, 16, 5000, kSdkMaxServers,
         kSdkMaxServers},
        {"repeated and bad records", kListing,
         [&](kntest::TestMaster& m) { m.list = repeated, m.repeat = 500, m.chunk = 700; }, 16, 5000, 5, 5},
        {"an endless list", kListing, [](kntest::TestMaster& m) { m.mode = Mode::kFlood; }, 16,
         kSdkListingTimeout + 50, kSdkMaxServers, kSdkMaxServers},
        {"500 LAN answers in one step", kLanAnswers, nullptr, 16, kSdkLanListenTime + 50, 65, 501},
        {"a flood on a busy slot", kSlotFlood, nullptr, 16, 50, 1, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SdkServerList_Clear(list);
        seen = Seen{};
        kntest::TestMaster master;
        kntest::TestGameServer server(1), flooder(2);
        std::vector<std::unique_ptr<kntest::LoopbackPeer>> answerers;
        std::function<void()> pump;
        if (test.kind == kListing) {
            test.script(master);
            ASSERT_EQ(StartListing(master), kSdkNoError);
            pump = [&] { master.Pump(); };
        } else if (test.kind == kLanAnswers) {
            for (uint32_t i = 0; i < 500; ++i) answerers.push_back(std::make_unique<kntest::LoopbackPeer>(300 + i));
            const uint16_t port = server.Address().port;
            ASSERT_EQ(SdkServerList_SearchLAN(list, port, port, 1), kSdkNoError);
            server.Pump();
            for (auto& peer : answerers) peer->SendToAddress("\\hostname\\x\\final\\", server.lastAsker);
        } else {
            server.silent = true;
            ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", server.Address().port, 1, kSdkQueryStatus),
                      kSdkNoError);
            SdkServerList_Think(list);
            server.Pump();
            for (int i = 0; i < 2000; ++i) flooder.SendToAddress("\\hostname\\flood\\final\\", server.lastAsker);
            server.SendToAddress(server.reply[0], server.lastAsker);
        }
        const int32_t started = SdkServerList_GetState(list);
        const Run run = Drive(pump, test.stepMs, 100000, [&] { return SdkServerList_GetState(list) != started; });
        EXPECT_TRUE(run.ended);
        EXPECT_LE(run.endedAt, test.deadline);
        EXPECT_GE(SdkServerList_Count(list), test.atLeast);
        EXPECT_LE(SdkServerList_Count(list), test.atMost);
        EXPECT_LT(run.longestThinkCpuMs, kStepCpuLimitMs);
        EXPECT_LT(run.longestThinkMs, kStepWallLimitMs);
        if (test.kind == kSlotFlood) {
            ASSERT_EQ(seen.answers.size(), 1u);
            EXPECT_EQ(seen.answers[0].hostName, "Test Server");
        }
        std::printf("%-28s ended after %5u ms, %5d servers, longest step %.2f ms (%.2f ms processor)\n", test.name,
                    run.endedAt, SdkServerList_Count(list), run.longestThinkMs, run.longestThinkCpuMs);
        SdkServerList_Halt(list);
        Drive({}, 10, 3);
        EXPECT_EQ(SdkServerList_GetState(list), kSdkIdle);
    }
}

TEST_F(ServerListLoop, KeysAndTextStayWithinTheirCaps) {
    kntest::TestGameServer server(1);
    std::string first, second;
    for (int i = 0; i < 150; ++i) first += "\\k" + std::to_string(i) + "\\v";
    for (int i = 150; i < 300; ++i) second += "\\k" + std::to_string(i) + "\\v";
    server.reply = {first, second + "\\final\\"};
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", server.Address().port, 1, kSdkQueryStatus),
              kSdkNoError);
    Drive([&] { server.Pump(); }, 10, 20);
    ASSERT_EQ(seen.answers.size(), 1u);
    SdkServer* found = SdkServerList_GetServer(list, 0);
    EXPECT_STREQ(SdkServer_GetStringValue(found, "k255", "?"), "v");
    EXPECT_STREQ(SdkServer_GetStringValue(found, "k256", "?"), "?");
    EXPECT_LE(SdkServerList_TextBytes(list), kSdkMaxTextPerList);
}

// Many short texts, as a hostile server can send them: what the list counts
// against its cap is what keeping them costs the heap, not only their bytes.
TEST_F(ServerListLoop, TextCapCountsWhatKeepingEachTextCosts) {
    const auto held = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<int64_t>(info.uordblks + info.hblkhd);
    };
    kntest::TestGameServer server(1);
    const uint16_t port = server.Address().port;
    std::vector<std::string> replies;
    constexpr int kTexts = 30000;  // values, each new, of 200 keys
    for (int next = 0; next < kTexts;) {
        std::string reply;
        for (; reply.size() < 1300 && next < kTexts; ++next) {
            char pair[32];
            std::snprintf(pair, sizeof(pair), "\\k%d\\%x", next % 200, next);
            reply += pair;
        }
        replies.push_back(reply + "\\final\\");
    }
    seen.answers.reserve(replies.size());
    const int64_t before = held();
    for (const std::string& reply : replies) {
        server.reply = {reply};
        ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", port, 1, kSdkQueryStatus), kSdkNoError);
        ASSERT_TRUE(Drive([&] { server.Pump(); }, 10, 10).ended);
    }
    const int64_t grown = held() - before;
    const int64_t counted = SdkServerList_TextBytes(list);
    EXPECT_GE(counted, int64_t{kTexts} * 4);
    EXPECT_LE(counted, kSdkMaxTextPerList);
    EXPECT_LT(grown, counted + counted / 4 + (1 << 20)) << "counted " << counted;
}

// One server's answer that never ends, each datagram new values for the same
// few keys (and keys past its cap): it takes no more than its share of the
// list's texts, so the servers asked after it still show their names.
TEST_F(ServerListLoop, ANeverEndingAnswerLeavesRoomForTheNextServers) {
    kntest::TestGameServer flooder(1), honest(2);
    honest.reply = {"\\hostname\\Honest\\final\\"};
    flooder.split = true;
    flooder.reply.clear();
    for (int value = 0; flooder.reply.size() < 3000;) {
        std::string datagram;
        while (datagram.size() < 1380) {
            char pair[48];
            std::snprintf(pair, sizeof(pair), "\\k%d\\%x", value % 300, value);
            datagram += pair;
            ++value;
        }
        flooder.reply.push_back(datagram);
    }
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", flooder.Address().port, 1, kSdkQueryStatus),
              kSdkNoError);
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.2", honest.Address().port, 1, kSdkQueryStatus),
              kSdkNoError);
    // The honest server is asked at once, but answers after the flood.
    const Run flood = Drive([&] { flooder.Pump(), flooder.Pump(); }, 1, 1550, [] { return false; });
    EXPECT_LT(flood.longestThinkCpuMs, kStepCpuLimitMs);
    const Run rest = Drive([&] { honest.Pump(); }, 10, 400);
    EXPECT_TRUE(rest.ended);
    ASSERT_EQ(seen.answers.size(), 1u);
    EXPECT_EQ(seen.answers[0].hostName, "Honest");
    EXPECT_LE(SdkServerList_TextBytes(list), kSdkMaxTextPerList);
}

// A server asked again and again whose every answer brings new texts: a host
// name that changes and the same players with new long values (their scores
// and pings). The texts no server holds any more are given back once the cap
// is reached, so each answer is still taken whole after more text than the
// cap has come in, what the list counts drops to what it still holds, the
// texts still held (another server's, in their own case) are found as
// before, and the list stays within its cap.
TEST_F(ServerListLoop, TextsNoServerHoldsAreGivenBackPastTheCap) {
    kntest::TestGameServer server(1), other(2);
    other.reply = {"\\HostName\\Steady\\final\\"};
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.2", other.Address().port, 1, kSdkQueryStatus),
              kSdkNoError);
    Drive([&] { other.Pump(); }, 10, 20);
    ASSERT_EQ(seen.answers.size(), 1u);
    constexpr int kPlayers = 240;
    const std::string filler(300, 'x');
    const auto value = [&](int64_t round, int player) {
        return std::to_string(round) + "." + std::to_string(player) + filler;
    };
    server.split = true;
    int64_t perAnswer = 0, rounds = 2, givenBack = 0;
    for (int64_t round = 0; round < rounds; ++round) {
        server.reply = {"\\hostname\\Host " + std::to_string(round)};
        for (int player = 0; player < kPlayers; player += 4) {
            std::string datagram;
            for (int p = player; p < player + 4; ++p)
                datagram += "\\player_" + std::to_string(p) + "\\" + value(round, p);
            server.reply.push_back(datagram);
        }
        server.reply.push_back("\\final\\");
        const int64_t before = SdkServerList_TextBytes(list);
        ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", server.Address().port, 1, kSdkQueryStatus),
                  kSdkNoError);
        ASSERT_TRUE(Drive([&] { server.Pump(), server.Pump(), server.Pump(), server.Pump(); }, 10, 40).ended);
        const int64_t after = SdkServerList_TextBytes(list);
        if (round == 1) {  // new values only: the keys are kept from the first
            perAnswer = after - before;
            rounds = kSdkMaxTextPerList * 5 / 4 / perAnswer + 1;
        }
        if (after < before) {
            ++givenBack;
            EXPECT_LT(after, 2 * perAnswer) << "after giving back, answer " << round;
        }
        SdkServer* changing = SdkServerList_GetServer(list, 1);
        ASSERT_STREQ(SdkServer_GetAddressText(changing), "127.0.0.1");
        ASSERT_EQ(SdkServer_GetStringValue(changing, "hostname", "?"), "Host " + std::to_string(round));
        int missing = 0;
        for (int p = 0; p < kPlayers; ++p)
            missing += SdkServer_GetPlayerValue(changing, p, "player", "?") != value(round, p);
        ASSERT_EQ(missing, 0) << "answer " << round << " of " << rounds;
    }
    EXPECT_GE(givenBack, 1);
    EXPECT_STREQ(SdkServer_GetStringValue(SdkServerList_GetServer(list, 0), "hostname", "?"), "Steady");
    EXPECT_LE(SdkServerList_TextBytes(list), kSdkMaxTextPerList);
}

// Each list keys its own text hash: texts that share a bucket in one list
// (found by trying them there, or on another copy of the program) are spread
// in the next. Case-blind lookups still file "MapName" with "mapname".
TEST_F(ServerListLoop, EachListKeysItsOwnTextHash) {
    SdkServerList* other = SdkServerList_New("kestrane", "kestrane", kKey, 5, OnEvent, 0, &seen);
    for (const char* text : {"", "mapname", "player_0", "a somewhat longer host name"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(SdkServerList_TextHash(list, text, true), SdkServerList_TextHash(other, text, true));
        EXPECT_NE(SdkServerList_TextHash(list, text, false), SdkServerList_TextHash(other, text, false));
    }
    EXPECT_EQ(SdkServerList_TextHash(list, "MapName", false), SdkServerList_TextHash(list, "mapname", false));
    EXPECT_NE(SdkServerList_TextHash(list, "MapName", true), SdkServerList_TextHash(list, "mapname", true));
    SdkServerList_Free(other);
}

// Answers full of texts that share one bucket of the case-blind text hash in
// 500 (as a hostile server can send them): filing the last of them costs a
// step no more than filing the first did.
TEST_F(ServerListLoop, TextsSharingOneHashBucketKeepStepsShort) {
    constexpr uint32_t kBuckets = 500, kBucket = 7;
    constexpr size_t kTexts = 100000;
    std::vector<std::string> texts;
    const std::string_view tail = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (uint32_t i = 0; texts.size() < kTexts; ++i) {
        char prefix[16];
        std::snprintf(prefix, sizeof(prefix), "%08x", i);
        const uint32_t h = SDK_HashStringNoCase(prefix, 0);
        for (const char a : tail)
            for (const char b : tail) {
                const uint32_t ha = static_cast<uint32_t>(a) - h * 1664117991u;
                if ((static_cast<uint32_t>(b) - ha * 1664117991u) % kBuckets == kBucket)
                    texts.push_back(std::string(prefix) + a + b);
            }
    }
    ASSERT_EQ(SDK_HashStringNoCase(texts.back().c_str(), kBuckets), kBucket);
    kntest::TestGameServer server(1);
    const uint16_t port = server.Address().port;
    std::vector<double> stepCpu;  // the longest step of each answer
    for (size_t next = 0; next + 1 < texts.size();) {
        // Key and value pairs, so that the end mark stays a key.
        std::string reply;
        for (; reply.size() < 1300 && next + 1 < texts.size(); next += 2)
            reply += "\\" + texts[next] + "\\" + texts[next + 1];
        server.reply = {reply + "\\final\\"};
        ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", port, 1, kSdkQueryStatus), kSdkNoError);
        const Run run = Drive([&] { server.Pump(); }, 10, 10);
        ASSERT_TRUE(run.ended);
        stepCpu.push_back(run.longestThinkCpuMs);
    }
    ASSERT_EQ(seen.answers.size(), stepCpu.size());
    ASSERT_GT(stepCpu.size(), 100u);
    // The middle of the first and of the last 50: a step now and then that
    // grows a table is no matter.
    auto middle = [](std::vector<double> steps) {
        std::nth_element(steps.begin(), steps.begin() + 25, steps.end());
        return steps[25];
    };
    const double first = middle({stepCpu.begin(), stepCpu.begin() + 50});
    const double last = middle({stepCpu.end() - 50, stepCpu.end()});
    EXPECT_LT(last, first * 4 + 1.0) << "first " << first;
    EXPECT_STREQ(SdkServer_GetStringValue(SdkServerList_GetServer(list, 0), texts[0].c_str(), "?"), texts[1].c_str());
}

// Whether the list still asks a server: queued, then in a slot, and no longer
// once it answered or timed out.
TEST_F(ServerListLoop, AskingLastsFromTheQueueToTheAnswerOrTheTimeOut) {
    kntest::TestGameServer answering(1), silent(2);
    silent.silent = true;
    const uint16_t answeringPort = answering.Address().port, silentPort = silent.Address().port;
    EXPECT_FALSE(SdkServerList_IsAsking(list, "127.0.0.1", answeringPort)) << "unknown";
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.1", answeringPort, 1, kSdkQueryStatus), kSdkNoError);
    ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, "127.0.0.2", silentPort, 1, kSdkQueryStatus), kSdkNoError);
    EXPECT_TRUE(SdkServerList_IsAsking(list, "127.0.0.1", answeringPort)) << "queued";
    EXPECT_TRUE(SdkServerList_IsAsking(list, "127.0.0.2", silentPort)) << "queued";
    SdkServerList_Think(list);  // both queries out
    EXPECT_TRUE(SdkServerList_IsAsking(list, "127.0.0.1", answeringPort)) << "sent";
    answering.Pump();
    silent.Pump();
    clock.now += 20;
    SdkServerList_Think(list);
    ASSERT_EQ(seen.answers.size(), 1u);
    EXPECT_FALSE(SdkServerList_IsAsking(list, "127.0.0.1", answeringPort)) << "answered";
    EXPECT_TRUE(SdkServerList_IsAsking(list, "127.0.0.2", silentPort)) << "waiting";
    clock.now += kSdkQueryTimeout;
    SdkServerList_Think(list);
    EXPECT_FALSE(SdkServerList_IsAsking(list, "127.0.0.2", silentPort)) << "timed out";
    EXPECT_EQ(SdkServerList_GetState(list), kSdkQuerying);
    EXPECT_FALSE(SdkServerList_IsAsking(list, "not an address", silentPort));
}

// Asking every server of a full list again, as the browser's refresh of all
// rows does while the list still runs: each call costs about the same however
// many servers the list holds, so the frame that asks them all stays short,
// and each server is queued once, ahead of those not yet asked.
TEST_F(ServerListLoop, AskingAFullListAgainTakesOneShortFrame) {
    kntest::TestMaster master;
    for (uint32_t i = 0; i < static_cast<uint32_t>(kSdkMaxServers); ++i)
        master.list += ListRecord(Dotted(127, 10 + (i >> 16 & 0xff), i >> 8 & 0xff, i & 0xff), 28672);
    ASSERT_EQ(StartListing(master), kSdkNoError);
    Drive([&] { master.Pump(); }, 16, 5000, [&] { return SdkServerList_GetState(list) == kSdkQuerying; });
    ASSERT_EQ(SdkServerList_Count(list), kSdkMaxServers);
    // A third of the servers handed out: they go back to the queue.
    Drive({}, kSdkQueryTimeout + 1, (kSdkMaxServers / 3) / 5);
    std::vector<std::string> addresses;
    for (int32_t i = 0; i < SdkServerList_Count(list); ++i)
        addresses.emplace_back(SdkServer_GetAddressText(SdkServerList_GetServer(list, i)));
    const double cpuBefore = ThreadCpuMs();
    for (const std::string& address : addresses)
        ASSERT_EQ(SdkServerList_AddOrUpdateServer(list, address.c_str(), 28672, 1, kSdkQueryInfo), kSdkNoError);
    const double cpu = ThreadCpuMs() - cpuBefore;
    EXPECT_LT(cpu, 30.0 * kSlowdown) << "asking " << addresses.size() << " servers again";
    EXPECT_EQ(SdkServerList_Count(list), kSdkMaxServers);
    for (const std::string& address : addresses) EXPECT_TRUE(SdkServerList_IsAsking(list, address.c_str(), 28672));
    SdkServerList_Halt(list);
    Drive({}, 10, 3);
}

}  // namespace srvlist_test
