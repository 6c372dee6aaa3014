// Precaching the effects' files: which objects an effect row makes (seen
// through files made to fail), the precached bit, forcing, child chains, the
// world pass and the shell's event.
#include <algorithm>
#include <string>
#include <vector>

#include "clientshell/precache.h"
#include "common/gun_table.h"
#include "common/surface_table.h"
#include "tests/clientshell/fx_fixture.h"

namespace {

// Writes effect rows into the shell's live table, makes the engine refuse chosen files, runs a
// precache pass and reads the reports: one that names a row shows that an object with the refused
// file was asked for. A pass leaves the precached bit on a row and a later unforced pass skips
// that row, so the order of calls within a test matters. Reports() empties the error list as it
// reads it, so an expectation covers just the calls since the last look.
constexpr int32_t kRowA = 440, kRowB = 441;

class PreCacheTest : public kntest::FXTest {
protected:
    void SetUp() override {
        FXTest::SetUp();
        Start();
        // A row still marked after Start() would be skipped by an unforced pass and would end a
        // child chain, hiding the reports the tests wait for.
        for (int32_t i = 0; i < fx().m_RowCount; ++i) fx().m_pTable[i].flags &= ~PreCacheMgr::kPrecachedFlag;
        core().ClearErrors();
    }
    SpriteFXInfo& Row(int32_t id) { return fx().m_pTable[id]; }
    // Replaces the whole flags word, so a row written again also loses its precached bit.
    void Write(int32_t id, uint32_t flags, const char* file, const char* file2, std::vector<int16_t> children = {}) {
        SpriteFXInfo& row = Row(id);
        row.flags = flags;
        row.state = 0;
        std::snprintf(row.file, sizeof(row.file), "%s", file);
        std::snprintf(row.file2, sizeof(row.file2), "%s", file2);
        // Exactly four ids are copied, so none of an earlier Write() stays behind: {441, 700}
        // becomes {441, 700, -1, -1}.
        children.resize(4, -1);
        std::copy(children.begin(), children.end(), row.children);
    }
    // The reports since the last look, as "<severity> <text>".
    std::vector<std::string> Reports() {
        std::vector<std::string> out;
        for (const standin::ReportedError& error : core().Errors())
            out.push_back(std::to_string(error.severity) + " " + error.text);
        core().ClearErrors();
        return out;
    }
    // The leading 2 is the severity that Reports() puts before the text. This text stands for the
    // main object, DecalMissing() for the decal.
    static std::string Missing(int32_t id) {
        return "2 PreCacheMgr::PreCacheSpriteFX: SpriteFX ABC or SPR File missing on SFX " + std::to_string(id);
    }
    static std::string DecalMissing(int32_t id) {
        return "2 PreCacheMgr::PreCacheSpriteFX: decal missing on SFX " + std::to_string(id);
    }
};

// Which objects a row makes: a file made to fail shows the records that name it.
TEST_F(PreCacheTest, EachRowKindMakesItsObjects) {
    struct Case {
        const char* name;
        uint32_t flags, state;
        const char* failing;
        bool mainFails, decalFails;
    };
    // With flags 0x20, refusing fx/skin.dtx gives the main report alone, while refusing
    // fx/main.spr gives both, which tells the two objects' files apart.
    const Case cases[] = {
        {"model: its skin is on the main object only", 0x20, 0, "fx/skin.dtx", true, false},
        {"model: its file on both", 0x20, 0, "fx/main.spr", true, true},
        {"sprite: the texture is not read", 0x0, 0, "fx/skin.dtx", false, false},
        {"decal texture: the decal is a sprite of it", 0x8, 0, "fx/skin.dtx", false, true},
        {"decal texture: the main file only on the main object", 0x10, 0, "fx/main.spr", true, false},
        {"no main object", 0x1000, 0, "fx/main.spr", false, true},
        {"no file", 0x0, 0x10, "fx/main.spr", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(kRowA, c.flags, "fx/main.spr", "fx/skin.dtx");
        // Set after Write(), which zeroes the state.
        Row(kRowA).state = c.state;
        engine.SetFileFails(c.failing, true);
        const size_t objects = core().LiveObjectCount();
        PreCacheMgr::PreCacheSpriteFX(&fx(), kRowA, true);
        // Lifted before the next case, which uses the same two file names.
        engine.SetFileFails(c.failing, false);
        std::vector<std::string> expected;
        if (c.mainFails) expected.push_back(Missing(kRowA));
        if (c.decalFails) expected.push_back(DecalMissing(kRowA));
        EXPECT_EQ(Reports(), expected);
        core().FlushRemovals();
        EXPECT_EQ(core().LiveObjectCount(), objects) << "every object made is removed at once";
        // The bit is set even when a file failed, so a missing file is reported once and not at
        // every unforced call.
        EXPECT_NE(Row(kRowA).flags & PreCacheMgr::kPrecachedFlag, 0u);
    }
}

TEST_F(PreCacheTest, APrecachedEffectIsSkippedUnlessForcedAndTheWorldPassForcesIt) {
    Write(kRowA, 0x20, "fx/gone.abc", "fx/gone.dtx");
    engine.SetFileFails("fx/gone.abc", true);
    PreCacheMgr::PreCacheSpriteFXById(&fx(), kRowA);
    EXPECT_EQ(Reports(), (std::vector<std::string>{Missing(kRowA), DecalMissing(kRowA)})) << "both, and on it goes";
    // Neither entry point reports again without force, as the first call left the bit set.
    PreCacheMgr::PreCacheSpriteFXById(&fx(), kRowA);
    PreCacheMgr::PreCacheSpriteFX(&fx(), kRowA, false);
    EXPECT_TRUE(Reports().empty());
    PreCacheMgr::PreCacheSpriteFX(&fx(), kRowA, true);
    EXPECT_EQ(Reports().size(), 2u);
    // Row() would index outside the table for -1, so ids like these have to be turned away before
    // any lookup.
    for (int32_t id : {-1, -2, 647, 40000}) PreCacheMgr::PreCacheSpriteFXById(&fx(), id);
    EXPECT_TRUE(Reports().empty());

    // Row 440 is already marked here, so its two reports can only come from a forced pass. The
    // exact list also requires that nothing else in the world pass reports.
    EXPECT_TRUE(PreCacheMgr::PreCacheWorld(&fx(), shell->m_pSurfaceTable));
    EXPECT_EQ(Reports(), (std::vector<std::string>{Missing(kRowA), DecalMissing(kRowA)}));
    EXPECT_TRUE(PreCacheMgr::PreCacheWorld(&fx(), shell->m_pSurfaceTable));
    EXPECT_EQ(Reports().size(), 2u) << "forced again";
}

TEST_F(PreCacheTest, ChildChainsEndAtAnEffectAlreadyPrecachedAndStayInTheTable) {
    // A's children B and one past the table; B's child A again, a negative
    // id other than -1 and a child without a children flag on B's side.
    Write(kRowA, 0x02, "fx/a.spr", "", {kRowB, 700});
    Write(kRowB, 0x04, "fx/b.spr", "", {kRowA, -7, 30000});
    engine.SetFileFails("fx/a.spr", true);
    engine.SetFileFails("fx/b.spr", true);
    // 440 names 441, and 441 names 440 back, so the walk would circle without end if children
    // ignored the precached bit. Four reports, parent first, show that each row was visited once.
    PreCacheMgr::PreCacheSpriteFX(&fx(), kRowA, true);
    EXPECT_EQ(Reports(), (std::vector<std::string>{Missing(kRowA), DecalMissing(kRowA), Missing(kRowB),
                                                   DecalMissing(kRowB)}));
    // Children are followed only with a children flag.
    Write(kRowA, 0x00, "fx/a.spr", "", {kRowB});
    // The first walk marked 441. With the bit cleared, its silence below is due to the parent's
    // missing children flag.
    Row(kRowB).flags &= ~PreCacheMgr::kPrecachedFlag;
    PreCacheMgr::PreCacheSpriteFX(&fx(), kRowA, true);
    EXPECT_EQ(Reports(), (std::vector<std::string>{Missing(kRowA), DecalMissing(kRowA)}));
}

TEST_F(PreCacheTest, SurfaceAndWeaponEffectsAreMarked) {
    ASSERT_NE(shell->m_pSurfaceTable, nullptr);
    const SurfaceTable& surfaces = *shell->m_pSurfaceTable;
    ASSERT_GT(surfaces.m_Count, 3u);
    // Surface 3 and ids without a row.
    engine.SetWorldSurfaceTypes({3, 5000, 0xffffffffu});
    PreCacheMgr::PreCacheSurfaceFX(&fx(), shell->m_pSurfaceTable);
    for (uint16_t effect : surfaces.m_pRows[3].m_EffectIds) {
        // 0xffff is an empty slot; Row() checks no bounds and would index entry 65535.
        if (effect == 0xffff) continue;
        EXPECT_NE(Row(effect).flags & PreCacheMgr::kPrecachedFlag, 0u) << effect;
    }

    GunTable::Bind();
    PreCacheMgr::PreCacheWeaponFX(&fx());
    std::vector<int32_t> marked = {139, 360, 350, 196, 1, 329, 337, 394, 383, 62, 66, 183, 67};
    for (int32_t i = 0; i < fx().m_GrenadeRowCount; ++i) marked.push_back(fx().m_pGrenadeTable[i].m_EffectId);
    for (uint32_t gun = 0; gun < GunTable::Count(); ++gun) marked.push_back(GunTable::Get(gun)->m_Presentation[1]);
    for (int32_t id : marked) EXPECT_NE(Row(id).flags & PreCacheMgr::kPrecachedFlag, 0u) << id;
    // Shows that the passes mark chosen rows and not the whole table.
    EXPECT_EQ(Row(2).flags & PreCacheMgr::kPrecachedFlag, 0u) << "an effect no list names";
}

// The engine's "world objects ready" event runs the world pass unless a
// transition is pending; a gun set-up precaches through the shell's manager.
TEST_F(PreCacheTest, TheShellPrecachesOnItsEventAndForGuns) {
    Write(kRowA, 0x80, "fx/gone.spr", "");
    engine.SetFileFails("fx/gone.spr", true);
    shell->m_PendingTransition = 1;
    shell->OnEvent(8, 0);
    EXPECT_TRUE(Reports().empty());
    // The same event now reports, so the pending transition alone held the pass back.
    shell->m_PendingTransition = 0;
    shell->OnEvent(8, 0);
    EXPECT_EQ(Reports(), (std::vector<std::string>{Missing(kRowA), DecalMissing(kRowA)}));

    Write(kRowB, 0x00, "fx/gone.spr", "");
    // This overload takes no manager. It is unforced, so it relies on the row just written being
    // unmarked, and fx/gone.spr is still refused from above.
    PreCacheMgr::PreCacheSpriteFXById(kRowB);
    EXPECT_EQ(Reports(), (std::vector<std::string>{Missing(kRowB), DecalMissing(kRowB)}));
}

}  // namespace
