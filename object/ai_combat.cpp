// How a bot fights: the enemy scan, engaging, aiming and firing, throwing a
// held grenade, chasing an enemy out of sight, running from a live grenade,
// and the world manager's fight decisions for a bot and its squad.
#include "object/ai_services.h"

void aiWorldManager::OnEnemySeen(aiPlayer*, CharacterBase*, int32_t) {}
void aiWorldManager::OnBotAttacked(aiPlayer*, Actor*) {}
void aiWorldManager::CheckDestructibleInPath(aiPlayer*) {}
void aiPlayer::LookForEnemies() {}
void aiPlayer::Engage(ObjectHandle, int32_t) {}
void aiPlayer::AimDirection(ObjectHandle, Vector3*) {}
int32_t aiPlayer::IsFriendInLine(const Rotation&) { return 0; }
void aiPlayer::Chase(ObjectHandle) {}
void aiPlayer::SetChaseTarget(ObjectHandle) {}
void aiPlayer::EvadeGrenade(ObjectHandle) {}
void aiPlayer::OnStateAttack() {}
void aiPlayer::OnStateChase() {}
void aiPlayer::OnStateEvadeGrenade() {}
