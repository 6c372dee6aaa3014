#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "object/object_dll.h"
#include "object/world_classes.h"
#include "platform/standin/standin.h"

namespace {

// One property as "Name type default [flags]".
std::string Describe(const PropertyDefinition& p) {
    // Indexed by the property type; type 4 has no name here, and types from 8 up print a question
    // mark.
    static const char* const kTypes[] = {"string", "vector", "colour", "real", "?", "bool", "long", "rotation"};
    const uint32_t type = p.m_PropType;
    char text[256];
    char value[96];
    switch (type) {
    // A null default prints as "(null)", so it can't pass for an empty string.
    case PROP_TEXT: std::snprintf(value, sizeof(value), "\"%s\"", p.m_DefaultString ? p.m_DefaultString : "(null)"); break;
    case PROP_VECTOR:
    case PROP_COLOUR:
        std::snprintf(value, sizeof(value), "%g,%g,%g", p.m_DefaultVector[0], p.m_DefaultVector[1],
                      p.m_DefaultVector[2]);
        break;
    case PROP_BOOL: std::snprintf(value, sizeof(value), "%s", p.m_DefaultNumber == 1.0f ? "true" : "false"); break;
    // Nine digits are enough to tell any two floats apart: 0.1f prints as 0.100000001, and
    // 536870912 keeps all its digits instead of turning into an exponent.
    default: std::snprintf(value, sizeof(value), "%.9g", p.m_DefaultNumber); break;
    }
    std::snprintf(text, sizeof(text), "%s %s %s", p.m_PropName, type < 8 ? kTypes[type] : "?", value);
    std::string out = text;
    // Flags are added only when they are set, so a property without flags has a shorter text in
    // the tables below.
    if (p.m_PropFlags) {
        std::snprintf(text, sizeof(text), " 0x%x", p.m_PropFlags);
        out += text;
    }
    return out;
}

struct PropertyTable {
    const ClassDefinition* record;
    std::vector<std::string> props;
};

TEST(WorldClassRecordsTest, PropertyTablesMatchTheClasses) {
    // The lists are compared in order, so moving a property within its class record fails the test
    // as well.
    const PropertyTable tables[] = {
        {&g_ClassDef_WorldSection, {"VisContainer bool true", "Moveable bool false"}},
        {&g_ClassDef_Terrain, {}},
        {&g_ClassDef_Container, {"Flags long 536870912", "ContainerCode long 0"}},
        {&g_ClassDef_Sound,
         {"Filename string \"\"", "Priority long 0", "OuterRadius real 100 0x400002", "InnerRadius real 10 0x2",
          "Volume long 100", "Ambient bool true"}},
        {&g_ClassDef_InsideDef, {}},
        {&g_ClassDef_OutsideDef, {}},
        {&g_ClassDef_FastApproxArea, {}},
        {&g_ClassDef_Light,
         {"ClipLight bool true", "LightObjects bool true", "LightWorld bool true", "FastLightObjects bool true",
          "Intensity real 300", "LightColor colour 255,255,255", "Time real 0"}},
        {&g_ClassDef_ObjectLight,
         {"Intensity real 300", "FastLightObjects bool true", "LightColor colour 255,255,255"}},
        {&g_ClassDef_DirLight,
         {"LightObjects bool true", "LightWorld bool true", "ClipLight bool true", "Intensity real 300",
          "FastLightObjects bool true", "LightColor colour 255,255,255", "FOV real 90 0x8", "Softness real 0",
          "Time real 0"}},
        {&g_ClassDef_StaticSunLight,
         {"LightColor colour 255,255,255", "Intensity real 1", "ModelSunLight bool true"}},
        {&g_ClassDef_Brush,
         {"Solid bool true",         "Nonexistant bool false",      "Invisible bool false",
          "Translucent bool false",  "SkyPortal bool false",        "FullyBright bool false",
          "FlatShade bool false",    "GouraudShade bool true",      "LightMap bool true",
          "Subdivide bool true",     "HullMaker bool false",        "AlwaysLightMap bool false",
          "DirectionalLight bool false", "Portal bool false",       "NoSnap bool false",
          "SkyPan bool false",       "Additive bool false",         "TerrainOccluder bool false",
          "TimeOfDay bool false",    "VisBlocker bool false",       "NotAStep bool false",
          "DetailLevel long 0",      "Effect string \"\"",          "EffectParam string \"\"",
          "FrictionCoefficient real 1"}},
        {&g_ClassDef_Detail, {"BlockLight bool true", "Solid bool true", "Visible bool true"}},
        {&g_ClassDef_DemoSkyWorldModel,
         {"SkyDims vector 0,0,0 0x4", "Flags long 1", "Index long 0", "InnerPercentX real 0.100000001",
          "InnerPercentY real 0.100000001", "InnerPercentZ real 0.100000001"}},
        {&g_ClassDef_SkyPointer,
         {"SkyObjectName string \"\"", "SkyDims vector 0,0,0 0x4", "Flags long 1", "Index long 0",
          "InnerPercentX real 0.100000001", "InnerPercentY real 0.100000001", "InnerPercentZ real 0.100000001"}},
        {&g_ClassDef_RaySelecter, {}},
        {&g_ClassDef_GenericObject,
         {"ObjectType real 0", "Intensity real 300", "Filename string \"\"", "Skin string \"\"",
          "Skin2 string \"\"", "R real 255", "G real 255", "B real 255", "A real 255"}},
        {&g_ClassDef_Zone, {}},
    };
    for (const PropertyTable& t : tables) {
        SCOPED_TRACE(t.record->m_ClassName);
        EXPECT_EQ(t.record->m_ParentClass, &g_ClassDef_BaseClass);
        EXPECT_EQ(t.record->m_PluginFactoryFn, nullptr);
        // m_Props points one past the start of its array, and the placeholder in front is what
        // makes index -1 readable. It is not counted in m_nProps, so a class without properties
        // has a count of 0 and still has this element.
        EXPECT_STREQ(t.record->m_Props[-1].m_PropName, "\"__NOPROP__!!\"");
        std::vector<std::string> got;
        for (int32_t i = 0; i < t.record->m_nProps; ++i) {
            const PropertyDefinition& p = t.record->m_Props[i];
            got.push_back(Describe(p));
            EXPECT_EQ(p.m_Reserved[0] | p.m_Reserved[1], 0u);
            // A property that is not a vector or a colour must leave its vector default at zero.
            if (p.m_PropType != PROP_VECTOR && p.m_PropType != PROP_COLOUR) {
                EXPECT_EQ(p.m_DefaultVector[0] + p.m_DefaultVector[1] + p.m_DefaultVector[2], 0.0f) << p.m_PropName;
            }
        }
        EXPECT_EQ(got, t.props);
    }
    EXPECT_EQ(g_ClassDef_Brush.m_nProps, 25);
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> Le32(uint32_t value) {
    // The lowest byte comes first: 300, or 0x12c, becomes 2c 01 00 00.
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// Overwrites bytes in place and does not grow the buffer, so the caller must size it to hold the
// offset plus the whole field.
void Put(std::vector<uint8_t>& bytes, size_t offset, const std::vector<uint8_t>& field) {
    std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PutFloat(std::vector<uint8_t>& bytes, size_t offset, float value) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the number: 100.0f is 0x42c80000 and is stored
    // as 00 00 c8 42.
    std::memcpy(&bits, &value, 4);
    Put(bytes, offset, Le32(bits));
}

uint32_t Le32At(const std::vector<uint8_t>& bytes, size_t offset) {
    // The top byte is cast before its shift, because 0x80 or more moved up by 24 would not fit the
    // signed int it is promoted to.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Gives each test its own engine with the classes registered, and clears the global engine
// pointers afterwards, since m_engine is destroyed together with the fixture.
class WorldClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        int count = 0, version = 0;
        // Hands the engine to the object code and receives the class array with its count, both of
        // which the registration below needs.
        ClassDefinition** classes = ObjectDLLSetup(&count, &m_engine, &version);
        m_engine.RegisterClasses(classes, count);
        BindEngineInterfaces(&m_engine);
    }

    void TearDown() override {
        // Objects go first, while their classes and the engine binding still exist: a
        // StaticSunLight, for one, calls the engine again when it is removed.
        m_engine.RemoveAllObjects();
        FreeClassArray();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
    }

    // A failed creation is recorded but does not stop the test; the null handle is returned to the
    // caller.
    ObjectHandle Create(const char* className, standin::PropertyValues props = {}) {
        const ObjectHandle handle = m_engine.CreateWorldObject({className, std::move(props)});
        EXPECT_NE(handle, nullptr) << className;
        return handle;
    }

    // Creates through the engine's CreateObject: no properties are read.
    ObjectHandle CreateByCode(const char* className, ObjectCreateRecord record) {
        ObjectEntryPoints* object = m_engine.CreateObject(m_engine.GetClass(className), &record);
        EXPECT_NE(object, nullptr) << className;
        return object ? m_engine.ObjectToHandle(object) : nullptr;
    }

    standin::ObjectInfo Info(ObjectHandle object) {
        standin::ObjectInfo info;
        EXPECT_TRUE(m_engine.GetCore().Inspect(object, &info));
        return info;
    }

    bool Gone(ObjectHandle object) {
        // Removal is delayed, so an object that has asked to go can still be inspected until the
        // pending removals are carried out.
        m_engine.GetCore().FlushRemovals();
        standin::ObjectInfo info;
        return !m_engine.GetCore().Inspect(object, &info);
    }

    standin::ServerEngine m_engine;
};

// Compares the whole request of 312 bytes. The buffer starts as zeros, so a stray value in a byte
// that no field uses fails too.
TEST_F(WorldClassesTest, SoundPlaysOnceWithEveryFieldInPlaceAndRemovesItself) {
    const ObjectHandle sound = Create("Sound", {{"Pos", "1 -2 3.5"},
                                           {"Filename", "snd/wind.wav"},
                                           {"Priority", "3"},
                                           {"OuterRadius", "250"},
                                           {"InnerRadius", "25"},
                                           {"Volume", "80"},
                                           {"Ambient", "1"}});
    ASSERT_EQ(m_engine.SoundRequests().size(), 1u);
    std::vector<uint8_t> expected(312, 0);
    // The flags add up to 0x45. As the volume cases below show, 0x40 goes with a volume that is
    // sent, and 0x1 with an ambient sound.
    Put(expected, 0, Le32(0x4 | 0x40 | 0x1));
    // The end is moved back by one to leave out the literal's terminator; the zeros already in the
    // buffer end the name.
    Put(expected, 4, std::vector<uint8_t>(std::begin("snd/wind.wav"), std::end("snd/wind.wav") - 1));
    expected[276] = 3;
    PutFloat(expected, 280, 250.0f);
    PutFloat(expected, 284, 25.0f);
    expected[288] = 80;
    PutFloat(expected, 296, 1.0f);
    PutFloat(expected, 300, -2.0f);
    PutFloat(expected, 304, 3.5f);
    EXPECT_EQ(m_engine.SoundRequests()[0], expected);
    EXPECT_TRUE(Gone(sound));
}

struct VolumeCase {
    const char* volume;
    const char* ambient;
    uint32_t flags;
    uint8_t volumeByte;
};

TEST_F(WorldClassesTest, OnlyAVolumeBelowOneHundredIsSent) {
    // 0x4 is set in each case, 0x1 marks an ambient sound and 0x2 one that is not, and 0x40 says
    // that a volume follows. Ambient at 80 gives 4 + 1 + 0x40 = 0x45. Volume 0 still sets 0x40,
    // which keeps a silent sound apart from one sent without a volume.
    const VolumeCase cases[] = {
        {"100", "1", 0x5, 0},    // kept on purpose: full volume sends none
        {"80", "1", 0x45, 80},   {"80", "0", 0x46, 80}, {"0", "0", 0x46, 0},
        {"356", "1", 0x5, 0},    // the low byte, 100
        {"-1", "1", 0x5, 0},     // the low byte, 255
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.volume);
        // Requests pile up over the loop, so the test checks for exactly one more than before.
        const size_t before = m_engine.SoundRequests().size();
        Create("Sound", {{"Volume", c.volume}, {"Ambient", c.ambient}});
        ASSERT_EQ(m_engine.SoundRequests().size(), before + 1);
        const std::vector<uint8_t>& bytes = m_engine.SoundRequests().back();
        EXPECT_EQ(Le32At(bytes, 0), c.flags);
        EXPECT_EQ(bytes[288], c.volumeByte);
    }
}

TEST_F(WorldClassesTest, SoundCutsLongFileNamesAndTakesDefaultsWithoutProperties) {
    const std::string longName(150, 'w');
    Create("Sound", {{"Filename", longName}});
    ASSERT_EQ(m_engine.SoundRequests().size(), 1u);
    const std::vector<uint8_t>& cut = m_engine.SoundRequests()[0];
    // The name starts at byte 4, so 100 characters fill bytes 4 to 103 and byte 104 must be the
    // zero that ends them.
    EXPECT_EQ(std::string(cut.begin() + 4, cut.begin() + 104), longName.substr(0, 100));
    EXPECT_EQ(cut[104], 0);

    // Made by code the sound reads nothing and plays the defaults.
    ObjectCreateRecord record;
    // Only the position is given. The flags expected below are 0x5, without 0x40, because the
    // default volume of 100 is not below 100.
    record.m_Pos = Vector3(4, 5, 6);
    CreateByCode("Sound", record);
    ASSERT_EQ(m_engine.SoundRequests().size(), 2u);
    std::vector<uint8_t> expected(312, 0);
    Put(expected, 0, Le32(0x5));
    PutFloat(expected, 280, 100.0f);
    PutFloat(expected, 284, 10.0f);
    PutFloat(expected, 296, 4.0f);
    PutFloat(expected, 300, 5.0f);
    PutFloat(expected, 304, 6.0f);
    EXPECT_EQ(m_engine.SoundRequests()[1], expected);
}

// Fills the name field completely, leaving no terminator inside it. The name takes bytes 4 to 263
// of the request, so the zero at 264 has to come from the writer.
TEST(SoundRequestTest, ANameOfTwoHundredSixtyCharactersEndsWithAZero) {
    SoundRequestFields fields;
    std::memset(fields.fileName, 'a', SoundRequestFields::kMaxFileName);
    SoundRequest request;
    // The buffer starts with a value other than zero, so a zero found later was written and not
    // left over.
    std::memset(request.m_Bytes, 0xee, sizeof(request.m_Bytes));
    WriteSoundRequest(fields, &request);
    EXPECT_EQ(request.m_Bytes[4 + 259], 'a');
    EXPECT_EQ(request.m_Bytes[264], 0);
    EXPECT_EQ(request.m_Bytes[288], 0);  // no volume flag, no volume
    EXPECT_EQ(request.m_Bytes[311], 0);
}

// ---------------------------------------------------------------------------

std::string Str(const Vector3& v) {
    char text[96];
    // Six significant digits hide the rounding error of sums with 0.1f, so a box can be compared
    // as plain text.
    std::snprintf(text, sizeof(text), "(%g %g %g)", v.x, v.y, v.z);
    return text;
}

TEST_F(WorldClassesTest, DemoSkyWorldModelSetsTheSkyBoxAndBecomesTheSkyObject) {
    const ObjectHandle sky = Create("DemoSkyWorldModel", {{"Pos", "10 20 30"},
                                                     {"SkyDims", "100 200 10"},
                                                     {"InnerPercentX", "0.5"},
                                                     {"InnerPercentY", "0.25"},
                                                     {"Index", "2"}});
    ASSERT_EQ(m_engine.SkyDefs().size(), 1u);
    const SkyBoxes& def = m_engine.SkyDefs()[0];
    EXPECT_EQ(Str(def.m_OuterMin), "(-90 -180 20)");
    EXPECT_EQ(Str(def.m_OuterMax), "(110 220 40)");
    EXPECT_EQ(Str(def.m_InnerMin), "(-40 -30 29)");  // z: the default 0.1 of 10
    EXPECT_EQ(Str(def.m_InnerMax), "(60 70 31)");
    const standin::ObjectInfo info = Info(sky);
    EXPECT_EQ(info.type, OBJTYPE_WORLD_MODEL);
    // Masks are used here because the object may carry other flags besides the one under test.
    EXPECT_EQ(info.userFlags & 0x10000000u, 0x10000000u);
    EXPECT_EQ(info.flags1 & 0x40u, 0x40u);
    EXPECT_EQ(info.deactivationMode, 1u);
    // Index chooses the sky slot that the object takes.
    EXPECT_EQ(m_engine.SkyObject(2), sky);

    // A flat side sets no sky box, but the object is still the sky object.
    const ObjectHandle flat = Create("DemoSkyWorldModel", {{"SkyDims", "100 0 10"}, {"Index", "4"}});
    EXPECT_EQ(m_engine.SkyDefs().size(), 1u);
    EXPECT_EQ(m_engine.SkyObject(4), flat);
    EXPECT_EQ(Info(flat).flags1 & 0x40u, 0x40u);
}

// A SkyPointer works in two steps. Creation sets the sky box at once; the first update looks up
// the named object, puts it into the sky slot, marks it, and removes the pointer.
TEST_F(WorldClassesTest, SkyPointerMarksItsTargetAtTheFirstUpdateAndGoes) {
    const std::string longName(150, 's');
    ObjectCreateRecord record;
    std::memcpy(record.m_Name, longName.data(), 99);  // the 99 characters a pointer keeps
    const ObjectHandle target = m_engine.GetCore().CreatePlainObject(record);
    // The property carries all 150 characters, while the target is named with 99. The lookup
    // succeeds only if the pointer cuts its name at exactly the same length.
    const ObjectHandle pointer =
        Create("SkyPointer", {{"SkyObjectName", longName}, {"SkyDims", "8 8 8"}, {"Index", "3"}});
    EXPECT_EQ(m_engine.SkyDefs().size(), 1u);
    EXPECT_EQ(m_engine.SkyObject(3), nullptr);
    // Creation must ask for an update, since the search for the target waits for it.
    EXPECT_GT(m_engine.GetNextUpdate(pointer), 0.0f);

    m_engine.RunFrame(0.01f);
    EXPECT_EQ(m_engine.SkyObject(3), target);
    const standin::ObjectInfo info = Info(target);
    // The target is a plain object without flags of its own, so exact values are compared: the
    // pointer must add these two bits and nothing else.
    EXPECT_EQ(info.userFlags, 0x10000000u);
    EXPECT_EQ(info.flags1, 0x40u);
    EXPECT_TRUE(Gone(pointer));
}

TEST_F(WorldClassesTest, SkyPointerWithoutTargetRemovesItselfWithoutEffect) {
    // An object that no pointer should reach. If a failed lookup picked the wrong object, its
    // flags would change.
    const ObjectHandle bystander = m_engine.GetCore().CreatePlainObject(ObjectCreateRecord());  // unnamed
    for (const char* name : {"missing", ""}) {
        SCOPED_TRACE(name);
        const ObjectHandle pointer = Create("SkyPointer", {{"SkyObjectName", name}});
        m_engine.RunFrame(0.01f);
        EXPECT_TRUE(Gone(pointer));
        EXPECT_EQ(m_engine.SkyObject(0), nullptr);
        const standin::ObjectInfo info = Info(bystander);
        EXPECT_EQ(info.userFlags, 0u);
        EXPECT_EQ(info.flags1, 0u);
    }
    // These pointers leave SkyDims at its default of 0 0 0, which is as flat as a box can be, so
    // no sky box is set either.
    EXPECT_TRUE(m_engine.SkyDefs().empty());
}

// A world file's real that is no number (nan, inf) keeps its default: it
// never reaches the sound, the sky box or the light.
TEST_F(WorldClassesTest, WorldFileRealsThatAreNoNumberKeepTheirDefaults) {
    // The radii must arrive as the defaults 100 and 10, at bytes 280 and 284 of the request.
    Create("Sound", {{"OuterRadius", "nan"}, {"InnerRadius", "inf"}});
    ASSERT_EQ(m_engine.SoundRequests().size(), 1u);
    std::vector<uint8_t> radii(8, 0);
    PutFloat(radii, 0, 100.0f);
    PutFloat(radii, 4, 10.0f);
    const std::vector<uint8_t>& sent = m_engine.SoundRequests()[0];
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 280, sent.begin() + 288), radii);

    // One bad component is enough to prevent the sky box, even though the other two are usable.
    // The object still takes its sky slot, as one with a flat side does.
    const ObjectHandle unboxed = Create("DemoSkyWorldModel", {{"SkyDims", "nan 5 5"}, {"Index", "1"}});
    EXPECT_TRUE(m_engine.SkyDefs().empty());
    EXPECT_EQ(m_engine.SkyObject(1), unboxed);
    Create("SkyPointer", {{"SkyDims", "10 10 -inf"}});
    EXPECT_TRUE(m_engine.SkyDefs().empty());
    Create("DemoSkyWorldModel", {{"SkyDims", "10 10 10"}, {"InnerPercentX", "nan"}, {"InnerPercentZ", "-inf"}});
    ASSERT_EQ(m_engine.SkyDefs().size(), 1u);
    // Both bad percentages fall back to 0.1, as does the one not given: 10 * 0.1 = 1 on each axis
    // around the origin.
    EXPECT_EQ(Str(m_engine.SkyDefs()[0].m_InnerMax), "(1 1 1)");

    // The defaults are 300 for the intensity and 255 for a colour part, which reaches the engine
    // as 1.
    const standin::ObjectInfo lamp = Info(Create("GenericObject", {{"Intensity", "inf"}, {"R", "nan"}, {"A", "-inf"}}));
    EXPECT_EQ(lamp.lightRadius, 300.0f);
    EXPECT_EQ(lamp.colour[0], 1.0f);
    EXPECT_EQ(lamp.colour[3], 1.0f);
}

// ---------------------------------------------------------------------------

TEST_F(WorldClassesTest, ContainerReadsCodeAndNameOnlyFromTheWorldFile) {
    const std::string longName(200, 'c');
    // The code is held to 16 bits: 70002 - 65536 = 4466. The name is cut to 127 characters. The
    // bit 0x20000000 is added to the given flags rather than replaced by them, so Flags 1 ends as
    // 0x20000001.
    const ObjectHandle water = Create("Container", {{"ContainerCode", "70002"}, {"Name", longName}, {"Flags", "1"}});
    standin::ObjectInfo info = Info(water);
    EXPECT_EQ(info.type, OBJTYPE_CONTAINER);
    EXPECT_EQ(info.containerCode, 70002 & 0xffff);
    EXPECT_EQ(info.name, longName.substr(0, 127));
    EXPECT_EQ(info.flags0, 0x20000001u);
    EXPECT_EQ(info.deactivationMode, 1u);

    ObjectCreateRecord record;
    // An object made by code reads no properties, so the record's code and name must survive;
    // applying the property default would turn the code into 0.
    record.m_ContainerCode = 5;
    std::strcpy(record.m_Name, "pool");
    info = Info(CreateByCode("Container", record));
    EXPECT_EQ(info.type, OBJTYPE_CONTAINER);
    EXPECT_EQ(info.containerCode, 5);
    EXPECT_EQ(info.name, "pool");
    EXPECT_EQ(info.flags0, 0x20000000u);
}

TEST_F(WorldClassesTest, StaticSunLightHoldsTheGlobalLightWhileItExists) {
    const ObjectHandle sun = Create("StaticSunLight");
    EXPECT_EQ(m_engine.GetGlobalLight(), sun);
    EXPECT_EQ(Info(sun).deactivationMode, 1u);
    m_engine.RemoveAllObjects();
    EXPECT_EQ(m_engine.GetGlobalLight(), nullptr);
    // Two calls so far: one to set the light at creation and one to clear it at removal.
    EXPECT_EQ(m_engine.GlobalLightSetCount(), 2);

    // With ModelSunLight off, neither creation nor removal may touch the global light, or it would
    // wipe out a light that another object had set. The count therefore stays at 2.
    Create("StaticSunLight", {{"ModelSunLight", "0"}});
    m_engine.RemoveAllObjects();
    EXPECT_EQ(m_engine.GlobalLightSetCount(), 2);
}

TEST_F(WorldClassesTest, DetailAndTerrainPrepareTheirEngineObjects) {
    standin::ObjectInfo info = Info(Create("Detail", {{"Name", "ledge"}}));
    EXPECT_EQ(info.type, OBJTYPE_WORLD_MODEL);
    EXPECT_EQ(info.name, "ledge");
    // The mask covers five separate bits: 0x800000, 0x200000, 0x2000, 0x100 and 0x1.
    EXPECT_EQ(info.flags0 & 0xa02101u, 0xa02101u);
    EXPECT_EQ(info.deactivationMode, 2u);

    // Terrain must set mode 1 itself, since an object that does nothing of its own stays at 0, as
    // the Brush shows.
    EXPECT_EQ(Info(Create("Terrain")).deactivationMode, 1u);
    EXPECT_EQ(Info(Create("Brush")).deactivationMode, 0u);  // BaseClass behaviour only
}

struct GenericTypeCase {
    const char* objectType;
    uint32_t engineType;  // the stand-in makes type 0 a normal object
};

TEST_F(WorldClassesTest, GenericObjectSetsLightAndColourFromItsProperties) {
    // Colour parts are divided by 255: 51 gives 0.2, 127.5 gives 0.5 and 255 gives 1. Intensity
    // becomes the light radius as it stands.
    const ObjectHandle lamp = Create("GenericObject", {{"ObjectType", "2"}, {"Intensity", "150"}, {"R", "51"},
                                                  {"G", "0"}, {"B", "255"}, {"A", "127.5"}});
    const standin::ObjectInfo info = Info(lamp);
    EXPECT_EQ(info.type, 2u);
    EXPECT_EQ(info.lightRadius, 150.0f);
    EXPECT_FLOAT_EQ(info.colour[0], 0.2f);
    EXPECT_EQ(info.colour[1], 0.0f);
    EXPECT_EQ(info.colour[2], 1.0f);
    EXPECT_FLOAT_EQ(info.colour[3], 0.5f);

    // Out-of-range type numbers from a world file are held to 16 bits.
    const GenericTypeCase cases[] = {{"1e12", 65535}, {"-5", OBJTYPE_MODEL}, {"nan", OBJTYPE_MODEL}};
    for (const GenericTypeCase& c : cases) {
        SCOPED_TRACE(c.objectType);
        EXPECT_EQ(Info(Create("GenericObject", {{"ObjectType", c.objectType}})).type, c.engineType);
    }
}

}  // namespace
