// Registered volumes, WorldInfo and Blueprint: records, fog bytes, sectors
// switched and touched, the registry's limits and the world manager's reading
// of the sight distances.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "common/world_volumes.h"
#include "object/game_server_shell.h"
#include "object/volumes.h"
#include "object/world_info.h"
#include "tests/support/ai_world.h"

namespace {

// The volume registries are static, so they outlive the engine that the base fixture builds for a
// test. They are emptied before and after each test; records left by one test would shift slot
// numbers and use up limits in the next.
class VolumesTest : public kntest::AiWorldTest {
protected:
    void SetUp() override {
        AiWorldTest::SetUp();
        WorldVolumes::Reset();
    }
    void TearDown() override {
        WorldVolumes::Reset();
        AiWorldTest::TearDown();
    }
    // Creates an object from property strings, as a world file would give them, and casts it to
    // the class the test wants. Null means either that the engine made no object or that the
    // object is of another class, so callers assert on the result before they use it.
    template <class T>
    T* Make(const char* className, standin::PropertyValues props) {
        const ObjectHandle handle = engine.CreateWorldObject({className, std::move(props)});
        return handle ? dynamic_cast<T*>(engine.HandleToObject(handle)) : nullptr;
    }
    // The last special effect of the object, read back field by field.
    struct FogBytes {
        uint8_t id = 0, red = 0, green = 0, blue = 0;
        float values[5] = {};
    };
    // Searches from the newest effect backwards and decodes the first one that belongs to the
    // object. The reads must follow the wire order: id, three colour bytes, then five floats.
    // False means that the object sent nothing or that its message ended early.
    bool LastFog(ObjectHandle object, FogBytes* out) {
        const auto& effects = engine.SpecialEffects();
        for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
            if (it->object != object) continue;
            auto read = core().MakeReader(it->bytes);
            out->id = read->ReadByte();
            out->red = read->ReadByte();
            out->green = read->ReadByte();
            out->blue = read->ReadByte();
            for (float& value : out->values) value = read->ReadFloat();
            // Catches a message with too few bytes, whose missing values could otherwise pass as
            // real ones.
            return !read->IsOverrun();
        }
        return false;
    }
};

// Creates each object from its properties and compares two results: the message it sent and the
// record it registered. Both must hold the same limited values.
TEST_F(VolumesTest, FogRecordsAndTheirMessages) {
    struct Case {
        const char* name;
        const char* className;
        uint8_t id;
        standin::PropertyValues props;
        uint8_t rgb[3];
        float values[5];
    };
    // The five floats are ClipFarZ, FogNearZ, FogFarZ, SkyFogNearZ and SkyFogFarZ, in that order.
    // Colours are limited to 0..255 and lose their fraction: 300 gives 255, 255.9 gives 255, 12.7
    // gives 12 and -4 gives 0. 1e39 is above the largest float, about 3.4e38, so it counts as no
    // number, like nan and inf.
    const Case cases[] = {
        {"a fog without properties", "Fog", MID_FOG_VOLUME, {}, {128, 128, 128}, {65535.0f, 0, 0, 0, 0}},
        {"a world without properties", "WorldInfo", MID_WORLD_FOG, {}, {128, 128, 128}, {65535.0f, 0, 0, 0, 0}},
        {"colours held to a byte",
         "Fog",
         MID_FOG_VOLUME,
         {{"FogColor", "300 255.9 -4"}, {"ClipFarZ", "9000"}, {"FogNearZ", "1"}, {"FogFarZ", "2"},
          {"SkyFogNearZ", "3"}, {"SkyFogFarZ", "4"}},
         {255, 255, 0},
         {9000.0f, 1, 2, 3, 4}},
        {"the world's colour held too",
         "WorldInfo",
         MID_WORLD_FOG,
         {{"FogColor", "300 12.7 255.9"}, {"FogFarZ", "800"}},
         {255, 12, 255},
         {65535.0f, 0, 800, 0, 0}},
        {"distances that are no number keep their defaults",
         "Fog",
         MID_FOG_VOLUME,
         {{"ClipFarZ", "nan"}, {"FogNearZ", "inf"}, {"FogFarZ", "1e39"}, {"SkyFogNearZ", "5"}, {"SkyFogFarZ", "-inf"}},
         {128, 128, 128},
         {65535.0f, 0, 0, 5, 0}},
        {"the world's too",
         "WorldInfo",
         MID_WORLD_FOG,
         {{"ClipFarZ", "inf"}, {"FogNearZ", "10"}, {"FogFarZ", "nan"}},
         {128, 128, 128},
         {65535.0f, 10, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearSpecialEffects();
        auto* object = Make<BaseVirtual>(c.className, c.props);
        ASSERT_NE(object, nullptr);
        FogBytes fog;
        ASSERT_TRUE(LastFog(object->m_hObject, &fog));
        EXPECT_EQ(fog.id, c.id);
        EXPECT_EQ(fog.red, c.rgb[0]);
        EXPECT_EQ(fog.green, c.rgb[1]);
        EXPECT_EQ(fog.blue, c.rgb[2]);
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(fog.values[i], c.values[i]) << i;
        // A Fog hands out its own record, while the world's fog is a single shared one. The later
        // WorldInfo cases therefore also show that a new WorldInfo replaces the values of the one
        // before.
        const FogSettings* record = std::strcmp(c.className, "Fog") == 0
                                        ? static_cast<const FogSettings*>(object->GetVolumeRecord())
                                        : WorldVolumes::GetWorldFog();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_Red, c.rgb[0]);
        EXPECT_FLOAT_EQ(record->m_FogFarZ, c.values[2]);
    }
}

// The attribute mask is a sum of bits: extraction 1, bomb target 2 and VIP extraction 4, so the
// three together give 7. A sector without attributes still registers, with mask 0.
TEST_F(VolumesTest, SectorsRegisterTheirAttributesNamesAndBox) {
    // The sector's property holds the identifier as text; the record must end up with the text of
    // this string resource instead.
    core().SetStringResource(2024, "Lab entrance");
    struct Case {
        const char* name;
        standin::PropertyValues props;
        uint32_t mask;
        const char* display;
    };
    const Case cases[] = {
        {"VIP extraction only", {{"SA_VIPExtraction", "1"}}, 4u, ""},
        {"all three", {{"SA_Extraction", "1"}, {"SA_BombTarget", "1"}, {"SA_VIPExtraction", "1"}}, 7u, ""},
        {"a localised name", {{"SectorName", "IDS_SECTOR_ANTARCTICA_LAB_ENTRANCE"}}, 0u, "Lab entrance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case table is const, so the position and team that the cases share are added to a
        // copy.
        standin::PropertyValues props = c.props;
        props.emplace_back("Pos", "100 0 50");
        props.emplace_back("Team", "Red");
        auto* sector = Make<Sector>("Sector", props);
        ASSERT_NE(sector, nullptr);
        auto* record = static_cast<SectorRecord*>(sector->GetVolumeRecord());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_Flags, c.mask);
        EXPECT_STREQ(engine.GetHStringText(record->m_Name), c.display);
        EXPECT_STREQ(engine.GetHStringText(record->m_TeamName), "Red");
        EXPECT_EQ(record->m_Active, 1);
        EXPECT_EQ(record->m_Object, sector->m_hObject);
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(sector->m_hObject, &info));
        // No property sets this code; the sector gives it to its engine object itself.
        EXPECT_EQ(info.containerCode, 2);
    }
}

// The message byte works the opposite way to its name: 0 switches the sector on, while 1, 7 and an
// empty message switch it off. The steps run in order on one sector, so the fourth shows that it
// can come back on and the fifth that it can go off again.
TEST_F(VolumesTest, ASectorSwitchedOffKeepsItsRecord) {
    auto* sector = Make<Sector>("Sector", {{"SA_Extraction", "1"}});
    auto* record = static_cast<SectorRecord*>(sector->GetVolumeRecord());
    ASSERT_NE(record, nullptr);
    const struct {
        std::vector<uint8_t> bytes;
        uint8_t active;
    } steps[] = {{{1}, 0}, {{7}, 0}, {{}, 0}, {{0}, 1}, {{1}, 0}};
    for (const auto& step : steps) {
        auto message = core().NewMessage();
        for (uint8_t b : step.bytes) message->WriteByte(b);
        // Moves the reading position to the start, so that OnMessage sees the byte just written.
        message->ResetRead();
        sector->OnMessage(nullptr, MID_SET_ACTIVE, message.get());
        EXPECT_EQ(record->m_Active, step.active);
    }
    // Switching changes m_Active alone: the record stays in slot 0 and keeps its extraction bit.
    EXPECT_EQ(WorldVolumes::GetSector(0), record);
    EXPECT_EQ(record->m_Flags, 1u);
}

// Fills each registry to its limit and then creates one more volume. The extra object must still
// exist, but with a null record, so code that uses GetVolumeRecord has to expect null.
TEST_F(VolumesTest, FullRegistriesPrintAndLeaveTheVolumeWithoutRecord) {
    struct Case {
        const char* className;
        int32_t limit;
        const char* line;  // null: the registry prints nothing
    };
    const Case cases[] = {
        {"Sector", WorldVolumes::kMaxSectors, "Maximum number of sectors reached"},
        {"NoObjectiveItem", WorldVolumes::kMaxNoObjectiveItems, "Maximum number of no objective item instances"},
        {"Fog", WorldVolumes::kMaxFogs, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // The three classes register in separate registries, so no reset is needed between the
        // cases.
        for (int32_t i = 0; i < c.limit; ++i) ASSERT_NE(Make<BaseVirtual>(c.className, {})->GetVolumeRecord(), nullptr);
        core().ClearConsoleLines();
        // The fogs that filled the registry have sent their own effects; they are cleared so that
        // the list shows what the extra one does.
        engine.ClearSpecialEffects();
        auto* extra = Make<BaseVirtual>(c.className, {});
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(extra->GetVolumeRecord(), nullptr);
        // A case with a null line passes here without a look at the console.
        EXPECT_TRUE(c.line == nullptr || Printed(c.line));
        EXPECT_TRUE(engine.SpecialEffects().empty()) << "an unregistered fog sends nothing";
    }
}

// Calls OnTouch directly with a human player and with a hostage, then compares what the sector
// left in their volume queries.
TEST_F(VolumesTest, SectorsPassTouchesOnToHumansButNotToAiCharacters) {
    auto* sector = Make<Sector>("Sector", {{"SA_Extraction", "1"}});
    engine.Physics()->SetObjectDims(sector->m_hObject, Vector3(100.0f, 100.0f, 100.0f));
    ObjectCreateRecord record;
    auto* player = dynamic_cast<Actor*>(engine.CreateObject(engine.GetClass("Player"), &record));
    ASSERT_NE(player, nullptr);
    player->CreateControllers();
    aiPlayer* hostage = PlaceAlive("Hostage", Vector3(1.0f, 1.0f, 1.0f));
    ASSERT_NE(hostage, nullptr);
    sector->OnTouch(player->m_hObject, 0);
    sector->OnTouch(hostage->m_hObject, 0);
    ASSERT_NE(player->m_pVolumeQuery, nullptr);
    EXPECT_NE(player->m_pVolumeQuery->m_pSpecialArea, nullptr);
    // The hostage has a volume query as well, so the null area below means that the touch was not
    // passed on, not that there was no place to store it.
    ASSERT_NE(hostage->m_pVolumeQuery, nullptr);
    EXPECT_EQ(hostage->m_pVolumeQuery->m_pSpecialArea, nullptr);
}

// Dimensions are half sizes around the position: y 100 with a half size of 100 gives a box from 0
// to 200, and x 0 with 16 ends at 16.
TEST_F(VolumesTest, ClimbablesKeepTheirBoxAndFacing) {
    auto* ladder = Make<Climbable>("Climbable", {{"Pos", "0 100 0"}, {"Rotation", "0 90 0"}});
    ASSERT_NE(ladder, nullptr);
    engine.Physics()->SetObjectDims(ladder->m_hObject, Vector3(16.0f, 100.0f, 4.0f));
    // Called by hand after the dimensions are set, because the box is worked out from the
    // dimensions in force at this update.
    ladder->OnInitialUpdate(0);
    EXPECT_FLOAT_EQ(ladder->m_BoxMin.y, 0.0f);
    EXPECT_FLOAT_EQ(ladder->m_BoxMax.y, 200.0f);
    EXPECT_FLOAT_EQ(ladder->m_BoxMax.x, 16.0f);
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(ladder->m_hObject, &info));
    EXPECT_EQ(info.containerCode, 1);
    EXPECT_EQ(info.deactivationMode, 1u);
}

// A no-player zone keeps a box and a facing as a ladder does, but a bot at a
// ladder climbs the ladder, not the zone it stands nearer to.
TEST_F(VolumesTest, ABotAtALadderClimbsItAndNotANearerNoPlayerZone) {
    // The bot stands at the origin, 10 from the zone and 300 from the ladder, so a search by
    // distance alone would choose the zone.
    auto* ladder = Make<Climbable>("Climbable", {{"Pos", "300 0 0"}});
    auto* zone = Make<NoPlayerZone>("NoPlayerZone", {{"Pos", "10 0 0"}, {"Rotation", "0 90 0"}});
    ASSERT_NE(ladder, nullptr);
    ASSERT_NE(zone, nullptr);
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(zone->m_hObject, &info));
    EXPECT_EQ(info.deactivationMode, 1u) << "inactive, as a ladder is";
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(bot, nullptr);
    bot->m_ClimbUp = 1;
    ASSERT_TRUE(bot->HandleClimbable());
    EXPECT_EQ(bot->m_hClimbable, ladder->m_hObject);
    EXPECT_FLOAT_EQ(bot->m_ClimbPoint.x, 300.0f);
}

// A level without a WorldInfo has the manager's own defaults, not the sight
// distances of the level before it.
TEST_F(VolumesTest, TheLastWorldInfoSetsTheClampedSightDistances) {
    struct Case {
        const char* name;
        bool info;
        standin::PropertyValues props;
        float bot;
        float transport;
    };
    // Sight distances are held to 250..8192, so 10 becomes 250 and 90000 becomes 8192. The case
    // without a WorldInfo comes straight after 1200 and 4000, so values left over from the level
    // before would show.
    const Case cases[] = {
        {"defaults", true, {}, 3000.0f, 3000.0f},
        {"held to 250..8192", true, {{"BotSight", "10"}, {"TransportSight", "90000"}}, 250.0f, 8192.0f},
        {"inside the range", true, {{"BotSight", "1200"}, {"TransportSight", "4000"}}, 1200.0f, 4000.0f},
        {"no WorldInfo", false, {}, aiWorldManager::kDefaultSight, aiWorldManager::kDefaultSight},
        {"no number keeps the default", true, {{"BotSight", "nan"}, {"TransportSight", "inf"}}, 3000.0f, 3000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the WorldInfo of the case before, which the manager could otherwise read
        // again.
        engine.RemoveAllObjects();
        if (c.info) {
            ASSERT_NE(Make<WorldInfo>("WorldInfo", c.props), nullptr);
        }
        // The manager takes the distances over at level start, so this has to come after the
        // WorldInfo is created and before the getters are read.
        aiWorldManager::LevelStart();
        EXPECT_FLOAT_EQ(aiWorldManager::GetBotSight(), c.bot);
        EXPECT_FLOAT_EQ(aiWorldManager::GetTransportSight(), c.transport);
    }
    aiPathCache::Free();
}

// A world the host loads, not only the shell's own level change, starts
// with empty registries: the last world's records neither stay nor fill them.
TEST_F(VolumesTest, AWorldTheHostLoadsRegistersItsVolumesAfresh) {
    StartShell(0);
    ASSERT_NE(Make<Sector>("Sector", {{"SA_Extraction", "1"}}), nullptr);
    ASSERT_NE(Make<BaseVirtual>("Fog", {}), nullptr);
    ASSERT_NE(Make<BaseVirtual>("NoObjectiveItem", {}), nullptr);
    // These counts make sure that there is something to clear; without them the zeros below would
    // prove nothing.
    ASSERT_EQ(WorldVolumes::GetSectorCount(), 1);
    ASSERT_EQ(WorldVolumes::GetFogCount(), 1);
    ASSERT_EQ(WorldVolumes::GetNoObjectiveItemCount(), 1);
    // Loading a world empties the three registries before any object of the new world registers.
    m_shell->OnWorldLoading(nullptr);
    EXPECT_EQ(WorldVolumes::GetSectorCount(), 0);
    EXPECT_EQ(WorldVolumes::GetFogCount(), 0);
    EXPECT_EQ(WorldVolumes::GetNoObjectiveItemCount(), 0);
    // The new sector must take slot 0 with mask 2; a record left from the old world would show
    // mask 1 there.
    ASSERT_NE(Make<Sector>("Sector", {{"SA_BombTarget", "1"}}), nullptr);
    ASSERT_EQ(WorldVolumes::GetSectorCount(), 1);
    EXPECT_EQ(WorldVolumes::GetSector(0)->m_Flags, 2u) << "the new world's own sector";
}

// With two blueprints the later one wins: 7 and 9 are expected, not 1 and 3.
TEST_F(VolumesTest, TheLastBlueprintGivesTheDefaultItemPosition) {
    GameServerShell shell;
    Make<Blueprint>("Blueprint", {{"Pos", "1 2 3"}});
    Make<Blueprint>("Blueprint", {{"Pos", "7 8 9"}});
    const Vector3 at = Blueprint::GetDefaultItemPosition();
    EXPECT_FLOAT_EQ(at.x, 7.0f);
    EXPECT_FLOAT_EQ(at.z, 9.0f);
}

}  // namespace
