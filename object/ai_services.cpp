#include "object/ai_services.h"

#include "object/seam_trace.h"

void aiWorldManager::Update() { SeamTrace("aiWorldManager::Update"); }
void aiWorldManager::Reset() { SeamTrace("aiWorldManager::Reset"); }
// Of the level start only the graph's part exists so far.
void aiWorldManager::LevelStart() {
    SeamTrace("aiWorldManager::LevelStart");
    if (aiPathCache* graph = aiPathCache::Get()) graph->BuildGraph();
}
void aiWorldManager::OnRadioCommand(Player*, int32_t) {}
void aiWorldManager::OnGunshot(CharacterBase*) {}
void aiWorldManager::OnGrenade(ObjectHandle) {}
void aiWorldManager::ReleaseEscort() {}
void aiWorldManager::OnActorSpawned(CharacterBase*) {}
void aiWorldManager::OnActorRemoved(CharacterBase*) {}
void aiWorldManager::OnActorKilled(CharacterBase*) {}
void aiWorldManager::FindMedic(CharacterBase*) {}


void aiPlayer::LoadBotNames() { SeamTrace("aiPlayer::LoadBotNames"); }
