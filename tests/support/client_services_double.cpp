/*
 * Client builds get recording versions of the sound, fog, equipment and HUD services here, so
 * shared code can run without the real client. A double appends its name and arguments to one log,
 * then returns a fixed success or the answer a test set beforehand; the crosshair query alone
 * answers without logging. Answers live in process-wide variables and last until set again, so a
 * changed one carries over into later tests of the same process.
 */
#include "tests/support/client_services_double.h"

#if defined(KN_CLIENT_BUILD)

#include "common/client_services.h"
#include "common/world_volumes.h"

namespace kntest {

std::vector<ServiceCall>& ClientServiceCalls() {
    // Built on the first call, so the log is ready even for a service called during static
    // initialization.
    static std::vector<ServiceCall> calls;
    return calls;
}

// Matches the whole recorded string, so a member function needs its class prefix, as in
// "PlayerDamage::GetViewArmTexture". The result is a copy and stays valid while the log grows.
std::vector<ServiceCall> ClientServiceCallsNamed(const std::string& name) {
    std::vector<ServiceCall> found;
    for (const ServiceCall& call : ClientServiceCalls()) {
        if (call.name == name) found.push_back(call);
    }
    return found;
}

namespace {

std::string s_ViewArmTexture = "/skins/hands/default.dtx";
CharacterBase* s_pCrosshairCharacter = nullptr;
uint8_t s_WeaponKick = 1;

}  // namespace

// Null is stored as an empty string, since a std::string can't be assigned from null.
void SetViewArmTexture(const char* skin) { s_ViewArmTexture = skin ? skin : ""; }

void SetCrosshairCharacter(CharacterBase* character) { s_pCrosshairCharacter = character; }

void SetWeaponKickSetting(uint8_t value) { s_WeaponKick = value; }

uint8_t WeaponKickAnswer() { return s_WeaponKick; }

// The pointer is into the stored string and holds only until the next SetViewArmTexture.
const char* ViewArmTextureAnswer() { return s_ViewArmTexture.c_str(); }

CharacterBase* CrosshairCharacterAnswer() { return s_pCrosshairCharacter; }

}  // namespace kntest

using kntest::ClientServiceCalls;

// Sound layer.

bool KnSound_LoadGunSounds(int32_t gunCount) {
    ClientServiceCalls().push_back({"KnSound_LoadGunSounds", {gunCount}, {}, {}});
    return true;
}

void KnSound_SetSurfaceCount(int32_t count) {
    ClientServiceCalls().push_back({"KnSound_SetSurfaceCount", {count}, {}, {}});
}

// The ints hold the surface id first, so variants[i] is found at ints[i + 1], while volumes[i]
// stays at floats[i]. Both arrays need four elements and the four names must not be null.
void KnSound_SetSurfaceSounds(int32_t surfaceId, const char* footstepSet, const char* impactSet,
                              const char* grenadeSet, const char* shellSet, const float volumes[4],
                              const int32_t variants[4]) {
    ClientServiceCalls().push_back({"KnSound_SetSurfaceSounds",
                                    {surfaceId, variants[0], variants[1], variants[2], variants[3]},
                                    {volumes[0], volumes[1], volumes[2], volumes[3]},
                                    {footstepSet, impactSet, grenadeSet, shellSet}});
}

void KnSound_EnterSoundEnv(int32_t soundEnvIndex) {
    ClientServiceCalls().push_back({"KnSound_EnterSoundEnv", {soundEnvIndex}, {}, {}});
}

// Fog: the colour bytes and the pad byte, then the five distances; null records no fields.
void ApplyFogSettings(const FogSettings* fog) {
    // Empty ints and floats tell a null call from settings that are all zero.
    if (fog == nullptr) {
        ClientServiceCalls().push_back({"ApplyFogSettings", {}, {}, {}});
        return;
    }
    ClientServiceCalls().push_back(
        {"ApplyFogSettings",
         {fog->m_Red, fog->m_Green, fog->m_Blue, fog->m_Pad},
         {fog->m_ClipFarZ, fog->m_FogNearZ, fog->m_FogFarZ, fog->m_SkyFogNearZ, fog->m_SkyFogFarZ},
         {}});
}

// Equipment items.

bool KnSound_LoadEquipSounds(int32_t equipCount) {
    ClientServiceCalls().push_back({"KnSound_LoadEquipSounds", {equipCount}, {}, {}});
    return true;
}

const char* PlayerDamage::GetViewArmTexture(CharacterBase* /*character*/) {
    ClientServiceCalls().push_back({"PlayerDamage::GetViewArmTexture", {}, {}, {}});
    return kntest::ViewArmTextureAnswer();
}

CharacterBase* GuiManager::GetCrosshairCharacter() { return kntest::CrosshairCharacterAnswer(); }

// Null text is logged as an empty string, so texts[0] exists for each call.
int HUD_ShowHelpText(const char* text) {
    ClientServiceCalls().push_back({"HUD_ShowHelpText", {}, {}, {text ? text : ""}});
    return 1;
}

uint8_t GameClientShell_GetWeaponKick() {
    ClientServiceCalls().push_back({"GameClientShell_GetWeaponKick", {}, {}, {}});
    return kntest::WeaponKickAnswer();
}

#endif
