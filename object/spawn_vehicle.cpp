/*
 * Drives a vehicle that carries waiting players along one node path to a drop point and returns
 * home along another. SetManager prepares a round by collecting seats and paths, Place puts
 * players in seats, and Start begins a run. OnUpdate turns elapsed time into fixed steps, Step
 * moves along the legs between nodes, and EndRun switches the route and lets released passengers
 * out. The run state is shared by these methods: m_Direction is 0 on the advance and 1 on the
 * retreat or at home, and m_pRoute and m_NextNode must already name the next run's path when Start
 * is called.
 */
#include "object/spawn_vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/phantom_gunner.h"
#include "object/server_utils.h"
#include "object/team.h"
#include "object/vehicles.h"
#include "object/world_services.h"

using namespace vehicle_util;

namespace {

// The step length and kStepsPerSecond are reciprocals (1 / 0.04 = 25) and must be changed
// together, or legs would no longer last their node's time. Updates are asked for more often than
// steps fall due, so a step starts soon after its time.
constexpr float kStepSeconds = 0.04f;
constexpr float kUpdateSeconds = 0.01f;
constexpr float kStepsPerSecond = 25.0f;
constexpr uint32_t kModelFlags = 0x1A10180;
// Start sets both flags and the return home clears both; at the drop point only the touch flag
// goes, so the parked vehicle stays in view.
constexpr uint32_t kRunFlags = OF_VISIBLE | OF_TOUCH_NOTIFY;
constexpr uint32_t kPassengerClears = 0x22000;  // solid and gravity
constexpr uint32_t kTranslucentTexture = 0x400;
constexpr uint8_t kListenerVehicle = 5;
constexpr uint32_t kStatusFlags = 0x80;
constexpr int32_t kLifeAlive = 3;
constexpr int32_t kLifePlaced = 10;
constexpr size_t kNameCompare = 32;

PropertyDefinition g_SpawnVehicleProps[] = {
    NoProperty(),
    TextProperty("MeshName", 0x4000),
    TextProperty("SkinName0", 0x4000),
    TextProperty("SkinName1", 0x4000),
    TextProperty("SkinName2", 0x4000),
    TextProperty("SkinName3", 0x4000),
    BoolProperty("Active", false),
    BoolProperty("HasBushMaster", true),
    TextProperty("AttachToSpawnManager", 0x2000),
    TextProperty("Sound", 0x4000),
    RealProperty("SoundRadius", 0.0f, 0x400002),
    TextDefaultProperty("VehicleType", "GROUND", 0x20000),
    TextProperty("VPathAdvance", 0x2000),
    TextProperty("VPathRetreat", 0x2000),
    BoolProperty("ReverseOnAdvance", false),
    BoolProperty("ReverseOnRetreat", false),
    VectorProperty("Dims", 25.0f, 25.0f, 25.0f, 0x4005),
    BoolProperty("TranslucentTexture", false),
    RealProperty("Alpha", 1.0f),
};

// The path linked from its first node, in order; a chain that comes back ends where it repeats.
std::vector<VehicleNode*> LinkPath(StringHandle name) {
    std::vector<VehicleNode*> path;
    VehicleNode* first = name ? VehicleNode::FindByName(TextOf(name)) : nullptr;
    if (!first) return path;
    first->LinkNext();
    for (VehicleNode* node = first; node; node = node->m_pNext) {
        // A chain A, B, C that leads back to B gives A, B, C. Without this test the walk over a
        // closed chain would never end.
        if (std::find(path.begin(), path.end(), node) != path.end()) break;
        path.push_back(node);
    }
    return path;
}

float PathTime(const std::vector<VehicleNode*>& path) {
    float time = 0.0f;
    for (const VehicleNode* node : path) time += node->m_Time;
    return time;
}

float LegFraction(const VehicleNode* node) {
    // The share of a leg covered in one step: a node time of 2 s makes 50 steps of 0.02. A time of
    // zero or below 0.04 s counts as one step, which avoids a division by zero, and the upper
    // limit keeps a huge time from giving a fraction of zero.
    return 1.0f / std::max(1.0f, std::min(node->m_Time * kStepsPerSecond, 1.0e7f));
}

}  // namespace

ClassDefinition g_ClassDef_SpawnVehicle = MakeClassDefinition<SpawnVehicle>(
    "SpawnVehicle", &g_ClassDef_BaseVirtual, 0, g_SpawnVehicleProps, &MakeEditorPlugin<VehicleTypePlugin>);

SpawnVehicle::SpawnVehicle() {
    m_ObjectType = OBJTYPE_MODEL;
    m_Kind = kKindVehicle;
}

SpawnVehicle::~SpawnVehicle() {
    FreeNames();
    RemoveGunner();
    VehicleRegistry::Clear();
}

void SpawnVehicle::FreeNames() {
    FreeName(&m_hAdvanceName);
    FreeName(&m_hRetreatName);
    FreeName(&m_hSoundName);
}

void SpawnVehicle::RemoveGunner() {
    // The gunner is an object of its own, held by handle, so one that the engine has already
    // removed is noticed here and not removed again.
    if (m_hGunner && g_pEngine && g_pEngine->HandleToObject(m_hGunner)) g_pEngine->RemoveObject(m_hGunner);
    m_hGunner = nullptr;
}

PhantomGunner* SpawnVehicle::Gunner() const {
    // Resolved anew on each call and null once the gunner is gone or when none was made, so every
    // caller tests the result.
    return m_hGunner ? dynamic_cast<PhantomGunner*>(g_pEngine->HandleToObject(m_hGunner)) : nullptr;
}

void SpawnVehicle::OnPrecreate(ObjectCreateRecord* record) {
    SpawnObject::OnPrecreate(record);
    m_Kind = kKindVehicle;
    record->m_ObjectType = OBJTYPE_MODEL;
    record->m_Flags2 = 0;
    record->m_Flags |= kModelFlags;
    // The default model and skin have to be written before the properties are read; afterwards
    // they would overwrite the level's own choice.
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", "/models/vehicles/default.abc");
    std::snprintf(record->m_SkinNames[0], sizeof(record->m_SkinNames[0]), "%s", "/skins/vehicles/default.dtx");
    ReadFileProp("MeshName", record->m_Filename);
    char key[] = "SkinName0";
    for (int i = 0; i < 4; ++i) {
        // Index 8 is the digit at the end of the key, so i = 2 reads "SkinName2".
        key[8] = static_cast<char>('0' + i);
        ReadFileProp(key, record->m_SkinNames[i]);
    }
    bool flag = false;
    // One variable serves all the boolean reads, so a member is written only when its own read
    // succeeds; otherwise it would take over the value of the property read before it.
    if (ReadBoolProp("TranslucentTexture", &flag)) m_TranslucentTexture = flag ? 1 : 0;
    if (m_TranslucentTexture) record->m_Flags2 |= kTranslucentTexture;
    ReadRealProp("Alpha", &m_Alpha);
    if (ReadBoolProp("HasBushMaster", &flag)) m_HasGun = flag ? 1 : 0;
    char text[PropertyValue::kTextSize] = {};
    if (ReadTextProp("VehicleType", text)) m_Type = VehicleKindOf(text);
    // The handles are overwritten below, so the strings they hold are freed first.
    FreeNames();
    // The buffer still holds the previous property's text. Without this reset, a failed read of
    // Sound could leave "GROUND" from VehicleType as the sound's name.
    text[0] = '\0';
    ReadTextProp("Sound", text);
    m_hSoundName = NewName(text);
    m_SoundRadius = 20000.0f;
    ReadRealProp("SoundRadius", &m_SoundRadius);
    if (ReadBoolProp("ReverseOnAdvance", &flag)) m_ReverseOnAdvance = flag ? 1 : 0;
    if (ReadBoolProp("ReverseOnRetreat", &flag)) m_ReverseOnRetreat = flag ? 1 : 0;
    text[0] = '\0';
    ReadTextProp("VPathAdvance", text);
    m_hAdvanceName = NewName(text);
    text[0] = '\0';
    ReadTextProp("VPathRetreat", text);
    m_hRetreatName = NewName(text);
}

void SpawnVehicle::OnInitialUpdate(uint32_t /*precreateBits*/) {
    if (m_hSoundName) m_Key = VehicleRegistry::Add(m_hObject, TextOf(m_hSoundName), 0, m_SoundRadius);
    g_pEngine->SetObjectFriction(m_hObject, 10000.0f);
    g_pEngine->SetObjectFlagsExtra(m_hObject, 0);
    g_pEngine->SetObjectState(m_hObject, 0);
    g_pEngine->SetBlockingPriority(m_hObject, 255);
    // Its creation flags ask for touches: it harms nobody until a run, also
    // when no manager ever takes it up.
    ChangeObjectFlags(m_hObject, 0, 0, OF_TOUCH_NOTIFY);
    g_pEngine->GetObjectPos(m_hObject, &m_StoredPos);
    g_pEngine->GetObjectRotation(m_hObject, &m_StoredRot);
    m_CurRot = m_StoredRot;
    float r = 1.0f, g = 1.0f, b = 1.0f;
    // The colour is read back first so that setting the alpha leaves red, green and blue as they
    // were.
    g_pEngine->GetObjectColour(m_hObject, &r, &g, &b, nullptr);
    g_pEngine->SetObjectColour(m_hObject, r, g, b, m_Alpha);
    g_pEngine->SetNextUpdate(m_hObject, 1.0f);

    ModelSocket socket = 0;
    // A model without this socket gets no gunner, and the vehicle runs without one.
    if (g_pEngineModel->FindSocket(m_hObject, "Gun0", &socket) != RESULT_OK) return;
    ObjectCreateRecord record;
    auto* gunner = dynamic_cast<PhantomGunner*>(g_pEngine->CreateObject(g_pEngine->GetClass("PhantomGunner"), &record));
    if (!gunner) return;
    m_hGunner = gunner->m_hObject;
    // The gunner is created even when m_HasGun is 0; Mount is told whether there is a gun.
    gunner->Mount(m_hObject, socket, m_Type == VEHICLE_GROUND, m_HasGun != 0);
}

void SpawnVehicle::PlayAnim(ModelAnim anim) {
    AnimTracker* tracker = nullptr;
    if (g_pEngineModel->GetMainTracker(m_hObject, &tracker) != RESULT_OK || !tracker) return;
    g_pEngineModel->SetCurAnim(tracker, anim);
    g_pEngineModel->SetLooping(tracker, true);
}

void SpawnVehicle::FillSeats(const std::vector<SpawnPoint*>& points) {
    m_SeatCount = 0;
    Vector3 low, high;
    for (SpawnPoint* point : points) {
        Seat& seat = m_Seats[m_SeatCount];
        seat = Seat();
        seat.m_pPoint = point;
        point->GetPosition(&seat.m_Pos);
        point->GetRotation(&seat.m_Rot);
        // The first seat starts both corners of the box. The centre is the middle of that box and
        // not the average: seats at x = 0, 10 and 50 give 25, not 20.
        if (m_SeatCount == 0) low = high = seat.m_Pos;
        low = Vector3(std::min(low.x, seat.m_Pos.x), std::min(low.y, seat.m_Pos.y), std::min(low.z, seat.m_Pos.z));
        high = Vector3(std::max(high.x, seat.m_Pos.x), std::max(high.y, seat.m_Pos.y), std::max(high.z, seat.m_Pos.z));
        ++m_SeatCount;
    }
    m_Centre = (low + high) * 0.5f;
}

void SpawnVehicle::SetManager(SpawnManager* manager) {
    // Must come before the seats are refilled below, since it frees the old seats through the
    // spawn points they still refer to.
    ClearHold();
    m_TurnBack = 0;
    // A new round may find it on a run or parked at the drop point (the last
    // run was the advance): it goes home first, so that home stays its start.
    if (m_Moving || m_Direction == 0) {
        g_pEngine->SetObjectPos(m_hObject, m_StoredPos);
        g_pEngine->SetObjectRotation(m_hObject, m_StoredRot);
        m_CurRot = m_StoredRot;
        m_Moving = 0;
        // Start flips the direction before it moves, so 1 here makes the next run an advance.
        m_Direction = 1;
        m_Arrived = 0;
        m_Ready = 1;
        if (PhantomGunner* gunner = Gunner()) gunner->Activate(0);
    }
    // Every round opens with the gun's belt full, as the players' kits are.
    if (PhantomGunner* gunner = Gunner()) gunner->Rearm();
    g_pEngine->GetObjectPos(m_hObject, &m_StoredPos);
    g_pEngine->GetObjectRotation(m_hObject, &m_StoredRot);
    m_pManager = manager;
    m_IdleAnim = g_pEngine->GetAnimIndex(m_hObject, "IdleDoorClosed");
    m_MotionAnim = g_pEngine->GetAnimIndex(m_hObject, "InMotion");
    PlayAnim(m_IdleAnim);

    char name[ObjectCreateRecord::kNameSize] = {};
    g_pEngine->GetObjectNameBuf(m_hObject, name, sizeof(name));
    // The proxy names the vehicle in full, or by its first 32 characters.
    char proxyName[kNameCompare + 1] = {};
    std::snprintf(proxyName, sizeof(proxyName), "%.*s", static_cast<int>(kNameCompare), name);
    m_pFake = SpawnVehicleFake::FindFor(name);
    if (!m_pFake) m_pFake = SpawnVehicleFake::FindFor(proxyName);

    std::vector<SpawnPoint*> points;
    const ClassHandle pointClass = g_pEngine->GetClass("SpawnPoint");
    // A point belongs to this vehicle when its manager name is the vehicle's own name. Only
    // inactive objects of exactly the SpawnPoint class are considered, and the search stops at
    // kSeats, which keeps FillSeats within its array.
    for (ObjectHandle object = g_pEngine->GetNextInactiveObject(nullptr); object && points.size() < kSeats;
         object = g_pEngine->GetNextInactiveObject(object)) {
        if (g_pEngine->GetObjectClass(object) != pointClass) continue;
        auto* point = dynamic_cast<SpawnPoint*>(g_pEngine->HandleToObject(object));
        if (point && point->m_hManagerName && std::strcmp(TextOf(point->m_hManagerName), name) == 0)
            points.push_back(point);
    }
    FillSeats(points);
    if (m_pFake) {
        m_pFake->ClearSolid();
        m_FlagA = 1;
        FillSeats(points);
        m_Centre = m_pFake->m_Pos;
    }
    // Measured last, because a proxy replaces the centre of the seats with its own position.
    for (int32_t i = 0; i < m_SeatCount; ++i) m_Seats[i].m_Offset = m_Seats[i].m_Pos - m_Centre;

    m_Advance = LinkPath(m_hAdvanceName);
    m_Retreat = LinkPath(m_hRetreatName);
    // Hidden at home it harms nobody until its next run.
    ChangeObjectFlags(m_hObject, 0, 0, kRunFlags);
    // The route points at a member vector, whose contents may be replaced each round while the
    // pointer stays good. It is set back to the advance together with the node index, since the
    // two are used as a pair.
    m_pRoute = &m_Advance;
    m_NextNode = 0;
    m_AdvanceTime = PathTime(m_Advance);
    m_RetreatTime = PathTime(m_Retreat);
    // Leaves it to the next OnUpdate to hand the manager's team to the gunner.
    m_GiveTeam = 1;
}

void SpawnVehicle::FreeManagerName() {
    SpawnObject::FreeManagerName();
    FreeNames();
    RemoveGunner();
}

int32_t SpawnVehicle::TakenSeats() const {
    int32_t taken = 0;
    for (int32_t i = 0; i < m_SeatCount; ++i) taken += m_Seats[i].m_Taken ? 1 : 0;
    return taken;
}

bool SpawnVehicle::Carries(const CharacterBase* character) const {
    // Seats know their passengers by engine handle, so the character is cast to reach his; without
    // a handle he counts as not aboard.
    const auto* base = dynamic_cast<const BaseClass*>(character);
    if (!base || !base->m_hObject) return false;
    for (int32_t i = 0; i < m_SeatCount; ++i)
        if (m_Seats[i].m_Taken && m_Seats[i].m_hOccupant == base->m_hObject) return true;
    return false;
}

void SpawnVehicle::Place(CharacterBase* character, Vector3* position, Rotation* rotation, int32_t* pose) {
    auto* base = dynamic_cast<BaseClass*>(character);
    if (!base || !base->m_hObject) return;
    // One still aboard from the last trip keeps his seat.
    for (int32_t i = 0; i < m_SeatCount; ++i)
        if (m_Seats[i].m_Taken && m_Seats[i].m_hOccupant == base->m_hObject) return;
    Seat* seat = nullptr;
    for (int32_t i = 0; i < m_SeatCount && !seat; ++i)
        if (!m_Seats[i].m_Taken) seat = &m_Seats[i];
    // With every seat taken, the call ends without touching position, rotation or pose, just as it
    // does for someone already aboard.
    if (!seat) return;
    seat->m_Taken = 1;
    seat->m_hOccupant = base->m_hObject;
    seat->m_pPoint->Place(character, position, rotation, pose);
    ChangeObjectFlags(base->m_hObject, 0, 0, kPassengerClears);
    m_Loaded = 1;
    m_LoadedTime = g_pEngine->GetTime();
    // A passenger without a client gets his seat all the same, but no message.
    if (ClientHandle client = character->GetClient()) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(kListenerVehicle);
            message->WriteObject(m_hObject);
            SendServerMessage(message, MID_SOUND, client, 1);
        }
    }
}

void SpawnVehicle::FreeSeat(Seat& seat) {
    // The seat keeps its point, position and rotation, so it can be given out again, and LetOut
    // can still read the place of a seat already freed.
    if (seat.m_pPoint) seat.m_pPoint->ClearHold();
    seat.m_Taken = 0;
    seat.m_LetOut = 0;
    seat.m_hOccupant = nullptr;
}

// The passenger steps out at his seat's place, alive.
void SpawnVehicle::LetOut(Seat& seat, Actor* actor) {
    // This is the place FillSeats took from the spawn point, not one worked out from where the
    // vehicle now stands.
    const Vector3 pos = seat.m_Pos;
    const Rotation rot = seat.m_Rot;
    FreeSeat(seat);
    actor->Teleport(pos, rot);
    actor->SetSpawnPosition(pos.x, pos.y, pos.z);
    actor->SetSpawnRotation(rot);
    actor->SetUseSpawnRotation(1);
    actor->Spawn();
    // Set after Spawn, so that these two values hold whatever Spawn left in them.
    actor->SetLifeState(kLifeAlive);
    actor->SetSpawnFlag(0);
}

// At the drop point: those released while it drove in step out now.
void SpawnVehicle::LetOutReleased() {
    for (int32_t i = 0; i < m_SeatCount; ++i) {
        Seat& seat = m_Seats[i];
        // Passengers who have not been released stay seated, and while one remains the vehicle
        // still counts as loaded.
        if (!seat.m_Taken || !seat.m_LetOut) continue;
        // One the round's end has taken out of the wave waits for the next round.
        auto* actor = dynamic_cast<Actor*>(g_pEngine->HandleToObject(seat.m_hOccupant));
        if (actor && actor->GetLifeState() == kLifePlaced)
            LetOut(seat, actor);
        else
            FreeSeat(seat);
    }
    if (TakenSeats() == 0) m_Loaded = 0;
    SeatLeftOver();
}

// Seats freed at the drop point go to the manager's waiting players whom the
// wave's end found with every seat still taken: they ride the next trip. Left
// unseated, nothing would start a trip for them. One already held by a point
// or seated in another of the manager's vehicles keeps his place.
void SpawnVehicle::SeatLeftOver() {
    if (!m_pManager) return;
    for (int32_t i = 0; i < SpawnManager::kWaitingSlots; ++i) {
        CharacterBase* waiting = m_pManager->GetWaiting(i);
        if (!waiting || waiting->GetLifeState() != kLifePlaced) continue;
        if (m_pManager->IsPlaced(waiting)) continue;
        Vector3 position;
        Rotation rotation;
        int32_t pose = 0;
        // There is no test for a free seat, because Place does nothing once all are taken. The
        // position, rotation and pose it writes are not used here.
        Place(waiting, &position, &rotation, &pose);
    }
}

// Still driving in, the manager is done with the released passengers at once,
// but they stay aboard until the drop point.
bool SpawnVehicle::Release(SpawnManager* manager, int32_t force) {
    const bool drivingIn = m_Moving && m_Direction == 0;
    bool released = false;
    for (int32_t i = 0; i < m_SeatCount; ++i) {
        Seat& seat = m_Seats[i];
        // A seat already marked to be let out was dealt with by an earlier call, so its passenger
        // is not released twice and does not make this call return true.
        if (!seat.m_Taken || seat.m_LetOut) continue;
        auto* actor = dynamic_cast<Actor*>(g_pEngine->HandleToObject(seat.m_hOccupant));
        if (!actor) {
            FreeSeat(seat);  // gone meanwhile
            continue;
        }
        // Someone who is not ready keeps his seat unless force is exactly 1.
        if (!actor->IsReadyToSpawn() && force != 1) continue;
        if (ClientHandle client = actor->GetClient()) {
            if (EngineMessage* message = NewServerMessage()) {
                message->WriteByte(0);
                SendServerMessage(message, MID_PLAYER_STATUS, client, kStatusFlags);
            }
        }
        // In play now: this manager's next wave no longer counts down for him.
        actor->m_pCountdown = nullptr;
        actor->m_CountdownToSend = 0;
        released = true;
        if (drivingIn) {
            seat.m_LetOut = 1;
            // The manager's forgetting him is not his leaving the seat.
            const ObjectHandle occupant = seat.m_hOccupant;
            // ForgetCharacter frees any taken seat whose occupant matches the character. With the
            // handle cleared during RemovePlayer, such a call finds no match, and the passenger
            // stays aboard until the drop point.
            seat.m_hOccupant = nullptr;
            if (manager) manager->RemovePlayer(actor);
            seat.m_hOccupant = occupant;
            continue;
        }
        FreeSeat(seat);
        if (manager) manager->RemovePlayer(actor);
        LetOut(seat, actor);
    }
    // Passengers marked during the drive in still hold their seats, so the vehicle stays loaded
    // until LetOutReleased frees them.
    if (TakenSeats() == 0) m_Loaded = 0;
    return released;
}

void SpawnVehicle::ClearHold() {
    for (int32_t i = 0; i < m_SeatCount; ++i) FreeSeat(m_Seats[i]);
    SpawnObject::ClearHold();
    m_Loaded = 0;
    m_Occupied = 0;
}

void SpawnVehicle::ForgetCharacter(CharacterBase* character) {
    auto* base = dynamic_cast<BaseClass*>(character);
    const ObjectHandle object = base ? base->m_hObject : nullptr;
    for (int32_t i = 0; i < m_SeatCount; ++i)
        if (m_Seats[i].m_Taken && m_Seats[i].m_hOccupant == object) FreeSeat(m_Seats[i]);
    if (TakenSeats() == 0) {
        m_Loaded = 0;
        m_Occupied = 0;
    }
}

void SpawnVehicle::AimLeg() {
    // Expects m_NextNode to be the node this leg ends at and m_LegDir to be set already, so it has
    // to run before the index moves on. Vehicles other than ground ones take the node's own
    // rotation instead of facing the way they travel.
    const VehicleNode* node = (*m_pRoute)[m_NextNode];
    if (m_Type != VEHICLE_GROUND) {
        m_TargetRot = node->m_Rot;
        return;
    }
    // A leg of no length is a pause: the heading stays.
    if (m_LegDir.Length() == 0.0f) return;
    const bool advance = m_Direction == 0;
    const bool reverse = advance ? m_ReverseOnAdvance : m_ReverseOnRetreat;
    // A vehicle that reverses looks against its travel: moving along (0, 0, 1), it faces (0, 0,
    // -1).
    m_TargetRot = VehicleLookRotation(reverse ? m_LegDir * -1.0f : m_LegDir);
}

void SpawnVehicle::Start() {
    // A call during the drive in is remembered, and EndRun then starts the retreat on arrival. A
    // call during the drive home is dropped.
    if (m_Moving) {
        if (m_Direction == 0) m_TurnBack = 1;
        return;
    }
    PlayAnim(m_MotionAnim);
    Vector3 pos;
    g_pEngine->GetObjectPos(m_hObject, &pos);
    float length = 0.0f;
    Vector3 from = pos;
    if (m_pRoute) {
        for (size_t i = m_NextNode; i < m_pRoute->size(); ++i) {
            // Sums the way from the present position through the remaining nodes: from x = 0 by
            // nodes at 100 and 250 it is 100 + 150 = 250. The result is raised to at least 1
            // below.
            length += ((*m_pRoute)[i]->m_Pos - from).Length();
            from = (*m_pRoute)[i]->m_Pos;
        }
    }
    m_PathLength = std::max(length, 1.0f);
    // The step clock starts again here so that the time spent parked is not made up: ten seconds
    // of waiting would otherwise turn into about 250 steps in one update.
    m_LastStepTime = g_pEngine->GetTime();
    m_StepCarry = 0.0f;
    // Both paths are needed whichever run is due, so a vehicle with no way back does not leave.
    // The direction has not been flipped yet, so a refused start does not upset the order of runs.
    if (m_Advance.empty() || m_Retreat.empty() || !m_pRoute || m_NextNode >= m_pRoute->size()) return;

    // Flipped before AimLeg, which reads the direction to choose between the two reverse settings.
    m_Direction = m_Direction ? 0 : 1;
    m_LegStart = pos;
    m_LegEnd = (*m_pRoute)[m_NextNode]->m_Pos;
    m_LegDir = Normalised(m_LegEnd - m_LegStart);
    // AimLeg leaves the target alone on a ground leg of no length, so it starts from the present
    // heading. The vehicle then takes the target at once; on later legs Step blends towards it.
    m_TargetRot = m_CurRot;
    AimLeg();
    m_CurRot = m_TargetRot;
    g_pEngine->SetObjectRotation(m_hObject, m_CurRot);
    m_StepFraction = LegFraction((*m_pRoute)[m_NextNode]);
    // While a leg is being driven, the index names the node after the one it is heading for.
    ++m_NextNode;
    m_Progress = 0.0f;
    ChangeObjectFlags(m_hObject, 0, kRunFlags, 0);
    if (m_pFake) {
        m_pFake->ClearSolid();
        m_FlagA = 1;
    }
    m_Moving = 1;
    m_Ready = 0;
    m_Arrived = 0;
    if (PhantomGunner* gunner = Gunner()) gunner->Activate(1);
}

void SpawnVehicle::OnUpdate() {
    g_pEngine->SetNextUpdate(m_hObject, kUpdateSeconds);
    if (m_GiveTeam && m_pManager) {
        if (PhantomGunner* gunner = Gunner()) gunner->SetTeamObject(m_pManager->GetTeam());
        m_GiveTeam = 0;
    }
    // Read back from the engine, so that Step blends from the rotation the object really has.
    g_pEngine->GetObjectRotation(m_hObject, &m_CurRot);
    if (!m_Moving) return;
    const float now = g_pEngine->GetTime();
    const float elapsed = now - m_LastStepTime + m_StepCarry;
    // Returns without touching the clock or the carry, so short frames add up until a whole step
    // is due.
    if (elapsed < kStepSeconds) return;
    // With 0.1 s elapsed this gives 2 steps, and the 0.02 s left over is carried into the next
    // update, so the speed does not depend on the frame rate.
    const int32_t steps = std::max(1, static_cast<int32_t>(elapsed / kStepSeconds));
    // Step may end the run, which stops the loop. If EndRun turns straight back, m_Moving is set
    // again and the remaining steps go to the retreat.
    for (int32_t i = 0; i < steps && m_Moving; ++i) Step();
    m_StepCarry = elapsed - static_cast<float>(steps) * kStepSeconds;
    m_LastStepTime = now;
}

void SpawnVehicle::Step() {
    // Progress can pass 1, as with steps of 0.4 that reach 1.2, so it is capped here and the
    // vehicle lands exactly on the node.
    const Vector3 at = m_LegStart + (m_LegEnd - m_LegStart) * std::min(m_Progress, 1.0f);
    g_pEnginePhysics->TeleportObject(m_hObject, at, 0);
    g_pEngine->BlendRotations(&m_CurRot, m_CurRot, m_TargetRot, VehicleBlendFactor(m_Type));
    g_pEngine->SetObjectRotation(m_hObject, m_CurRot);
    // The position is set before progress grows, so the end of a leg is shown for one step before
    // the next leg or the end of the run is taken up.
    if (m_Progress < 1.0f) {
        m_Progress += std::min(m_StepFraction, 1.0f);
        return;
    }
    if (m_NextNode >= m_pRoute->size()) {
        EndRun();
        return;
    }
    m_LegStart = m_LegEnd;
    m_LegEnd = (*m_pRoute)[m_NextNode]->m_Pos;
    m_LegDir = Normalised(m_LegEnd - m_LegStart);
    AimLeg();
    m_StepFraction = LegFraction((*m_pRoute)[m_NextNode]);
    ++m_NextNode;
    // This step has already placed the vehicle at the start of the new leg, so the next one begins
    // a fraction along it and no step is spent standing on the node.
    m_Progress = std::min(m_StepFraction, 1.0f);
}

void SpawnVehicle::EndRun() {
    PlayAnim(m_IdleAnim);
    // Cleared before anything below, since Start does nothing but note a turn back while this is
    // set.
    m_Moving = 0;
    if (m_Direction == 0) {
        m_pRoute = &m_Retreat;
        m_NextNode = 0;
        ChangeObjectFlags(m_hObject, 0, 0, OF_TOUCH_NOTIFY);
        if (m_pFake) {
            // The flag is cleared on use, so the proxy takes the vehicle's place at this arrival
            // and is not moved again at the next.
            if (m_FakeNotPlaced) {
                m_FakeNotPlaced = 0;
                Vector3 pos;
                g_pEngine->GetObjectPos(m_hObject, &pos);
                m_pFake->SetPosition(pos);
                m_pFake->SetRotation(m_CurRot);
            }
            m_pFake->SetSolid(true);
            m_FlagA = 0;
        }
        m_Arrived = 1;
        LetOutReleased();
        // A start asked for during the drive in is carried out now that the released passengers
        // are out. The route and node index were set to the retreat above, as Start needs them.
        if (m_TurnBack) {
            m_TurnBack = 0;
            Start();
        }
        return;
    }
    // Put back exactly at its stored place, so the retreat path need not end there and no error
    // builds up from trip to trip. The direction stays 1, which makes the next run an advance.
    g_pEngine->SetObjectPos(m_hObject, m_StoredPos);
    g_pEngine->SetObjectRotation(m_hObject, m_StoredRot);
    m_CurRot = m_StoredRot;
    m_pRoute = &m_Advance;
    m_NextNode = 0;
    m_Ready = 1;
    if (PhantomGunner* gunner = Gunner()) gunner->Activate(0);
    ChangeObjectFlags(m_hObject, 0, 0, kRunFlags);  // hidden and harmless at home
}

// Start turns touch notices on and EndRun turns them off, so this handler serves the time of a
// run.
void SpawnVehicle::OnTouch(ObjectHandle other, uint32_t /*forceBits*/) { VehicleRunOver(other); }

void SpawnVehicle::OnCrush(ObjectHandle other) { VehicleRunOver(other); }
