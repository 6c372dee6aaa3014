#include <algorithm>
#include <vector>

#include "clientshell/kn_sound.h"
#include "tests/clientshell/fx_fixture.h"

namespace {

using kntest::FXTest;

class FXManagerTest : public FXTest {};

constexpr int32_t kFxPoolRow = 440;
constexpr int32_t kFxOtherRow = 441;
constexpr uint32_t kFxRepeats = 0x22;
constexpr uint32_t kFxProtected = 0x8000000;

// One kind per case: a full pool hands out its oldest instance again, and
// nothing once only protected rows are left.
TEST_F(FXManagerTest, AFullPoolReusesItsOldestUnprotectedInstance) {
    struct Case {
        const char* name;
        uint32_t flags, state;
        int32_t capacity;
        bool wraps;
    };
    const Case cases[] = {
        {"particle systems", 0, kFxRepeats, FXManager::kParticleSystems, false},
        {"models", kSFXModel, kFxRepeats, FXManager::kModels, false},
        {"sprites", 0, kSFXStateMoving | kFxRepeats, FXManager::kSprites, false},
        {"lights", kSFXLight, kFxRepeats, FXManager::kLights, false},
        {"object wrappers", 0, kSFXStateWrapsObject | kFxRepeats, FXManager::kObjectWrappers, true},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteFXInfo& row = TestRow(kFxPoolRow, c.flags, c.state);
        row.emitInterval = 100.0f;
        std::vector<SpriteFXHandle> handles;
        std::vector<ObjectHandle> wrapped;
        auto request = [&] {
            SpriteFXRequest q = Request(kFxPoolRow);
            if (c.wraps) wrapped.push_back(q.m_hObject = MakeObject());
            return fx().CreateSpriteFX(q);
        };
        for (int32_t i = 0; i < c.capacity; ++i) {
            handles.push_back(request());
            ASSERT_NE(handles.back(), nullptr) << i;
        }
        EXPECT_EQ(ActiveCount(), c.capacity);
        EXPECT_EQ(request(), handles.front()) << "the oldest instance serves again";
        EXPECT_EQ(ActiveCount(), c.capacity);
        if (c.wraps) {
            core().FlushRemovals();
            standin::ObjectInfo info;
            EXPECT_FALSE(core().Inspect(wrapped.front(), &info)) << "the oldest wrapped object went with it";
        }
        row.flags |= kFxProtected;
        EXPECT_EQ(request(), nullptr);
        EXPECT_EQ(ActiveCount(), c.capacity);
        fx().ClearAll();
    }
}

// Models and wrapped objects are both kind 1 but live in pools of their own:
// a full pool gives up the oldest instance of its own pool, never the other
// pool's (which would free nothing it can use). A shell casing with every
// model taken leaves a flying shard of glass alone.
TEST_F(FXManagerTest, AFullKindOnePoolGivesUpOnlyItsOwnOldestInstance) {
    Start();
    TestRow(kFxOtherRow, kSFXModel, kFxRepeats).emitInterval = 100.0f;
    TestRow(kFxPoolRow, 0, kSFXStateWrapsObject | kFxRepeats).emitInterval = 100.0f;
    SpriteFXRequest wrapper = Request(kFxPoolRow);
    auto wrap = [&] {
        wrapper.m_hObject = MakeObject();
        return fx().CreateSpriteFX(wrapper);
    };

    // Wrappers full, a model older than all of them.
    const SpriteFXHandle model = fx().CreateSpriteFX(Request(kFxOtherRow));
    ASSERT_NE(model, nullptr);
    const SpriteFXHandle firstWrapper = wrap();
    ASSERT_NE(firstWrapper, nullptr);
    for (int32_t i = 1; i < FXManager::kObjectWrappers; ++i) ASSERT_NE(wrap(), nullptr) << i;
    EXPECT_EQ(wrap(), firstWrapper) << "the oldest wrapper serves again";
    EXPECT_EQ(ActiveOf(kFxOtherRow), 1) << "the model is left alone";
    EXPECT_EQ(fx().m_Pool[FX_MODEL].m_nCount, FXManager::kModels - 1);
    fx().ClearAll();

    // Models full, a wrapper (a shard) older than all of them.
    ASSERT_NE(wrap(), nullptr);
    const ObjectHandle shard = wrapper.m_hObject;
    const SpriteFXHandle firstModel = fx().CreateSpriteFX(Request(kFxOtherRow));
    ASSERT_NE(firstModel, nullptr);
    for (int32_t i = 1; i < FXManager::kModels; ++i) ASSERT_NE(fx().CreateSpriteFX(Request(kFxOtherRow)), nullptr) << i;
    EXPECT_EQ(fx().CreateSpriteFX(Request(kFxOtherRow)), firstModel) << "the oldest model serves again";
    EXPECT_EQ(ActiveOf(kFxPoolRow), 1);
    core().FlushRemovals();
    standin::ObjectInfo info;
    EXPECT_TRUE(core().Inspect(shard, &info)) << "the wrapped object is still there";
}

TEST_F(FXManagerTest, TheClientConversionWithAndWithoutTheBloodArchive) {
    for (bool blood : {false, true}) {
        SCOPED_TRACE(blood ? "blood archive" : "no archive");
        if (blood) folder.Write("blood.rez", "x");
        FXManager::ResetTableForTests();
        SpriteFXTable[kFxPoolRow].children[1] = 500;
        Start();
        const SpriteFXInfo& plain = SpriteFXTable[0];
        EXPECT_EQ(plain.state, kSFXStateMoving);
        EXPECT_EQ(plain.count, 0);
        EXPECT_FLOAT_EQ(plain.scale, 78.74f);
        const SpriteFXInfo& smoke = SpriteFXTable[1];
        EXPECT_EQ(smoke.state, kSFXStateRepeating | kSFXStateTinted);
        EXPECT_FLOAT_EQ(smoke.totalLife, 0.52f);
        EXPECT_EQ(smoke.spinMin, 0.0f) << "particle systems keep no spin";
        const SpriteFXInfo& bar = SpriteFXTable[2];
        EXPECT_FLOAT_EQ(bar.scale, 1.0f);
        EXPECT_EQ(bar.spinMin, 12.566371f);
        EXPECT_FLOAT_EQ(bar.gravity, 1.6f);
        const SpriteFXInfo& glass = SpriteFXTable[12];
        EXPECT_EQ(glass.spinMin, 18.849556f) << "a sprite's 1080 degrees per second";
        EXPECT_EQ(glass.spinMax, 18.849556f);
        EXPECT_EQ(glass.spin3, 0.0f);
        const uint8_t colour[4] = {static_cast<uint8_t>(blood ? 0 : 200), static_cast<uint8_t>(blood ? 125 : 0),
                                   static_cast<uint8_t>(blood ? 30 : 0), 240};
        EXPECT_EQ(std::memcmp(SpriteFXTable[329].colour, colour, 4), 0);
        EXPECT_EQ(SpriteFXTable[kFxPoolRow].children[1], -1);
        DeleteShell();
        ResetClientModuleState();
    }
}

TEST_F(FXManagerTest, InitTwiceAndInitAfterTerm) {
    Start();
    const size_t objects = core().LiveObjectCount();
    const float smokeScale = SpriteFXTable[1].scale;
    fx().Init();
    EXPECT_EQ(core().LiveObjectCount(), objects);
    Frame();
    EXPECT_EQ(core().LiveObjectCount(), objects + FXManager::kDefaultWorldDecals);

    // Term also deletes the laser dots and the lights' two lights each, made
    // with the shell and not again by Init.
    const size_t laserObjects = FXManager::kLaserLightObjects;
    fx().Term();
    core().FlushRemovals();
    EXPECT_EQ(core().LiveObjectCount(), objects - FXManager::kPoolObjectCount - laserObjects);
    EXPECT_EQ(fx().m_pTable, nullptr);
    EXPECT_EQ(fx().m_MaxWorldDecals, -1);

    fx().Init();
    EXPECT_EQ(core().LiveObjectCount(), objects - laserObjects);
    EXPECT_EQ(SpriteFXTable[1].scale, smokeScale) << "converted once per process";
    Frame();
    EXPECT_EQ(core().LiveObjectCount(), objects - laserObjects + FXManager::kDefaultWorldDecals)
        << "the decal pool is built again";
    EXPECT_EQ(fx().m_FreeWorldDecals.m_nCount, FXManager::kDefaultWorldDecals);
}

TEST_F(FXManagerTest, ARoundClearKeepsPersistentEffects) {
    Start();
    TestRow(kFxPoolRow, 0, kFxRepeats).emitInterval = 100.0f;
    for (uint32_t flags : {kFXPrimary, kFXPrimary | kFXPersistent, kFXPrimary, kFXPersistent})
        ASSERT_NE(fx().CreateSpriteFX(Request(kFxPoolRow, Vector3(), Vector3(0, 1, 0), flags)), nullptr);
    fx().ClearRoundFX();
    ASSERT_EQ(ActiveCount(), 2);
    for (LinkedListNode* node = fx().m_Active.m_pHead; node; node = node->m_pNext)
        EXPECT_TRUE(static_cast<SpriteFXInstance*>(node->m_pData)->m_Flags & kFXPersistent);
    fx().ClearAll();
    EXPECT_EQ(ActiveCount(), 0);
}

// A level's perpetual effects are made once, on entering the world: a burst
// of impacts that fills their pool takes the oldest effect that is not one of
// them, and with nothing but them left it makes nothing.
TEST_F(FXManagerTest, AFullPoolKeepsTheLevelsPersistentEffects) {
    Start();
    TestRow(kFxPoolRow, 0, kFxRepeats).emitInterval = 100.0f;
    TestRow(kFxOtherRow, 0, kFxRepeats).emitInterval = 100.0f;
    const SpriteFXRequest perpetual = Request(kFxPoolRow, Vector3(), Vector3(0, 1, 0), kFXPrimary | kFXPersistent);
    const SpriteFXHandle level = fx().CreateSpriteFX(perpetual);
    ASSERT_NE(level, nullptr);
    std::vector<SpriteFXHandle> shots;
    for (int32_t i = 1; i < FXManager::kParticleSystems; ++i)
        shots.push_back(fx().CreateSpriteFX(Request(kFxOtherRow)));
    ASSERT_EQ(ActiveCount(), FXManager::kParticleSystems);
    EXPECT_EQ(fx().CreateSpriteFX(Request(kFxOtherRow)), shots.front()) << "the oldest impact serves again";
    EXPECT_EQ(ActiveOf(kFxPoolRow), 1);
    EXPECT_EQ(Of(level)->m_Sfx, kFxPoolRow);
    fx().ClearRoundFX();
    ASSERT_EQ(ActiveOf(kFxPoolRow), 1) << "and a round reset keeps it";

    for (int32_t i = 1; i < FXManager::kParticleSystems; ++i) ASSERT_NE(fx().CreateSpriteFX(perpetual), nullptr);
    EXPECT_EQ(fx().CreateSpriteFX(Request(kFxOtherRow)), nullptr);
    EXPECT_EQ(ActiveOf(kFxPoolRow), FXManager::kParticleSystems);
}

// A lingering row stops emitting and runs out; any other row goes at once.
TEST_F(FXManagerTest, RemovingAnObjectStopsLingeringEffectsAndReleasesTheOthers) {
    Start();
    SpriteFXInfo& lingering = TestRow(kFxPoolRow, 0x10000000, kFxRepeats);
    lingering.emissionTime = lingering.totalLife = 0.5f;
    lingering.emitInterval = 0.01f;
    lingering.particleLife = 0.2f;
    TestRow(kFxOtherRow, 0, kFxRepeats).emitInterval = 100.0f;
    const ObjectHandle owner = MakeObject();
    SpriteFXRequest q = Request(kFxPoolRow, Vector3(), Vector3(0, 1, 0), kFXPrimary | kFXAttached);
    q.m_hObject = owner;
    SpriteFXHandle kept = fx().CreateSpriteFX(q);
    q.m_Sfx = kFxOtherRow;
    ASSERT_NE(fx().CreateSpriteFX(q), nullptr);
    ObjectFXRecord* record = fx().TakeObjectFXRecord();
    record->m_hObject = owner;

    fx().RemoveFXOfObject(owner);
    ASSERT_EQ(ActiveCount(), 1);
    EXPECT_TRUE(Of(kept)->m_Flags & kFXEmissionStopped);
    EXPECT_EQ(fx().m_ObjectFX.m_nCount, 0);
    const size_t particles = EffectOf(Of(kept)->m_hEngineObject).particles.size();
    Frame(0.02f);
    EXPECT_EQ(EffectOf(Of(kept)->m_hEngineObject).particles.size(), particles) << "no emission after the removal";
    Frames(30);
    EXPECT_EQ(ActiveCount(), 0) << "it ran out";
}

TEST_F(FXManagerTest, ARoundResetWithoutEffectsStillStopsLoopsAndFreesShardGroups) {
    Start();
    int speaker = 0;
    ObjectFXRecord* looping = fx().TakeObjectFXRecord();
    looping->m_pLoop = reinterpret_cast<SpeakerSound*>(&speaker);  // stands in for the sound layer's emitter
    const ObjectHandle bomb = MakeObject();
    ObjectFXRecord* counting = fx().TakeObjectFXRecord();
    counting->m_hObject = bomb;
    counting->m_Countdown = 7;
    ModelDecal* digit = fx().GetModelDecal();
    digit->m_hModel = bomb;
    digit->m_Value = 7;
    ModelDecalRecord decal;
    decal.m_hModel = bomb;
    digit->m_Id = engine.AddModelDecal(decal);
    const ObjectHandle pane = MakeObject(OF_VISIBLE | OF_SOLID, Vector3(), 0x1000);
    fx().ShatterGlassPane(pane, Vector3(), Vector3(0, 0, 1));
    ASSERT_EQ(fx().m_ShardGroups.m_nCount, 1);
    const size_t objects = core().LiveObjectCount();
    const int32_t shards = static_cast<ShardGroup*>(fx().m_ShardGroups.m_pHead->m_pData)->m_Count;
    ASSERT_EQ(ActiveCount(), 0);
    trace().clear();

    fx().ClearRoundFX();
    EXPECT_EQ(Count("KnSound_DestroyLoop"), 1);
    EXPECT_EQ(fx().m_FreeObjectFX.m_nCount, FXManager::kObjectFXRecords);
    EXPECT_EQ(fx().m_FreeModelDecals.m_nCount, FXManager::kModelDecals);
    EXPECT_TRUE(EffectOf(bomb).modelDecals.empty());
    EXPECT_EQ(fx().m_FreeShardGroups.m_nCount, FXManager::kShardGroups);
    core().FlushRemovals();
    EXPECT_EQ(core().LiveObjectCount(), objects - static_cast<size_t>(shards));
}

// The effect numbers the server sends for bullet hits, and the substitutes
// of the blood setting, make effects from requests built as the message
// handlers build them; numbers past the table make none. Playing them
// creates no engine object: the pools and the decal pool serve.
TEST_F(FXManagerTest, TheServersEffectIdsMakeEffects) {
    Start();
    core().SetGroundPlane(true);
    Frame();
    const size_t objects = core().LiveObjectCount();
    for (int32_t sfx : {329, 330, 331, 332, 333, 334, 335, 336, 337, 388, 393, 394}) {
        SCOPED_TRACE(sfx);
        EXPECT_NE(fx().CreateSpriteFX(Request(sfx, Vector3(0, 40, 0), Vector3(0.6f, 0, 0.8f))), nullptr);
        Frames(10);
        fx().ClearAll();
    }
    core().FlushRemovals();
    EXPECT_EQ(core().LiveObjectCount(), objects);
    for (int32_t sfx : {447, 646, 647, 65535, -1}) EXPECT_EQ(fx().CreateSpriteFX(Request(sfx)), nullptr) << sfx;
    EXPECT_EQ(ActiveCount(), 0);
}

// The table is data: no row reaches itself through its children, so a
// request always ends.
TEST_F(FXManagerTest, NoEffectRowReachesItselfThroughItsChildren) {
    Start();
    std::vector<int> state(kSpriteFXDefinedRows, 0);  // 0 unseen, 1 on the path, 2 done
    std::vector<int32_t> cycle;
    auto visit = [&](auto& self, int32_t row) -> void {
        state[row] = 1;
        for (int16_t child : SpriteFXTable[row].children) {
            if (child < 0) continue;
            if (state[child] == 1) cycle.push_back(row);
            if (state[child] == 0) self(self, child);
        }
        state[row] = 2;
    };
    for (int32_t row = 0; row < kSpriteFXDefinedRows; ++row)
        if (state[row] == 0) visit(visit, row);
    EXPECT_TRUE(cycle.empty()) << cycle.front();
}

}  // namespace
