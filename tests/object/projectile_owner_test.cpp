// Projectiles whose thrower changes sides while they fly: they still go off,
// but what they do is nobody's, as when the thrower leaves the game.
#include <gtest/gtest.h>

#include "common/item_ids.h"
#include "common/message_ids.h"
#include "tests/object/objective_world.h"

namespace projectile_owner_tests {

class ProjectileOwnerTest : public kntest::ObjectiveWorld {};

// A frag thrown at the thrower's own team goes off after he has joined the
// other side: the team-mate it kills is no enemy kill of his, paid and
// scored; nor is a placed charge his to set off any more.
TEST_F(ProjectileOwnerTest, AThrowerWhoChangesSidesOwnsNoneOfHisProjectiles) {
    Start(kntest::TwoTeamWorld(600, 1, 0));
    Run(0.5f);
    Player* thrower = Standing(1, 0, Vector3(-2000, 56, 0));
    Player* mate = Standing(2, 0, Vector3(0, 56, 0));
    GrenadeBase* frag = ObjectLists::AllocGrenade();
    ASSERT_NE(frag, nullptr);
    frag->Launch(GRENADE_FRAG, "/models/test.abc", "/skins/test.dtx", ITEM_FRAG_GRENADE, 3.0f, 0, 0);
    frag->SetLauncher(thrower);
    frag->SetupMotion(Vector3(0, 56, 40), Vector3());
    GrenadeBase* charge = ObjectLists::AllocGrenade();
    ASSERT_NE(charge, nullptr);
    charge->Launch(GRENADE_REMOTE_C4, "/models/test.abc", "/skins/test.dtx", ITEM_REMOTE_C4, 0.0f, 0, 1);
    charge->SetLauncher(thrower);
    charge->SetupMotion(Vector3(3000, 5, 3000), Vector3());

    SendAs(thrower, MID_TEAM_CHANGE, Long(1));
    ASSERT_EQ(thrower->GetTeam(), 1);
    const int32_t frags = thrower->m_Frags;
    const int32_t cash = thrower->GetCash();
    mate->m_Health = 5.0f;
    Run(3.5f);
    EXPECT_NE(mate->GetLifeState(), 3) << "the frag still goes off";
    EXPECT_EQ(thrower->m_Frags, frags);
    EXPECT_EQ(thrower->GetCash(), cash);
    EXPECT_EQ(frag->GetLauncher(), nullptr);
    EXPECT_EQ(charge->GetLauncher(), nullptr);
    EXPECT_TRUE(charge->IsRecyclable()) << "nobody can set it off";
}

}  // namespace projectile_owner_tests
