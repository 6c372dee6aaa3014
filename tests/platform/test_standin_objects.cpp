#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "tests/platform/probe_class.h"

namespace {

using probe::TheLog;
using standin::Core;
using standin::ServerEngine;
using standin::WorldObjectDesc;

// Gives each test its own engine and a clean log. The log is global and outlives a test, so it is
// reset on the way in and on the way out; otherwise events, counts or callbacks from one test
// would reach the next.
class ObjectTest : public ::testing::Test {
protected:
    ObjectTest() {
        TheLog() = probe::Log();
        engine.RegisterClasses(classes.array, 2);
    }
    ~ObjectTest() override {
        TheLog() = probe::Log();  // the callbacks may refer to a test's locals
        engine.RemoveAllObjects();
    }

    // Makes an engine object with no game object behind it. That is enough for tests of handles,
    // positions, boxes and flags, but a message sent to it is refused.
    ObjectHandle Plain(const char* name = "") {
        ObjectCreateRecord record;
        std::strncpy(record.m_Name, name, sizeof(record.m_Name) - 1);
        return core.CreatePlainObject(record);
    }

    // Declared before the engine and so destroyed after it, which keeps the class definitions
    // alive for as long as the engine they were registered with.
    probe::Classes classes;
    ServerEngine engine;
    Core& core = engine.GetCore();
};

TEST_F(ObjectTest, StaleHandleResolvesToNothingEverywhere) {
    ObjectHandle h = Plain("gone");
    engine.Physics()->SetObjectDims(h, {1, 1, 1});
    ASSERT_EQ(engine.RemoveObject(h), RESULT_OK);
    // The handle goes stale here and not at RemoveObject; until the flush it would still resolve.
    core.FlushRemovals();

    Vector3 v;
    Rotation r;
    uint32_t flags = 0;
    EXPECT_EQ(engine.GetObjectPos(h, &v), RESULT_ERROR);
    EXPECT_EQ(engine.SetObjectPos(h, v), RESULT_ERROR);
    EXPECT_EQ(engine.GetObjectRotation(h, &r), RESULT_ERROR);
    EXPECT_EQ(engine.SetObjectUserFlags(h, 1), RESULT_ERROR);
    // This getter returns the flags themselves and has no result code, so a stale handle gives 0,
    // the same as an object without flags.
    EXPECT_EQ(engine.GetObjectUserFlags(h), 0u);
    EXPECT_EQ(engine.Common()->GetObjectFlags(h, 0, &flags), RESULT_ERROR);
    EXPECT_EQ(engine.Common()->GetObjectType(h, &flags), RESULT_ERROR);
    EXPECT_EQ(engine.Physics()->GetObjectDims(h, &v), RESULT_ERROR);
    EXPECT_EQ(engine.HandleToObject(h), nullptr);
    EXPECT_EQ(engine.RemoveObject(h), RESULT_ERROR);
    ObjectHandle found[4];
    EXPECT_EQ(engine.FindNamedObjects("gone", found, 4), 0u);
    EXPECT_EQ(engine.FindObjectsAtPoint({0, 0, 0}, found, 4), 0u);

    // The slot is reused, but the old handle stays dead.
    ObjectHandle reused = Plain("new");
    EXPECT_NE(reused, h);
    EXPECT_EQ(engine.GetObjectPos(h, &v), RESULT_ERROR);
    EXPECT_EQ(engine.GetObjectPos(reused, &v), RESULT_OK);
    EXPECT_EQ(core.LiveObjectCount(), 1u);
}

TEST_F(ObjectTest, RemovalWaitsForFlushAndDestroysOnce) {
    ObjectCreateRecord record;
    ObjectEntryPoints* game = engine.CreateObject(engine.GetClass("Probe"), &record);
    ASSERT_NE(game, nullptr);
    const ObjectHandle h = game->m_hObject;
    EXPECT_EQ(engine.RemoveObject(h), RESULT_OK);
    EXPECT_EQ(engine.RemoveObject(h), RESULT_OK);  // twice: harmless
    // Between the removal and the flush the object is still whole and its handle still resolves,
    // so code later in the same frame can go on using it.
    EXPECT_EQ(engine.HandleToObject(h), game);
    EXPECT_EQ(TheLog().destroyed, 0);
    core.FlushRemovals();
    EXPECT_EQ(TheLog().destroyed, 1);
    EXPECT_EQ(engine.HandleToObject(h), nullptr);
    // The game object is already destroyed, so its pointer may serve as a value to look up but
    // must not be followed.
    EXPECT_EQ(engine.ObjectToHandle(game), nullptr);
    // A second flush must find nothing left to do, or the destructor would run twice.
    core.FlushRemovals();
    EXPECT_EQ(TheLog().destroyed, 1);
}

TEST_F(ObjectTest, DestructorMayRemoveAnotherObject) {
    ObjectCreateRecord record;
    ObjectEntryPoints* first = engine.CreateObject(engine.GetClass("Probe"), &record);
    ObjectEntryPoints* second = engine.CreateObject(engine.GetClass("Probe"), &record);
    // Copied out before anything is removed, so the callback does not have to read it from the
    // second object in the middle of a flush.
    const ObjectHandle other = second->m_hObject;
    // Runs for both objects, but just the first one's destructor asks for a removal. That request
    // arrives while the flush is under way.
    TheLog().onDestroy = [&](ObjectEntryPoints* self) {
        if (self == first) engine.RemoveObject(other);
    };
    engine.RemoveObject(first->m_hObject);
    core.FlushRemovals();
    // One flush has to take in the removal added while it was running; a flush that handled only
    // what was waiting at its start would leave the count at 1.
    EXPECT_EQ(TheLog().destroyed, 2);
    EXPECT_EQ(core.LiveObjectCount(), 0u);
}

TEST_F(ObjectTest, CreateObjectSendsPrecreateThenInitialUpdate) {
    ObjectCreateRecord record;
    record.m_Flags = OF_VISIBLE;
    record.m_Pos = {1, 2, 3};
    std::strcpy(record.m_Name, "made");
    // The hook changes the creation record, not an object. The flag check further down passes only
    // if the engine builds the object from the record after this hook has run.
    TheLog().onPrecreate = [](ObjectEntryPoints*, ObjectCreateRecord* r) { r->m_Flags |= OF_SOLID; };
    ObjectEntryPoints* game = engine.CreateObject(engine.GetClass("Probe"), &record);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(game) % 16, 0u);

    ASSERT_EQ(TheLog().events.size(), 2u);
    EXPECT_EQ(TheLog().events[0].type, NOTIFY_PRECREATE);
    EXPECT_EQ(TheLog().events[0].value, CREATED_BY_CODE);
    EXPECT_EQ(TheLog().events[0].handle, nullptr);  // no engine object yet
    EXPECT_EQ(TheLog().events[1].type, NOTIFY_INITIAL_UPDATE);
    EXPECT_EQ(TheLog().events[1].handle, game->m_hObject);

    uint32_t flags = 0, type = 0;
    Vector3 pos;
    engine.Common()->GetObjectFlags(game->m_hObject, 0, &flags);
    engine.Common()->GetObjectType(game->m_hObject, &type);
    engine.GetObjectPos(game->m_hObject, &pos);
    // OF_VISIBLE came from the caller's record and OF_SOLID from the precreate hook, so both
    // sources must survive into the object.
    EXPECT_EQ(flags, OF_VISIBLE | OF_SOLID);
    EXPECT_EQ(type, OBJTYPE_MODEL);
    EXPECT_EQ(pos, Vector3(1, 2, 3));
    ObjectHandle found[2];
    ASSERT_EQ(engine.FindNamedObjects("made", found, 2), 1u);
    EXPECT_EQ(found[0], game->m_hObject);
    EXPECT_EQ(engine.ObjectToHandle(game), game->m_hObject);

    // Properties belong to world objects only.
    PropertyValue prop;
    EXPECT_EQ(engine.GetPropGeneric("Name", &prop), RESULT_NOT_FOUND);
}

TEST_F(ObjectTest, UnknownClassesAreRefused) {
    ObjectCreateRecord record;
    EXPECT_EQ(engine.GetClass("Nope"), nullptr);
    EXPECT_EQ(engine.CreateObject(nullptr, &record), nullptr);
    // A copy has the same content as a registered class but another address. Refusing it shows
    // that a class handle must be one the engine gave out, not merely something that looks like
    // one.
    ClassDefinition stray = classes.child;
    EXPECT_EQ(engine.CreateObject(reinterpret_cast<ClassHandle>(&stray), &record), nullptr);
    EXPECT_EQ(engine.CreateWorldObject({"Nope", {}}), nullptr);
    EXPECT_EQ(core.LiveObjectCount(), 0u);
    ASSERT_FALSE(core.ConsoleLines().empty());
    // A null result alone would not tell which class was missing, so the console line has to
    // contain the name asked for.
    EXPECT_NE(core.ConsoleLines().back().find("Nope"), std::string::npos);
}

// What a world object reads during its precreate, description first, class defaults behind.
struct Read {
    // The results start as the opposite of what is expected, and speed and count start at -1, so a
    // read that did not happen cannot pass for a good one.
    EngineResult nameResult = RESULT_ERROR;
    char name[8] = {};
    Vector3 pos, tint;
    Rotation rot;
    float speed = -1;
    int32_t count = -1;
    bool solid = false;
    PropertyValue generic;
    EngineResult missing = RESULT_OK;
};

TEST_F(ObjectTest, WorldObjectReadsPropertiesOnlyDuringPrecreate) {
    Read read;
    // The getters answer only while the object is in precreate, so the hook stores what it reads
    // and the checks come after creation.
    TheLog().onPrecreate = [&](ObjectEntryPoints*, ObjectCreateRecord*) {
        read.nameResult = engine.GetPropString("Name", read.name, sizeof(read.name));
        engine.GetPropVector("Pos", &read.pos);
        engine.GetPropColour("Tint", &read.tint);
        engine.GetPropRotation("Rotation", &read.rot);
        engine.GetPropReal("Speed", &read.speed);
        engine.GetPropLong("Count", &read.count);
        engine.GetPropBool("Solid", &read.solid);
        engine.GetPropGeneric("Extra", &read.generic);
        // Passes speed a second time on purpose: the later check for 2.5 also proves that a
        // missing property leaves the output as it was.
        read.missing = engine.GetPropReal("Missing", &read.speed);
    };
    // Pos, Tint, Speed and Count are left out so that they fall back to the class defaults, while
    // Solid is given to show that the description wins over them.
    WorldObjectDesc desc{"Probe",
                         {{"Name", "A long name"}, {"Rotation", "0 90 0"}, {"Solid", "false"},
                          {"Extra", std::string(300, 'x') + " 7"}}};
    ObjectHandle h = engine.CreateWorldObject(desc);
    ASSERT_NE(h, nullptr);
    // The first event is the precreate and the second the initial update; both must tell the
    // object that it came from the world and not from code.
    EXPECT_EQ(TheLog().events[0].value, CREATED_FROM_WORLD);
    EXPECT_EQ(TheLog().events[1].value, CREATED_FROM_WORLD);

    EXPECT_EQ(read.nameResult, RESULT_OK);
    // Eight bytes hold seven characters and the terminator, so the text ends with the space after
    // "long".
    EXPECT_STREQ(read.name, "A long ");        // cut to the buffer
    EXPECT_EQ(read.pos, Vector3(1, 2, 3));    // the child's default
    EXPECT_EQ(read.tint, Vector3(255, 128, 0));
    // A turn of 90 degrees about y has sin 45 and cos 45 as its y and w parts, both the square
    // root of one half, about 0.7071.
    EXPECT_NEAR(read.rot.y, std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(read.rot.w, std::sqrt(0.5f), 1e-6);
    EXPECT_EQ(read.speed, 2.5f);
    EXPECT_EQ(read.count, 536870912);
    EXPECT_FALSE(read.solid);                 // the description over the default
    // The value given is 302 characters long, 300 x's, a space and a 7, and is cut to what the
    // generic value holds.
    EXPECT_EQ(std::strlen(read.generic.text), 255u);
    EXPECT_EQ(read.missing, RESULT_NOT_FOUND);

    // The parent's default string, and nothing once precreate is over.
    Read second;
    TheLog().onPrecreate = [&](ObjectEntryPoints*, ObjectCreateRecord*) {
        second.nameResult = engine.GetPropString("Name", second.name, sizeof(second.name));
    };
    engine.CreateWorldObject({"Probe", {}});
    EXPECT_STREQ(second.name, "noname");
    char after[8];
    EXPECT_EQ(engine.GetPropString("Name", after, sizeof(after)), RESULT_NOT_FOUND);
}

TEST_F(ObjectTest, PropertyTextFormsParse) {
    // One property text and what each typed view of it should give. "-2.5" is a vector with just x
    // set, the number -2.5, the whole number -2, cut towards zero, and true because it is not
    // zero. "true" counts as 1 for the number but leaves the vector at zero, and plain words give
    // zero and false throughout.
    struct Case {
        const char* text;
        Vector3 vec;
        float number;
        int32_t longValue;
        bool boolValue;
    };
    const Case cases[] = {
        {"1 2 3", {1, 2, 3}, 1.0f, 1, true},
        {"true", {0, 0, 0}, 1.0f, 1, true},
        {"FALSE", {0, 0, 0}, 0.0f, 0, false},
        {"0", {0, 0, 0}, 0.0f, 0, false},
        {"-2.5", {-2.5f, 0, 0}, -2.5f, -2, true},
        {"words", {0, 0, 0}, 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PropertyValue prop;
        // The value is made anew for each case, so a property that is not found cannot pass with
        // what the case before it left behind.
        TheLog().onPrecreate = [&](ObjectEntryPoints*, ObjectCreateRecord*) { engine.GetPropGeneric("V", &prop); };
        engine.CreateWorldObject({"Probe", {{"V", c.text}}});
        EXPECT_STREQ(prop.text, c.text);
        EXPECT_EQ(prop.vec, c.vec);
        EXPECT_EQ(prop.number, c.number);
        EXPECT_EQ(prop.longValue, c.longValue);
        EXPECT_EQ(prop.boolValue, c.boolValue);
    }
}

TEST_F(ObjectTest, SendToObjectDeliversRewoundAndRefusesStaleOrDeepNesting) {
    ObjectCreateRecord record;
    ObjectEntryPoints* target = engine.CreateObject(engine.GetClass("Probe"), &record);
    const ObjectHandle sender = Plain();
    std::vector<uint32_t> seen;
    // depth counts the nested deliveries of id 2, deliveries counts those of any id, and innermost
    // keeps the result of the send that was refused.
    int depth = 0, deliveries = 0;
    EngineResult innermost = RESULT_OK;
    TheLog().onMessage = [&](ObjectEntryPoints* self, ObjectHandle from, uint8_t id, EngineMessage* reader) {
        ++deliveries;
        if (id == 1) {
            EXPECT_EQ(from, sender);
            seen.push_back(reader->ReadDWord());
            return;
        }
        // id 2 resends itself: a loop the engine must cut.
        ++depth;
        EngineMessage* again = nullptr;
        engine.Common()->CreateMessage(&again);
        const EngineResult result = engine.SendToObject(again, 2, self->m_hObject, self->m_hObject, 0);
        again->Release();
        // Just the deepest send fails. The ones around it did deliver their message and return
        // RESULT_OK, so they must not overwrite the stored error.
        if (result != RESULT_OK) innermost = result;
    };

    EngineMessage* m = nullptr;
    engine.Common()->CreateMessage(&m);
    m->WriteDWord(77);
    EXPECT_EQ(m->ReadDWord(), 77u);  // the sender's own read position does not matter
    EXPECT_EQ(engine.SendToObject(m, 1, sender, target->m_hObject, 0), RESULT_OK);
    EXPECT_EQ(engine.SendToObject(m, 1, sender, target->m_hObject, 0), RESULT_OK);
    // Both deliveries read 77, so a handler that reads the message does not use it up for the next
    // one.
    EXPECT_EQ(seen, (std::vector<uint32_t>{77, 77}));

    EXPECT_EQ(engine.SendToObject(m, 2, nullptr, target->m_hObject, 0), RESULT_OK);
    // The send that would go one level too deep is refused before the handler runs, so it is not
    // counted and depth stops exactly at the limit.
    EXPECT_EQ(depth, ServerEngine::kMaxObjectMessageDepth);
    EXPECT_EQ(innermost, RESULT_ERROR);
    ASSERT_FALSE(core.ConsoleLines().empty());
    EXPECT_NE(core.ConsoleLines().back().find("SendToObject"), std::string::npos);

    deliveries = 0;
    engine.RemoveObject(target->m_hObject);
    // Read before the flush, because the flush destroys the object that target points to.
    const ObjectHandle stale = target->m_hObject;
    core.FlushRemovals();
    EXPECT_EQ(engine.SendToObject(m, 1, sender, stale, 0), RESULT_ERROR);
    EXPECT_EQ(engine.SendToObject(m, 1, sender, sender, 0), RESULT_ERROR);  // no game object behind it
    EXPECT_EQ(deliveries, 0);
    m->Release();
}

TEST_F(ObjectTest, RunFrameSendsDueUpdatesOnceEach) {
    ObjectCreateRecord record;
    ObjectEntryPoints* a = engine.CreateObject(engine.GetClass("Probe"), &record);
    ObjectEntryPoints* b = engine.CreateObject(engine.GetClass("Probe"), &record);
    ObjectEntryPoints* once = engine.CreateObject(engine.GetClass("Probe"), &record);
    // Creating the objects logged events for b as well. They must go, or the loop at the end,
    // which allows no event for b, would fail.
    TheLog().events.clear();
    engine.SetNextUpdate(a->m_hObject, 0.05f);
    engine.SetNextUpdate(b->m_hObject, 0.05f);
    engine.SetNextUpdate(once->m_hObject, 0.01f);
    EXPECT_NEAR(engine.GetNextUpdate(a->m_hObject), 0.05f, 1e-6);
    int aUpdates = 0, onceUpdates = 0;
    TheLog().onUpdate = [&](ObjectEntryPoints* self) {
        if (self == once) ++onceUpdates;  // does not reschedule
        if (self == a) {
            ++aUpdates;
            engine.SetNextUpdate(a->m_hObject, 0.1f);  // keeps itself going
            engine.SetNextUpdate(b->m_hObject, 0.0f);  // and stops b before its turn
        }
    };

    engine.RunFrame(0.04f);
    EXPECT_EQ(aUpdates, 0);
    EXPECT_EQ(onceUpdates, 1);
    engine.RunFrame(0.04f);
    EXPECT_EQ(aUpdates, 1);
    EXPECT_NEAR(core.Time(), 0.08f, 1e-6);
    EXPECT_EQ(core.FrameTime(), 0.04f);
    for (int i = 0; i < 10; ++i) engine.RunFrame(0.04f);
    // Frames end at multiples of 0.04, and an update runs on the first frame at or after its due
    // time. Due at 0.05 it runs at 0.08, then 0.18 becomes 0.20, 0.30 becomes 0.32 and 0.42
    // becomes 0.44. The next, at 0.54, lies past the last frame at 0.48.
    EXPECT_EQ(aUpdates, 4);  // at 0.08, 0.20, 0.32 and 0.44
    EXPECT_EQ(onceUpdates, 1);
    // b was due in the same frame as a. Having no event at all means that a could still cancel it
    // after the frame had begun.
    for (const auto& event : TheLog().events) EXPECT_NE(event.handle, b->m_hObject);
    EXPECT_EQ(engine.GetNextUpdate(b->m_hObject), 0.0f);
}

// Objects made anew in an emptied world update in the order they were made, as the first ones did.
TEST_F(ObjectTest, AnEmptiedWorldUpdatesNewObjectsInTheFirstOrder) {
    std::vector<std::string> order;
    TheLog().onUpdate = [&](ObjectEntryPoints* self) {
        char name[32] = {};
        engine.GetObjectNameBuf(self->m_hObject, name, sizeof(name));
        order.push_back(name);
    };
    // All three objects get the same due time, so their order within the frame depends on the
    // engine alone and not on the times.
    auto makeAndRun = [&] {
        order.clear();
        for (const char* name : {"a", "b", "c"}) {
            ObjectCreateRecord record;
            std::strncpy(record.m_Name, name, sizeof(record.m_Name) - 1);
            ObjectEntryPoints* object = engine.CreateObject(engine.GetClass("Probe"), &record);
            engine.SetNextUpdate(object->m_hObject, 0.01f);
        }
        engine.RunFrame(0.02f);
        return order;
    };
    const std::vector<std::string> first = makeAndRun();
    EXPECT_EQ(first, (std::vector<std::string>{"a", "b", "c"}));
    // Emptying the world frees several slots at once. If they were handed out again in another
    // order and updates went by slot, the second run would differ from the first.
    engine.RemoveAllObjects();
    EXPECT_EQ(makeAndRun(), first);
}

TEST_F(ObjectTest, FindObjectsByBoxRespectCapacity) {
    ObjectHandle objects[3];
    for (int i = 0; i < 3; ++i) {
        objects[i] = Plain();
        // Dims are half sizes, so the boxes cover x from -2 to 2, 8 to 12 and 18 to 22, with gaps
        // of 6 between them.
        engine.SetObjectPos(objects[i], {static_cast<float>(10 * i), 0, 0});
        engine.Physics()->SetObjectDims(objects[i], {2, 2, 2});
    }
    ObjectHandle found[3] = {};
    // The point has z = -2, right on a face of the second box, so faces count as inside.
    EXPECT_EQ(engine.FindObjectsAtPoint({11.5f, 1, -2}, found, 3), 1u);
    EXPECT_EQ(found[0], objects[1]);
    EXPECT_EQ(engine.FindObjectsAtPoint({5, 0, 0}, found, 3), 0u);
    // The sphere covers x from 2 to 8 and just touches the faces of the first two boxes. With a
    // radius of 2.9 it covers 2.1 to 7.9 and reaches neither.
    EXPECT_EQ(engine.FindObjectsInSphere({5, 0, 0}, 3.0f, found, 3), 2u);
    EXPECT_EQ(engine.FindObjectsInSphere({5, 0, 0}, 2.9f, found, 3), 0u);
    // All three boxes are in reach, but the result is the number of handles written, held to the
    // capacity of 2.
    EXPECT_EQ(engine.FindObjectsInSphere({10, 0, 0}, 100.0f, found, 2), 2u);
    // A negative radius finds nothing; squaring it without a look at its sign would make it act
    // like 100.
    EXPECT_EQ(engine.FindObjectsInSphere({10, 0, 0}, -100.0f, found, 3), 0u);
}

// A fixture's object made once: its values put back whole, its trackers
// left on it, and the point queries finding it where it was put back.
TEST_F(ObjectTest, KeptObjectValuesComeBackWithTheTrackersLeftOn) {
    ObjectCreateRecord record;
    std::strncpy(record.m_Filename, "Models/Characters/Probe.abc", sizeof(record.m_Filename) - 1);
    const ObjectHandle body = core.CreatePlainObject(record);
    engine.SetObjectPos(body, {1, 2, 3});
    engine.Physics()->SetObjectDims(body, {1, 1, 1});
    // Keeps the values as they are now, so the position and dims set just above are what must come
    // back.
    ASSERT_TRUE(core.KeepObjectValues(body));
    // Gathers what the steps below change into one tuple that can be compared whole, with a single
    // component each for rotation and colour.
    auto values = [&] {
        standin::ObjectInfo info;
        EXPECT_TRUE(core.Inspect(body, &info));
        return std::make_tuple(info.pos.x, info.pos.y, info.pos.z, info.rot.w, info.flags0, info.userFlags,
                               info.colour[0], info.model, info.skins);
    };
    const auto before = values();

    engine.SetObjectPos(body, {50, 0, 0});
    engine.SetObjectRotation(body, Rotation{0.0f, 1.0f, 0.0f, 0.0f});
    engine.Common()->SetObjectFlags(body, 0, 0x1);
    engine.SetObjectUserFlags(body, 0x40);
    engine.SetObjectColour(body, 0.5f, 0.5f, 0.5f, 0.5f);
    std::strncpy(record.m_SkinNames[0], "Skins/Other.dtx", sizeof(record.m_SkinNames[0]) - 1);
    engine.Common()->SetObjectFilenames(body, &record);
    AnimTracker upper;
    // Added after the values were kept, so putting them back must not treat the tracker as a
    // change to undo.
    ASSERT_EQ(engine.Model()->AddTracker(body, &upper), RESULT_OK);
    ObjectHandle found[2] = {};
    ASSERT_EQ(engine.FindObjectsAtPoint({50, 0, 0}, found, 2), 1u);
    // Makes sure that the changes took hold; otherwise the comparison after putting the values
    // back would pass without proving anything.
    ASSERT_NE(values(), before);

    ASSERT_TRUE(core.PutObjectValuesBack(body));
    EXPECT_EQ(values(), before);
    standin::TrackerInfo tracker;
    EXPECT_TRUE(core.InspectTracker(&upper, &tracker));
    // The stored position alone is not enough: the point queries must lose the object at its old
    // place and find it at the restored one.
    EXPECT_EQ(engine.FindObjectsAtPoint({50, 0, 0}, found, 2), 0u);
    EXPECT_EQ(engine.FindObjectsAtPoint({1, 2, 3}, found, 2), 1u);
    EXPECT_EQ(engine.Model()->RemoveTracker(body, &upper), RESULT_OK);

    // Nothing kept for an object made since, nor for a stale handle.
    const ObjectHandle other = Plain();
    EXPECT_FALSE(core.PutObjectValuesBack(other));
    engine.RemoveObject(body);
    core.FlushRemovals();
    EXPECT_FALSE(core.KeepObjectValues(body));
    EXPECT_FALSE(core.PutObjectValuesBack(body));
}

// The point and box queries look objects up through cells: they must find
// what a walk over every object finds, in the same order, as objects move,
// grow, shrink and go, whatever their boxes (none, huge, inverted, not finite,
// on cell borders).
TEST_F(ObjectTest, FindObjectsMatchAWalkOverEveryObject) {
    // The test's own copy of an object's box, changed together with each engine call. Removed
    // objects stay in the list with alive set to false, so the others keep their index and the
    // walk keeps the order of creation.
    struct Placed {
        ObjectHandle handle;
        Vector3 pos, dims;
        bool alive = true;
    };
    std::vector<Placed> placed;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Zero fills three of the eleven entries, so many objects share a coordinate and the queries
    // often have several to find.
    const float values[] = {0, 0, 0, 16, -16, 15.99f, 25, -7.5f, 40, 1e9f, -1e30f};
    const float sizes[] = {0, 0, 0.5f, 2, 8, 16, 100, -3, inf, nan, 1e38f};
    // A fixed seed, so that a failing round comes up again on the next run.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low eight bits, since the low bits of such a generator repeat in short cycles.
        // The multiplication above wraps at 32 bits, which is well defined for unsigned numbers.
        return (seed >> 8) % n;
    };
    auto pick = [&](const float* table, size_t n) { return Vector3(table[next(n)], table[next(n)], table[next(n)]); };
    for (int i = 0; i < 300; ++i) {
        Placed p{Plain(), pick(values, std::size(values)), pick(sizes, std::size(sizes))};
        engine.SetObjectPos(p.handle, p.pos);
        engine.Physics()->SetObjectDims(p.handle, p.dims);
        placed.push_back(p);
    }
    // Works out the expected answers by a plain walk over the list and compares them with both
    // queries. The vectors are compared whole, so the order counts, and so does which objects are
    // kept when the capacity cuts the list.
    auto expectSame = [&](const Vector3& a, const Vector3& b, uint32_t capacity) {
        std::vector<ObjectHandle> atPoint, inBox;
        for (const Placed& p : placed) {
            if (!p.alive) continue;
            const Vector3 mn(p.pos.x - p.dims.x, p.pos.y - p.dims.y, p.pos.z - p.dims.z);
            const Vector3 mx(p.pos.x + p.dims.x, p.pos.y + p.dims.y, p.pos.z + p.dims.z);
            // The form of these comparisons settles the odd boxes. A size of -3 puts the minimum
            // above the maximum, so no point is inside, and a NaN makes its comparisons false, so
            // that box is not found either.
            if (atPoint.size() < capacity && a.x >= mn.x && a.x <= mx.x && a.y >= mn.y && a.y <= mx.y &&
                a.z >= mn.z && a.z <= mx.z)
                atPoint.push_back(p.handle);
            // Unlike the point test, this can find an inverted box. At position 0 with size -3 the
            // minimum is 3 and the maximum -3, and a query from -5 to 5 still meets both
            // conditions.
            if (inBox.size() < capacity && mn.x <= b.x && mx.x >= a.x && mn.y <= b.y && mx.y >= a.y &&
                mn.z <= b.z && mx.z >= a.z)
                inBox.push_back(p.handle);
        }
        std::vector<ObjectHandle> found(capacity);
        // The buffer starts at full capacity, as the query writes into it, and is then cut to the
        // number returned.
        found.resize(engine.FindObjectsAtPoint(a, found.data(), capacity));
        EXPECT_EQ(found, atPoint) << a.x << " " << a.y << " " << a.z;
        found.assign(capacity, nullptr);
        found.resize(engine.FindObjectsInBox(a, b, found.data(), capacity));
        EXPECT_EQ(found, inBox) << a.x << " " << a.y << " " << a.z << " to " << b.x << " " << b.y << " " << b.z;
    };
    for (int round = 0; round < 200; ++round) {
        // A few objects change between queries, as on a frame; the queries
        // look where the last one went as well.
        Vector3 moved;
        for (int change = 0; change < 3; ++change) {
            Placed& p = placed[next(static_cast<uint32_t>(placed.size()))];
            // Set before the check for a removed object, so that the queries below also look where
            // an object used to be and must not find it there.
            moved = p.pos;
            if (!p.alive) continue;
            // Picks a small step, a jump, a new size, a longer step in y or a removal. The new
            // value goes into the test's copy first and is passed on from there, so both sides
            // hold the same floats.
            switch (next(5)) {
                case 0: p.pos = p.pos + Vector3(0.25f, 0, 0); engine.SetObjectPos(p.handle, p.pos); break;
                case 1: p.pos = pick(values, std::size(values)); engine.Physics()->TeleportObject(p.handle, p.pos); break;
                case 2: p.dims = pick(sizes, std::size(sizes)); engine.Physics()->SetObjectDims(p.handle, p.dims); break;
                case 3: p.pos = p.pos + Vector3(0, 9, 0); engine.SetObjectPos(p.handle, p.pos); break;
                default:
                    p.alive = false;
                    engine.RemoveObject(p.handle);
                    core.FlushRemovals();
            }
            moved = p.pos;
        }
        // The span may be negative, infinite or NaN, so the query box itself can be inverted,
        // endless or empty too.
        const Vector3 a = pick(values, std::size(values)), span = pick(sizes, std::size(sizes));
        // A capacity of 3 tests where the list is cut; 400 is more than the 300 objects made, so
        // nothing is cut.
        for (uint32_t capacity : {3u, 400u}) {
            expectSame(a, a, capacity);
            expectSame(a, a + span, capacity);
            expectSame(a - Vector3(0.25f, 0.25f, 0.25f), a + Vector3(20, 20, 20), capacity);
            expectSame(moved, moved, capacity);
            expectSame(moved - Vector3(1, 1, 1), moved + Vector3(1, 1, 1), capacity);
        }
    }
}

TEST_F(ObjectTest, FlagSetsAreSeparate) {
    ObjectHandle h = Plain();
    engine.Common()->SetObjectFlags(h, 0, 0x1001);
    engine.Common()->SetObjectFlags(h, 1, 0x2);
    engine.SetObjectUserFlags(h, 0x80);
    uint32_t f0 = 0, f1 = 0;
    engine.Common()->GetObjectFlags(h, 0, &f0);
    engine.Common()->GetObjectFlags(h, 1, &f1);
    EXPECT_EQ(f0, 0x1001u);
    EXPECT_EQ(f1, 0x2u);
    EXPECT_EQ(engine.GetObjectUserFlags(h), 0x80u);
    // There are just the sets 0 and 1. A wrong set number gives RESULT_BAD_PARAMS, which keeps it
    // apart from the RESULT_ERROR of a stale handle.
    EXPECT_EQ(engine.Common()->GetObjectFlags(h, 2, &f0), RESULT_BAD_PARAMS);
}

TEST(ClientEngine, RecordsCallbacksReportsAndObjectRecords) {
    standin::ClientEngine engine;
    // Captures nothing, which is what lets it turn into the plain function pointer that the
    // handler is stored and compared as.
    auto handler = [](const char*, const char*, int) {};
    engine.SetErrorHandler(handler);
    EXPECT_EQ(engine.InstalledErrorHandler(), static_cast<EngineClient::ErrorHandlerFn>(handler));
    engine.SetErrorReport("owner", "text");
    ErrorReport report;
    ASSERT_EQ(engine.GetErrorReport(&report), RESULT_OK);
    EXPECT_STREQ(report.m_pOwner, "owner");
    EXPECT_STREQ(report.m_pText, "text");
    engine.QuitWithMessage("bye %d", 1);
    engine.Shutdown();
    EXPECT_EQ(engine.QuitMessages(), std::vector<std::string>{"bye 1"});
    // QuitWithMessage is recorded on its own and does not count as a shutdown, so the count comes
    // from the one Shutdown call.
    EXPECT_EQ(engine.ShutdownCount(), 1);

    ObjectHandle h = engine.GetCore().CreatePlainObject(ObjectCreateRecord());
    // Any address will do as a record: the test checks that the same pointer comes back, not what
    // it points to.
    int record = 0;
    engine.SetObjectRecord(h, &record);
    EXPECT_EQ(engine.GetObjectRecord(h), &record);
    engine.RemoveObject(h);
    engine.GetCore().FlushRemovals();
    // Once the object is gone its record must not be found any more, although the variable itself
    // still exists.
    EXPECT_EQ(engine.GetObjectRecord(h), nullptr);
}

TEST(ModuleLoader, ReportsMissingLibrariesAndExports) {
    standin::ModuleLoader loader;
    std::string error;
    EXPECT_FALSE(loader.Open("/nonexistent/object.so", &error));
    EXPECT_NE(error.find("/nonexistent/object.so"), std::string::npos);
    // Cleared so that the next check cannot pass on text from the first failure.
    error.clear();
    // On Linux with glibc this library can be loaded, so the attempt gets past opening the file
    // and fails at the exports instead.
    EXPECT_FALSE(loader.Open("libm.so.6", &error));  // a library without the four exports
    EXPECT_NE(error.find("SetInstanceHandle"), std::string::npos);
    // A failed open has to leave the handle and the function pointers null, even though the
    // library itself was found.
    EXPECT_EQ(loader.Handle(), nullptr);
    EXPECT_EQ(loader.objectDLLSetup, nullptr);
}

}  // namespace

namespace {

// A touch reaches the object with the touched one and the force; the collision
// and a polygon's point are what the test set; colours read back; a string copies.
TEST_F(ObjectTest, TouchesCollisionsPolygonPointsColoursAndCopies) {
    ObjectCreateRecord record;
    ObjectEntryPoints* game = engine.CreateObject(engine.GetClass("Probe"), &record);
    ASSERT_NE(game, nullptr);
    const ObjectHandle wall = Plain("wall");
    // Drops the events from creating the object, so that the two touches are the only ones counted
    // below.
    TheLog() = probe::Log();
    engine.Touch(game->m_hObject, wall, 12.5f);
    // The touched object may be null; the touch is still delivered and logged.
    engine.Touch(game->m_hObject, nullptr, 3.0f);
    ASSERT_EQ(TheLog().events.size(), 2u);
    EXPECT_EQ(TheLog().events[0].type, NOTIFY_TOUCH);
    EXPECT_EQ(TheLog().events[0].value, 12.5f);

    CollisionInfo collision;
    ASSERT_EQ(engine.GetLastCollision(&collision), RESULT_OK);
    // Asking before any collision has been set succeeds and gives NO_POLY, so callers must look at
    // the polygon and not just at the result.
    EXPECT_EQ(collision.m_hPoly, NO_POLY);
    const PolyHandle face = core.AddSlab(Vector3(0, 0, 300), Vector3(0, 0, -1), 4.0f, 0);
    const PolyHandle box = core.AddBox(Vector3(1, 2, 3), Vector3(4, 5, 6));
    core.SetLastCollision(Vector3(0, 0, -1), face);
    engine.GetLastCollision(&collision);
    EXPECT_EQ(collision.m_hPoly, face);
    EXPECT_EQ(collision.m_Normal, Vector3(0, 0, -1));
    Vector3 point;
    ASSERT_EQ(engine.GetPolyPoint(face, &point), RESULT_OK);
    // The point of a polygon is the first vector given when it was added, for the slab here and
    // for the box below.
    EXPECT_EQ(point, Vector3(0, 0, 300));
    ASSERT_EQ(engine.GetPolyPoint(box, &point), RESULT_OK);
    EXPECT_EQ(point, Vector3(1, 2, 3));
    EXPECT_EQ(engine.GetPolyPoint(999, &point), RESULT_NOT_FOUND);

    float alpha = 0.0f;
    // Outputs that are not wanted may be null, so alpha can be read alone.
    ASSERT_EQ(engine.GetObjectColour(wall, nullptr, nullptr, nullptr, &alpha), RESULT_OK);
    EXPECT_EQ(alpha, 1.0f) << "opaque until set";
    engine.SetObjectColour(wall, 1, 1, 1, 0.25f);
    engine.GetObjectColour(wall, nullptr, nullptr, nullptr, &alpha);
    EXPECT_EQ(alpha, 0.25f);

    const StringHandle text = engine.CreateHString("Red");
    const StringHandle copy = engine.CopyHString(text);
    // The copy is a handle of its own, which is why both are freed at the end.
    EXPECT_NE(copy, text);
    EXPECT_STREQ(engine.GetHStringText(copy), "Red");
    EXPECT_EQ(engine.CopyHString(nullptr), nullptr);
    engine.FreeHString(text);
    engine.FreeHString(copy);
}

// Decal binds, polygon queries and extra flag words are recorded; a stale
// object is refused and leaves no record.
TEST_F(ObjectTest, DecalBindsAndExtraFlagWordsAreRecorded) {
    const ObjectHandle decal = Plain();
    const ObjectHandle gone = Plain();
    engine.RemoveObject(gone);
    core.FlushRemovals();
    // The 7 is the surface value that GetPolyInfo hands back further down.
    const PolyHandle wall = core.AddBox(Vector3(0, 0, 0), Vector3(1, 1, 1), 7);
    // Here this call binds the decal object to the polygon, and the bind shows up in DecalBinds.
    EXPECT_EQ(engine.SetLightFlags(decal, wall), RESULT_OK);
    EXPECT_EQ(engine.SetLightFlags(gone, wall), RESULT_ERROR);
    ASSERT_EQ(engine.DecalBinds().size(), 1u);
    EXPECT_EQ(engine.DecalBinds()[0].poly, wall);
    uint32_t surface = 99;
    EXPECT_EQ(engine.GetPolyInfo(wall, &surface), RESULT_OK);
    EXPECT_EQ(surface, 7u);
    EXPECT_EQ(engine.GetPolyInfo(NO_POLY, &surface), RESULT_NOT_FOUND);
    // A failed query still writes its output: the 7 from the query before is replaced by 0.
    EXPECT_EQ(surface, 0u);
    // Counts the failed query as well as the good one.
    EXPECT_EQ(engine.PolyInfoQueries(), 2);
    // -1 stands for a word that was not set, which keeps it apart from one set to 0 as below.
    EXPECT_EQ(engine.ObjectFlagsExtra(decal), -1);
    EXPECT_EQ(engine.SetObjectFlagsExtra(decal, 0), RESULT_OK);
    EXPECT_EQ(engine.SetObjectFlagsExtra(gone, 0), RESULT_ERROR);
    EXPECT_EQ(engine.ObjectFlagsExtra(decal), 0);
}

}  // namespace
