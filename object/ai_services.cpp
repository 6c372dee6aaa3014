#include "object/ai_services.h"

#include "object/seam_trace.h"

void aiWorldManager::Update() { SeamTrace("aiWorldManager::Update"); }
void aiWorldManager::Reset() { SeamTrace("aiWorldManager::Reset"); }
void aiWorldManager::LevelStart() { SeamTrace("aiWorldManager::LevelStart"); }
void aiWorldManager::OnRadioCommand(Player*, int32_t) {}
void aiWorldManager::OnGunshot(CharacterBase*) {}
void aiWorldManager::OnGrenade(ObjectHandle) {}
void aiWorldManager::ReleaseEscort() {}
void aiWorldManager::OnActorSpawned(CharacterBase*) {}
void aiWorldManager::OnActorRemoved(CharacterBase*) {}
void aiWorldManager::OnActorKilled(CharacterBase*) {}
void aiWorldManager::FindMedic(CharacterBase*) {}

void aiPathCache::Free() { SeamTrace("aiPathCache::Free"); }
void aiPathCache::Create(const char*) { SeamTrace("aiPathCache::Create"); }
void aiPathCache::RegisterNodes() { SeamTrace("aiPathCache::RegisterNodes"); }

void aiPlayer::LoadBotNames() { SeamTrace("aiPlayer::LoadBotNames"); }
