// Mounted gunners: binding to the carrier's socket, aim and shots.
#include "clientshell/phantom_gunners.h"

#include "clientshell/server_messages.h"

#include "common/engine_binding.h"
#include "common/gun_table.h"
#include "common/item_ids.h"
#include "common/util.h"
#include "platform/engine/engine_message.h"

namespace {

// Keeps guns mounted on sockets of carrier objects in place, aims them and replays the shots that
// arrive in messages. Attach binds a record and sets m_Bound, and the array's Update and Clear
// pass over records without it. While an aim object is set, Update turns the gun to it and stores
// the angles relative to the carrier; once the aim is gone, the same offsets hold the gun at that
// angle. A shot message names an item, which goes into the record's own gun before its fire
// starts. Clear removes the gun object and frees the record.
constexpr uint32_t kGunnerUserFlags = 0x10;

// Reads the whole flag word first and writes it back with one bit changed, so the object's other
// flags keep their values.
void SetFlagBit(ObjectHandle object, uint32_t set, uint32_t bit, bool on) {
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(object, set, &flags);
    g_pEngineCommon->SetObjectFlags(object, set, on ? flags | bit : flags & ~bit);
}

}  // namespace

// An offset is the gun's angle minus the carrier's. A gun yaw of 1.5 on a carrier at 1.0 stores
// 0.5, and Update adds that 0.5 to whatever yaw the carrier has later.
void PhantomGunnerClient::StoreOffsets(const Vector3& forward) {
    float pitch = 0.0f, yaw = 0.0f, carrierPitch = 0.0f, carrierYaw = 0.0f;
    UTIL_ForwardToPitchYaw(forward, &pitch, &yaw);
    UTIL_ForwardToPitchYaw(server_messages::ObjectForward(m_hCarrier), &carrierPitch, &carrierYaw);
    m_PitchOffset = pitch - carrierPitch;
    m_YawOffset = yaw - carrierYaw;
}

void PhantomGunnerClient::Attach(ObjectHandle model, ObjectHandle carrier, uint32_t socket) {
    if (!model || !carrier) return;
    m_hObject = m_hModel = model;
    m_hCarrier = carrier;
    m_Socket = socket;
    g_pEngine->SetObjectUserFlags(model, kGunnerUserFlags);
    // A socket the carrier lacks moves nothing: the gun keeps its own place and
    // rests along its own direction.
    Transform place;
    if (g_pEngineModel->GetSocketTransform(carrier, socket, &place, true) == RESULT_OK) {
        g_pEngine->SetObjectPos(model, place.m_Pos);
        g_pEngine->SetObjectRotation(model, place.m_Rot);
    } else {
        g_pEngine->GetObjectRotation(model, &place.m_Rot);
    }
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(place.m_Rot, &right, &up, &forward);
    // The resting direction becomes the offsets, so Update can keep it as the carrier turns, even
    // if no aim object is ever shown.
    StoreOffsets(forward);
    m_Bound = 1;
}

// Any value but 1 hides the gun and drops the aim. Shown with a null aim, the gun is visible and
// rests on its stored offsets.
void PhantomGunnerClient::Show(ObjectHandle aim, uint8_t show) {
    m_hAim = aim;
    SetVisible(show == 1);
    if (show != 1) m_hAim = nullptr;
}

void PhantomGunnerClient::SetVisible(bool on) {
    if (!m_hModel) return;
    SetFlagBit(m_hModel, 0, 0x1, on);
    SetFlagBit(m_hModel, 1, 0x20, on);
}

// Runs for bound records, so the model and carrier are not tested here. The position is set first
// because the aim direction is measured from where the model now stands.
void PhantomGunnerClient::Update() {
    Transform place;
    if (g_pEngineModel->GetSocketTransform(m_hCarrier, m_Socket, &place, true) == RESULT_OK)
        g_pEngine->SetObjectPos(m_hModel, place.m_Pos);
    if (m_hAim) {
        Vector3 aimPos, modelPos;
        g_pEngine->GetObjectPos(m_hAim, &aimPos);
        g_pEngine->GetObjectPos(m_hModel, &modelPos);
        Vector3 d = aimPos - modelPos;
        const float length = d.Length();
        // An aim object exactly at the gun's position would divide by zero; the direction then
        // stays a zero vector.
        if (length != 0.0f) d = d * (1.0f / length);
        Rotation rotation;
        g_pEngineMath->RotationFromVectors(&rotation, d, Vector3(0.0f, 1.0f, 0.0f));
        g_pEngine->SetObjectRotation(m_hObject, rotation);
        Vector3 right, up, forward;
        g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
        // Stored again on every aimed frame, so the last direction is already there when the aim
        // object disappears.
        StoreOffsets(forward);
    } else {
        Rotation carrier;
        g_pEngine->GetObjectRotation(m_hCarrier, &carrier);
        float pitch = 0.0f, yaw = 0.0f;
        UTIL_RotationToPitchYaw(carrier, &pitch, &yaw);
        Rotation rotation;
        // Only the carrier's pitch and yaw are followed; the roll is set to zero.
        g_pEngineMath->SetupEuler(&rotation, pitch + m_PitchOffset, yaw + m_YawOffset, 0.0f);
        g_pEngine->SetObjectRotation(m_hModel, rotation);
    }
    m_Gun.UpdateRemoteFire();
}

// Removes the gun's object only if m_hObject is still set, which lets a caller null it first when
// the engine has already dropped the object. The destructor calls this too, hence the test of
// g_pEngine.
void PhantomGunnerClient::Clear() {
    m_hAim = m_hModel = m_hCarrier = nullptr;
    m_Socket = 0;
    m_Bound = 0;
    if (m_hObject && g_pEngine) g_pEngine->RemoveObject(m_hObject);
    m_hObject = nullptr;
}

bool PhantomGunnerClient::ReadItem(EngineMessage* m, uint8_t* item) {
    *item = m->ReadByte();
    if (m->IsOverrun()) return false;
    if (*item == ITEM_NOTHING) {
        g_pEngine->ConsolePrint("ERROR: ITEM_NOTHING shoot message! (GunClient::OtherPlayerShoot)");
        return false;
    }
    return true;
}

// A gun without an owner starts no remote fire: the shots only set its item.
void PhantomGunnerClient::OtherPlayerShoot(EngineMessage* m) {
    uint8_t item = 0;
    if (!m_hObject || !ReadItem(m, &item)) return;
    m_Gun.SetItemWithAmmo(item, kAttachRefreshOnly, 2, 0);
    m_Gun.OtherPlayerFireOnce(m_hObject);
}

// A burst uses the same start as automatic fire; the difference lies in how the item is set, with
// an ammo argument of 3 here and none there.
void PhantomGunnerClient::OnStartBurstFire(EngineMessage* m) {
    uint8_t item = 0;
    if (!m_hObject || !ReadItem(m, &item)) return;
    m_Gun.SetItemWithAmmo(item, kAttachRefreshOnly, 3, 0);
    m_Gun.OtherPlayerStartAuto(m_hObject);
}

void PhantomGunnerClient::OnStartAutoFire(EngineMessage* m) {
    uint8_t item = 0;
    if (!m_hObject || !ReadItem(m, &item)) return;
    m_Gun.SetItem(item, kAttachRefreshOnly);
    m_Gun.OtherPlayerStartAuto(m_hObject);
}

void PhantomGunnerClient::OnStopFire() { m_Gun.OtherPlayerStopFire(); }

// ---------------------------------------------------------------------------
// The array

void PhantomGunnerClients::Update() {
    ClientSeamTrace("PhantomGunnerClients::Update");
    for (PhantomGunnerClient& gunner : m_Gunners)
        if (gunner.m_Bound) gunner.Update();
}

void PhantomGunnerClients::Clear() {
    ClientSeamTrace("PhantomGunnerClients::Clear");
    for (PhantomGunnerClient& gunner : m_Gunners)
        if (gunner.m_Bound) gunner.Clear();
}

// A gone aim object is let go (the gun keeps its aim relative to the carrier);
// a gone gun model frees the record, a gone carrier clears it.
void PhantomGunnerClients::OnObjectRemove(ObjectHandle object) {
    if (!object) return;
    for (PhantomGunnerClient& gunner : m_Gunners) {
        // Done before the bound test, so that an unbound record does not keep the handle either.
        if (gunner.m_hAim == object) gunner.m_hAim = nullptr;
        if (!gunner.m_Bound) continue;
        // Nulled so that Clear does not remove an object that is already going. When the carrier
        // goes instead, m_hObject stays set and Clear removes the gun with it.
        if (gunner.m_hObject == object || gunner.m_hModel == object) gunner.m_hObject = nullptr;
        if (!gunner.m_hObject || gunner.m_hCarrier == object) gunner.Clear();
    }
}

// Get returns null for an index outside 0 to 15; the message is then left unread.
void PhantomGunnerClients::OtherPlayerShoot(int32_t gunner, EngineMessage* m) {
    ClientSeamTracef("GunClient::OtherPlayerShoot %d", gunner);
    if (PhantomGunnerClient* g = Get(gunner)) g->OtherPlayerShoot(m);
}

void PhantomGunnerClients::OnStartBurstFire(int32_t gunner, EngineMessage* m) {
    ClientSeamTracef("PhantomGunnerClient::OnStartBurstFire %d", gunner);
    if (PhantomGunnerClient* g = Get(gunner)) g->OnStartBurstFire(m);
}

void PhantomGunnerClients::OnStartAutoFire(int32_t gunner, EngineMessage* m) {
    ClientSeamTracef("PhantomGunnerClient::OnStartAutoFire %d", gunner);
    if (PhantomGunnerClient* g = Get(gunner)) g->OnStartAutoFire(m);
}

void PhantomGunnerClients::OnStopFire(int32_t gunner) {
    ClientSeamTracef("PhantomGunnerClient::OnStopFire %d", gunner);
    if (PhantomGunnerClient* g = Get(gunner)) g->OnStopFire();
}

void PhantomGunnerClients::OnAttachWeapon(uint8_t gunner, ObjectHandle model, ObjectHandle carrier, uint32_t socket) {
    ClientSeamTracef("PhantomGunnerClients::OnAttachWeapon %u %d %d %u", gunner, model ? 1 : 0, carrier ? 1 : 0,
                     socket);
    if (PhantomGunnerClient* g = Get(gunner)) g->Attach(model, carrier, socket);
}

void PhantomGunnerClients::OnShowWeapon(uint8_t gunner, uint8_t show, ObjectHandle aim) {
    ClientSeamTracef("PhantomGunnerClients::OnShowWeapon %u %u %d", gunner, show, aim ? 1 : 0);
    if (PhantomGunnerClient* g = Get(gunner)) g->Show(aim, show);
}
