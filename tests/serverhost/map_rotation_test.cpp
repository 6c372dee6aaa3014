// The rotation editor's model, the worlds of a file list and change-map lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serverhost/map_rotation.h"
#include "tests/serverhost/host_fakes.h"

namespace {

TEST(HostMapRotation, FindsDatFilesByTheirFullNames) {
    FileEntry entries[4];
    const struct {
        uint32_t kind;
        const char* name;
        const char* full;
    } files[] = {{FILE_ENTRY_FILE, "Lima.DAT", "worlds/Lima.DAT"},
                 {FILE_ENTRY_FILE, "notes.txt", "worlds/notes.txt"},
                 {FILE_ENTRY_FOLDER, "old.dat", "worlds/old.dat"},
                 {FILE_ENTRY_FILE, "usa.dat", "worlds/usa.dat"}};
    for (int i = 0; i < 4; ++i) {
        entries[i].m_Kind = files[i].kind;
        entries[i].m_pName = files[i].name;
        entries[i].m_pFullPath = files[i].full;
        entries[i].m_pNext = i < 3 ? &entries[i + 1] : nullptr;
    }
    EXPECT_EQ(FindWorlds(entries), (std::vector<std::string>{"worlds/lima", "worlds/usa"}));
    EXPECT_TRUE(FindWorlds(nullptr).empty());
}

TEST(HostMapRotation, EditsAndTheirConsoleLines) {
    hosttest::RecordingPort port;
    ServerOptions options(port);
    options.SetMap(0, "worlds/A");
    options.SetMap(1, "worlds/b");
    options.SetMap(2, "worlds/c");
    options.SetNumMaps(3);

    MapRotationModel model;
    model.Open({"worlds/x"}, options);
    EXPECT_EQ(model.Rotation(), (std::vector<std::string>{"worlds/a", "worlds/b", "worlds/c"}));
    EXPECT_TRUE(model.Move(0, 2));  // the first of three dragged onto the third
    EXPECT_EQ(model.Rotation(), (std::vector<std::string>{"worlds/b", "worlds/c", "worlds/a"}));
    EXPECT_TRUE(model.Add(0));
    EXPECT_TRUE(model.Add(0));  // a world may appear twice
    EXPECT_FALSE(model.Add(1));
    EXPECT_TRUE(model.Remove(1));
    EXPECT_FALSE(model.Move(0, 9));
    port.store.lines.clear();
    model.Apply(options);
    EXPECT_EQ(port.store.lines, (std::vector<std::string>{"map0 worlds/b", "map1 worlds/a", "map2 worlds/x",
                                                          "map3 worlds/x", "nummaps 4"}));

    MapRotationModel empty;
    empty.Open({}, options);
    while (!empty.Rotation().empty()) empty.Remove(0);
    port.store.lines.clear();
    empty.Apply(options);
    EXPECT_EQ(port.store.lines, (std::vector<std::string>{"nummaps 0"}));
    EXPECT_EQ(ChangeMapLine(-1), "changemap -1");
    EXPECT_EQ(ChangeMapLine(2), "changemap 2");
}

// A settings file from another version may count more maps than it names; the
// editor lists the named ones, and its OK leaves no gap the game would stop at.
TEST(HostMapRotation, TheEditorDropsEntriesWithoutAMap) {
    hosttest::RecordingPort port;
    ServerOptions options(port);
    options.SetMap(0, "worlds/a");
    options.SetMap(2, "worlds/c");
    options.SetNumMaps(4);
    MapRotationModel model;
    model.Open({}, options);
    EXPECT_EQ(model.Rotation(), (std::vector<std::string>{"worlds/a", "worlds/c"}));
    port.store.lines.clear();
    model.Apply(options);
    EXPECT_EQ(port.store.lines, (std::vector<std::string>{"map0 worlds/a", "map1 worlds/c", "nummaps 2"}));

    // A slot whose variable holds no name: written back as a row, its line
    // ("map0 " with nothing after it) would leave the name it held.
    for (const char* blank : {" ", "\"\"", "\t "}) {
        SCOPED_TRACE(blank);
        port.store.vars["map1"] = blank;
        options.SetMap(2, "worlds/d");
        options.SetNumMaps(3);
        model.Open({}, options);
        EXPECT_EQ(model.Rotation(), (std::vector<std::string>{"worlds/a", "worlds/d"}));
    }
}

// The settings file keeps at most kMaxMaps entries; the editor adds no more.
TEST(HostMapRotation, TheRotationStopsGrowingAtItsLimit) {
    hosttest::RecordingPort port;
    ServerOptions options(port);
    MapRotationModel model;
    model.Open({"worlds/x"}, options);
    for (int i = 0; i < kMaxMaps; ++i) ASSERT_TRUE(model.Add(0)) << i;
    EXPECT_FALSE(model.Add(0));
    hosttest::RecordingView view;
    view.input = {"add 1", "ok"};
    EXPECT_TRUE(EditRotation(view, model, options));
    EXPECT_EQ(options.m_NumMaps, kMaxMaps);
    EXPECT_NE(std::find(view.notes.begin(), view.notes.end(),
                        "The rotation holds at most " + std::to_string(kMaxMaps) + " maps"),
              view.notes.end());
}

TEST(HostMapRotation, TheEditorOnAView) {
    hosttest::RecordingPort port;
    ServerOptions options(port);
    options.SetMap(0, "worlds/a");
    options.SetNumMaps(1);
    MapRotationModel model;
    model.Open({"worlds/b", "worlds/c"}, options);
    hosttest::RecordingView view;
    view.input = {"add 2", "add 9", "move 2 1", "del 2", "ok"};
    EXPECT_TRUE(EditRotation(view, model, options));
    EXPECT_EQ(model.Rotation(), (std::vector<std::string>{"worlds/c"}));
    EXPECT_EQ(options.m_NumMaps, 1);

    view.input = {"del 1"};  // the end of input cancels
    port.store.lines.clear();
    EXPECT_FALSE(EditRotation(view, model, options));
    EXPECT_TRUE(port.store.lines.empty());
}

}  // namespace
