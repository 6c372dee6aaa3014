// Stand-in bodies of later units that need the engine: each reports its call
// (seam_trace.h) and keeps to what its caller hands over.
#include "clientshell/fx_manager.h"
#include "common/character_base.h"
#include "common/client_services.h"
#include "common/engine_binding.h"

// The hit's reader gets the message where its payload starts: the stand-in
// reads the first field, the effect id, to show it.
void FXManager::CreateHitFX(EngineMessage* reader, int32_t own) {
    const uint16_t effect = reader ? reader->ReadWord() : 0;
    ClientSeamTracef("FXManager::CreateHitFX %d %u", own, effect);
}

void PlayerDamage::OnDamageMessage(CharacterBase* character, EngineMessage*) {
    ClientSeamTracef("PlayerDamage::OnDamageMessage %d", character ? character->GetPlayerIndex() : -1);
}
void PlayerDamage::ClearWounds(CharacterBase* character) {
    ClientSeamTracef("PlayerDamage::ClearWounds %d", character ? character->GetPlayerIndex() : -1);
}
int32_t PlayerDamage::GetSkinLayout(CharacterBase*) { return -1; }
bool PlayerDamage::ApplyEyes(CharacterBase* character, int32_t decals[2]) {
    ClientSeamTracef("PlayerDamage::ApplyEyes %d", character ? character->GetPlayerIndex() : -1);
    decals[0] = 1;
    decals[1] = 2;
    return !s_EyesFail;
}
void PlayerDamage::RemoveEyes(CharacterBase* character) {
    ClientSeamTracef("PlayerDamage::RemoveEyes %d", character ? character->GetPlayerIndex() : -1);
}
void PlayerDamage::ApplyCustomDecal(CharacterBase* character, const char* file) {
    ClientSeamTracef("PlayerDamage::ApplyCustomDecal %d %s", character ? character->GetPlayerIndex() : -1,
                     file ? file : "");
}
void PlayerDamage::RemoveCustomDecal(void*) {}

