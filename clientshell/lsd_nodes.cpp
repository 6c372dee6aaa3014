/*
 * Keeps the level's life-sign nodes and the clients' detector records, and works out which
 * characters and nodes those detectors find in the current frame. Think empties the detection
 * table, updates the local charge and runs ScanFrom for each character that may scan, so the finds
 * of several scanners gather in one table. Nodes must be added before their teams are resolved or
 * their objects bound, because both steps reach only nodes already counted. The list and the
 * detector record are static, so whatever one world leaves in them stays until a Clear or
 * ResetRecorded.
 */
#include "clientshell/lsd_nodes.h"

#include <algorithm>
#include <cmath>

#include "clientshell/game_client_shell.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "clientshell/seam_trace.h"
#include "common/client_scenario.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/surface_table.h"
#include "common/text_clean.h"

namespace {

constexpr int32_t kSpecialtyVip = 6;
constexpr int32_t kSpecialtyIntel = 7;
constexpr int32_t kKindPutAway = 1;
constexpr int32_t kKindHeld = 2;
// Bits tested against a mode's filter. A filter of 7 holds all three; 9 is 1 + 8, so of these it
// passes only the own-team bit, and ScanFrom does not look at the 8.
constexpr int32_t kFilterOwnTeam = 1, kFilterOtherTeams = 2, kFilterNoTeam = 4;
constexpr int32_t kRelationOwn = 0, kRelationEnemy = 1, kRelationOther = 2;
// Beyond this a team-mate's scan does not reach the local table (squared: 960 units).
constexpr float kShareDistanceSquared = 921600.0f;
constexpr float kSkyReach = 16384.0f;

// The three modes: all round and recharging; the front half; a 90-degree cone twice as far.
const LSDData::Mode kModes[LSDData::kModeCount] = {
    {9, 100.0f / 22.0f, 2400.0f, std::cos(3.14159265f)},
    {7, -100.0f / 45.0f, 2400.0f, std::cos(3.14159265f / 2.0f)},
    {7, -100.0f / 22.5f, 6000.0f, std::cos(3.14159265f / 4.0f)},
};

bool IsIntel(const CharacterBase& character) { return character.GetSpecialty() == kSpecialtyIntel; }

// Applied to remote scanners and to targets alike: outside these three states a remote character
// neither scans nor is found. The local player has a separate check in Think.
bool IsInPlay(const CharacterBase& character) {
    const int32_t state = character.GetLifeState();
    return state == 3 || state == 4 || state == 7;
}

// The object's position raised by half the y of its half extents.
bool RaisedPosition(ObjectHandle object, Vector3* out) {
    // Fails only when there is no object or no position. If just the extents cannot be read, the
    // result is still true and the position stays unraised.
    if (!object || g_pEngine->GetObjectPos(object, out) != RESULT_OK) return false;
    Vector3 dims;
    if (g_pEngine->GetObjectDims(object, &dims) == RESULT_OK) out->y += dims.y * 0.5f;
    return true;
}

// Height is left out, so a target on another floor straight above or below counts as distance 0.
float GroundDistance(const Vector3& a, const Vector3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Whether the target lies in the cone along the heading (ground plane); at the scanner itself it does.
bool InCone(const Vector3& from, const Vector3& heading, const Vector3& to, float distance, float cone) {
    // Distance 0 has to be caught here, because the cosine below divides by it.
    if (cone >= 1.0f || distance == 0.0f) return true;
    // The heading must have length 1 or be zero. Heading along z, a target 300 to the side and 400
    // ahead is 500 away and gives 400 / 500 = 0.8, inside the 90-degree cone (about 0.707); 400 to
    // the side and 300 ahead gives 0.6, which only the two wider cones accept.
    const float cosine = (heading.x * (to.x - from.x) + heading.z * (to.z - from.z)) / distance;
    // Rounding can put a target straight behind a hair below -1, outside the all-round cone.
    return std::clamp(cosine, -1.0f, 1.0f) >= cone;
}

// Sky tests stop at the first surface that blocks them and pass through objects.
bool StopsSkyTest(PolyHandle poly, void*) {
    // A surface without a row in the table does not stop the ray, just like one whose blocking
    // value is 0.
    const SurfaceInfo* surface = FindSurface(g_pEngine->GetSurfaceFlags(poly));
    return surface && surface->m_BlockingValue > 0.0f;
}

bool PassObject(ObjectHandle, void*) { return false; }

void Send(uint8_t id) {
    if (EngineMessage* message = g_pEngine->StartMessage(id)) g_pEngine->SendMessage(message);
}

// Takes the handle's address so that it can be nulled: freeing the same handle again then does
// nothing. It is nulled even when the engine is already gone.
void FreeString(StringHandle* handle) {
    if (*handle && g_pEngine) g_pEngine->FreeHString(*handle);
    *handle = nullptr;
}

}  // namespace

bool IsPointUnderSky(const Vector3& point) {
    SegmentQuery query;
    query.m_From = point;
    query.m_To = point + Vector3(0.0f, kSkyReach, 0.0f);
    query.m_Flags = 7;
    query.m_FilterFn = &PassObject;
    query.m_PolyFilterFn = &StopsSkyTest;
    SegmentHit hit;
    // A ray that meets nothing within its reach is reported as an error and counts as not under
    // the sky; open sky has to be a surface that the ray hits.
    if (!g_pEngine->IntersectSegment(query, &hit)) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("lsddata", "IsPointUnderSky: IntersectSegment (%.2f %.2f %.2f)->(%.2f %.2f %.2f) failed.\n",
                               query.m_From.x, query.m_From.y, query.m_From.z, query.m_To.x, query.m_To.y,
                               query.m_To.z);
        return false;
    }
    return g_pEngine->IsSkyPoly(hit.m_hPoly);
}

// ---------------------------------------------------------------------------
// The node list

void LSDNodeList::Add(StringHandle team, StringHandle label) {
    ClientSeamTracef("LSDNodeList::Add %d %d", team ? 1 : 0, label ? 1 : 0);
    if (s_Count >= kCapacity) {
        g_pEngine->ConsolePrint("Life-sign node %i ignored: a level holds at most %i", s_Count + 1, kCapacity);
        return;
    }
    LSDNode& node = s_Nodes[s_Count];
    // Overwrites the handles without freeing them, which leaks nothing because slots from the
    // count on hold no strings. The fresh node is also pending again, so the next ResolveTeams
    // looks its team up.
    node = LSDNode();
    node.m_Index = s_Count;
    node.m_hTeamName = team ? g_pEngine->CopyHString(team) : nullptr;
    node.m_hLabel = label ? g_pEngine->CopyHString(label) : nullptr;
    ++s_Count;
}

// The pending mark is cleared even when the name is not found, so such a node keeps whatever the
// lookup gave until the list is rebuilt. The teams must therefore be known before this runs. A
// node without a team name gets -1.
void LSDNodeList::ResolveTeams() {
    ClientSeamTrace("LSDNodeList::ResolveTeams");
    for (int32_t i = 0; i < s_Count; ++i) {
        LSDNode& node = s_Nodes[i];
        if (!node.m_ResolvePending) continue;
        node.m_Team = node.m_hTeamName ? g_ClientTeamManager.FindTeamByName(node.m_hTeamName) : -1;
        node.m_ResolvePending = 0;
    }
}

void LSDNodeList::Bind(int32_t node, ObjectHandle object, int32_t active) {
    // The index arrives in a server message, so it is checked against the nodes really added, not
    // just the capacity.
    if (node < 0 || node >= s_Count) return;
    s_Nodes[node].m_hObject = object;
    s_Nodes[node].m_Active = active;
}

void LSDNodeList::BindObject(int32_t node, ObjectHandle object) {
    ClientSeamTracef("LSDNodeList::BindObject %d %d", node, object ? 1 : 0);
    Bind(node, object, 1);
}

void LSDNodeList::BindObjectInactive(int32_t node, ObjectHandle object) {
    ClientSeamTracef("LSDNodeList::BindObjectInactive %d %d", node, object ? 1 : 0);
    Bind(node, object, 0);
}

// Drops the handle so that later scans do not ask the engine about a removed object. The node
// keeps its active mark but is skipped until it is bound again. The loop does not stop at the
// first match, since nothing prevents two nodes from sharing an object.
void LSDNodeList::OnObjectRemove(ObjectHandle object) {
    ClientSeamTrace("LSDNodeList::OnObjectRemove");
    if (!object) return;
    for (int32_t i = 0; i < s_Count; ++i)
        if (s_Nodes[i].m_hObject == object) s_Nodes[i].m_hObject = nullptr;
}

void LSDNodeList::Clear() {
    ClientSeamTrace("LSDNodeList::Clear");
    for (LSDNode& node : s_Nodes) {
        // The strings are the node's own copies and must be freed before the assignment below
        // wipes the handles.
        FreeString(&node.m_hTeamName);
        FreeString(&node.m_hLabel);
        node = LSDNode();
    }
    s_Count = 0;
}

// ScanFrom asks only for positions below Count and so uses the result without a null check.
const LSDNode* LSDNodeList::GetNode(int32_t node) { return node >= 0 && node < s_Count ? &s_Nodes[node] : nullptr; }

// ---------------------------------------------------------------------------
// The detector's data

LSDData LSDData::s_The;

// Only the lookup is clamped: a stored mode of 9 reads row 2, but the record still says 9.
const LSDData::Mode& LSDData::ModeRow(int32_t mode) { return kModes[std::clamp(mode, 0, kModeCount - 1)]; }

const LSDDetection& LSDData::GetDetection(int32_t index) {
    static const LSDDetection none;
    return index >= 0 && index < kDetectionCount ? s_The.m_Detections[index] : none;
}

LSDDetection* LSDData::EditDetection(int32_t index) {
    return index >= 0 && index < kDetectionCount ? &s_The.m_Detections[index] : nullptr;
}

LSDDataBase::Entry* LSDData::LocalEntry() { return IsEntry(m_LocalClient) ? &m_Entries[m_LocalClient] : nullptr; }

LSDPair LSDData::GetLocalPair() {
    const Entry* entry = s_The.LocalEntry();
    return entry ? LSDPair{entry->m_Kind, entry->m_Value} : s_The.m_NoClientPair;
}

void LSDData::SetLocalPair(const LSDPair& pair) {
    if (Entry* entry = s_The.LocalEntry()) {
        entry->m_Kind = pair.kind;
        entry->m_Value = pair.value;
    } else {
        s_The.m_NoClientPair = pair;
    }
}

void LSDData::ResetRecorded() {
    for (LSDDetection& entry : s_The.m_Detections) entry = LSDDetection();
    s_The.LSDDataBase::Clear();
    s_The.m_NoClientPair = LSDPair();
    s_The.m_Position = Vector3();
    s_The.m_LocalClient = -1;
    s_The.m_NoClientReported = false;
    s_The.m_Charge = kFullCharge;
}

void LSDData::Clear() {
    ClientSeamTrace("LSDDataBase::Clear");
    // The qualified name reaches the base class; a plain Clear would call this same function again
    // without end. SetValue below is qualified for the same reason.
    s_The.LSDDataBase::Clear();
}

void LSDData::SetKind(int32_t index, int32_t kind) {
    ClientSeamTracef("LSDDataBase::SetKind %d %d", index, kind);
    s_The.SetSource(index, kind);
}

void LSDData::SetValue(int32_t index, int32_t value) {
    ClientSeamTracef("LSDDataBase::SetValue %d %d", index, value);
    s_The.LSDDataBase::SetValue(index, value);
}

void LSDData::PutAway(int32_t index) {
    // Only a held detector changes. Kind 0 stays 0, so a character without a detector does not
    // gain one.
    if (s_The.GetKind(index) == kKindHeld) SetKind(index, kKindPutAway);
}

void LSDData::SetLocalClient(int32_t index) {
    ClientSeamTracef("LSDData::SetLocalClient %d", index);
    // An index outside the table becomes -1, which the rest of the class takes as unknown.
    // Clearing the report mark below lets Think report a missing client once more.
    s_The.m_LocalClient = IsEntry(index) ? index : -1;
    s_The.m_NoClientReported = false;
}

// The record changes before the message goes out. The message carries only its id, so the choice
// of id is what tells the server which way the detector went.
void LSDData::SetLocalSourceQueryType(int32_t type) {
    s_The.SetSource(s_The.m_LocalClient, type);
    if (type == kKindHeld) {
        Send(MID_DEPLOYLSD_ALT);
        return;
    }
    if (type != kKindPutAway) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("lsddata", "LSDData::SetLocalSourceQueryType: unknown query type %i\n", type);
    }
    Send(MID_DEPLOYLSD);
}

void LSDData::CycleScanMode(int32_t down) {
    const Entry* entry = s_The.LocalEntry();
    if (!entry) return;
    // The stored value may lie outside the table, so it is clamped before stepping from it.
    const int32_t mode = std::clamp(entry->m_Value, 0, kModeCount - 1);
    // Adding one less than the count steps back without going negative: down from 0 gives (0 + 2)
    // % 3 = 2, and up from 2 gives 3 % 3 = 0.
    SendScanMode(down ? (mode + kModeCount - 1) % kModeCount : (mode + 1) % kModeCount);
}

// Without a local client there is no index to send.
void LSDData::SendScanMode(int32_t mode) {
    if (!s_The.LocalEntry()) return;
    // Stored at once, so the next scan uses the new mode without waiting for the server, and it
    // stays stored even if no message can be started.
    s_The.LSDDataBase::SetValue(s_The.m_LocalClient, mode);
    if (EngineMessage* message = g_pEngine->StartMessage(MID_LSDSCANMODE)) {
        g_pEngine->WriteByte(message, static_cast<uint8_t>(s_The.m_LocalClient));
        g_pEngine->WriteByte(message, static_cast<uint8_t>(mode));
        g_pEngine->SendMessage(message);
    }
}

void LSDData::SetFullLevel() {
    ClientSeamTrace("LSDData::SetFullLevel");
    s_The.m_Charge = kFullCharge;
}

void LSDData::Think() {
    LSDData& d = s_The;
    // Cleared before any early return, so a frame without a usable local player shows nothing.
    // Alpha must start at 0 because the scanners add to it. Kind, label and position keep old
    // values, so they mean something only while active is set.
    for (LSDDetection& entry : d.m_Detections) {
        entry.active = 0;
        entry.alpha = 0.0f;
    }
    if (d.m_LocalClient < 0) {
        if (!d.m_NoClientReported) {
            d.m_NoClientReported = true;
            g_pEngine->SetErrorLocation(__FILE__, __LINE__);
            g_pEngine->ReportError("lsddata", "LSDData::Think: local client not set\n");
        }
        return;
    }
    PlayerClient* local = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
    if (!local || !RaisedPosition(local->GetEngineObject(), &d.m_Position)) return;

    const Entry& own = d.m_Entries[d.m_LocalClient];
    const bool intel = IsIntel(*local);
    if (!intel) {
        const Mode& row = ModeRow(own.m_Kind == kKindHeld ? own.m_Value : 0);
        // A full charge lasts 45 seconds in mode 1 and 22.5 in mode 2; mode 0, also used when the
        // detector is not in hand, refills it in 22. The clamp makes empty exactly 0, which the
        // next test relies on. This runs ahead of the in-play check, so the charge also changes
        // while the player is out of play.
        d.m_Charge = std::clamp(d.m_Charge + g_pClientShell->GetFrameTime() * row.chargeRate, 0.0f, kFullCharge);
        // An empty detector falls back to the recharging mode.
        if (d.m_Charge == 0.0f && !(row.chargeRate > 0.0f)) SendScanMode(0);
        if (!IsInPlay(*local) && !local->IsIntelViewActive()) return;
    }

    for (int32_t i = 0; i < kCharacterCount; ++i) {
        CharacterBase* scanner = i == d.m_LocalClient ? static_cast<CharacterBase*>(local)
                                                      : g_pClientShell->GetOtherPlayer(i);
        if (!scanner) continue;
        // Only a character in play scans, as the local player does: a detector
        // left in a dying or dead hand is never put away.
        if (scanner != local && !IsInPlay(*scanner)) continue;
        const Entry& pair = d.m_Entries[i];
        int32_t row = 0;
        // Intel characters, and the local player with the intel view active, scan even with
        // nothing in hand, using row 0. Others need a detector that is neither missing nor put
        // away.
        if (IsIntel(*scanner) || (scanner == local && local->IsIntelViewActive())) {
            row = pair.m_Kind == kKindHeld ? pair.m_Value : 0;
        } else if (pair.m_Kind == 0 || pair.m_Kind == kKindPutAway) {
            continue;
        } else if (pair.m_Kind == kKindHeld) {
            row = pair.m_Value;
        }
        ScanFrom(row, local, scanner);
    }
}

void LSDData::ScanFrom(int32_t row, PlayerClient* local, CharacterBase* scanner) {
    LSDData& d = s_The;
    if (!local || !scanner || !g_pClientShell) return;
    const Mode& mode = ModeRow(row);
    const int32_t scannerIndex = scanner->GetPlayerIndex();
    const float range = ModeRow(d.GetKind(scannerIndex) == kKindHeld ? d.GetValue(scannerIndex) : 0).range;
    const bool intel = IsIntel(*local) || local->IsIntelViewActive();

    Vector3 localPos, from;
    const ObjectHandle scannerObject = scanner->GetEngineObject();
    if (!RaisedPosition(local->GetEngineObject(), &localPos) || !RaisedPosition(scannerObject, &from)) return;
    // Without intel, a scanner counts only near the local player, height included: offsets of 500
    // and 800 give 890000 and pass, 600 and 800 give 1000000 and do not. The player's own scan is
    // at distance 0.
    if (!intel) {
        const Vector3 apart = from - localPos;
        if (apart.Dot(apart) > kShareDistanceSquared) return;
    }

    Rotation rotation;
    Vector3 right, up, heading;
    g_pEngine->GetObjectRotation(scannerObject, &rotation);
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &heading);
    // Flattened and then scaled back to length 1, because InCone divides by the distance alone.
    heading.y = 0.0f;
    const float headingLength = heading.Length();
    // Looking straight up or down leaves no heading: only the all-round and front-half cones pass.
    heading = headingLength > 0.0f ? heading * (1.0f / headingLength) : Vector3();

    const int32_t localTeam = local->GetTeam();
    const ClientTeam* team = g_ClientTeamManager.FindTeam(localTeam);
    const int32_t alliedTeam = team ? team->m_AlliedTeam : -1;

    for (int32_t v = 0; v < kCharacterCount; ++v) {
        LSDDetection& entry = d.m_Detections[v];
        // A target at full strength has nothing to gain from another scanner.
        if (!(entry.alpha < 1.0f) || v == d.m_LocalClient) continue;
        const OtherPlayerClient* target = g_pClientShell->GetOtherPlayer(v);
        if (!target || !IsInPlay(*target) || !target->GetEngineObject()) continue;
        bool sky = false;
        // The first scanner to find a target this frame settles its kind, label and position;
        // later ones skip this block and only add strength.
        if (!entry.active) {
            const int32_t targetTeam = target->GetTeam();
            bool passes;
            // The test for 0 or more keeps a target without a team from matching the -1 that
            // stands for no allied team.
            if (targetTeam == localTeam || (targetTeam >= 0 && targetTeam == alliedTeam)) {
                entry.kind = targetTeam == localTeam ? kRelationOwn : kRelationOther;
                UTIL_CopyText(entry.label, sizeof(entry.label), target->GetName());
                passes = (mode.filter & kFilterOwnTeam) || intel;
            } else if (targetTeam < 0) {
                entry.kind = kRelationOther;
                entry.label[0] = '\0';
                passes = (mode.filter & kFilterNoTeam) != 0;
            } else {
                // Left before the filter and the sky test, so an enemy VIP is not found by either
                // route.
                if (target->GetSpecialty() == kSpecialtyVip) continue;
                entry.kind = kRelationEnemy;
                entry.label[0] = '\0';
                passes = (mode.filter & kFilterOtherTeams) != 0;
            }
            // Read unraised, because the sky test below starts from the object's own position; the
            // raise follows afterwards.
            if (g_pEngine->GetObjectPos(target->GetEngineObject(), &entry.position) != RESULT_OK) continue;
            if (!passes) {
                // With intel, a target the filter refuses is still found under open sky. In mode
                // 0, 9 & 2 is 0, so enemies take this route.
                if (!intel || !IsPointUnderSky(entry.position)) continue;
                sky = true;
            }
            Vector3 dims;
            if (g_pEngine->GetObjectDims(target->GetEngineObject(), &dims) == RESULT_OK)
                entry.position.y += dims.y * 0.5f;
        }
        // These two cases skip range and cone and show at full strength. Allied characters do not:
        // they pass the filter under intel but must still be in reach.
        if (sky || (intel && entry.kind == kRelationOwn)) {
            entry.alpha = 1.0f;
        } else {
            const float distance = GroundDistance(from, entry.position);
            if (distance > range) continue;
            if (!InCone(from, heading, entry.position, distance, mode.coneCosine)) continue;
            // Strength falls evenly with distance and adds up over scanners. At range 2400, one
            // scanner 1800 away gives 0.25 and a second 960 away adds 0.6, making 0.85; the sum
            // stops at 1.
            entry.alpha = distance == 0.0f ? 1.0f : std::min(1.0f, entry.alpha + 1.0f - distance / range);
        }
        entry.active = 1;
    }

    // Nodes follow the characters in the table, so node 5 is entry 41. They have no strength to
    // add up: the first scanner that reaches one settles it, and intel does not exempt them from
    // filter, range or cone.
    for (int32_t n = 0; n < LSDNodeList::Count(); ++n) {
        LSDDetection& entry = d.m_Detections[kCharacterCount + n];
        const LSDNode* node = LSDNodeList::GetNode(n);
        if (entry.active || !node->m_Active || !node->m_hObject) continue;
        if (node->m_Team == localTeam) {
            if (!(mode.filter & kFilterOwnTeam)) continue;
            entry.kind = kRelationOwn;
            UTIL_CopyText(entry.label, sizeof(entry.label), g_pEngine->GetHStringText(node->m_hLabel));
        } else {
            const bool noTeam = node->m_Team < 0;
            if (!(mode.filter & (noTeam ? kFilterNoTeam : kFilterOtherTeams))) continue;
            entry.kind = noTeam ? kRelationOther : kRelationEnemy;
            entry.label[0] = '\0';
        }
        if (!RaisedPosition(node->m_hObject, &entry.position)) continue;
        const float distance = GroundDistance(from, entry.position);
        if (distance > range || !InCone(from, heading, entry.position, distance, mode.coneCosine)) continue;
        // Set last, since kind, label and position may already be written for a node that then
        // fails the range or cone test.
        entry.active = 1;
    }
}
