/*
 * Checks that Rewind puts a server engine back to its last Checkpoint, so that the same actions
 * afterwards give the same results. The fixture's constructor builds a small state and takes a
 * checkpoint; several tests add to that state and take another. A test then changes the engine,
 * rewinds and compares handles, animation numbers, object values or recorded output. Objects made
 * after the checkpoint have to be removed and flushed before Rewind, which otherwise returns false
 * and changes nothing. The last test goes through such refusals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "tests/platform/probe_class.h"
#include "tests/support/test_paths.h"

namespace {

using probe::TheLog;
using standin::Core;
using standin::ServerEngine;

// A server with one object, one freed slot and one client, checkpointed.
class CheckpointTest : public ::testing::Test {
public:
    // The log is shared by all tests, so it is reset before anything is created. The removal is
    // flushed before the checkpoint, because one still waiting would make Rewind refuse.
    CheckpointTest() {
        TheLog() = probe::Log();
        engine.RegisterClasses(classes.array, 2);
        kept = Plain("kept");
        engine.RemoveObject(Plain("freed"));
        core.FlushRemovals();
        client = engine.AddClient(7, "Seven");
        engine.RunConsoleString("volume 3");
        core.SetTime(5.0f);
        core.Seed(11);
        engine.Checkpoint();
    }
    // The body runs before any member is destroyed, so the objects go while the engine and the
    // registered classes both still exist.
    ~CheckpointTest() override {
        TheLog() = probe::Log();
        engine.RemoveAllObjects();
    }

    // Public like the other members: the refusal cases reach them through a CheckpointTest
    // reference, which protected access from a derived test wouldn't allow.
    ObjectHandle Plain(const char* name) {
        ObjectCreateRecord record;
        std::strncpy(record.m_Name, name, sizeof(record.m_Name) - 1);
        return core.CreatePlainObject(record);
    }
    // The marker for a missing variable differs from any value set here, so a variable that is
    // gone can't be confused with one that exists.
    std::string Var(const char* name) {
        ConsoleVarHandle var = engine.GetConsoleVar(name);
        return var ? engine.GetVarString(var) : "<none>";
    }

    // Declared before the engine so that it is destroyed after it, as the engine is given its
    // array of classes.
    probe::Classes classes;
    ServerEngine engine;
    Core& core = engine.GetCore();
    ObjectHandle kept = nullptr;
    ClientHandle client = nullptr;
};

TEST_F(CheckpointTest, RewindHandsOutTheSameHandlesClockDrawsAndVariables) {
    // Gathers whatever must repeat: three handles, a random draw, the clock and a new piece's
    // number. It then changes the variables and the clock, so an incomplete rewind makes the
    // second run differ.
    auto run = [&] {
        std::vector<uintptr_t> seen;
        for (const char* name : {"a", "b", "c"}) seen.push_back(reinterpret_cast<uintptr_t>(Plain(name)));
        seen.push_back(core.NextRandom());
        seen.push_back(static_cast<uintptr_t>(core.Time()));
        ModelPiece piece = 0;
        EXPECT_EQ(engine.Model()->FindPiece(kept, "made_now", &piece), RESULT_OK);
        seen.push_back(piece);
        engine.RunConsoleString("volume 9; fresh 1");
        core.SetTime(99.0f);
        // Removing inside the loop is possible because removals wait for FlushRemovals, so the
        // current handle can still be used to find the next object.
        for (ObjectHandle o = engine.GetNextObject(nullptr); o; o = engine.GetNextObject(o))
            if (o != kept) engine.RemoveObject(o);
        core.FlushRemovals();
        return seen;
    };
    const std::vector<uintptr_t> first = run();
    ASSERT_TRUE(engine.Rewind());
    EXPECT_EQ(Var("volume"), "3");
    EXPECT_EQ(Var("fresh"), "<none>");
    // Equal handles mean the free slots are given out in the same order again. The clock reads 5
    // once more although the first run left it at 99.
    EXPECT_EQ(run(), first);
    ASSERT_TRUE(engine.Rewind());
    EXPECT_EQ(core.LiveObjectCount(), 1u);
    EXPECT_TRUE(engine.IsClientLive(client));
}

// A character model takes every animation asked for: those asked since the
// checkpoint are forgotten, so the next run's asks get the same indices.
TEST_F(CheckpointTest, AnimationsAKeptModelTookSinceAreForgotten) {
    ObjectCreateRecord record;
    std::strncpy(record.m_Name, "body", sizeof(record.m_Name) - 1);
    std::strncpy(record.m_Filename, "Models/Characters/Probe.abc", sizeof(record.m_Filename) - 1);
    const ObjectHandle body = core.CreatePlainObject(record);
    const ModelAnim walk = engine.GetAnimIndex(body, "walk");
    ASSERT_NE(walk, NO_MODEL_ANIM);
    // Replaces the fixture's checkpoint with one that includes the body and "walk".
    engine.Checkpoint();
    const ModelAnim stow = engine.GetAnimIndex(body, "stow_rifle");
    EXPECT_EQ(engine.GetAnimIndex(body, "run"), stow + 1);
    ASSERT_TRUE(engine.Rewind());
    EXPECT_EQ(engine.GetAnimIndex(body, "walk"), walk);
    // The names are asked in the opposite order this time, and so they swap numbers: a number
    // depends on when a name is asked for, not on the name.
    EXPECT_EQ(engine.GetAnimIndex(body, "run"), stow);  // the first index free at the checkpoint again
    EXPECT_EQ(engine.GetAnimIndex(body, "stow_rifle"), stow + 1);
}

// Character models number animations alike, through one list: the names
// another model asked for since the checkpoint leave that list too.
TEST_F(CheckpointTest, AnimationsAnotherModelTookSinceAreForgotten) {
    auto character = [&](const char* file) {
        ObjectCreateRecord record;
        std::strncpy(record.m_Filename, file, sizeof(record.m_Filename) - 1);
        return core.CreatePlainObject(record);
    };
    const ObjectHandle body = character("Models/Characters/Probe.abc");
    ASSERT_EQ(engine.GetAnimIndex(body, "walk"), 0);
    engine.Checkpoint();
    const ObjectHandle since = character("Models/Characters/Since.abc");
    // The shared list holds "walk" at 0, so this takes 1. After the rewind 1 is free again and
    // goes to "run", which leaves 2 for "stow_rifle".
    EXPECT_EQ(engine.GetAnimIndex(since, "stow_rifle"), 1);
    engine.RemoveObject(since);
    core.FlushRemovals();
    ASSERT_TRUE(engine.Rewind());
    EXPECT_EQ(engine.GetAnimIndex(body, "run"), 1);
    EXPECT_EQ(engine.GetAnimIndex(character("Models/Characters/Since.abc"), "stow_rifle"), 2);
}

// A model first named since the checkpoint is forgotten whole: named again
// after the rewind, it starts without the pieces the run gave it.
TEST_F(CheckpointTest, AModelFirstNamedSinceIsForgottenWhole) {
    // Returns the number of the last name looked up. The object is removed again each time, since
    // Rewind refuses while one made since the checkpoint is live.
    auto pieceOf = [&](std::initializer_list<const char*> names) {
        ObjectCreateRecord record;
        std::strncpy(record.m_Filename, "Models\\Made\\Since.abc", sizeof(record.m_Filename) - 1);
        const ObjectHandle object = core.CreatePlainObject(record);
        ModelPiece piece = 0;
        for (const char* name : names) EXPECT_EQ(engine.Model()->FindPiece(object, name, &piece), RESULT_OK);
        engine.RemoveObject(object);
        core.FlushRemovals();
        return piece;
    };
    EXPECT_EQ(pieceOf({"b", "a"}), 1u);
    ASSERT_TRUE(engine.Rewind());
    // In the first run "b" took 0 and "a" took 1. Getting 0 for "a" shows that the old pieces are
    // gone.
    EXPECT_EQ(pieceOf({"a"}), 0u);
    EXPECT_EQ(pieceOf({"b"}), 1u);  // the same definition at the next lookup
}

// What a run does to the objects kept from the checkpoint is undone: their
// values, their trackers' states, trackers and a main tracker added since,
// and the engine strings.
TEST_F(CheckpointTest, RewindPutsBackTheKeptObjectsValuesTrackersAndStrings) {
    ObjectCreateRecord record;
    std::strncpy(record.m_Name, "body", sizeof(record.m_Name) - 1);
    std::strncpy(record.m_Filename, "Models/Characters/Probe.abc", sizeof(record.m_Filename) - 1);
    const ObjectHandle body = core.CreatePlainObject(record);
    EnginePhysics* physics = engine.Physics();
    EngineModel* model = engine.Model();
    AnimTracker* main = nullptr;
    ASSERT_EQ(model->GetMainTracker(body, &main), RESULT_OK);
    const ModelAnim walk = engine.GetAnimIndex(body, "walk");
    ASSERT_EQ(model->SetCurAnim(main, walk), RESULT_OK);
    AnimTracker upper;
    ASSERT_EQ(model->AddTracker(body, &upper), RESULT_OK);
    const StringHandle keptText = engine.CreateHString("kept text");
    engine.SetObjectPos(body, {1, 2, 3});
    engine.Checkpoint();

    // Reads the tracker state from the body's main tracker whichever object is passed, so both
    // comparisons cover it.
    auto values = [&](ObjectHandle object) {
        standin::ObjectInfo info;
        EXPECT_TRUE(core.Inspect(object, &info));
        standin::TrackerInfo tracker;
        EXPECT_TRUE(core.InspectTracker(main, &tracker));
        return std::make_tuple(info.pos.x, info.pos.y, info.pos.z, info.rot.w, info.velocity.y, info.flags0,
                               info.userFlags, info.model, info.skins, tracker.anim, tracker.looping);
    };
    const auto before = values(body);
    const auto keptBefore = values(kept);
    const size_t strings = core.LiveStringCount();
    // The mark separates strings made before this point from later ones, which a plain count can't
    // do.
    const uint64_t mark = core.StringMark();

    engine.SetObjectPos(body, {9, 9, 9});
    engine.SetObjectRotation(body, Rotation{0.0f, 1.0f, 0.0f, 0.0f});
    physics->SetVelocity(body, {0, 5, 0});
    engine.SetObjectUserFlags(body, 0x40);
    engine.Common()->SetObjectFlags(body, 0, 0x1234);
    std::strncpy(record.m_Filename, "Models/Other.abc", sizeof(record.m_Filename) - 1);
    std::strncpy(record.m_SkinNames[0], "Skins/Other.dtx", sizeof(record.m_SkinNames[0]) - 1);
    engine.Common()->SetObjectFilenames(body, &record);
    model->SetCurAnim(main, NO_MODEL_ANIM);
    model->SetLooping(main, true);
    // A tracker added since is simply dropped by the rewind. One taken off since makes Rewind
    // refuse instead, as the last test shows.
    AnimTracker extra;
    ASSERT_EQ(model->AddTracker(body, &extra), RESULT_OK);
    AnimTracker* keptMain = nullptr;
    ASSERT_EQ(model->GetMainTracker(kept, &keptMain), RESULT_OK);  // made since
    engine.SetObjectPos(kept, {4, 5, 6});
    // One string freed and one created leave the total unchanged, so only the mark reveals the new
    // one.
    engine.FreeHString(keptText);
    engine.CreateHString("made since");
    ASSERT_NE(values(body), before);
    // As many strings as before, yet one of them made since the mark.
    EXPECT_EQ(core.LiveStringCount(), strings);
    EXPECT_EQ(core.LiveStringsSince(mark), 1u);

    ASSERT_TRUE(engine.Rewind());
    EXPECT_EQ(values(body), before);
    EXPECT_EQ(values(kept), keptBefore);
    standin::TrackerInfo info;
    EXPECT_TRUE(core.InspectTracker(&upper, &info));
    EXPECT_FALSE(core.InspectTracker(&extra, &info));
    EXPECT_FALSE(core.InspectTracker(keptMain, &info));
    EXPECT_EQ(core.LiveStringCount(), strings);
    EXPECT_EQ(core.LiveStringsSince(mark), 0u);
    EXPECT_STREQ(engine.GetHStringText(keptText), "kept text");
    // The engine holds a pointer to upper, which ends with this test, before the fixture's
    // destructor runs. The body is therefore removed here.
    engine.RemoveObject(body);
    core.FlushRemovals();
}

// A kept object removed during the run comes back at the rewind: the same
// handle, the same game object (its memory held; the caller fills it again,
// here by constructing it anew) and its place in the creation order.
TEST_F(CheckpointTest, AKeptObjectRemovedSinceComesBackInItsMemory) {
    ObjectCreateRecord record;
    record.Reset();
    ObjectEntryPoints* game = engine.CreateObject(engine.GetClass("Probe"), &record);
    ASSERT_NE(game, nullptr);
    const ObjectHandle handle = game->m_hObject;
    // Created after the probe, so the probe must return ahead of it and not at the end of the
    // order.
    const ObjectHandle last = Plain("last");
    engine.SetObjectPos(handle, {1, 2, 3});
    engine.Checkpoint();
    auto order = [&] {
        std::vector<ObjectHandle> objects;
        for (ObjectHandle o = engine.GetNextObject(nullptr); o; o = engine.GetNextObject(o)) objects.push_back(o);
        return objects;
    };
    const std::vector<ObjectHandle> before = order();

    const int destroyed = TheLog().destroyed;
    engine.RemoveObject(handle);
    core.FlushRemovals();
    EXPECT_EQ(TheLog().destroyed, destroyed + 1);
    engine.RemoveObject(Plain("made since, in the freed slot"));
    core.FlushRemovals();
    ASSERT_TRUE(engine.Rewind());
    // The removal ran the destructor, and Rewind brings back the memory but not a constructed
    // object. It is built in place at the same address, and its handle is set again before use.
    new (game) probe::Probe();
    game->m_hObject = handle;
    EXPECT_EQ(engine.HandleToObject(handle), game);
    EXPECT_EQ(engine.ObjectToHandle(game), handle);
    EXPECT_EQ(order(), before);
    standin::ObjectInfo info;
    ASSERT_TRUE(core.Inspect(handle, &info));
    EXPECT_EQ(info.pos.z, 3.0f);
    const ObjectHandle next = Plain("next");  // from the free slots, not the one brought back
    EXPECT_NE(next, handle);
    EXPECT_EQ(engine.HandleToObject(handle), game);
    engine.RemoveObject(next);
    engine.RemoveObject(last);
    core.FlushRemovals();
}

TEST_F(CheckpointTest, RecordedOutputIsCutBackAndARemovedClientReturns) {
    const size_t lines = core.ConsoleLines().size();
    engine.ConsolePrint("during the run");
    engine.RemoveClient(client);
    ASSERT_FALSE(engine.IsClientLive(client));
    ASSERT_TRUE(engine.Rewind());
    EXPECT_EQ(core.ConsoleLines().size(), lines);
    ASSERT_TRUE(engine.IsClientLive(client));
    char name[16];
    ASSERT_EQ(engine.GetClientName(client, name, sizeof(name)), RESULT_OK);
    EXPECT_STREQ(name, "Seven");
    // The client returns to its old slot, so it is still the only one and nothing follows it.
    EXPECT_EQ(engine.GetNextClient(client), nullptr);  // no slot added behind it
}

TEST_F(CheckpointTest, RefusedUnlessTheObjectsAndClientsAreThoseOfTheCheckpoint) {
    struct Case {
        const char* what;
        std::function<void(CheckpointTest&)> change;
    };
    const Case cases[] = {
        {"an object made since is live", [](CheckpointTest& t) { t.Plain("extra"); }},
        {"a removal is not flushed", [](CheckpointTest& t) { t.engine.RemoveObject(t.kept); }},
        {"a tracker of a checkpoint object was taken off",
         [](CheckpointTest& t) {
             // Static so that the record outlives the lambda: it is on the object at the
             // checkpoint, and Rewind is tried only after the lambda has returned.
             static AnimTracker upper;
             t.engine.Model()->AddTracker(t.kept, &upper);
             t.engine.Checkpoint();  // with the tracker on
             t.engine.Model()->RemoveTracker(t.kept, &upper);
         }},
        {"a client added since is live", [](CheckpointTest& t) { t.engine.AddClient(8, "Eight"); }},
        {"a level change is due",
         [](CheckpointTest& t) {
             t.core.SetDataRoot(kntest::SourceData());
             ASSERT_EQ(t.engine.RunWorldList("worlds/sample", ServerEngine::kWorldListLevel), RESULT_OK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckpointTest& t = *this;
        // Each case starts from a new checkpoint that takes in what the one before left behind,
        // such as the added client, which the clean-up below doesn't remove.
        engine.Checkpoint();
        c.change(t);
        // Moves the clock off its checkpoint value, so a refused Rewind that had already restored
        // part of the state would show.
        core.SetTime(42.0f);
        EXPECT_FALSE(engine.Rewind());
        EXPECT_EQ(core.Time(), 42.0f);  // nothing put back
        // Back to a state the checkpoint can be taken from again.
        for (ObjectHandle o = engine.GetNextObject(nullptr); o; o = engine.GetNextObject(o))
            if (o != kept) engine.RemoveObject(o);
        core.FlushRemovals();
        standin::ObjectInfo info;
        // The case with the unflushed removal loses this object at the flush above, so a new one
        // is made for the cases that follow.
        if (!core.Inspect(kept, &info)) kept = Plain("kept");
    }
}

}  // namespace
