/*
 * Cracks and breaks panes through the effects manager and checks what becomes of the shards.
 * ShatterGlassPane leaves a crack's shards in a ShardGroup, listed in m_ShardGroups from oldest to
 * newest. BreakGlass sends shards flying, each as an active effect with its own dynamic row in
 * SpriteFXTable, and an emptied group goes back to m_FreeShardGroups. The tests therefore watch
 * three limited resources together: active effects, dynamic rows and groups. Start has to run
 * before the first use of fx(), which reaches the manager through the shell.
 */
#include <vector>

#include "tests/clientshell/fx_fixture.h"

namespace {

using kntest::FXTest;

class FXGlassTest : public FXTest {
protected:
    // Bit 0x1000 in the second flag word marks glass: with it a break plays game sound 42 or 43,
    // without it sound 64. OF_SOLID matters as well, because a pane's groups are dropped once it
    // is gone.
    ObjectHandle Pane(bool glass = true, const Vector3& pos = Vector3(0, 50, 0)) {
        return MakeObject(OF_VISIBLE | OF_SOLID, pos, glass ? 0x1000u : 0u);
    }
    // The flying shards' instances, oldest first.
    std::vector<SpriteFXInstance*> Shards() {
        std::vector<SpriteFXInstance*> shards;
        for (LinkedListNode* node = fx().m_Active.m_pHead; node; node = node->m_pNext) {
            auto* instance = static_cast<SpriteFXInstance*>(node->m_pData);
            // Shards get their rows from kSpriteFXDefinedRows upward, so the row number alone
            // tells a shard from other effects.
            if (instance->m_Sfx >= kSpriteFXDefinedRows) shards.push_back(instance);
        }
        return shards;
    }
    int32_t RowsInUse() {
        int32_t used = 0;
        // A flag is 1 for a taken row and 0 for a free one, so the sum is the number taken.
        for (int32_t flag : fx().m_DynamicRowUsed) used += flag;
        return used;
    }
    int32_t GameSounds(int32_t id) { return Count("KnSound_PlayGameSound " + std::to_string(id)); }
};

// The throw: speed by pitch and breaker, side spins shared out by the yaw's quarter.
TEST_F(FXGlassTest, BreakingAnUncrackedPaneThrowsItsShardsAwayFromTheBreaker) {
    struct Case {
        const char* name;
        bool breaker;
        Vector3 from;
        float speed;
        Vector3 velocity;  // direction
        float spinX, spinZ;
    };
    // From above, the breaker stands 100 higher and 100 back, a pitch of 45 degrees, so the speed
    // is 150 x (1 - 0.225) = 116.25. A throw along z puts the whole side spin in spinX, one along
    // x puts it in spinZ. Without a breaker the shards go straight up at speed 1.
    const Case cases[] = {
        {"level, along +z", true, Vector3(0, 50, -100), 150.0f, Vector3(0, 0, 1), 6.1086526f, 0.0f},
        {"level, along +x", true, Vector3(-100, 50, 0), 150.0f, Vector3(1, 0, 0), 0.0f, 6.1086526f},
        {"from above", true, Vector3(0, 150, -100), 150.0f * (1.0f - 45.0f * 0.005f), Vector3(0, -0.70710677f, 0.70710677f),
         6.1086526f, 0.0f},
        {"no breaker", false, Vector3(), 1.0f, Vector3(0, 1, 0), 6.1086526f, 0.0f},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectHandle pane = Pane();
        const ObjectHandle breaker = c.breaker ? MakeObject(OF_VISIBLE, c.from) : nullptr;
        trace().clear();
        fx().BreakGlass(pane, breaker);
        const auto shards = Shards();
        ASSERT_GE(shards.size(), 4u);
        ASSERT_LE(shards.size(), 6u);
        // Either sound is accepted, but exactly one may play for a break, however many shards it
        // makes.
        EXPECT_EQ(GameSounds(42) + GameSounds(43), 1);
        EXPECT_EQ(fx().m_FreeShardGroups.m_nCount, FXManager::kShardGroups);
        EXPECT_EQ(RowsInUse(), static_cast<int32_t>(shards.size()));
        for (SpriteFXInstance* shard : shards) {
            const SpriteFXInfo& row = SpriteFXTable[shard->m_Sfx];
            // Flag 0x20 is a model and state 0x10 an object wrapper: the effect carries the shard
            // object that the break made.
            EXPECT_EQ(row.flags, 0x100021u);
            EXPECT_EQ(row.state, 0x12u);
            EXPECT_FLOAT_EQ(row.speed, c.speed);
            EXPECT_FLOAT_EQ(row.spinMin, c.spinX);
            EXPECT_FLOAT_EQ(row.spinMax, 1.3962635f);
            EXPECT_NEAR(row.spin3, c.spinZ, 1e-6f);
            EXPECT_EQ(row.colour[3], 204) << "the shard's own alpha";
            const FXMotion* motion = shard->m_pMotion;
            // From above this gives 116.25 x 0.7071, about 82.2 down and 82.2 forward.
            const Vector3 expected = c.velocity * c.speed;
            EXPECT_NEAR(motion->m_Velocity.x, expected.x, 1e-3f);
            EXPECT_NEAR(motion->m_Velocity.y, expected.y, 1e-3f);
            EXPECT_NEAR(motion->m_Velocity.z, expected.z, 1e-3f);
            EXPECT_EQ(motion->m_BouncesLeft, 1);
            Vector3 dims;
            engine.Physics()->GetObjectDims(shard->m_hEngineObject, &dims);
            EXPECT_EQ(dims, Vector3(1, 1, 1)) << "a cube of its smallest dimension";
        }
        // Clearing has to return the rows too, or the next case would start with fewer to hand
        // out.
        fx().ClearAll();
        EXPECT_EQ(RowsInUse(), 0);
    }
}

TEST_F(FXGlassTest, ShardsFallFadeAfterThreeSecondsAndGoAtTheirEnd) {
    Start();
    const ObjectHandle pane = Pane();
    fx().BreakGlass(pane, MakeObject(OF_VISIBLE, Vector3(0, 50, -100)));
    const auto shards = Shards();
    ASSERT_FALSE(shards.empty());
    // The handle is kept because the instance belongs to the effects' pool and ends before the
    // last check.
    const ObjectHandle piece = shards.front()->m_hEngineObject;
    // A request from outside naming a shard's row would wrap (and in the end
    // remove) the object it names: it makes nothing.
    SpriteFXRequest outside = Request(shards.front()->m_Sfx);
    outside.m_hObject = pane;
    EXPECT_EQ(fx().CreateSpriteFX(outside), nullptr);
    Frame(0.1f);
    EXPECT_NEAR(shards.front()->m_pMotion->m_Velocity.y, -600.0f * 0.1f, 1e-3f) << "1.2 x 0.5 x 1000";
    // With the first frame this makes 3.0 s, the last moment at full alpha: 204 of 255 is 0.8.
    Frames(29, 0.1f);
    EXPECT_NEAR(Alpha(piece), 0.8f, 1e-3f);
    // At 3.5 s half of the alpha is left; the 13 frames after it reach 4.8 s, when the effect must
    // be over.
    Frame(0.5f);
    EXPECT_NEAR(Alpha(piece), 0.8f * 0.5f, 1e-2f);
    Frames(13, 0.1f);
    core().FlushRemovals();
    EXPECT_EQ(ActiveCount(), 0);
    EXPECT_EQ(RowsInUse(), 0);
    standin::ObjectInfo info;
    EXPECT_FALSE(core().Inspect(piece, &info)) << "the shard object went with its effect";
}

// Two cracks: the newer crack's shards fly at up to 220; the older crack's
// drop a quarter of a second later at 5.
TEST_F(FXGlassTest, APaneCrackedTwiceThrowsBothCracksShards) {
    Start();
    const ObjectHandle pane = Pane();
    fx().ShatterGlassPane(pane, Vector3(0, 50, 0), Vector3(0, 0, 1));
    // The counts are read now because the break gives both groups back. The first crack of a pane
    // makes 6 to 8 shards, a further one 4 to 6.
    const int32_t older = static_cast<ShardGroup*>(fx().m_ShardGroups.m_pHead->m_pData)->m_Count;
    fx().ShatterGlassPane(pane, Vector3(0, 50, 0), Vector3(0, 0, 1));
    ASSERT_EQ(fx().m_ShardGroups.m_nCount, 2);
    const int32_t newer = static_cast<ShardGroup*>(fx().m_ShardGroups.m_pTail->m_pData)->m_Count;
    EXPECT_GE(older, 6);
    EXPECT_LE(older, 8);
    EXPECT_GE(newer, 4);
    EXPECT_LE(newer, 6);

    fx().BreakGlass(pane, MakeObject(OF_VISIBLE, Vector3(0, 50, -100)));
    const auto shards = Shards();
    // The break throws the shards already there and makes no new ones: cracks of 7 and 5 give 12.
    ASSERT_EQ(shards.size(), static_cast<size_t>(older + newer));
    EXPECT_EQ(fx().m_ShardGroups.m_nCount, 0);
    for (size_t i = 0; i < shards.size(); ++i) {
        const SpriteFXInfo& row = SpriteFXTable[shards[i]->m_Sfx];
        // The newer crack's shards are started first, so they hold the first places in the active
        // list.
        const bool first = i < static_cast<size_t>(newer);
        EXPECT_FLOAT_EQ(row.speed, first ? 220.0f : 5.0f) << i;
        EXPECT_FLOAT_EQ(row.gravity, first ? 1.2f : 1.7f) << i;
        EXPECT_FLOAT_EQ(row.startDelay, first ? 0.0f : 0.25f) << i;
        EXPECT_FLOAT_EQ(row.spinMin, first ? 6.1086526f : 5.585054f) << i;
        // m_LastEmitTime stays 0 while the start delay runs, which marks the older crack's shards
        // as still waiting; 0.3 s later the 0.25 s delay has passed for them too.
        EXPECT_EQ(shards[i]->m_LastEmitTime != 0.0f, first) << i;
    }
    Frame(0.3f);
    for (SpriteFXInstance* shard : Shards()) EXPECT_NE(shard->m_LastEmitTime, 0.0f);
}

TEST_F(FXGlassTest, ANonGlassBreakableBreaksWithItsOwnSound) {
    Start();
    trace().clear();
    fx().BreakGlass(Pane(false), nullptr);
    const auto shards = Shards();
    EXPECT_GE(shards.size(), 4u);
    EXPECT_LE(shards.size(), 6u);
    EXPECT_EQ(GameSounds(64), 1);
    EXPECT_EQ(GameSounds(42) + GameSounds(43), 0);
}

TEST_F(FXGlassTest, AFailedBreakReleasesItsGroupAndPlaysNothing) {
    Start();
    // Both calls below fail with this result, and each reports under its own name.
    engine.SetBreakWorldModelResult(9);
    trace().clear();
    const ObjectHandle pane = Pane();
    fx().ShatterGlassPane(pane, Vector3(), Vector3(0, 0, 1));
    fx().BreakGlass(pane, nullptr);
    const auto& lines = core().ConsoleLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Error, BreakWorldModel failed, error 9.(FXManager::ShatterGlassPane)");
    EXPECT_EQ(lines.back(), "Error, BreakWorldModel failed, error 9.(FXManager::BreakGlass)");
    EXPECT_EQ(fx().m_FreeShardGroups.m_nCount, FXManager::kShardGroups);
    EXPECT_EQ(GameSounds(42) + GameSounds(43), 0);
    EXPECT_TRUE(Shards().empty());
    // A null pane and one that is not solid are turned away before the engine is asked, so the
    // call count stays at the two failed attempts.
    fx().BreakGlass(nullptr, nullptr);
    fx().ShatterGlassPane(MakeObject(OF_VISIBLE, Vector3(), 0x1000), Vector3(), Vector3());  // not solid
    EXPECT_EQ(engine.BreakWorldModelCalls(), 2);
}

TEST_F(FXGlassTest, TheTwentySixthCrackTakesTheOldestGroup) {
    Start();
    std::vector<ObjectHandle> panes;
    for (int i = 0; i < FXManager::kShardGroups; ++i) {
        panes.push_back(Pane(true, Vector3(i * 100.0f, 0, 0)));
        fx().ShatterGlassPane(panes.back(), Vector3(), Vector3(0, 0, 1));
    }
    ASSERT_EQ(fx().m_FreeShardGroups.m_nCount, 0);
    const ShardGroup* oldest = static_cast<ShardGroup*>(fx().m_ShardGroups.m_pHead->m_pData);
    // The shard's handle is saved first, since the same record is refilled for the new crack and
    // moves to the tail of the list.
    const ObjectHandle oldShard = oldest->m_Shards[0];
    fx().ShatterGlassPane(Pane(), Vector3(), Vector3(0, 0, 1));
    EXPECT_EQ(fx().m_ShardGroups.m_nCount, FXManager::kShardGroups);
    EXPECT_EQ(static_cast<ShardGroup*>(fx().m_ShardGroups.m_pTail->m_pData), oldest);
    core().FlushRemovals();
    standin::ObjectInfo info;
    EXPECT_FALSE(core().Inspect(oldShard, &info)) << "its shards were removed";
}

// With every dynamic row taken, the shards of a break stay where they are, in
// a group of their pane: removed with the group when the pane stops being solid.
TEST_F(FXGlassTest, ShardsWithoutARowStayInAGroupOfThePane) {
    Start();
    for (bool crackedFirst : {false, true}) {
        SCOPED_TRACE(crackedFirst);
        const ObjectHandle pane = Pane();
        if (crackedFirst) fx().ShatterGlassPane(pane, Vector3(0, 50, 0), Vector3(0, 0, 1));
        // Marking the rows by hand leaves none for the break, without needing real effects to fill
        // them.
        for (int32_t& used : fx().m_DynamicRowUsed) used = 1;
        fx().BreakGlass(pane, MakeObject(OF_VISIBLE, Vector3(0, 50, -100)));
        EXPECT_TRUE(Shards().empty());
        // One group in both rounds: a pane cracked before must not end up with a second one beside
        // its first.
        ASSERT_EQ(fx().m_ShardGroups.m_nCount, 1);
        const ShardGroup* group = static_cast<ShardGroup*>(fx().m_ShardGroups.m_pHead->m_pData);
        EXPECT_EQ(group->m_hGlass, pane);
        ASSERT_GE(group->m_Count, 4);
        const ObjectHandle shard = group->m_Shards[0];
        standin::ObjectInfo info;
        EXPECT_TRUE(core().Inspect(shard, &info));
        for (int32_t& used : fx().m_DynamicRowUsed) used = 0;
        engine.Common()->SetObjectFlags(pane, 0, OF_VISIBLE);
        // Two frames of 0.5 s pass the 0.75 s between checks; a single one would not.
        Frames(2, 0.5f);
        core().FlushRemovals();
        EXPECT_EQ(fx().m_ShardGroups.m_nCount, 0);
        EXPECT_FALSE(core().Inspect(shard, &info)) << "the shard went with its group";
    }
}

// Every 0.75 s a pane that is no longer solid loses its cracks' shards.
TEST_F(FXGlassTest, APaneThatStopsBeingSolidLosesItsShards) {
    Start();
    const ObjectHandle pane = Pane();
    fx().ShatterGlassPane(pane, Vector3(), Vector3(0, 0, 1));
    Frame();
    EXPECT_EQ(fx().m_ShardGroups.m_nCount, 1);
    engine.Common()->SetObjectFlags(pane, 0, OF_VISIBLE);
    Frame(0.5f);
    EXPECT_EQ(fx().m_ShardGroups.m_nCount, 1) << "not yet checked";
    Frame(0.5f);
    EXPECT_EQ(fx().m_ShardGroups.m_nCount, 0);
}

// The check's clock is the world's: after a world whose clock ran far (a new
// server counts from 0) the next world's panes are still checked.
TEST_F(FXGlassTest, TheNextWorldsPanesAreCheckedOnItsOwnClock) {
    Start();
    // A last check remembered from about 500 would put off the next one until this clock passed
    // 500.75, while the new world only runs from 2.0 to 3.0.
    core().SetTime(500.0f);
    fx().ShatterGlassPane(Pane(), Vector3(), Vector3(0, 0, 1));
    Frame();
    fx().ClearAll();
    core().SetTime(2.0f);
    const ObjectHandle pane = Pane();
    fx().ShatterGlassPane(pane, Vector3(), Vector3(0, 0, 1));
    ASSERT_EQ(fx().m_ShardGroups.m_nCount, 1);
    engine.Common()->SetObjectFlags(pane, 0, OF_VISIBLE);
    Frames(2, 0.5f);
    EXPECT_EQ(fx().m_ShardGroups.m_nCount, 0);
}

}  // namespace
