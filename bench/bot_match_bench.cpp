// The hosted bot match on the sample world (game type 3), recording off.
//
// BM_BotMatchFrame/N: one ServerEngine::RunFrame of a match in play, with the
// human and N more players on fake clients beside the sample's bots (N = 0:
// the human and the 12 bots; N = 11: 24 characters, the most the client index
// table holds for the teams). Each fake client plays as a client does: placed
// for a wave it buys a rifle (the loadout holds only a knife) and, alive,
// draws it; every frame its report moves its player a step along the waypoint
// graph toward the nearest enemy in play (straight at it once no route leads
// on), facing the way it walks; with the enemy in sight and in range it faces
// it and fires (the shot message with its eye and aim), reloads an empty
// magazine, and near it strafes instead of walking on; down, it gives up
// rather than bleed out. The bots fight, die and come back with the waves.
// Measured from two minutes in, in a round that does not end while measured
// (a long round time, and no capture point: a capture ends the round; the
// sample world's spawn points get twins so that every player is in play from
// the first wave; the stand-in's message pool is filled as a long match
// fills it). One iteration is one 33 ms frame. "allocations" counts
// the allocations of frames in which no character's life state changed and
// no gun was bought (it must read 0); "allocations_all_frames" counts every
// frame (a spawn's loadout items and a bought gun are new engine objects).
// "deaths", "spawns", "bots_alive", "players_alive", "player_shots",
// "bot_units_per_s", "player_units_per_s" (per walker, its dead time
// included), "attacking" and "segment_tests" show what the match was doing.
//
// BM_BotMatchRound: one round of the human and 12 bots over 9000 frames
// (about five minutes of play): frames per second, how many times faster than
// real time, the engine's segment tests per second and the bots'
// nearest-node queries per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "bench/counting_allocator.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/inventory_server.h"
#include "object/path_cache.h"
#include "object/scenario_mgr.h"
#include "tests/support/sample_match.h"

namespace {

constexpr float kMatchFrame = 0.033f;
constexpr int kRoundFrames = 9000;
constexpr float kWarmSeconds = 120.0f;
constexpr int kMeasuredFrames = 3000;  // a fixed count: the one seed gives the same frames every run
constexpr float kWalkSpeed = 220.0f;   // units a second, a running player's pace
constexpr float kNodeReached = 24.0f;  // a walker this near its next node goes on to the one after
constexpr int kRouteFrames = 15;       // a walker picks its enemy and route again this often
constexpr float kFireRange = 450.0f;   // a walker this near its enemy faces it and fires
constexpr int kFireFrames = 6;         // a shot this often while it does
constexpr float kStandOff = 160.0f;    // a walker this near its enemy in sight stops walking
constexpr float kTooClose = 64.0f;     // and this near one out of sight
constexpr int kStrafeFrames = 30;      // a walker facing its enemy strafes this long each way
constexpr uint32_t kCmdForward = 0x1;  // the report's command bits: walking forward, strafing,
constexpr uint32_t kCmdStrafeLeft = 0x20;
constexpr uint32_t kCmdStrafeRight = 0x40;
constexpr uint32_t kCmdReload = 0x4000;  // and reloading the held gun

// What one frame changed that the allocation count depends on: characters
// whose life state changed (one coming into play buys or restocks a loadout,
// each item a new engine object; one dying drops and removes items). A bot
// answers its new life state in its next update: the frame after counts too.
struct MatchLoad {
    int alive = 0;      // bots in play
    int playersAlive = 0;
    int attacking = 0;  // bots in the attack state
    Vector3 at[ObjectLists::kMaxPlayers];  // every character's place, in list order
    int32_t lifeStates[ObjectLists::kMaxPlayers] = {};  // every character's, in list order
    bool bot[ObjectLists::kMaxPlayers] = {};
    int32_t characters = 0;

    bool ChangedSince(const MatchLoad& before) const {
        if (characters != before.characters) return true;
        for (int32_t i = 0; i < characters; ++i)
            if (lifeStates[i] != before.lifeStates[i]) return true;
        return false;
    }
};

// A fake client's state report, read from a buffer of its own: the report is
// written anew every frame without a new message.
class ReportMessage final : public EngineMessage {
public:
    void Set(const Vector3& position, uint32_t commands, int8_t heading, const Vector3& velocity) {
        m_Size = 0;
        Put<uint8_t>(3);     // alive
        Put<uint8_t>(0x9);   // with a position and commands
        Put(position);
        Put(commands);
        Put(static_cast<uint8_t>(heading));
        Put(velocity);
        Put<uint8_t>(0);     // pitch
        m_At = 0;
        m_Overrun = false;
    }
    // A message of single bytes.
    void SetBytes(std::initializer_list<uint8_t> bytes) {
        m_Size = 0;
        for (uint8_t byte : bytes) Put(byte);
        m_At = 0;
        m_Overrun = false;
    }
    // A shot as the client reports it: the muzzle and the aimed direction.
    void SetShot(const Vector3& muzzle, const Vector3& direction) {
        m_Size = 0;
        Put(muzzle);
        Put(direction);
        m_At = 0;
        m_Overrun = false;
    }
    void WriteByte(uint8_t) override {}
    void WriteWord(uint16_t) override {}
    void WriteDWord(uint32_t) override {}
    void WriteFloat(float) override {}
    void WriteVector(const Vector3&) override {}
    void WriteRotation(const Rotation&) override {}
    void WriteHString(StringHandle) override {}
    void WriteString(const char*) override {}
    void WriteObject(ObjectHandle) override {}
    void WriteVectorB(const Vector3&) override {}
    void WriteVectorC(const Vector3&) override {}
    uint8_t ReadByte() override { return Take<uint8_t>(); }
    uint16_t ReadWord() override { return Take<uint16_t>(); }
    uint32_t ReadDWord() override { return Take<uint32_t>(); }
    float ReadFloat() override { return Take<float>(); }
    Vector3 ReadVector() override { return Take<Vector3>(); }
    Rotation ReadRotation() override { return Take<Rotation>(); }
    StringHandle ReadHString() override { return nullptr; }
    uint32_t ReadString(char* out, uint32_t capacity) override {
        if (capacity > 0) out[0] = '\0';
        return 0;
    }
    ObjectHandle ReadObject() override { return nullptr; }
    Vector3 ReadVectorB() override { return Take<Vector3>(); }
    Vector3 ReadVectorC() override { return Take<Vector3>(); }
    void ResetRead() override {
        m_At = 0;
        m_Overrun = false;
    }
    bool IsOverrun() const override { return m_Overrun; }
    uint32_t GetSize() const override { return static_cast<uint32_t>(m_Size); }
    void Release() override {}

private:
    template <class T>
    void Put(const T& value) {
        std::memcpy(m_Bytes + m_Size, &value, sizeof(T));
        m_Size += sizeof(T);
    }
    template <class T>
    T Take() {
        T value{};
        if (m_At + sizeof(T) > m_Size) {
            m_Overrun = true;
            return value;
        }
        std::memcpy(&value, m_Bytes + m_At, sizeof(T));
        m_At += sizeof(T);
        return value;
    }
    unsigned char m_Bytes[64] = {};
    size_t m_Size = 0, m_At = 0;
    bool m_Overrun = false;
};

// The fake clients at play: each walks its player toward the nearest enemy in
// play, node by node along the waypoint graph, and reports where it went.
class Walkers {
public:
    explicit Walkers(kntest::SampleMatch& match) : m_Match(match) {
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c))
            if (auto* player = dynamic_cast<Player*>(c); player && !dynamic_cast<aiPlayer*>(c) && m_Count < kMax)
                m_Walkers[m_Count++].client = player->GetClient();
    }
    int Count() const { return m_Count; }
    int64_t Shots() const { return m_Shots; }

    // One frame: the reports first, as the clients' messages come before the frame.
    // True when a client bought a gun (a new engine object, as a spawn's loadout).
    bool Frame() {
        ++m_Frame;
        m_Bought = false;
        for (int i = 0; i < m_Count; ++i) Step(m_Walkers[i], i);
        m_Match.engine.RunFrame(kMatchFrame);
        return m_Bought;
    }
    void Run(float seconds) {
        const float end = m_Match.core().Time() + seconds;
        while (m_Match.core().Time() < end - 1e-4f) Frame();
    }

private:
    static constexpr int kMax = ObjectLists::kMaxPlayers;
    struct Walker {
        ClientHandle client = nullptr;
        Player* player = nullptr;
        int32_t goal = -1;  // the node nearest the enemy walked to; -2: no enemy in play
        int32_t next = -1;  // the node walked to now
        CharacterBase* foe = nullptr;
        Vector3 enemy;      // where the foe stands
        bool bought = false;  // this life's gun is paid for (or was refused)
        bool inSight = false;  // nothing between the walker's eye and the foe, as at the last routing
    };

    void Step(Walker& w, int index) {
        // A level change gives the client a new player: the one of the moment is asked for.
        Player* player = ClientMessages::GetPlayer(w.client);
        if (player == nullptr || player->m_hObject == nullptr) return;
        if (player != w.player) {
            const ClientHandle client = w.client;
            w = Walker();
            w.client = client;
            w.player = player;
        }
        Vector3 at;
        g_pEngine->GetObjectPos(player->m_hObject, &at);
        Vector3 velocity;
        int8_t heading = 0;
        Vector3 to = at;
        uint32_t commands = 0;
        bool fire = false;
        aiPathCache* graph = aiPathCache::Get();
        auto* shell = static_cast<ServerShellBase*>(g_pGameServerShell);
        // Placed and free to buy, the client buys its gun (the loadout holds only a knife);
        // alive, it draws it.
        if (player->GetLifeState() != 3 && player->GetSpawnFlag() && !w.bought && m_GunId >= 0 && !GunIn(player)) {
            m_Report.SetBytes({1, static_cast<uint8_t>(INV_PRIMARY_WEAPON), static_cast<uint8_t>(m_GunId), 0});
            shell->OnMessage(player->GetClient(), MID_BUY_ITEM, &m_Report);
            w.bought = true;
            m_Bought = true;
        }
        // Down, the client gives up at once rather than bleed out: back in the next wave.
        if (player->GetLifeState() == 4 && (m_Frame + index) % kRouteFrames == 0) {
            m_Report.SetBytes({});
            shell->OnMessage(player->GetClient(), MID_DEAD_MODE, &m_Report);
        }
        if (player->GetLifeState() == 3) {
            w.bought = false;
            if ((m_Frame + index) % kRouteFrames == 0 && GunIn(player) && !HoldsGun(player)) {
                m_Report.SetBytes({static_cast<uint8_t>(INV_PRIMARY_WEAPON)});
                shell->OnMessage(player->GetClient(), MID_SELECT_SLOT, &m_Report);
            }
            // A fallen foe is given up at once, not at the next routing.
            const bool foeDown = w.foe && w.foe->GetLifeState() != 3;
            if (foeDown || (m_Frame + index) % kRouteFrames == 0) Route(w, at, graph);
            if (w.foe) g_pEngine->GetObjectPos(w.foe->m_hObject, &w.enemy);
            Vector3 target = w.enemy;
            if (const PathNode* node = graph && w.next >= 0 ? graph->GetNode(w.next) : nullptr) {
                target = Vector3(node->m_X, at.y, node->m_Z);
                if (Flat(target - at) < kNodeReached) {
                    // At the enemy's node the walker goes straight at it.
                    const int32_t after = w.goal >= 0 && w.goal != w.next ? graph->NextHop(w.goal, w.next) : -1;
                    w.next = after;
                    w.goal = after < 0 ? -1 : w.goal;
                }
            }
            Vector3 way = target - at;
            way.y = 0.0f;
            const float length = way.Length();
            // A foe behind cover is walked on to, however near.
            const float apart = Flat(w.enemy - at);
            if (w.foe && length > 1.0f && apart > kTooClose && (apart > kStandOff || !w.inSight)) {
                way = way * (1.0f / length);
                const float step = std::min(length, kWalkSpeed * kMatchFrame);
                to = at + way * step;
                velocity = way * kWalkSpeed;
                heading = Heading(way);
                commands |= kCmdForward;
            } else if (w.foe && w.inSight && apart > kTooClose) {
                // Facing the foe, the walker strafes, a second each way.
                const bool right = ((m_Frame / kStrafeFrames + index) & 1) != 0;
                const Vector3 aimFlat = Vector3(w.enemy.x - at.x, 0.0f, w.enemy.z - at.z) * (1.0f / apart);
                const Vector3 side = right ? Vector3(aimFlat.z, 0.0f, -aimFlat.x) : Vector3(-aimFlat.z, 0.0f, aimFlat.x);
                to = at + side * (kWalkSpeed * kMatchFrame);
                velocity = side * kWalkSpeed;
                commands |= right ? kCmdStrafeRight : kCmdStrafeLeft;
            }
            const Vector3 aim = w.enemy - at;
            const bool inRange = w.foe && w.inSight && Flat(aim) < kFireRange;
            fire = inRange && (m_Frame + index) % kFireFrames == 0;
            if (inRange) heading = Heading(aim);
            commands |= NeedsReload(player) ? kCmdReload : 0u;
        }
        m_Report.Set(to, commands, heading, velocity);
        shell->OnMessage(player->GetClient(), MID_PLAYER_UPDATE, &m_Report);
        if (!fire) return;
        // The client's shot: from its eye at the foe's body.
        Vector3 eye;
        player->GetEyePosition(&eye);
        const Vector3 line = w.enemy - eye;
        const float reach = line.Length();
        if (reach < 1.0f || MateInLine(player, eye, w.enemy)) return;
        m_Report.SetShot(eye, line * (1.0f / reach));
        shell->OnMessage(player->GetClient(), MID_WEAPON_FIRE, &m_Report);
        ++m_Shots;
    }

    static GunBase* HeldGun(Player* player) {
        ItemBase* item = nullptr;
        if (player->GetInventory() == nullptr) return nullptr;
        player->GetInventory()->GetCurrentItem(&item);
        return dynamic_cast<GunBase*>(item);
    }
    static bool HoldsGun(Player* player) { return HeldGun(player) != nullptr; }
    static bool GunIn(Player* player) {
        return player->GetInventory() && dynamic_cast<GunBase*>(player->GetInventory()->GetItem(INV_PRIMARY_WEAPON));
    }
    // A held gun with an empty magazine and rounds to spare, not yet reloading.
    static bool NeedsReload(Player* player) {
        const GunBase* gun = HeldGun(player);
        return gun && gun->m_Magazine == 0 && gun->m_Spare > 0 && !gun->m_Reloading;
    }
    // The cheapest assault rifle: every specialty the players get carries one in the first slot.
    static int32_t CheapestRifle() {
        int32_t best = -1;
        for (uint32_t id = 0; id < 64; ++id) {
            const GunInfo* row = GunTable::Get(id);
            if (row && row->m_Class == GUN_CLASS_ASSAULT && (best < 0 || row->m_Price < GunTable::Get(best)->m_Price))
                best = static_cast<int32_t>(id);
        }
        return best;
    }

    // The nearest enemy in play, and the first node of the route to it.
    void Route(Walker& w, const Vector3& at, aiPathCache* graph) {
        float best = 1e30f;
        w.foe = nullptr;
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
            if (c == w.player || c->GetLifeState() != 3 || c->GetTeam() == w.player->GetTeam()) continue;
            Vector3 there;
            g_pEngine->GetObjectPos(c->m_hObject, &there);
            const float d = Flat(there - at);
            if (d < best) {
                best = d;
                w.enemy = there;
                w.foe = c;
            }
        }
        if (!w.foe) {
            w.enemy = at;
            w.goal = -2;  // nobody to walk to or fire at
            w.next = -1;
            return;
        }
        Vector3 eye;
        w.player->GetEyePosition(&eye);
        w.inSight = InSight(eye, w.enemy);
        if (!graph) return;
        // The node walked to stays: only a walker off the graph looks for the nearest.
        w.goal = graph->FindNearestNode(w.enemy.x, w.enemy.y, w.enemy.z, 1024.0f);
        if (w.next < 0) w.next = graph->FindNearestNode(at.x, at.y, at.z, 1024.0f);
        if (w.goal < 0 || w.next < 0) w.goal = w.next = -1;
    }
    // A team mate is the first thing the shot would meet: the client holds
    // its fire (team kills get a player kicked).
    static bool MateInLine(Player* player, const Vector3& from, const Vector3& to) {
        SegmentQuery query;
        query.m_From = from;
        query.m_To = to;
        query.m_FilterFn = [](ObjectHandle object, void* self) { return object != static_cast<ObjectHandle>(self); };
        query.m_pUserData = player->m_hObject;
        SegmentHit hit;
        if (!g_pEngine->IntersectSegment(query, &hit) || hit.m_hObject == nullptr) return false;
        const auto* met = dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(hit.m_hObject));
        return met != nullptr && met->GetTeam() == player->GetTeam();
    }
    // Only the world stands between: characters in the way move on.
    static bool InSight(const Vector3& from, const Vector3& to) {
        SegmentQuery query;
        query.m_From = from;
        query.m_To = to;
        query.m_FilterFn = &UTIL_RayFilterSkipCharacters;
        SegmentHit hit;
        return !g_pEngine->IntersectSegment(query, &hit);
    }
    static float Flat(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
    static int8_t Heading(const Vector3& way) {
        return static_cast<int8_t>(std::lround(std::atan2(way.x, way.z) * 127.0f / 3.14159265f));
    }

    kntest::SampleMatch& m_Match;
    Walker m_Walkers[kMax];
    int m_Count = 0;
    int m_Frame = 0;
    int32_t m_GunId = CheapestRifle();
    bool m_Bought = false;
    int64_t m_Shots = 0;
    ReportMessage m_Report;  // the state report, then the shot
};

bool RoundEnding() { return ScenarioMgr::IsRoundOver() || ScenarioMgr::IsEndDelay(); }

// Read from the character list itself: the measured loop allocates nothing of its own.
MatchLoad Load() {
    MatchLoad load;
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c && load.characters < ObjectLists::kMaxPlayers;
         c = ObjectLists::NextPlayer(c)) {
        const int32_t i = load.characters++;
        load.lifeStates[i] = c->GetLifeState();
        g_pEngine->GetObjectPos(c->m_hObject, &load.at[i]);
        const auto* bot = dynamic_cast<const aiPlayer*>(c);
        load.bot[i] = bot && bot->IsBot();
        if (!load.bot[i]) {
            load.playersAlive += load.lifeStates[i] == 3;
            continue;
        }
        load.alive += bot->GetLifeState() == 3;
        load.attacking += bot->m_State == AISTATE_ATTACK;
    }
    return load;
}

// The stand-in engine keeps released messages for reuse, up to its pool's
// size, and makes a new one only when all are in use: a frame with more
// messages in flight than any before it allocates. Filled here as a long
// match would have filled it, each message with room for a large body.
void FillMessagePool() {
    constexpr int kPool = 64;
    EngineMessage* messages[kPool] = {};
    for (EngineMessage*& message : messages) {
        if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || message == nullptr) continue;
        for (int i = 0; i < 64; ++i) message->WriteDWord(0);
    }
    for (EngineMessage* message : messages)
        if (message) message->Release();
}

void BM_BotMatchFrame(benchmark::State& state) {
    const int extra = static_cast<int>(state.range(0));
    kntest::SampleMatch match({.dataFolder = KN_SOURCE_DATA, .frame = kMatchFrame, .extraPlayers = extra,
                               .roundSeconds = 3600, .twinSpawnPoints = true, .noControlPoint = true});
    if (match.Clients() != static_cast<size_t>(extra + 1) || match.Bots().empty()) {
        state.SkipWithError("the players and bots did not all join");
        return;
    }
    Walkers walkers(match);
    // Spawns, purchases, the sides meet, and the stand-in's models learn the
    // animation and piece names asked of them (the first ask of a name adds it).
    walkers.Run(kWarmSeconds);
    FillMessagePool();
    bool ended = false;
    int64_t alive = 0, playersAlive = 0, attacking = 0, changeFrames = 0, deaths = 0, spawns = 0;
    uint64_t allocations = 0, steadyAllocations = 0;
    double botMoved = 0.0, playerMoved = 0.0;
    const int segmentsBefore = match.core().SegmentTests();
    const int64_t shotsBefore = walkers.Shots();
    MatchLoad last = Load();
    bool changedBefore = true;
    for (auto _ : state) {
        const uint64_t before = kn_bench::AllocationCount();
        const bool bought = walkers.Frame();
        state.PauseTiming();
        const uint64_t made = kn_bench::AllocationCount() - before;
        const MatchLoad load = Load();
        const bool changedNow = load.ChangedSince(last);
        if (load.characters == last.characters)
            for (int32_t i = 0; i < load.characters; ++i) {
                deaths += last.lifeStates[i] == 3 && load.lifeStates[i] != 3;
                spawns += last.lifeStates[i] != 3 && load.lifeStates[i] == 3;
                if (last.lifeStates[i] != 3 || load.lifeStates[i] != 3) continue;  // a spawn places, not moves
                (load.bot[i] ? botMoved : playerMoved) += (load.at[i] - last.at[i]).Length();
            }
        const bool changed = changedNow || changedBefore || bought;
        changedBefore = changedNow;
        last = load;
        allocations += made;
        if (changed) ++changeFrames;
        else steadyAllocations += made;
        alive += load.alive;
        playersAlive += load.playersAlive;
        attacking += load.attacking;
        ended = ended || RoundEnding();
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations());
    const double bots = static_cast<double>(match.Bots().size());
    state.counters["characters"] = static_cast<double>(last.characters);
    state.counters["allocations"] = static_cast<double>(steadyAllocations) / frames;
    state.counters["allocations_all_frames"] = static_cast<double>(allocations) / frames;
    state.counters["life_change_frames"] = static_cast<double>(changeFrames) / frames;
    state.counters["deaths"] = static_cast<double>(deaths);
    state.counters["spawns"] = static_cast<double>(spawns);
    state.counters["bots_alive"] = static_cast<double>(alive) / frames;
    state.counters["players_alive"] = static_cast<double>(playersAlive) / frames;
    state.counters["player_shots"] = static_cast<double>(walkers.Shots() - shotsBefore);
    state.counters["attacking"] = static_cast<double>(attacking) / frames;
    state.counters["bot_units_per_s"] = botMoved / frames / kMatchFrame / bots;
    state.counters["player_units_per_s"] = playerMoved / frames / kMatchFrame / walkers.Count();
    state.counters["segment_tests"] = static_cast<double>(match.core().SegmentTests() - segmentsBefore) / frames;
    if (ended) state.SkipWithError("a round ended while measured");
    if (steadyAllocations != 0) state.SkipWithError("a frame without a life-state change allocated");
}
BENCHMARK(BM_BotMatchFrame)->Arg(0)->Arg(11)->Unit(benchmark::kMicrosecond)->Iterations(kMeasuredFrames);

void BM_BotMatchRound(benchmark::State& state) {
    double seconds = 0.0;
    uint64_t segments = 0, nearest = 0, roundEnds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            kntest::SampleMatch match({.dataFolder = KN_SOURCE_DATA, .frame = kMatchFrame, .roundSeconds = 600});
            const int segmentsBefore = match.core().SegmentTests();
            const uint64_t nearestBefore = aiPathCache::Get() ? aiPathCache::Get()->NearestQueryCount() : 0;
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            bool ending = false;
            for (int frame = 0; frame < kRoundFrames; ++frame) {
                match.Frame();
                roundEnds += !ending && RoundEnding();
                ending = RoundEnding();
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
            segments += static_cast<uint64_t>(match.core().SegmentTests() - segmentsBefore);
            if (aiPathCache::Get()) nearest += aiPathCache::Get()->NearestQueryCount() - nearestBefore;
        }
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations()) * kRoundFrames;
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["x_real_time"] = frames * kMatchFrame / seconds;
    state.counters["segment_tests_per_s"] = static_cast<double>(segments) / seconds;
    state.counters["nearest_node_per_frame"] = static_cast<double>(nearest) / frames;
    state.counters["round_ends"] = static_cast<double>(roundEnds) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BotMatchRound)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
