// Property arrays and records of the engine-level world classes.
#include "object/class_registry.h"
#include "object/world_classes.h"

namespace {

// Init takes three vector components, then a single number, a text and the property flags. Each
// helper here fills only the slot its type uses and passes zero for the other numbers, so the
// arrays below state nothing but names and defaults.
PropertyDefinition Text(const char* name) { return PropertyDefinition().Init(name, PROP_TEXT, 0, 0, 0, 0, "", 0); }

// The default travels in the single-number slot, so true becomes 1.0 and false 0.0.
PropertyDefinition Bool(const char* name, bool value) {
    return PropertyDefinition().Init(name, PROP_BOOL, 0, 0, 0, value ? 1.0f : 0.0f, "", 0);
}

// An integer default passes through a float, which holds whole numbers exactly only up to
// 16777216. A larger default must be one a float can represent: 536870912 is a power of two and
// survives, while 16777217 would become 16777216.
PropertyDefinition Long(const char* name, float value) {
    return PropertyDefinition().Init(name, PROP_INTEGER, 0, 0, 0, value, "", 0);
}

PropertyDefinition Real(const char* name, float value, uint32_t flags = 0) {
    return PropertyDefinition().Init(name, PROP_NUMBER, 0, 0, 0, value, "", flags);
}

// A colour uses the three vector slots on a 0-255 scale, the same scale as
// StaticSunLight::m_Colour.
PropertyDefinition White(const char* name) {
    return PropertyDefinition().Init(name, PROP_COLOUR, 255.0f, 255.0f, 255.0f, 0, "", 0);
}

// The default is zero on every side, and SetSkyBox does nothing for a box with a flat side, so a
// sky object whose dims are left alone defines no sky box. The name must match the one ReadSkyBox
// asks for.
PropertyDefinition SkyDims() { return PropertyDefinition().Init("SkyDims", PROP_VECTOR, 0, 0, 0, 0, "", 0x4); }

// Each property array starts with NoProperty(). Classes without settings of their own hold just
// that entry, since a C++ array cannot be empty.
PropertyDefinition g_WorldSectionProps[] = {NoProperty(), Bool("VisContainer", true), Bool("Moveable", false)};

PropertyDefinition g_TerrainProps[] = {NoProperty()};

// 536870912 is 0x20000000, the same value as kContainerRecordFlag, which Container also ORs into
// its creation record. Only the low 16 bits of ContainerCode reach that record.
PropertyDefinition g_ContainerProps[] = {
    NoProperty(),
    Long("Flags", 536870912.0f),
    Long("ContainerCode", 0),
};

// These defaults repeat the member initialisers of Sound: radii 100 and 10, volume 100, priority
// 0, ambient on. Keep the two in step, because a sound made by code skips the properties and one
// with a property missing falls back on the member.
PropertyDefinition g_SoundProps[] = {
    NoProperty(),
    Text("Filename"),
    Long("Priority", 0),
    Real("OuterRadius", 100.0f, 0x400002),
    Real("InnerRadius", 10.0f, 0x2),
    Long("Volume", 100),
    Bool("Ambient", true),
};

PropertyDefinition g_InsideDefProps[] = {NoProperty()};
PropertyDefinition g_OutsideDefProps[] = {NoProperty()};
PropertyDefinition g_FastApproxAreaProps[] = {NoProperty()};

PropertyDefinition g_LightProps[] = {
    NoProperty(),
    Bool("ClipLight", true),
    Bool("LightObjects", true),
    Bool("LightWorld", true),
    Bool("FastLightObjects", true),
    Real("Intensity", 300.0f),
    White("LightColor"),
    Real("Time", 0),
};

PropertyDefinition g_ObjectLightProps[] = {
    NoProperty(),
    Real("Intensity", 300.0f),
    Bool("FastLightObjects", true),
    White("LightColor"),
};

PropertyDefinition g_DirLightProps[] = {
    NoProperty(),
    Bool("LightObjects", true),
    Bool("LightWorld", true),
    Bool("ClipLight", true),
    Real("Intensity", 300.0f),
    Bool("FastLightObjects", true),
    White("LightColor"),
    Real("FOV", 90.0f, 0x8),
    Real("Softness", 0),
    Real("Time", 0),
};

// The defaults match the members of StaticSunLight. Intensity is 1.0 here, not the 300 of the
// other light classes, so the value cannot be copied between them.
PropertyDefinition g_StaticSunLightProps[] = {
    NoProperty(),
    White("LightColor"),
    Real("Intensity", 1.0f),
    Bool("ModelSunLight", true),
};

// Of the switches only Solid, GouraudShade, LightMap and Subdivide start on; the rest have to be
// chosen for a brush.
PropertyDefinition g_BrushProps[] = {
    NoProperty(),
    Bool("Solid", true),
    Bool("Nonexistant", false),
    Bool("Invisible", false),
    Bool("Translucent", false),
    Bool("SkyPortal", false),
    Bool("FullyBright", false),
    Bool("FlatShade", false),
    Bool("GouraudShade", true),
    Bool("LightMap", true),
    Bool("Subdivide", true),
    Bool("HullMaker", false),
    Bool("AlwaysLightMap", false),
    Bool("DirectionalLight", false),
    Bool("Portal", false),
    Bool("NoSnap", false),
    Bool("SkyPan", false),
    Bool("Additive", false),
    Bool("TerrainOccluder", false),
    Bool("TimeOfDay", false),
    Bool("VisBlocker", false),
    Bool("NotAStep", false),
    Long("DetailLevel", 0),
    Text("Effect"),
    Text("EffectParam"),
    Real("FrictionCoefficient", 1.0f),
};

PropertyDefinition g_DetailProps[] = {NoProperty(), Bool("BlockLight", true), Bool("Solid", true),
                                      Bool("Visible", true)};

// The index and the inner percentages repeat the defaults in SkyBoxSettings, so a missing property
// and an untouched one give the same box. The percentages are fractions: 0.1 makes the inner box a
// tenth of the outer one.
PropertyDefinition g_DemoSkyWorldModelProps[] = {
    NoProperty(),
    SkyDims(),
    Long("Flags", 1),
    Long("Index", 0),
    Real("InnerPercentX", 0.1f),
    Real("InnerPercentY", 0.1f),
    Real("InnerPercentZ", 0.1f),
};

// The same sky settings as above plus the name of the object to point at, of which SkyPointer
// keeps at most 99 characters. Index is given to that named object, not to the pointer.
PropertyDefinition g_SkyPointerProps[] = {
    NoProperty(),
    Text("SkyObjectName"),
    SkyDims(),
    Long("Flags", 1),
    Long("Index", 0),
    Real("InnerPercentX", 0.1f),
    Real("InnerPercentY", 0.1f),
    Real("InnerPercentZ", 0.1f),
};

PropertyDefinition g_RaySelecterProps[] = {NoProperty()};

// ObjectType is a real although it selects a type number; the class cuts it to a whole number in
// 0-65535. The channels are on a 0-255 scale and are divided by 255 when read, so the defaults
// here equal the 1.0 the members start with.
PropertyDefinition g_GenericObjectProps[] = {
    NoProperty(),
    Real("ObjectType", 0),
    Real("Intensity", 300.0f),
    Text("Filename"),
    Text("Skin"),
    Text("Skin2"),
    Real("R", 255.0f),
    Real("G", 255.0f),
    Real("B", 255.0f),
    Real("A", 255.0f),
};

PropertyDefinition g_ZoneProps[] = {NoProperty()};

}  // namespace

// constinit makes the compiler reject a record that would need code run at startup, so the records
// are complete before any dynamic initialiser runs. A record refers to its property array and its
// parent by address, which is constant even where their contents are filled in later.
constinit ClassDefinition g_ClassDef_WorldSection =
    MakeClassDefinition<WorldSection>("WorldSection", &g_ClassDef_BaseClass, 0x2, g_WorldSectionProps);
// The class, its name and its property array are given separately. The arrays all have the same
// element type, so a record copied from a neighbour with the wrong array left in would still look
// valid to the compiler; change all three together.
constinit ClassDefinition g_ClassDef_Terrain =
    MakeClassDefinition<Terrain>("Terrain", &g_ClassDef_BaseClass, 0x0, g_TerrainProps);
constinit ClassDefinition g_ClassDef_Container =
    MakeClassDefinition<Container>("Container", &g_ClassDef_BaseClass, 0x9, g_ContainerProps);
constinit ClassDefinition g_ClassDef_Sound =
    MakeClassDefinition<Sound>("Sound", &g_ClassDef_BaseClass, 0x9, g_SoundProps);
constinit ClassDefinition g_ClassDef_InsideDef =
    MakeClassDefinition<InsideDef>("InsideDef", &g_ClassDef_BaseClass, 0x2, g_InsideDefProps);
constinit ClassDefinition g_ClassDef_OutsideDef =
    MakeClassDefinition<OutsideDef>("OutsideDef", &g_ClassDef_BaseClass, 0x2, g_OutsideDefProps);
constinit ClassDefinition g_ClassDef_FastApproxArea =
    MakeClassDefinition<FastApproxArea>("FastApproxArea", &g_ClassDef_BaseClass, 0x2, g_FastApproxAreaProps);
constinit ClassDefinition g_ClassDef_Light =
    MakeClassDefinition<Light>("Light", &g_ClassDef_BaseClass, 0x2, g_LightProps);
constinit ClassDefinition g_ClassDef_ObjectLight =
    MakeClassDefinition<ObjectLight>("ObjectLight", &g_ClassDef_BaseClass, 0x3, g_ObjectLightProps);
constinit ClassDefinition g_ClassDef_DirLight =
    MakeClassDefinition<DirLight>("DirLight", &g_ClassDef_BaseClass, 0x2, g_DirLightProps);
constinit ClassDefinition g_ClassDef_StaticSunLight =
    MakeClassDefinition<StaticSunLight>("StaticSunLight", &g_ClassDef_BaseClass, 0x8, g_StaticSunLightProps);
constinit ClassDefinition g_ClassDef_Brush =
    MakeClassDefinition<Brush>("Brush", &g_ClassDef_BaseClass, 0x9, g_BrushProps);
constinit ClassDefinition g_ClassDef_Detail =
    MakeClassDefinition<Detail>("Detail", &g_ClassDef_BaseClass, 0x0, g_DetailProps);
constinit ClassDefinition g_ClassDef_DemoSkyWorldModel = MakeClassDefinition<DemoSkyWorldModel>(
    "DemoSkyWorldModel", &g_ClassDef_BaseClass, 0x8, g_DemoSkyWorldModelProps);
constinit ClassDefinition g_ClassDef_SkyPointer =
    MakeClassDefinition<SkyPointer>("SkyPointer", &g_ClassDef_BaseClass, 0x8, g_SkyPointerProps);
constinit ClassDefinition g_ClassDef_RaySelecter =
    MakeClassDefinition<RaySelecter>("RaySelecter", &g_ClassDef_BaseClass, 0x2, g_RaySelecterProps);
// The parent record is g_ClassDef_BaseClass, as for the other classes here, and must follow the
// C++ base class if that changes.
constinit ClassDefinition g_ClassDef_GenericObject =
    MakeClassDefinition<GenericObject>("GenericObject", &g_ClassDef_BaseClass, 0x1, g_GenericObjectProps);
constinit ClassDefinition g_ClassDef_Zone =
    MakeClassDefinition<Zone>("Zone", &g_ClassDef_BaseClass, 0x2, g_ZoneProps);
