// How a bot fights: the enemy scan, engaging, aiming and firing, throwing a
// held grenade, chasing an enemy out of sight, running from a live grenade,
// and the world manager's fight decisions for a bot and its squad.
#include "object/ai_services.h"

void aiWorldManager::OnEnemySeen(aiPlayer*, CharacterBase*, int32_t) {}
void aiWorldManager::OnBotAttacked(aiPlayer*, Actor*) {}
void aiWorldManager::CheckDestructibleInPath(aiPlayer*) {}
