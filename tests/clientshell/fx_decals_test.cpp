/*
 * Checks how the effects manager turns a shot into an impact effect and a wall decal, and how it
 * paints countdown digits on a model. A test calls Start before it touches fx(), then feeds it a
 * hand-built shot, position or number and reads the outcome back from the manager's linked lists,
 * the sprites' flags and the engine's counters. World decals and model decals come from pools of
 * limited size, so several tests fill a pool past its end and check that the oldest entry is the
 * one given up. Counters and error lists add up over a test, so they are cleared or compared with
 * an earlier reading.
 */
#include <memory>
#include <string>
#include <vector>

#include "common/gun_base.h"
#include "tests/clientshell/fx_fixture.h"

namespace {

using kntest::FXTest;

class FXDecalsTest : public FXTest {
protected:
    // A gun of the row (no gun for -1).
    std::unique_ptr<GunBase> Gun(int32_t row) {
        if (row < 0) return nullptr;
        auto gun = std::make_unique<GunBase>();
        gun->SetItem(static_cast<uint32_t>(row), 0);
        return gun;
    }
    // The shot flies along +z and hits a surface facing back along -z, so a reversed normal is
    // easy to tell apart. Its strength of 20 is above the limit of 10 for cracking glass, and the
    // hit kind travels in m_State. Without an object or polygon the shot carries only its
    // position, directions and surface type.
    static ShotTrace Shot(int32_t kind, uint32_t surface, ObjectHandle object = nullptr, PolyHandle poly = NO_POLY) {
        ShotTrace shot;
        shot.m_Pos = Vector3(0, 50, 100);
        shot.m_Dir = Vector3(0, 0, 1);
        shot.m_Normal = Vector3(0, 0, -1);
        shot.m_Damage = 20.0f;
        shot.m_State = kind;
        shot.m_hObject = object;
        shot.m_hPoly = poly;
        shot.m_SurfaceType = surface;
        return shot;
    }
    // The head of the active list, or null when nothing is playing. It is the effect just made
    // only if the list was empty before the call, which is why the impact table clears up after
    // every case.
    SpriteFXInstance* Oldest() {
        return fx().m_Active.m_pHead ? static_cast<SpriteFXInstance*>(fx().m_Active.m_pHead->m_pData) : nullptr;
    }
    WorldDecal* Decal(LinkedListNode* node) { return static_cast<WorldDecal*>(node->m_pData); }
    // Sets the pool size the way a console command would, as one text argument. The text is copied
    // first because argv needs writable characters, and the copy lives until the call returns.
    void SetDecalPool(const char* size) {
        std::string text = size;
        char* argv[] = {text.data()};
        fx().SetMaxWorldDecals(1, argv);
    }
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> texts;
        for (const auto& error : core().Errors()) texts.push_back(error.text);
        return texts;
    }
};

// The numbers are in column order: kinds 1 and 3 take the first, 2 and 4 the second, a shotgun the
// third, 5 and 6 the fourth. Here that gives 7, 6, 73 and 266; kLightDirt has no fourth, so kind 5
// falls back to its first, 94.
constexpr uint32_t kMetalSoft = 1;  // effects 7, 6, 73, 266
constexpr uint32_t kLightDirt = 3;  // effects 94, 111, 361 and no alternative
constexpr uint32_t kSky = 33;
constexpr uint32_t kFlesh = 41;     // bullet impact 329, a blood glob with a decal
// Item rows for Gun, picked by calibre class: classes 1 and 4 enlarge the impact to 1.14, class 2
// shrinks it to 0.86, and the plain gun, the shotgun and the launcher leave it at 1.
constexpr int32_t kGunPlain = 0, kGunClass1 = 5, kGunClass2 = 7, kGunClass4 = 21, kGunShotgun = 9, kLauncher = 32;

// The impact table: effect column and direction by hit kind, the shotgun
// column whatever the kind, sound and glass by case, scale by calibre class.
TEST_F(FXDecalsTest, TheImpactChosenByHitKindAndCalibre) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t gun;
        uint32_t surface;
        int32_t sfx;  // -1: nothing made
        bool through, sound, glass;
        float scale;
    };
    const Case cases[] = {
        {"bullet", 1, kGunPlain, kMetalSoft, 7, false, true, false, 1.0f},
        {"secondary", 2, kGunPlain, kMetalSoft, 6, false, false, false, 1.0f},
        {"bullet on glass", 3, kGunPlain, kMetalSoft, 7, false, true, true, 1.0f},
        {"secondary through", 4, kGunPlain, kMetalSoft, 6, true, false, false, 1.0f},
        {"alternative", 5, kGunPlain, kMetalSoft, 266, false, true, false, 1.0f},
        {"alternative on glass", 6, kGunPlain, kMetalSoft, 266, false, true, true, 1.0f},
        {"no alternative", 5, kGunPlain, kLightDirt, 94, false, true, false, 1.0f},
        {"other kind", 7, kGunPlain, kMetalSoft, -1, false, false, false, 1.0f},
        {"finished", 8, kGunPlain, kMetalSoft, -1, false, false, false, 1.0f},
        {"sky", 1, kGunPlain, kSky, -1, false, false, false, 1.0f},
        {"unknown surface", 1, kGunPlain, 999, -1, false, false, false, 1.0f},
        {"shotgun", 2, kGunShotgun, kMetalSoft, 73, false, true, false, 1.0f},
        {"shotgun on glass", 3, kGunShotgun, kMetalSoft, 73, false, true, false, 1.0f},
        {"launcher", 1, kLauncher, kMetalSoft, 7, false, true, false, 1.0f},
        {"no gun", 1, -1, kMetalSoft, 7, false, true, false, 1.0f},
        {"calibre class 1", 1, kGunClass1, kMetalSoft, 7, false, true, false, 1.14f},
        {"calibre class 4", 2, kGunClass4, kMetalSoft, 6, false, false, false, 1.14f},
        {"calibre class 2", 1, kGunClass2, kMetalSoft, 7, false, true, false, 0.86f},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case hits an object carrying user flag 0x1000, even those that must not break it.
        // Whether the glass breaks therefore depends on the hit kind and the gun alone: kind 3
        // breaks it with the plain gun but not with the shotgun.
        const ObjectHandle pane = MakeObject(OF_VISIBLE | OF_SOLID, Vector3(0, 50, 100), 0x1000);
        const auto gun = Gun(c.gun);
        // The break counter runs on across the cases, so only its growth during this call counts;
        // the sound trace is emptied for the same reason.
        const int breaks = engine.BreakWorldModelCalls();
        trace().clear();
        fx().CreateImpactFX(Shot(c.kind, c.surface, pane), gun.get());
        EXPECT_EQ(Count("KnSound_PlayImpactSound " + std::to_string(c.surface)), c.sound ? 1 : 0);
        EXPECT_EQ(engine.BreakWorldModelCalls() - breaks, c.glass ? 1 : 0);
        SpriteFXInstance* made = Oldest();
        ASSERT_EQ(made != nullptr, c.sfx >= 0);
        if (made) {
            EXPECT_EQ(made->m_Sfx, c.sfx);
            // Only the secondary hit that goes through, kind 4, turns the normal round to the
            // shot's own direction, (0, 0, 1).
            EXPECT_EQ(made->m_Normal, c.through ? Vector3(0, 0, 1) : Vector3(0, 0, -1));
            EXPECT_FLOAT_EQ(made->m_Scale, c.scale);
            // These flags follow the hit kind and not the effect column: a shotgun sets one with
            // kind 2 but neither with kind 3, though both play effect 73. The test accepts either
            // of the two flags.
            const bool lit = c.kind == 1 || c.kind == 2 || c.kind == 5;
            EXPECT_EQ((made->m_Flags & (kFXLightColour | kFXNormalGiven)) != 0, lit);
        }
        // Leftovers would make Oldest return an earlier case's effect, and the cases that expect
        // nothing would fail.
        fx().ClearAll();
        fx().ClearRoundFX();
    }
}

TEST_F(FXDecalsTest, ABulletOfStrengthTenOrLessDoesNotCrackGlass) {
    Start();
    // The limit is exclusive: 10.0 leaves the pane whole and 10.5 breaks it.
    for (float damage : {10.0f, 10.5f}) {
        const ObjectHandle pane = MakeObject(OF_VISIBLE | OF_SOLID, Vector3(), 0x1000);
        ShotTrace shot = Shot(3, kMetalSoft, pane);
        shot.m_Damage = damage;
        const int breaks = engine.BreakWorldModelCalls();
        fx().CreateImpactFX(shot, nullptr);
        EXPECT_EQ(engine.BreakWorldModelCalls() - breaks, damage > 10.0f ? 1 : 0) << damage;
    }
}

TEST_F(FXDecalsTest, IdenticalImpactsLeaveOneDecalAndABiggerOneReplacesIt) {
    Start();
    // The wall's face lies at z = 100, where Shot places its hit, and its polygon supplies the
    // normal the decal needs.
    const PolyHandle wall = core().AddSlab(Vector3(0, 0, 100), Vector3(0, 0, -1), 4.0f, kFlesh);
    const auto magnum = Gun(kGunClass1);
    fx().CreateImpactFX(Shot(3, kFlesh, nullptr, wall), nullptr);
    ASSERT_EQ(fx().m_WorldDecals.m_nCount, 1);
    const WorldDecal* first = Decal(fx().m_WorldDecals.m_pHead);
    EXPECT_FLOAT_EQ(first->m_Size, 0.25f * 78.74f);
    EXPECT_EQ(first->m_Key, wall);
    // The same spot, polygon and size again: the existing record stays, and no second one is
    // stacked on it.
    fx().CreateImpactFX(Shot(3, kFlesh, nullptr, wall), nullptr);
    ASSERT_EQ(fx().m_WorldDecals.m_nCount, 1);
    EXPECT_EQ(Decal(fx().m_WorldDecals.m_pHead), first);

    fx().CreateImpactFX(Shot(3, kFlesh, nullptr, wall), magnum.get());
    ASSERT_EQ(fx().m_WorldDecals.m_nCount, 1);
    EXPECT_FLOAT_EQ(Decal(fx().m_WorldDecals.m_pHead)->m_Size, 0.25f * 78.74f * 1.14f);
    // The replaced record is still readable because it belongs to the pool. Its sprite must be
    // invisible, so the bigger decal has to use another record.
    EXPECT_FALSE(Flags0(first->m_hSprite) & OF_VISIBLE) << "the smaller decal was hidden";
}

TEST_F(FXDecalsTest, TheDecalPoolReusesItsOldestAndResizes) {
    Start();
    Frame();
    const PolyHandle wall = core().AddSlab(Vector3(0, 0, 100), Vector3(0, 0, -1), 4.0f, kFlesh);
    // Counted once the pool's sprites exist. The count must not move while 301 decals are made,
    // which shows that decals reuse those sprites and create no objects.
    const size_t objects = core().LiveObjectCount();
    std::vector<WorldDecal*> decals;
    // The spots are 100 units apart so that no decal replaces a neighbour. The first 300 use up
    // the pool and the 301st has to take the record of number 0.
    for (int i = 0; i < 301; ++i)
        decals.push_back(fx().CreateDecal(329, Vector3(i * 100.0f, 0, 100), wall, nullptr, 1.0f, 2, nullptr));
    EXPECT_EQ(decals.back(), decals.front()) << "the 301st takes the oldest";
    EXPECT_EQ(fx().m_WorldDecals.m_nCount, 300);
    EXPECT_EQ(core().LiveObjectCount(), objects);

    fx().ClearWorldDecals();
    // With 250 of 300 in use, shrinking to 100 must drop the 50 free records and the 150 oldest
    // decals, 200 objects in all. The newest has to remain at the tail.
    for (int i = 0; i < 250; ++i) fx().CreateDecal(329, Vector3(i * 100.0f, 0, 100), wall, nullptr, 1.0f, 2, nullptr);
    WorldDecal* newest = Decal(fx().m_WorldDecals.m_pTail);
    SetDecalPool("100");
    // Removed objects leave the live count only after this flush, so it must come before the
    // comparison.
    core().FlushRemovals();
    EXPECT_EQ(fx().m_MaxWorldDecals, 100);
    EXPECT_EQ(fx().m_WorldDecals.m_nCount, 100);
    EXPECT_EQ(fx().m_FreeWorldDecals.m_nCount, 0);
    EXPECT_EQ(Decal(fx().m_WorldDecals.m_pTail), newest) << "the 150 oldest were hidden";
    EXPECT_EQ(core().LiveObjectCount(), objects - 200);

    // A negative size, the present size and a call without arguments all leave the pool at 100.
    for (const char* unchanged : {"-3", "100"}) SetDecalPool(unchanged);
    fx().SetMaxWorldDecals(0, nullptr);
    EXPECT_EQ(fx().m_MaxWorldDecals, 100);
    // Zero is a valid size: both lists end up empty and CreateDecal then returns null.
    SetDecalPool("0");
    core().FlushRemovals();
    EXPECT_EQ(fx().m_WorldDecals.m_nCount + fx().m_FreeWorldDecals.m_nCount, 0);
    EXPECT_EQ(fx().CreateDecal(329, Vector3(0, 0, 100), wall, nullptr, 1.0f, 2, nullptr), nullptr);

    // This number does not fit in 32 bits, yet it must end at the upper limit and not wrap to some
    // other size. No decal is in use, so the whole pool is on the free list.
    SetDecalPool("99999999999");
    EXPECT_EQ(fx().m_MaxWorldDecals, FXManager::kMaxWorldDecals);
    EXPECT_EQ(fx().m_FreeWorldDecals.m_nCount, FXManager::kMaxWorldDecals);
}

TEST_F(FXDecalsTest, ADecalNeedsAPolygonNormalOrAGivenOne) {
    Start();
    const PolyHandle box = core().AddBox(Vector3(-10, -10, -10), Vector3(10, 10, 10), kFlesh);
    // The box's handle yields no polygon normal, so without a given one nothing is made and no
    // record is used up.
    EXPECT_EQ(fx().CreateDecal(329, Vector3(), box, nullptr, 1.0f, 2, nullptr), nullptr);
    EXPECT_EQ(fx().m_WorldDecals.m_nCount, 0);
    const Vector3 up(0, 1, 0);
    WorldDecal* given = fx().CreateDecal(329, Vector3(), box, nullptr, 1.0f, 1, &up);
    ASSERT_NE(given, nullptr);
    uint32_t flags1 = 0;
    engine.Common()->GetObjectFlags(given->m_hSprite, 1, &flags1);
    EXPECT_EQ(flags1, 0x4000u) << "type 1 is mirrored";
    EXPECT_EQ(EffectOf(given->m_hSprite).spritePoly, NO_POLY);
    // User flag 0x200 on the object hit refuses the decal even though a normal is given.
    const ObjectHandle marked = MakeObject();
    engine.SetObjectUserFlags(marked, 0x200);
    EXPECT_EQ(fx().CreateDecal(329, Vector3(), box, marked, 1.0f, 2, &up), nullptr);
}

// A type-2 decal is mirrored when the clock's hundredths are odd, also days
// into a session.
TEST_F(FXDecalsTest, AType2DecalIsMirroredOnOddHundredths) {
    Start();
    const Vector3 up(0, 1, 0);
    const struct {
        float time;
        // Times 100 and cut to whole numbers, these are 1000, 1001, 20000000 and 20000001. The
        // last step, 1/64 second, is the smallest a float can hold near 200000. The product needs
        // more than float precision, since above 16777216 a float can no longer hold odd whole
        // numbers.
        uint32_t flags1;
    } cases[] = {{10.0f, 0}, {10.01f, 0x4000u}, {200000.0f, 0}, {200000.015625f, 0x4000u}};
    float x = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        core().SetTime(c.time);
        x += 100.0f;  // apart from the decals before
        const PolyHandle box = core().AddBox(Vector3(x - 10, -10, -10), Vector3(x + 10, 10, 10), kFlesh);
        WorldDecal* decal = fx().CreateDecal(329, Vector3(x, 0, 0), box, nullptr, 1.0f, 2, &up);
        ASSERT_NE(decal, nullptr);
        uint32_t flags1 = 0;
        engine.Common()->GetObjectFlags(decal->m_hSprite, 1, &flags1);
        EXPECT_EQ(flags1, c.flags1);
    }
}

// Countdown glyphs: frame d of the damage animation at position 10 is digit d.
TEST_F(FXDecalsTest, CountdownDigitsArePaintedFromTheDamageAnimation) {
    uint16_t frames[10][6];
    for (uint16_t d = 0; d < 10; ++d) {
        const uint16_t left = static_cast<uint16_t>(d * 20);
        // A frame holds left, top, right, bottom and then its centre, in pixels. Digit 7 starts at
        // 7 * 20 = 140, ends at 156 and has its centre at 148, 16.
        const uint16_t frame[6] = {left, 0, static_cast<uint16_t>(left + 16), 32, static_cast<uint16_t>(left + 8), 16};
        std::memcpy(frames[d], frame, sizeof(frame));
    }
    PlayerDamageAnim anims[11];
    anims[10].m_FrameCount = 10;
    anims[10].m_pFrames = frames;
    Start();
    const ObjectHandle bomb = MakeObject();
    engine.SetModelTextureSize(bomb, 256, 128);
    core().ClearErrors();

    fx().AddLCDNumbersToModel(bomb, 30, 49, 38, 49, 0.5f, 7);  // no animations yet
    EXPECT_TRUE(EffectOf(bomb).modelDecals.empty());
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"ERROR: No count down decal animation!(FXManager::AddLCDNumbersToModel)"});
    shell->m_PlayerDamage.m_DamageAnimCount = 11;
    shell->m_PlayerDamage.m_pDamageAnims = anims;
    // Nine frames would leave digit 9 without a picture, so nothing at all is painted, even for 7.
    anims[10].m_FrameCount = 9;
    fx().AddLCDNumbersToModel(bomb, 30, 49, 38, 49, 0.5f, 7);
    EXPECT_TRUE(EffectOf(bomb).modelDecals.empty()) << "fewer than ten frames";
    anims[10].m_FrameCount = 10;

    fx().AddLCDNumbersToModel(bomb, 30, 49, 38, 49, 0.5f, 7);
    const auto digits = EffectOf(bomb).modelDecals;
    ASSERT_EQ(digits.size(), 2u);
    const float tens[4] = {0.0f, 0.0f, 16.0f / 256.0f, 1.0f};
    const float units[4] = {140.0f / 256.0f, 0.0f, 156.0f / 256.0f, 1.0f};
    // The tens digit is centred on 30, 49 at half scale. Its 16 by 32 frame becomes 8 by 16,
    // reaching from 26 to 34 across and 41 to 57 down, each divided by the model texture's 256 or
    // 128.
    const float tensTarget[4] = {26.0f / 256.0f, 41.0f / 128.0f, 34.0f / 256.0f, 57.0f / 128.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(digits[0].source[i], tens[i]) << i;
        EXPECT_FLOAT_EQ(digits[1].source[i], units[i]) << i;
        EXPECT_FLOAT_EQ(digits[0].target[i], tensTarget[i]) << i;
    }
    EXPECT_EQ(digits[0].texture, "sprites/DecalDTX/CountDown.dtx");

    fx().AddLCDNumbersToModel(bomb, 30, 49, 38, 49, 0.5f, 100);
    EXPECT_EQ(EffectOf(bomb).modelDecals.size(), 2u) << "100 paints nothing and keeps the digits";
    fx().AddLCDNumbersToModel(bomb, 30, 49, 38, 49, 0.5f, 42);
    EXPECT_EQ(EffectOf(bomb).modelDecals.size(), 2u) << "the old digits go first";
    fx().RemoveModelDecalsOf(bomb);
    EXPECT_TRUE(EffectOf(bomb).modelDecals.empty());

    core().ClearErrors();
    // Room for one decal lets the first digit on and refuses the second, which must be reported
    // exactly once.
    engine.SetModelDecalCapacity(bomb, 1);
    fx().AddLCDNumbersToModel(bomb, 30, 49, 38, 49, 0.5f, 7);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"ERROR: BD_MAX_NUM_DECALS_REACHED!(FXManager::AddLCDNumbersToModel)"});
    core().ClearErrors();
    // Target fractions are divided by the texture size, so a size of zero has to end in one error
    // and no digits.
    engine.SetModelTextureSize(bomb, 0, 0);
    fx().AddLCDNumbersToModel(bomb, 30, 49, 38, 49, 0.5f, 7);
    EXPECT_EQ(ErrorTexts().size(), 1u);
    EXPECT_TRUE(EffectOf(bomb).modelDecals.empty());
    // The animations live on this test's stack, so the shell must let go of them before they
    // disappear.
    shell->m_PlayerDamage.m_pDamageAnims = nullptr;
}

// Ten model decals: the sixth bomb's digits take the first bomb's.
TEST_F(FXDecalsTest, TheModelDecalPoolTakesTheOldest) {
    uint16_t frames[10][6] = {};
    PlayerDamageAnim anims[11];
    anims[10].m_FrameCount = 10;
    anims[10].m_pFrames = frames;
    Start();
    shell->m_PlayerDamage.m_DamageAnimCount = 11;
    shell->m_PlayerDamage.m_pDamageAnims = anims;
    std::vector<ObjectHandle> bombs;
    // Each bomb takes two digits, so five fill the pool of ten. The sixth needs two more and takes
    // the two oldest, which both belong to bombs[0].
    for (int i = 0; i < 6; ++i) {
        bombs.push_back(MakeObject());
        fx().AddLCDNumbersToModel(bombs.back(), 30, 49, 38, 49, 0.5f, 12);
    }
    EXPECT_TRUE(EffectOf(bombs[0]).modelDecals.empty());
    EXPECT_EQ(EffectOf(bombs[5]).modelDecals.size(), 2u);
    EXPECT_EQ(fx().m_ModelDecals.m_nCount, FXManager::kModelDecals);
    shell->m_PlayerDamage.m_pDamageAnims = nullptr;
}

}  // namespace
