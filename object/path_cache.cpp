#include "object/path_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "common/engine_binding.h"
#include "common/util.h"
#include "object/call_order_trace.h"
#include "object/server_utils.h"
#include "object/team.h"
#include "platform/os/os_files.h"

namespace {

// ---------------------------------------------------------------------------
// The level's teams: the one place the graph asks about them.

constexpr int32_t kTeamSlots = Team::kTeamSlots;

// The ids of the level's teams in slot order.
int32_t LevelTeamIds(int32_t ids[kTeamSlots]) {
    int32_t count = 0;
    for (int32_t slot = 0; slot < kTeamSlots; ++slot)
        if (const Team* team = TeamMgr::GetTeam(slot)) ids[count++] = team->GetTeamID();
    return count;
}

// The id of the team of that name; -1 for none.
int32_t TeamIdOfName(const char* name) { return name && *name ? FindTeam(name) : -1; }

// ---------------------------------------------------------------------------
// World objects

constexpr uint32_t kNameCapacity = 65;  // a waypoint's name, as level start copies it

bool IsOfClass(ObjectHandle object, ClassHandle cls) {
    return cls && g_pEngine->IsKindOf(g_pEngine->GetObjectClass(object), cls);
}

aiWayPoint* AsWayPoint(ObjectHandle object, ClassHandle wayPointClass) {
    if (!IsOfClass(object, wayPointClass)) return nullptr;
    return static_cast<aiWayPoint*>(g_pEngine->HandleToObject(object));
}

// The records one checkpoint kind of a waypoint makes: one for its linked
// team, else one per team, and one when the level has no team.
int32_t RecordsOf(const aiWayPoint& wayPoint, int32_t teams) {
    return *wayPoint.TeamLink() || teams == 0 ? 1 : teams;
}

// The "Objective" object of that name; for NPC checkpoints else the inactive
// "Sector" of that name. Null for none.
ObjectHandle ResolveObjective(const char* name, bool npc) {
    if (!name || !*name) return nullptr;
    ObjectHandle found[kNameLookupCapacity];
    const uint32_t count = g_pEngine->FindNamedObjects(name, found, kNameLookupCapacity);
    const ClassHandle objective = g_pEngine->GetClass("Objective");
    for (uint32_t i = 0; i < count; ++i)
        if (IsOfClass(found[i], objective)) return found[i];
    if (!npc) return nullptr;
    const ClassHandle sector = g_pEngine->GetClass("Sector");
    if (!sector) return nullptr;
    char objectName[kNameCapacity];
    for (ObjectHandle object = g_pEngine->GetNextInactiveObject(nullptr); object;
         object = g_pEngine->GetNextInactiveObject(object)) {
        if (!IsOfClass(object, sector)) continue;
        if (g_pEngine->GetObjectNameBuf(object, objectName, sizeof(objectName)) != RESULT_OK) continue;
        if (std::strcmp(objectName, name) == 0) return object;
    }
    return nullptr;
}

// A waypoint's objective link as text ("" for none).
std::string LinkOf(const aiWayPoint& wayPoint) {
    const char* link = wayPoint.ObjectiveLink();
    return link ? link : "";
}

// The 32-bit word a handle leaves in the file.
uint32_t HandleWord(const void* handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

// Segments of the graph meet world geometry and world models (doors,
// windows) only: characters, items and volumes never cut a link or hide a node.
bool StopsPathSegments(ObjectHandle object, void*) {
    uint32_t type = 0;
    return g_pEngineCommon->GetObjectType(object, &type) == RESULT_OK && type == OBJTYPE_WORLD_MODEL;
}

SegmentHit g_SegmentHit;  // the record of the last blocked segment

// True when nothing stops the segment; else the hit point is kept.
bool SegmentClearFrom(const Vector3& from, const Vector3& to) {
    SegmentQuery query;
    query.m_From = from;
    query.m_To = to;
    query.m_FilterFn = &StopsPathSegments;
    return !g_pEngine->IntersectSegment(query, &g_SegmentHit);
}

Vector3 NodePos(const PathNode& node) { return Vector3(node.m_X, node.m_Y, node.m_Z); }

float Distance(const PathNode& a, const PathNode& b) {
    const float dx = a.m_X - b.m_X, dy = a.m_Y - b.m_Y, dz = a.m_Z - b.m_Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A random index below `count` from one draw scaled by 2^-32.
int32_t DrawIndex(int32_t count) {
    return static_cast<int32_t>((static_cast<uint64_t>(UTIL_Random()) * static_cast<uint64_t>(count)) >> 32);
}

// ---------------------------------------------------------------------------
// File fields, little-endian, one at a time.

class FileIn {
public:
    explicit FileIn(std::FILE* file) : m_file(file) {}
    bool Bytes(void* out, size_t size) {
        if (m_ok && size) m_ok = std::fread(out, 1, size, m_file) == size;
        return m_ok;
    }

private:
    std::FILE* m_file;
    bool m_ok = true;
};

uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
float GetF32(const uint8_t* p) { return std::bit_cast<float>(GetU32(p)); }
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF32(uint8_t* p, float v) { PutU32(p, std::bit_cast<uint32_t>(v)); }

// Buffered writes; the first failed write fails the rest.
class FileOut {
public:
    explicit FileOut(std::FILE* file) : m_file(file) {}
    ~FileOut() { Flush(); }
    uint8_t* Take(size_t size) {
        if (m_used + size > sizeof(m_buffer)) Flush();
        uint8_t* at = m_buffer + m_used;
        m_used += size;
        return at;
    }
    bool Flush() {
        if (m_ok && m_used) m_ok = std::fwrite(m_buffer, 1, m_used, m_file) == m_used;
        m_used = 0;
        return m_ok;
    }

private:
    std::FILE* m_file;
    uint8_t m_buffer[65536];
    size_t m_used = 0;
    bool m_ok = true;
};

void PutRecord(FileOut& out, const CheckpointRecord& r, bool withName) {
    uint8_t* p = out.Take(withName ? aiPathCache::kCheckpointBytes : aiPathCache::kSniperNestBytes);
    const float floats[] = {r.m_Pos.x,      r.m_Pos.y,      r.m_Pos.z,  r.m_Rotation.x, r.m_Rotation.y,
                            r.m_Rotation.z, r.m_Rotation.w, r.m_Radius, r.m_Weight,     r.m_WaitTime};
    for (float f : floats) PutF32(p, f), p += 4;
    PutU32(p, static_cast<uint32_t>(r.m_Node));
    PutU32(p + 4, static_cast<uint32_t>(r.m_Team));
    PutU32(p + 8, r.m_ObjectiveWord);
    if (withName) PutU32(p + 12, r.m_NameWord);
}

void GetRecord(const uint8_t* p, CheckpointRecord* r, bool withName) {
    float* floats[] = {&r->m_Pos.x,      &r->m_Pos.y,      &r->m_Pos.z,  &r->m_Rotation.x, &r->m_Rotation.y,
                       &r->m_Rotation.z, &r->m_Rotation.w, &r->m_Radius, &r->m_Weight,     &r->m_WaitTime};
    for (float* f : floats) *f = GetF32(p), p += 4;
    r->m_Node = static_cast<int32_t>(GetU32(p));
    r->m_Team = static_cast<int32_t>(GetU32(p + 4));
    r->m_ObjectiveWord = GetU32(p + 8);
    r->m_NameWord = withName ? GetU32(p + 12) : 0;
}

bool ReadTable(FileIn& in, PathTable* table) {
    uint8_t chunk[65536];
    uint16_t* entries = table->Entries();
    size_t left = static_cast<size_t>(table->Rows()) * static_cast<size_t>(table->Columns());
    while (left > 0) {
        const size_t count = std::min(left, sizeof(chunk) / 2);
        if (!in.Bytes(chunk, count * 2)) return false;
        for (size_t i = 0; i < count; ++i) entries[i] = static_cast<uint16_t>(chunk[2 * i] | chunk[2 * i + 1] << 8);
        entries += count;
        left -= count;
    }
    return true;
}

void WriteTable(FileOut& out, const PathTable& table) {
    const uint16_t* entries = table.Entries();
    const size_t count = static_cast<size_t>(table.Rows()) * static_cast<size_t>(table.Columns());
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = out.Take(2);
        p[0] = static_cast<uint8_t>(entries[i]);
        p[1] = static_cast<uint8_t>(entries[i] >> 8);
    }
}

// The checksum of a whole file from where it stands.
uint32_t FileChecksum(std::FILE* file) {
    PathCacheCrc crc;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) crc.Update(chunk, got);
    return crc.Value();
}

bool Finite(const CheckpointRecord& r) {
    const float floats[] = {r.m_Pos.x,      r.m_Pos.y,      r.m_Pos.z,  r.m_Rotation.x, r.m_Rotation.y,
                            r.m_Rotation.z, r.m_Rotation.w, r.m_Radius, r.m_Weight,     r.m_WaitTime};
    return std::all_of(std::begin(floats), std::end(floats), [](float f) { return std::isfinite(f); });
}

}  // namespace

// ---------------------------------------------------------------------------
// The module's graph

aiPathCache::~aiPathCache() { Clear(); }

void aiPathCache::Create(const char* worldName) {
    CallOrderTrace("aiPathCache::Create");
    if (s_pGraph) return;
    s_pGraph = new (std::nothrow) aiPathCache();
    if (s_pGraph) s_pGraph->Load(worldName ? worldName : "");
}

void aiPathCache::ForgetWriteFailure() { s_bWriteFailureReported = false; }

void aiPathCache::Free() {
    CallOrderTrace("aiPathCache::Free");
    delete s_pGraph;
    s_pGraph = nullptr;
}

void aiPathCache::RegisterNodes() {
    CallOrderTrace("aiPathCache::RegisterNodes");
    const ClassHandle wayPoint = g_pEngine->GetClass("aiWayPoint");
    const ClassHandle route = g_pEngine->GetClass("aiRoute");
    for (ObjectHandle object = g_pEngine->GetNextObject(nullptr); object; object = g_pEngine->GetNextObject(object))
        if (IsOfClass(object, wayPoint) || IsOfClass(object, route)) g_pEngine->RemoveObject(object);
}

bool aiPathCache::SegmentClear(const Vector3& from, const Vector3& to) { return SegmentClearFrom(from, to); }

void aiPathCache::Clear() {
    if (g_pEngine)
        for (StringHandle name : m_NameHandles) g_pEngine->FreeHString(name);
    m_NameHandles.clear();
    m_Nodes.clear();
    m_Links.Free();
    m_Routes.Free();
    for (auto& records : m_Records) records.clear();
    m_RouteRecords.clear();
    m_HideSpots.clear();
    m_HideSpotCursor = 0;
}

void aiPathCache::Load(const char* worldName) {
    // Whole names, however long the world's: a cut name would be another file.
    const std::string aiName = std::string("kestrane\\") + worldName + ".AI";
    const std::string datName = std::string("kestrane\\") + worldName + ".DAT";
    std::FILE* cache = os::OpenFileNoCase(aiName.c_str(), "rb");
    uint32_t checksum = 0;
    if (std::FILE* world = os::OpenFileNoCase(datName.c_str(), "rb")) {
        checksum = FileChecksum(world);
        std::fclose(world);
    }
    const bool loaded = cache && LoadFile(cache, checksum);
    if (cache) std::fclose(cache);
    if (loaded) {
        g_pEngine->ConsolePrint("Paths loaded from file, instead of calculated.\n");
        return;
    }
    if (!ComputePaths()) return;
    // A file that cannot be written leaves the graph in memory only; the
    // first such file of a session is named on the console.
    std::FILE* out = os::OpenFileNoCase(aiName.c_str(), "wb");
    bool saved = out && SaveFile(out, checksum);
    if (out && std::fclose(out) != 0) saved = false;
    if (saved || s_bWriteFailureReported) return;
    s_bWriteFailureReported = true;
    std::string shown = aiName;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    g_pEngine->ConsolePrint("The path cache \"%s\" could not be written: the paths are computed at every level start\n",
                            shown.c_str());
}

// ---------------------------------------------------------------------------
// The file

bool aiPathCache::LoadFile(std::FILE* file, uint32_t checksum) {
    Clear();
    if (!file) return false;
    FileIn in(file);
    uint8_t header[kHeaderBytes];
    if (!in.Bytes(header, 4) || GetF32(header) != kVersion) return false;
    if (!in.Bytes(header + 4, 4)) return false;
    const uint32_t stored = GetU32(header + 4);
    if (checksum == 0 || stored == 0 || stored != checksum) return false;
    if (!in.Bytes(header + 8, 20)) return false;
    int32_t counts[5];
    for (int i = 0; i < 5; ++i) counts[i] = static_cast<int32_t>(GetU32(header + 8 + 4 * i));
    if (std::any_of(counts, counts + 5, [](int32_t c) { return c < 0; })) return false;

    // Nothing is allocated until the counts agree with the file's length.
    const int64_t n = counts[0];
    if (n > kMaxPathNodes) return false;
    const int64_t expected = int64_t{kHeaderBytes} + kNodeBytes * n +
                             int64_t{kCheckpointBytes} * (int64_t{counts[1]} + counts[2]) +
                             int64_t{kSniperNestBytes} * counts[3] + int64_t{RouteRecord::kSize} * counts[4] +
                             4 * n * n;
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
    const long length = std::ftell(file);
    if (length < 0 || std::fseek(file, here, SEEK_SET) != 0 || length != expected) return false;

    if (!ReadBody(file, counts) || !IsSound()) {
        Clear();
        return false;
    }
    return true;
}

bool aiPathCache::ReadBody(std::FILE* file, int32_t counts[5]) {
    const int32_t n = counts[0];
    try {
        m_Nodes.resize(static_cast<size_t>(n));
        for (int kind = 0; kind < kCheckpointKindCount; ++kind) m_Records[kind].resize(static_cast<size_t>(counts[1 + kind]));
        m_RouteRecords.resize(static_cast<size_t>(counts[4]));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!m_Links.Allocate(n, kNoPath) || !m_Routes.Allocate(n, kNoPath)) return false;

    FileIn in(file);
    uint8_t block[RouteRecord::kSize];
    for (PathNode& node : m_Nodes) {
        if (!in.Bytes(block, kNodeBytes)) return false;
        node.m_X = GetF32(block);
        node.m_Y = GetF32(block + 4);
        node.m_Z = GetF32(block + 8);
        node.m_Radius = GetF32(block + 12);
        node.m_Flags = GetU32(block + 16);
    }
    for (int kind = 0; kind < kCheckpointKindCount; ++kind) {
        const bool withName = kind != CHECKPOINT_SNIPER_NEST;
        for (CheckpointRecord& record : m_Records[kind]) {
            if (!in.Bytes(block, withName ? kCheckpointBytes : kSniperNestBytes)) return false;
            GetRecord(block, &record, withName);
        }
    }
    for (RouteRecord& route : m_RouteRecords)
        if (!in.Bytes(route.m_Bytes, RouteRecord::kSize)) return false;
    return ReadTable(in, &m_Links) && ReadTable(in, &m_Routes);
}

// What the queries rely on: finite nodes of a radius not below 0 (no walker
// would ever count as at one of negative radius), finite records, record
// nodes in range, a link table with a zero diagonal, no link of cost 0 (its
// routes run in a circle) and the same both ways, and routes that name nodes
// (or none) with [a][a] = a and lead to their goal: followed from any node,
// the entries of row a reach a without running in a circle or breaking off,
// so a bot's walk ends.
bool aiPathCache::IsSound() const {
    const int32_t n = NodeCount();
    for (const PathNode& node : m_Nodes)
        if (!std::isfinite(node.m_X) || !std::isfinite(node.m_Y) || !std::isfinite(node.m_Z) ||
            !std::isfinite(node.m_Radius) || node.m_Radius < 0.0f)
            return false;
    for (const auto& records : m_Records)
        for (const CheckpointRecord& record : records)
            if (!Finite(record) || record.m_Node < 0 || record.m_Node >= n) return false;
    for (int32_t a = 0; a < n; ++a) {
        if (m_Links.At(a, a) != 0 || m_Routes.At(a, a) != a) return false;
        for (int32_t b = 0; b < n; ++b) {
            const uint16_t route = m_Routes.At(a, b);
            if (route != kNoPath && route >= n) return false;
            if (b > a && (m_Links.At(a, b) == 0 || m_Links.At(a, b) != m_Links.At(b, a))) return false;
        }
    }
    enum : uint8_t { kUnknown, kOnChain, kLeads };
    std::vector<uint8_t> state(static_cast<size_t>(n));
    std::vector<int32_t> chain;
    for (int32_t a = 0; a < n; ++a) {
        std::fill(state.begin(), state.end(), kUnknown);
        state[a] = kLeads;
        for (int32_t b = 0; b < n; ++b) {
            if (m_Routes.At(a, b) == kNoPath) continue;
            chain.clear();
            int32_t at = b;
            while (state[at] == kUnknown) {
                state[at] = kOnChain;
                chain.push_back(at);
                const uint16_t before = m_Routes.At(a, at);
                if (before == kNoPath) return false;
                at = before;
            }
            if (state[at] == kOnChain) return false;
            for (int32_t node : chain) state[node] = kLeads;
        }
    }
    return true;
}

bool aiPathCache::SaveFile(std::FILE* file, uint32_t checksum) const {
    if (!file) return false;
    FileOut out(file);
    uint8_t* header = out.Take(kHeaderBytes);
    PutF32(header, kVersion);
    PutU32(header + 4, checksum);
    const size_t counts[5] = {m_Nodes.size(), m_Records[0].size(), m_Records[1].size(), m_Records[2].size(),
                              m_RouteRecords.size()};
    for (int i = 0; i < 5; ++i) PutU32(header + 8 + 4 * i, static_cast<uint32_t>(counts[i]));
    for (const PathNode& node : m_Nodes) {
        uint8_t* p = out.Take(kNodeBytes);
        PutF32(p, node.m_X);
        PutF32(p + 4, node.m_Y);
        PutF32(p + 8, node.m_Z);
        PutF32(p + 12, node.m_Radius);
        PutU32(p + 16, node.m_Flags);
    }
    for (int kind = 0; kind < kCheckpointKindCount; ++kind)
        for (const CheckpointRecord& record : m_Records[kind]) PutRecord(out, record, kind != CHECKPOINT_SNIPER_NEST);
    for (const RouteRecord& route : m_RouteRecords) std::memcpy(out.Take(RouteRecord::kSize), route.m_Bytes, RouteRecord::kSize);
    WriteTable(out, m_Links);
    WriteTable(out, m_Routes);
    return out.Flush();
}

// ---------------------------------------------------------------------------
// Computing the graph

bool aiPathCache::ComputePaths() {
    Clear();
    const ClassHandle wayPointClass = g_pEngine->GetClass("aiWayPoint");
    int32_t teamIds[kTeamSlots];
    const int32_t teams = LevelTeamIds(teamIds);

    // The nodes and the records each kind gets.
    int64_t nodes = 0;
    int64_t records[kCheckpointKindCount] = {};
    for (ObjectHandle object = g_pEngine->GetNextObject(nullptr); object; object = g_pEngine->GetNextObject(object)) {
        const aiWayPoint* wayPoint = AsWayPoint(object, wayPointClass);
        if (!wayPoint) continue;
        ++nodes;
        for (int32_t kind = 0; kind < kCheckpointKindCount; ++kind)
            if (wayPoint->IsCheckpoint(kind)) records[kind] += RecordsOf(*wayPoint, teams);
    }
    if (nodes > kMaxPathNodes) {
        g_pEngine->ConsolePrint("aiPathCache::ComputePaths: %lld waypoints, more than %d: no paths\n",
                                static_cast<long long>(nodes), kMaxPathNodes);
        return false;
    }
    const int32_t n = static_cast<int32_t>(nodes);
    try {
        m_Nodes.resize(static_cast<size_t>(n));
        for (int32_t kind = 0; kind < kCheckpointKindCount; ++kind)
            m_Records[kind].resize(static_cast<size_t>(records[kind]));
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    if (!m_Links.Allocate(n, kNoPath) || !m_Routes.Allocate(n, kNoPath)) {
        g_pEngine->ConsolePrint("aiPathCache::ComputePaths: out of memory for %d waypoints\n", n);
        Clear();
        return false;
    }

    // Nodes in walk order, and each checkpoint's records.
    int32_t index = 0;
    size_t filled[kCheckpointKindCount] = {};
    for (ObjectHandle object = g_pEngine->GetNextObject(nullptr); object && index < n;
         object = g_pEngine->GetNextObject(object)) {
        aiWayPoint* wayPoint = AsWayPoint(object, wayPointClass);
        if (!wayPoint) continue;
        Vector3 pos;
        g_pEngine->GetObjectPos(object, &pos);
        m_Nodes[index] = {pos.x, pos.y, pos.z, wayPoint->m_Radius, wayPoint->NodeFlags()};
        wayPoint->m_NodeIndex = index;
        for (int32_t kind = 0; kind < kCheckpointKindCount; ++kind) {
            if (!wayPoint->IsCheckpoint(kind)) continue;
            std::vector<CheckpointRecord>& list = m_Records[kind];
            const int32_t count = RecordsOf(*wayPoint, teams);
            if (filled[kind] + count > list.size()) continue;
            CheckpointRecord record;
            record.m_Pos = pos;
            g_pEngine->GetObjectRotation(object, &record.m_Rotation);
            record.m_Radius = wayPoint->m_Radius;
            record.m_Node = index;
            record.m_WaitTime = wayPoint->m_WaitTime;
            const int32_t linked = TeamIdOfName(wayPoint->TeamLink());
            record.m_Team = linked >= 0 ? linked : (teams > 0 ? teamIds[0] : -2);
            record.m_ObjectiveLink = LinkOf(*wayPoint);
            record.m_hObjective = ResolveObjective(record.m_ObjectiveLink.c_str(), kind == CHECKPOINT_NPC);
            record.m_ObjectiveWord = HandleWord(record.m_hObjective);
            list[filled[kind]++] = record;
            // Without a team link every other team gets its copy.
            for (int32_t t = 1; t < count; ++t) {
                record.m_Team = teamIds[t];
                list[filled[kind]++] = record;
            }
        }
        ++index;
    }

    ComputeWeights();
    ComputeLinks();
    if (!BuildRouteTable(m_Links, &m_Routes)) {
        g_pEngine->ConsolePrint("aiPathCache::ComputePaths: out of memory for %d waypoints\n", n);
        Clear();
        return false;
    }
    return true;
}

// Each record gets 1/c, c being the records of its team whose objective is
// its own or none; a record whose group an earlier record opened is skipped.
void aiPathCache::ComputeWeights() {
    for (auto& list : m_Records) {
        const size_t count = list.size();
        for (size_t r = 0; r < count; ++r) {
            const CheckpointRecord& record = list[r];
            bool opened = false;
            for (size_t e = 0; e < r && !opened; ++e)
                opened = list[e].m_Team == record.m_Team &&
                         (list[e].m_hObjective == record.m_hObjective || list[e].m_hObjective == nullptr);
            if (opened) continue;
            auto inGroup = [&](const CheckpointRecord& other) {
                return other.m_Team == record.m_Team &&
                       (other.m_hObjective == record.m_hObjective || other.m_hObjective == nullptr);
            };
            const float weight = 1.0f / static_cast<float>(std::count_if(list.begin(), list.end(), inGroup));
            const int32_t team = record.m_Team;
            const ObjectHandle objective = record.m_hObjective;
            for (CheckpointRecord& other : list)
                if (other.m_Team == team && (other.m_hObjective == objective || other.m_hObjective == nullptr))
                    other.m_Weight = weight;
        }
    }
}

// Two nodes link when their radii overlap the distance between them, neither
// radius is below their height difference, and they are both doors, both
// breakable, or a segment from either reaches the other. The cost is the
// distance truncated, at least 1 and at most 65534 (65535 means no link):
// two nodes joined at no cost would each be the other's way on, and a route
// through them would run between them for ever.
void aiPathCache::ComputeLinks() {
    const int32_t n = NodeCount();
    for (int32_t i = 0; i < n; ++i) m_Links.At(i, i) = 0;
    for (int32_t i = 0; i < n; ++i) {
        const PathNode& a = m_Nodes[i];
        for (int32_t j = i + 1; j < n; ++j) {
            const PathNode& b = m_Nodes[j];
            const float d = Distance(a, b);
            if (!(a.m_Radius + b.m_Radius > d)) continue;
            const float rise = std::fabs(a.m_Y - b.m_Y);
            if (rise > a.m_Radius || rise > b.m_Radius) continue;
            const bool doors = (a.m_Flags & b.m_Flags & PATHNODE_DOOR) != 0;
            const bool breakables = (a.m_Flags & b.m_Flags & PATHNODE_BREAKABLE) != 0;
            bool linked = doors || breakables;
            // A hit at the far node's distance or beyond does not cut the link.
            for (int end = 0; end < 2 && !linked; ++end) {
                const Vector3 from = NodePos(end == 0 ? a : b);
                linked = SegmentClearFrom(from, NodePos(end == 0 ? b : a)) || (g_SegmentHit.m_Point - from).Length() >= d;
            }
            if (!linked) continue;
            const uint16_t cost = d >= 65534.0f ? 65534 : d < 1.0f ? 1 : static_cast<uint16_t>(d);
            m_Links.At(i, j) = cost;
            m_Links.At(j, i) = cost;
        }
    }
}

// ---------------------------------------------------------------------------
// Level start

void aiPathCache::BuildGraph() {
    const ClassHandle wayPointClass = g_pEngine->GetClass("aiWayPoint");
    int32_t teamIds[kTeamSlots];
    const int32_t teams = LevelTeamIds(teamIds);
    std::vector<StringHandle> previous;
    previous.swap(m_NameHandles);

    // The walk meets the checkpoints in the order their records were made;
    // records a changed world would run past are left as they are.
    size_t reached[kCheckpointKindCount] = {};
    for (ObjectHandle object = g_pEngine->GetNextObject(nullptr); object; object = g_pEngine->GetNextObject(object)) {
        const aiWayPoint* wayPoint = AsWayPoint(object, wayPointClass);
        if (!wayPoint) continue;
        for (int32_t kind = 0; kind < kCheckpointKindCount; ++kind) {
            if (!wayPoint->IsCheckpoint(kind)) continue;
            std::vector<CheckpointRecord>& list = m_Records[kind];
            const size_t count = static_cast<size_t>(RecordsOf(*wayPoint, teams));
            const size_t first = reached[kind];
            reached[kind] += count;
            if (first + count > list.size()) continue;
            const ObjectHandle objective = ResolveObjective(wayPoint->ObjectiveLink(), kind == CHECKPOINT_NPC);
            StringHandle name = nullptr;
            if (kind != CHECKPOINT_SNIPER_NEST) {
                char text[kNameCapacity] = {};
                g_pEngine->GetObjectNameBuf(object, text, sizeof(text));
                name = g_pEngine->CreateHString(text);
                if (name) m_NameHandles.push_back(name);
            }
            for (size_t r = first; r < first + count; ++r) {
                list[r].m_ObjectiveLink = LinkOf(*wayPoint);
                list[r].m_hObjective = objective;
                list[r].m_ObjectiveWord = HandleWord(objective);
                if (kind == CHECKPOINT_SNIPER_NEST) continue;
                list[r].m_hName = name;
                list[r].m_NameWord = HandleWord(name);
            }
        }
        g_pEngine->RemoveObject(object);
    }

    // Records whose waypoint the walk no longer meets (gone since an earlier
    // level start) find their objective again by its link: the objective of
    // the last start may have been made anew, and its handle would name nothing.
    for (int32_t kind = 0; kind < kCheckpointKindCount; ++kind) {
        std::vector<CheckpointRecord>& list = m_Records[kind];
        for (size_t r = std::min(reached[kind], list.size()); r < list.size(); ++r) {
            if (list[r].m_ObjectiveLink.empty()) continue;
            list[r].m_hObjective = ResolveObjective(list[r].m_ObjectiveLink.c_str(), kind == CHECKPOINT_NPC);
            list[r].m_ObjectiveWord = HandleWord(list[r].m_hObjective);
        }
    }

    // Names no record holds any more go; those of records left alone stay.
    std::vector<StringHandle> held;
    for (const auto& list : m_Records)
        for (const CheckpointRecord& record : list)
            if (record.m_hName) held.push_back(record.m_hName);
    std::sort(held.begin(), held.end());
    for (StringHandle name : previous) {
        if (std::binary_search(held.begin(), held.end(), name)) m_NameHandles.push_back(name);
        else g_pEngine->FreeHString(name);
    }

    CollectHideSpots();
}

void aiPathCache::CollectHideSpots() {
    m_HideSpots.clear();
    m_HideSpotCursor = 0;
    const ClassHandle hideClass = g_pEngine->GetClass("aiHostageHide");
    for (ObjectHandle object = g_pEngine->GetNextObject(nullptr); object; object = g_pEngine->GetNextObject(object)) {
        if (!IsOfClass(object, hideClass)) continue;
        HideSpot spot;
        g_pEngine->GetObjectPos(object, &spot.m_Pos);
        g_pEngine->GetObjectRotation(object, &spot.m_Rotation);
        m_HideSpots.push_back(spot);
        g_pEngine->RemoveObject(object);
    }
    const int32_t count = HideSpotCount();
    if (count == 0) return;
    const int32_t swaps = DrawIndex(32);
    for (int32_t s = 0; s < swaps; ++s) {
        const int32_t a = DrawIndex(count);
        const int32_t b = DrawIndex(count);
        std::swap(m_HideSpots[a], m_HideSpots[b]);
    }
}

// ---------------------------------------------------------------------------
// Queries

// The nearest candidate first; when something stands between, the nearest
// one in plain sight: candidates in order of distance (then index), each
// tested until one is clear, so the answer is that of testing them all.
int32_t aiPathCache::FindNearestNode(float x, float y, float z, float searchRadius) {
    ++m_NearestQueries;
    const PathNode at{x, y, z, 0.0f, 0};
    auto distanceIfCandidate = [&](const PathNode& node, float* d) {
        if (node.m_Flags & PATHNODE_LADDER) return false;
        if (!(std::fabs(node.m_Y - y) <= kNearestHeightLimit)) return false;
        *d = Distance(node, at);
        return *d < searchRadius;
    };
    const int32_t n = NodeCount();
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        float d;
        if (distanceIfCandidate(m_Nodes[i], &d) && (best < 0 || d < bestDistance)) {
            best = i;
            bestDistance = d;
        }
    }
    const Vector3 from(x, y, z);
    if (best < 0 || SegmentClear(from, NodePos(m_Nodes[best]))) return best;

    m_Candidates.clear();
    for (int32_t i = 0; i < n; ++i) {
        float d;
        if (i != best && distanceIfCandidate(m_Nodes[i], &d)) m_Candidates.push_back({d, i});
    }
    std::sort(m_Candidates.begin(), m_Candidates.end());
    for (const auto& [d, i] : m_Candidates)
        if (SegmentClear(from, NodePos(m_Nodes[i]))) return i;
    return -1;
}

int32_t aiPathCache::NextHop(int32_t row, int32_t column) const {
    const int32_t n = NodeCount();
    if (row < 0 || row >= n || column < 0 || column >= n) return -1;
    const uint16_t entry = m_Routes.At(row, column);
    return entry == kNoPath ? -1 : entry;
}

const PathNode* aiPathCache::GetNode(int32_t index) const {
    return index >= 0 && index < NodeCount() ? &m_Nodes[index] : nullptr;
}

// One draw, scaled to the eligible records: every eligible record is as likely.
int32_t aiPathCache::Pick(int32_t kind, int32_t team, bool anyObjective, ObjectHandle objective, float* waitTime,
                          Rotation* rotation) {
    const uint32_t draw = UTIL_Random();
    const std::vector<CheckpointRecord>& list = m_Records[kind];
    auto eligible = [&](const CheckpointRecord& r) {
        return r.m_Team == team && (r.m_hObjective == nullptr || (anyObjective && r.m_hObjective == objective));
    };
    const int64_t count = std::count_if(list.begin(), list.end(), eligible);
    if (waitTime) *waitTime = 0.0f;
    if (count == 0) return -1;
    int64_t chosen = static_cast<int64_t>((uint64_t{draw} * static_cast<uint64_t>(count)) >> 32);
    for (const CheckpointRecord& record : list) {
        if (!eligible(record) || chosen-- > 0) continue;
        if (waitTime) *waitTime = record.m_WaitTime;
        if (rotation) *rotation = record.m_Rotation;
        return record.m_Node;
    }
    return -1;
}

int32_t aiPathCache::PickBotCheckpoint(int32_t team, ObjectHandle objective, float* waitTime, Rotation* rotation) {
    return Pick(CHECKPOINT_BOT, team, true, objective, waitTime, rotation);
}

int32_t aiPathCache::PickSniperNest(int32_t team, ObjectHandle objective, float* waitTime, Rotation* rotation) {
    return Pick(CHECKPOINT_SNIPER_NEST, team, true, objective, waitTime, rotation);
}

int32_t aiPathCache::PickNpcCheckpoint(int32_t team, float* waitTime, Rotation* rotation) {
    return Pick(CHECKPOINT_NPC, team, false, nullptr, waitTime, rotation);
}

int32_t aiPathCache::FindNpcCheckpointOfObject(ObjectHandle object, float* waitTime, Rotation* rotation) const {
    for (const CheckpointRecord& record : m_Records[CHECKPOINT_NPC]) {
        if (record.m_hObjective != object) continue;
        if (waitTime) *waitTime = record.m_WaitTime;
        if (rotation) *rotation = record.m_Rotation;
        return record.m_Node;
    }
    if (waitTime) *waitTime = 0.0f;
    return -1;
}

int32_t aiPathCache::FindNodeOfObject(StringHandle name) const {
    for (const CheckpointRecord& record : m_Records[CHECKPOINT_NPC])
        if (g_pEngine->CompareHStrings(record.m_hName, name)) return record.m_Node;
    return -1;
}

const HideSpot* aiPathCache::NextHideSpot() {
    if (m_HideSpotCursor >= HideSpotCount()) return nullptr;
    return &m_HideSpots[m_HideSpotCursor++];
}
