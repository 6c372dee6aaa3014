// How a bot equips itself: selling back and buying a loadout for its
// specialty at each spawn, and keeping a usable weapon in hand.
#include "object/ai_services.h"

void aiPlayer::BuyLoadout() {}
void aiPlayer::ChooseHeldItem() { SelectFirstUsableWeapon(); }
void aiPlayer::SelectBestWeapon() {}
void aiPlayer::SelectFirstUsableWeapon() {}
bool aiPlayer::PickUpNearbyGun() { return false; }
int32_t aiPlayer::SelectGrenade() { return 0; }
int32_t aiPlayer::SelectDetector() { return 0; }
int32_t aiPlayer::SelectMedicPack() { return 0; }
bool aiPlayer::HasFragGrenade() const { return false; }
bool aiPlayer::HasAutomaticGun() { return false; }
uint16_t aiPlayer::GetItemPrice(int32_t) { return 0; }
