/*
 * Checks the gun and attachment tables through their lookup functions: row contents, index limits,
 * proficiency factors, name localisation and, in the client build, icon loading. The tables and
 * the localised names live as long as the process, so a test may find them already bound by an
 * earlier one. The gun tests therefore call Bind themselves, and checks that count one-time work
 * first look at the state they start from. Two row printers turn the tables into text that is
 * hashed against a constant, while the other tests pin single fields and edge cases.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/attachment_table.h"
#include "common/gun_table.h"
#include "tests/support/table_print.h"
#include "tests/support/client_services_double.h"
#include "tests/support/engine_fixture.h"

using kntest::Append;
using kntest::Fnv1a;

namespace {

// Field order, separators and number formats all feed the hash in
// PrintedRowsAreTheSameInBothBuilds, so changing any of them changes the expected constant. Nine
// significant digits are enough to tell any two different 32-bit floats apart, so even a last-bit
// change in a value shows up.
std::string PrintGunRow(const GunInfo& g) {
    std::string out;
    Append(out, "%x|%d|%s|%s|%s|%d|%d|%s|", g.m_Flags, g.m_Class, g.m_Name, g.m_Model, g.m_Skin, g.m_FireModeSet,
           g.m_CartridgeKind, g.m_Calibre);
    for (float f : {g.m_Accuracy, g.m_SingleInterval, g.m_AutoInterval, g.m_ReloadChambered, g.m_ReloadEmpty,
                    g.m_DeployTime, g.m_StowTime, g.m_ModeChangeDelay, g.m_Recoil})
        Append(out, "%.9g|", f);
    Append(out, "%u|%u/%u|%u/%u|%d|", g.m_Price, g.m_ClipsStd, g.m_ClipsExt, g.m_RoundsStd, g.m_RoundsExt,
           g.m_ModeValue);
    for (float f : {g.m_Spare, g.m_Penetration, g.m_Damage, g.m_MovementPenalty, g.m_Stability})
        Append(out, "%.9g|", f);
    for (uint16_t v : g.m_Presentation) Append(out, "%u,", v);
    for (float f : g.m_ViewModelPlacement) Append(out, "%.9g,", f);
    Append(out, "%d|", g.m_ViewModelValue);
    for (uint8_t v : g.m_OfferedAttachments) Append(out, "%u,", v);
    return out + "\n";
}

// Everything but the name, which localisation replaces, and the client's icon handle.
std::string PrintAttachmentRow(const AttachmentInfo& a) {
    // With the name included, the hash would depend on whether an earlier test had already
    // localised the rows.
    std::string out;
    Append(out, "%u|%x|%u|%s\n", a.m_Id, a.m_Bit, a.m_Price, a.m_IconPath);
    return out;
}

// Only the client's attachment record has the icon texture field.
template <class T>
constexpr bool kHasIcon = requires(T row) { row.m_hIcon; };
#if defined(KN_CLIENT_BUILD)
// The requires expression depends on T, so a missing member makes kHasIcon false instead of
// stopping the build. That lets the same template serve both asserts.
static_assert(kHasIcon<AttachmentInfo>);
#else
static_assert(!kHasIcon<AttachmentInfo>);
#endif

// ---- Gun table

TEST(GunTableTest, BindsThirtyFiveRowsOnce) {
    // Read before the first Bind, because afterwards a fresh bind and an earlier one look the
    // same.
    const bool wasBound = GunTable::IsBound();
#if defined(KN_CLIENT_BUILD)
    const size_t loadsBefore = kntest::ClientServiceCallsNamed("KnSound_LoadGunSounds").size();
#endif
    GunTable::Bind();
    GunTable::Bind();
    EXPECT_TRUE(GunTable::IsBound());
    EXPECT_EQ(GunTable::Count(), 35u);
#if defined(KN_CLIENT_BUILD)
    const auto loads = kntest::ClientServiceCallsNamed("KnSound_LoadGunSounds");
    // The two Bind calls add one load if the table was unbound and none otherwise: 0 + 1 in a
    // fresh process, 1 + 0 after another gun test.
    EXPECT_EQ(loads.size(), loadsBefore + (wasBound ? 0u : 1u));
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.back().ints, std::vector<int64_t>{35});
    EXPECT_EQ(loads.size(), 1u) << "the gun sounds are loaded once per module";
#else
    (void)wasBound;
#endif
}

// Row 34 is the last and 35 the first id past the end. An id without a row gives a null pointer
// and a price of 0, up to UINT32_MAX, which is also what -1 becomes when converted.
TEST(GunTableTest, RowsAndPricesStopAtTheRowCount) {
    GunTable::Bind();
    struct Case {
        uint32_t id;
        bool hasRow;
        uint16_t price;
    };
    const Case cases[] = {
        {0, true, 350},  {34, true, 825}, {27, true, 7350}, {35, false, 0},
        {63, false, 0},  {64, false, 0},  {255, false, 0},  {UINT32_MAX, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GunTable::Get(c.id) != nullptr, c.hasRow) << c.id;
        EXPECT_EQ(GunTable::GetPrice(c.id), c.price) << c.id;
    }
}

TEST(GunTableTest, PrintedRowsAreTheSameInBothBuilds) {
    GunTable::Bind();
    std::string printed;
    // Get is dereferenced unchecked, which holds because the table is bound and the loop stays
    // below Count.
    for (uint32_t id = 0; id < GunTable::Count(); ++id) printed += PrintGunRow(*GunTable::Get(id));
    for (int s = 0; s < GunTable::kProficiencyRows; ++s) {
        for (int c = 0; c < GunTable::kProficiencyColumns; ++c)
            Append(printed, "%.9g,", GunTable::GetProficiency(s, c));
    }
    for (const AttachmentInfo& row : g_AttachmentInfoRows) printed += PrintAttachmentRow(row);
    // An intended change to any printed value needs a new constant here. On failure the whole text
    // is streamed, so it can be compared with the text from the other build.
    EXPECT_EQ(Fnv1a(printed), 0x9E5C3498AA685FA6ull) << printed;
}

// The hash only tells that something differs; these checks name the field. They sample strings,
// integers and floats from different columns, so values that slipped into a neighbouring column
// are noticed.
TEST(GunTableTest, RowsHoldTheirColumns) {
    GunTable::Bind();
    const GunInfo& glock = *GunTable::Get(0);
    EXPECT_STREQ(glock.m_Name, "18C");
    EXPECT_STREQ(glock.m_Model, "/models/weapons/pistols/w_Glock18C.abc");
    EXPECT_STREQ(glock.m_Skin, "/skins/weapons/pistols/w_Glock18C.dtx");
    EXPECT_EQ(glock.m_Flags, 0x3000Au);
    EXPECT_EQ(glock.m_ModeValue, 65);
    EXPECT_FLOAT_EQ(glock.m_AutoInterval, 0.045f);
    EXPECT_EQ(glock.m_ViewModelValue, -1);
    EXPECT_EQ(glock.m_OfferedAttachments[0], 32);
    EXPECT_EQ(glock.m_OfferedAttachments[2], 255);

    const GunInfo& usas = *GunTable::Get(11);
    // The four numbers all differ, so swapping standard with extended, or clips with rounds,
    // fails.
    EXPECT_EQ(usas.m_ClipsStd, 6);
    EXPECT_EQ(usas.m_ClipsExt, 3);
    EXPECT_EQ(usas.m_RoundsStd, 10);
    EXPECT_EQ(usas.m_RoundsExt, 19);

    // Negative values here also require the field to be signed.
    EXPECT_EQ(GunTable::Get(18)->m_ModeValue, -45);  // G36
    EXPECT_EQ(GunTable::Get(23)->m_ModeValue, -90);  // G11
    EXPECT_STREQ(GunTable::Get(19)->m_Name, "Olympic Arms M4");
    EXPECT_FLOAT_EQ(GunTable::Get(18)->m_ViewModelPlacement[5], -2.0f);

    for (uint32_t turret : {33u, 34u}) {
        const GunInfo& row = *GunTable::Get(turret);
        EXPECT_EQ(row.m_Class, GUN_CLASS_TURRET);
        EXPECT_STREQ(row.m_Skin, "/skins/weapons/machineguns/w_M230.dtx");
        EXPECT_EQ(row.m_Presentation[2], 45);
    }
    EXPECT_FLOAT_EQ(GunTable::Get(34)->m_MovementPenalty, 0.25f);

    for (uint32_t id = 0; id < GunTable::Count(); ++id) {
        const GunInfo& row = *GunTable::Get(id);
        EXPECT_EQ(row.m_Spare, 0.0f) << id;
        // Class 7 is used in the proficiency tests as a class without a column, so no gun may have
        // it.
        EXPECT_NE(row.m_Class, 7) << id;
        EXPECT_LE(row.m_FireModeSet, 4) << id;
        // Offered attachments name real rows.
        for (uint8_t a : row.m_OfferedAttachments) EXPECT_TRUE(a == 255 || a < AttachmentTable::kRowCount) << id;
    }
}

// ---- Proficiency

TEST(GunProficiencyTest, NeutralWithoutARowOrColumn) {
    // The factor 1.0 is the neutral answer for anything outside the proficiency table. Negative
    // input needs its own cases, since a check against the upper bound alone would let -1 and
    // INT32_MIN through.
    GunTable::Bind();
    // Intelofficer (7), no specialty (8) and values a client could send.
    for (int32_t specialty : {7, 8, -1, 9, INT32_MIN, INT32_MAX}) {
        for (uint32_t id = 0; id < GunTable::Count(); ++id) {
            EXPECT_EQ(GunTable::GetProficiency(specialty, GunTable::Get(id)->m_Class), 1.0f) << specialty << " " << id;
        }
    }
    // Turrets have no column: every specialty handles them fully.
    for (int32_t specialty = 0; specialty <= 8; ++specialty) {
        for (uint32_t turret : {33u, 34u})
            EXPECT_EQ(GunTable::GetProficiency(specialty, GunTable::Get(turret)->m_Class), 1.0f) << specialty;
        EXPECT_EQ(GunTable::GetProficiency(specialty, 7), 1.0f);
        EXPECT_EQ(GunTable::GetProficiency(specialty, -1), 1.0f);
    }
}

TEST(GunProficiencyTest, SpecialtiesByGunClass) {
    GunTable::Bind();
    struct Case {
        int32_t specialty;
        int32_t gunClass;
        float proficiency;
    };
    // Every specialty from 0 to 6 appears. Specialty 0 gives 0.15 for snipers but 1.0 for assault
    // guns, and snipers give 0.15 for specialty 0 but 1.0 for 3, so a lookup that ignores either
    // argument fails.
    const Case cases[] = {
        {0, GUN_CLASS_SNIPER, 0.15f},  {0, GUN_CLASS_ASSAULT, 1.0f}, {1, GUN_CLASS_SHOTGUN, 0.65f},
        {2, GUN_CLASS_LAUNCHER, 0.84f}, {3, GUN_CLASS_SNIPER, 1.0f}, {4, GUN_CLASS_MG, 0.15f},
        {5, GUN_CLASS_LAUNCHER, 1.0f},  {6, GUN_CLASS_PISTOL, 0.8f}, {6, GUN_CLASS_SMG, 0.1f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(GunTable::GetProficiency(c.specialty, c.gunClass), c.proficiency)
            << c.specialty << " " << c.gunClass;
    }
}

// ---- Attachments

class AttachmentTableTest : public kntest::BoundEngineTest {
protected:
    static constexpr int32_t kFirstNameId = 2644;  // IDS_FE_ATTACH_1; _14 is 2657

    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        // Name n sits at id 2643 + n, so the loop fills 2644 to 2656 and leaves 2657, the
        // fourteenth, for the long name.
        for (int n = 1; n <= 13; ++n) core().SetStringResource(kFirstNameId + n - 1, "Attachment " + std::to_string(n));
        core().SetStringResource(kFirstNameId + 13, kLongName);
    }

    // 70 characters: localisation keeps 59 of them.
    const std::string kLongName = std::string(60, 'x') + "0123456789";
};

TEST_F(AttachmentTableTest, NamesAreLocalisedOncePerModule) {
    AttachmentTable first;
    // The pending state belongs to the process, not to this table, so the name texts can be
    // checked only if no earlier test has used them up.
    if (AttachmentInfo::NamesPending()) {
        AttachmentInfo::Init(&first);
        EXPECT_FALSE(AttachmentInfo::NamesPending());
        EXPECT_STREQ(first.Find(0)->m_Name, "Attachment 1");    // IDS_FE_ATTACH_1
        // Row ids and string numbers don't run in step: row 2 takes string 11 and row 36 takes
        // string 14.
        EXPECT_STREQ(first.Find(2)->m_Name, "Attachment 11");   // IDS_FE_ATTACH_11
        // The cut falls inside the run of 60 x's, so none of the digits may remain.
        EXPECT_EQ(std::string(first.Find(36)->m_Name), kLongName.substr(0, 59));  // IDS_FE_ATTACH_14
    } else {
        AttachmentInfo::Init(&first);  // already localised earlier in this process
    }
    // Copied into a string, because a pointer to the name would follow any later change and the
    // comparison would prove nothing.
    const std::string before = first.Find(0)->m_Name;

    // Unbound and bound again, or bound to a second table: the names stay.
    core().SetStringResource(kFirstNameId, "Changed");
    // Drops errors from the set-up and the first Init, so the last check covers only the two Init
    // calls below.
    core().ClearErrors();
    first.Reset();
    AttachmentInfo::Init(&first);
    AttachmentTable second;
    AttachmentInfo::Init(&second);
    EXPECT_EQ(std::string(second.Find(0)->m_Name), before);
    EXPECT_TRUE(core().Errors().empty());  // no name was looked up again
}

TEST_F(AttachmentTableTest, FindByIdAndEmptyTables) {
    AttachmentTable table;
    EXPECT_EQ(table.Find(0), nullptr);  // empty
    AttachmentInfo::Init(&table);
    ASSERT_EQ(table.m_Count, 38u);
    AttachmentInfo* rows = table.m_pRows;
    AttachmentInfo::Init(&table);  // already bound: nothing changes
    EXPECT_EQ(table.m_pRows, rows);

    struct Case {
        int32_t id;
        bool found;
        uint32_t bit;
        uint16_t price;
    };
    // Id 37 is the last row and 38 the first past the end. 65536 has sixteen zero low bits, so an
    // id cut to 16 bits would wrongly find row 0.
    const Case cases[] = {
        {0, true, 0x1, 275},    {7, true, 0x0, 300},      {26, true, 0x100, 750}, {37, true, 0x40, 600},
        {-1, false, 0, 0},      {38, false, 0, 0},        {65536, false, 0, 0},   {INT32_MIN, false, 0, 0},
    };
    for (const Case& c : cases) {
        const AttachmentInfo* row = table.Find(c.id);
        // A wrong result stops the test here, before a null row could be dereferenced; rows that
        // are rightly absent are skipped next.
        ASSERT_EQ(row != nullptr, c.found) << c.id;
        if (!row) continue;
        EXPECT_EQ(row->m_Id, c.id);
        EXPECT_EQ(row->m_Bit, c.bit) << c.id;
        EXPECT_EQ(row->m_Price, c.price) << c.id;
    }
    EXPECT_STREQ(table.Find(29)->m_IconPath, "interface/Hud/AttachIcons/usas12_Drum.dtx");

    // Several rows share a bit: five silencers, one scope bit per row at most.
    std::vector<int32_t> silencers;
    for (uint32_t i = 0; i < table.m_Count; ++i) {
        const uint32_t bit = table.m_pRows[i].m_Bit;
        // At most one, not exactly one: row 7, for example, has no bit at all.
        EXPECT_LE(__builtin_popcount(bit), 1) << i;
        if (bit == kAttachSilencer) silencers.push_back(table.m_pRows[i].m_Id);
    }
    EXPECT_EQ(silencers, (std::vector<int32_t>{2, 17, 19, 20, 34}));

    table.Reset();
    EXPECT_EQ(table.m_pRows, nullptr);
    // In the server build the count is still 38 at this point, so checking the id against the
    // count is not enough; Find must also cope with missing rows.
    EXPECT_EQ(table.Find(0), nullptr);
#if defined(KN_SERVER_BUILD)
    EXPECT_EQ(table.m_Count, 38u);  // the server's reset keeps the count
#else
    EXPECT_EQ(table.m_Count, 0u);
#endif
}

#if defined(KN_CLIENT_BUILD)

// Hands out numbered textures; one path fails to load.
class RecordingTextures : public EngineTexture {
public:
    // The name is recorded before the outcome is decided, so failed attempts count too. The handle
    // is the number of attempts so far: the first is 1, never null, and a failure leaves a gap
    // instead of a repeated handle.
    EngineResult CreateTextureFromFile(TextureHandle* out, const char* fileName) override {
        loaded.push_back(fileName);
        if (failing == fileName) {
            *out = nullptr;
            return RESULT_NOT_FOUND;
        }
        *out = reinterpret_cast<TextureHandle>(static_cast<uintptr_t>(loaded.size()));
        live.insert(*out);
        return RESULT_OK;
    }
    // Each call is recorded, but only a handle that is still live gives RESULT_OK. Releasing one
    // twice, or releasing null, returns an error and still adds to the count.
    EngineResult ReleaseTexture(TextureHandle texture) override {
        released.push_back(texture);
        return live.erase(texture) == 1 ? RESULT_OK : RESULT_ERROR;
    }
    EngineResult GetTextureDims(TextureHandle, uint32_t*, uint32_t*) override { return RESULT_ERROR; }
    EngineResult GetTextureFormat(TextureHandle, uint32_t*) override { return RESULT_ERROR; }
    EngineResult LockTexture(TextureHandle, uint32_t, void**, uint32_t*) override { return RESULT_ERROR; }
    EngineResult UnlockTexture(TextureHandle, uint32_t) override { return RESULT_ERROR; }

    std::string failing;
    std::vector<std::string> loaded;
    std::vector<TextureHandle> released;
    std::set<TextureHandle> live;
};

TEST_F(AttachmentTableTest, ClientLoadsIconsAndReleasesThem) {
    RecordingTextures textures;
    textures.failing = "interface/Hud/AttachIcons/Laser.dtx";
    // Must be in place before Init, which loads the icons through this pointer.
    g_pEngineTexture = &textures;
    core().ClearErrors();

    AttachmentTable table;
    AttachmentInfo::Init(&table);
    // All 38 loads are attempted, so the failure on row 0 doesn't stop the rows after it.
    ASSERT_EQ(textures.loaded.size(), 38u);
    EXPECT_EQ(textures.loaded[37], "interface/Hud/AttachIcons/FNFAL_Scope.dtx");
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text,
              "AttachmentInfo::Init: Couldn't load attachment icon texture \"interface/Hud/AttachIcons/Laser.dtx\"\n");
    EXPECT_EQ(core().Errors()[0].file, "common/attachment_table.cpp");  // from the project root
    EXPECT_EQ(table.Find(0)->m_hIcon, nullptr);  // the row stays usable without its icon
    EXPECT_EQ(table.Find(0)->m_Price, 275);
    EXPECT_NE(table.Find(1)->m_hIcon, nullptr);

    table.ReleaseIcons();
    // 38 attempts less the one that failed: the null handle of row 0 must not be passed to
    // ReleaseTexture.
    EXPECT_EQ(textures.released.size(), 37u);
    EXPECT_TRUE(textures.live.empty());
    EXPECT_EQ(table.m_pRows, nullptr);
    EXPECT_EQ(table.m_Count, 0u);
    // The handles are kept in the global rows, which outlive this table, so they must be cleared
    // there or a later table would see released textures.
    for (const AttachmentInfo& row : g_AttachmentInfoRows) EXPECT_EQ(row.m_hIcon, nullptr);
    table.ReleaseIcons();  // nothing left to release
    EXPECT_EQ(textures.released.size(), 37u);
}

#endif

}  // namespace
