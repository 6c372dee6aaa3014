#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <unistd.h>

#include "platform/os/os_files.h"
#include "platform/standin/standin.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// A data folder of its own per test, removed afterwards.
class DataFolder : public ::testing::Test {
protected:
    DataFolder() {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/kn_standin_XXXXXX";
        root = mkdtemp(pattern);
        engine.GetCore().SetDataRoot(root.string());
    }
    ~DataFolder() override {
        // The overload with an error code reports a failed removal instead of throwing, because an
        // exception leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Makes the parent folders first, since an ofstream does not create them. The stream is a
    // temporary that closes at the end of its statement, so the content is in the file before the
    // test goes on.
    void Write(const std::string& relative, const std::string& content) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string, so comparing with any other text also
    // fails when the file is missing.
    std::string Read(const std::string& relative) const {
        std::ifstream in(root / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
    standin::ServerEngine engine;
};

TEST_F(DataFolder, OpensIgnoringCaseAndBackslashes) {
    Write("Kestrane/Attributes/Animation.TXT", "0123456789");
    // The second and third names differ from the written one in case, separators, a doubled slash
    // and a "." step, yet all three have to reach the same ten bytes.
    for (const char* name : {"Kestrane/Attributes/Animation.TXT", "kestrane\\attributes\\animation.txt",
                             "KESTRANE//./attributes/ANIMATION.txt"}) {
        SCOPED_TRACE(name);
        EngineStream* stream = nullptr;
        ASSERT_EQ(engine.OpenFile(name, &stream), RESULT_OK);
        uint32_t length = 0;
        stream->GetLen(&length);
        EXPECT_EQ(length, 10u);
        stream->Release();
    }
}

// A long-running host drops what the engine kept for tests after every frame:
// the files it opened, the strings it was asked for and the decals it bound
// too, or they would pile up for as long as it runs.
TEST_F(DataFolder, DroppedRecordsIncludeTheFilesOpenedStringsAskedAndDecalBinds) {
    Write("a.txt", "x");
    EngineStream* stream = nullptr;
    ASSERT_EQ(engine.OpenFile("a.txt", &stream), RESULT_OK);
    stream->Release();
    engine.ConsolePrint("a line");
    // The string may not exist, so only a handle that came back is freed. The id is expected to
    // count as asked either way.
    if (StringHandle text = engine.LoadStringId(1)) engine.FreeHString(text);
    const ObjectHandle decal = engine.GetCore().CreatePlainObject(ObjectCreateRecord());
    ASSERT_EQ(engine.SetLightFlags(decal, 0), RESULT_OK);
    // Both lists are checked to hold one entry first; otherwise the empty lists after DropRecords
    // would prove nothing about dropping.
    EXPECT_EQ(engine.GetCore().OpenedFiles().size(), 1u);
    EXPECT_EQ(engine.GetCore().AskedStringIds().size(), 1u);
    engine.DropRecords();
    EXPECT_TRUE(engine.GetCore().OpenedFiles().empty());
    EXPECT_TRUE(engine.GetCore().ConsoleLines().empty());
    EXPECT_TRUE(engine.GetCore().AskedStringIds().empty());
    EXPECT_TRUE(engine.DecalBinds().empty());
    engine.RemoveAllObjects();
}

// The game's own files (the path cache and its level) open relative to the
// working folder: any case, either separator; a new file takes the name as
// written, an existing one is replaced under its own name.
TEST_F(DataFolder, GameFilesOpenWithoutRegardToCase) {
    Write("kestrane/worlds/depot.dat", "level");
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    std::FILE* level = os::OpenFileNoCase("kestrane\\worlds\\depot.DAT", "rb");
    ASSERT_NE(level, nullptr);
    // Zero-filled and three bytes longer than the text, so the string compare finds its terminator
    // after the five bytes read.
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof(text), level), 5u);
    std::fclose(level);
    EXPECT_STREQ(text, "level");

    // The folders are found as kestrane/worlds although the name says KESTRANE\Worlds, while the
    // last part, which matches no file yet, keeps its spelling: depot.AI.
    std::FILE* made = os::OpenFileNoCase("KESTRANE\\Worlds\\depot.AI", "wb");
    ASSERT_NE(made, nullptr);
    std::fputs("one", made);
    std::fclose(made);
    EXPECT_TRUE(fs::exists(root / "kestrane/worlds/depot.AI"));
    // DEPOT.ai has to match the existing depot.AI, so "wb" takes that file from the 3 bytes of
    // "one" to 0. If a second file were made instead, the size checked below would still be 3.
    std::FILE* again = os::OpenFileNoCase("kestrane/worlds/DEPOT.ai", "wb");
    ASSERT_NE(again, nullptr);
    std::fclose(again);
    EXPECT_EQ(fs::file_size(root / "kestrane/worlds/depot.AI"), 0u);  // the same file, emptied

    EXPECT_EQ(os::OpenFileNoCase("kestrane/maps/depot.dat", "rb"), nullptr);
    EXPECT_EQ(os::OpenFileNoCase("kestrane/nofolder/depot.AI", "wb"), nullptr);  // folders are not made
    EXPECT_EQ(os::OpenFileNoCase("kestrane/worlds/missing.dat", "rb"), nullptr);
    // The working folder belongs to the whole process, so it is put back for the tests that run
    // later and before the fixture removes this one.
    fs::current_path(previous);
}

// A whole-file write replaces the file found without regard to case, only
// once finished; a link keeps pointing at the file it names, which gets the
// new text; one never finished leaves nothing beside the old file.
TEST_F(DataFolder, WholeFileWritesReplaceOnlyWhenFinished) {
    Write("kestrane/Favs.txt", "old");
    Write("kestrane/real.txt", "old");
    // A relative link target counts from the link's own folder, so this one names
    // kestrane/real.txt.
    fs::create_symlink("real.txt", root / "kestrane/link.txt");
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    {
        os::WholeFileWrite out("KESTRANE\\favs.txt", "w");
        ASSERT_NE(out.File(), nullptr);
        std::fputs("new", out.File());
        // Opening the file in place with "w" would have emptied it at once, so reading "old" here
        // shows that the target stays untouched until Finish.
        EXPECT_EQ(Read("kestrane/Favs.txt"), "old");  // not yet
        EXPECT_TRUE(out.Finish());
    }
    EXPECT_EQ(Read("kestrane/Favs.txt"), "new");
    {
        os::WholeFileWrite out("kestrane/link.txt", "w");
        std::fputs("new", out.File());
        EXPECT_TRUE(out.Finish());
    }
    // Had the write replaced the link itself, link.txt would now be a plain file and real.txt
    // would still say "old".
    EXPECT_TRUE(fs::is_symlink(root / "kestrane/link.txt"));
    EXPECT_EQ(Read("kestrane/real.txt"), "new");
    {
        // Without a Finish call, the end of the block destroys the writer and the text is dropped,
        // so real.txt keeps the "new" from the step before.
        os::WholeFileWrite out("kestrane/real.txt", "w");
        std::fputs("dropped", out.File());
    }
    EXPECT_EQ(Read("kestrane/real.txt"), "new");
    // Comparing the whole folder listing, not just looking for expected names, catches a leftover
    // working file whatever it is called.
    EXPECT_EQ(std::set<fs::path>(fs::directory_iterator(root / "kestrane"), {}),
              (std::set<fs::path>{root / "kestrane/Favs.txt", root / "kestrane/real.txt", root / "kestrane/link.txt"}));
    // A failed open shows as a null File(), so code that writes has to test it before passing it
    // to stdio.
    EXPECT_EQ(os::WholeFileWrite("kestrane/nofolder/x.txt", "w").File(), nullptr);
    fs::current_path(previous);
}

// A whole-file write changes the file named and nothing else: a name beside it
// already taken (here a link to another file) is never written through, the
// file keeps its permissions, a link to a file not made yet makes that file,
// and a file its owner may not write stays as it is, as it would in place.
TEST_F(DataFolder, WholeFileWritesTouchNothingButTheFile) {
    // Gives false both when the file cannot be opened and when Finish fails, so the refusal tested
    // below may come at either step.
    const auto write = [this](const std::string& relative) {
        os::WholeFileWrite out((root / relative).c_str(), "w");
        if (!out.File()) return false;
        std::fputs("new", out.File());
        return out.Finish();
    };
    Write("kestrane/favs.txt", "old");
    Write("kestrane/other.txt", "other");
    // A writer that put its text in the target's name plus ".tmp" would follow this link and
    // overwrite other.txt. The link must also survive, as the listing at the end expects it.
    fs::create_symlink("other.txt", root / "kestrane/favs.txt.tmp");
    // Access for the owner alone is narrower than what new files commonly get, so a replacement
    // that did not take over the old permissions would show.
    const fs::perms own = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(root / "kestrane/favs.txt", own);
    EXPECT_TRUE(write("kestrane/favs.txt"));
    EXPECT_EQ(Read("kestrane/favs.txt"), "new");
    EXPECT_FALSE(fs::is_symlink(root / "kestrane/favs.txt"));
    EXPECT_EQ(Read("kestrane/other.txt"), "other");
    EXPECT_EQ(fs::status(root / "kestrane/favs.txt").permissions() & fs::perms::all, own);

    fs::create_symlink("made.txt", root / "kestrane/ahead.txt");
    EXPECT_TRUE(write("kestrane/ahead.txt"));
    EXPECT_TRUE(fs::is_symlink(root / "kestrane/ahead.txt"));
    EXPECT_EQ(Read("kestrane/made.txt"), "new");

    std::set<fs::path> files{root / "kestrane/favs.txt", root / "kestrane/other.txt", root / "kestrane/favs.txt.tmp",
                             root / "kestrane/ahead.txt", root / "kestrane/made.txt"};
    // Only an owner without the right to write sees the refusal.
    if (geteuid() != 0) {
        Write("kestrane/kept.txt", "kept");
        fs::permissions(root / "kestrane/kept.txt", fs::perms::owner_read);
        EXPECT_FALSE(write("kestrane/kept.txt"));
        EXPECT_EQ(Read("kestrane/kept.txt"), "kept");
        files.insert(root / "kestrane/kept.txt");
    }
    EXPECT_EQ(std::set<fs::path>(fs::directory_iterator(root / "kestrane"), {}), files) << "no file left beside";
}

TEST_F(DataFolder, RefusesEscapesAbsolutePathsAndMissingFiles) {
    Write("inside/a.txt", "x");
    Write("secret.txt", "x");
    // "inside/../secret.txt" would land on an existing file within the root and is still refused,
    // so a ".." step is not resolved first. The other names are absolute, carry a drive, are
    // empty, name a folder or a missing file, or use a file as a folder.
    for (const char* name : {"../secret.txt", "inside/../secret.txt", "inside\\..\\secret.txt", "/etc/hostname",
                             "\\etc\\hostname", "C:\\autoexec.bat", "", "inside", "inside/missing.txt",
                             "inside/a.txt/more"}) {
        SCOPED_TRACE(name);
        // Starting from a non-null value shows that a failed open sets the output to null itself.
        EngineStream* stream = reinterpret_cast<EngineStream*>(uintptr_t{1});
        EXPECT_EQ(engine.OpenFile(name, &stream), RESULT_ERROR);
        EXPECT_EQ(stream, nullptr);
    }
    EngineStream* stream = nullptr;
    EXPECT_EQ(engine.OpenFile(nullptr, &stream), RESULT_ERROR);
}

TEST_F(DataFolder, StreamReadsOnlyWhatRemains) {
    Write("f.bin", std::string("\x01\x02\x03\x04\x05", 5));
    EngineStream* stream = nullptr;
    ASSERT_EQ(engine.OpenFile("F.BIN", &stream), RESULT_OK);
    uint8_t buffer[8] = {};
    EXPECT_EQ(stream->Read(buffer, 3), RESULT_OK);
    EXPECT_EQ(buffer[2], 3);
    uint32_t pos = 0;
    stream->GetPos(&pos);
    EXPECT_EQ(pos, 3u);
    // Overwrites a byte already read with a marker. The next read asks for 3 bytes with 5 - 3 = 2
    // left, and has to fail whole: marker in place, position still 3.
    buffer[0] = 0xee;
    EXPECT_EQ(stream->Read(buffer, 3), RESULT_ERROR);  // two remain
    EXPECT_EQ(buffer[0], 0xee);
    stream->GetPos(&pos);
    EXPECT_EQ(pos, 3u);
    // Position 6 lies past the end of a 5-byte file. The refused seek is followed by one to 1,
    // from which 4 bytes reach exactly to the end, the last being 5.
    EXPECT_EQ(stream->SeekTo(6), RESULT_ERROR);
    EXPECT_EQ(stream->SeekTo(1), RESULT_OK);
    EXPECT_EQ(stream->Read(buffer, 4), RESULT_OK);
    EXPECT_EQ(buffer[3], 5);
    stream->Release();
}

TEST_F(DataFolder, WorldDescriptionReadsBlocks) {
    // Mixes both line endings, trailing spaces, a blank line and a last line without a newline.
    // Quotes are stripped from values, an empty quoted value stays as a property, and an unquoted
    // value keeps its inner spaces.
    Write("Worlds/Test.world",
          "# comment\r\n"
          "object Probe\r\n"
          "  Name \"Two words\"\r\n"
          "  Pos 1 2 3  \r\n"
          "  Empty \"\"\n"
          "end\n"
          "\n"
          "object Other\n"
          "end");
    std::vector<standin::WorldObjectDesc> world;
    ASSERT_TRUE(engine.LoadWorldDescription("worlds\\test.world", &world));
    ASSERT_EQ(world.size(), 2u);
    EXPECT_EQ(world[0].className, "Probe");
    const standin::PropertyValues expected = {{"Name", "Two words"}, {"Pos", "1 2 3"}, {"Empty", ""}};
    EXPECT_EQ(world[0].properties, expected);
    EXPECT_EQ(world[1].className, "Other");
    EXPECT_TRUE(world[1].properties.empty());
}

TEST_F(DataFolder, BadWorldDescriptionsAreRejectedWithTheirLine) {
    struct Case {
        std::string text;
        const char* line;  // what the console line must name
    };
    const Case cases[] = {
        {"Name x\n", "w.world:1:"},
        {"object A\n  Name \"open\nend\n", "w.world:2:"},
        {"object A\n  Name\nend\n", "w.world:2:"},
        {"object A\nobject B\nend\n", "w.world:2:"},
        {"end\n", "w.world:1:"},
        {"object\nend\n", "w.world:1:"},
        {"object A\n  Name \"x\" y\nend\n", "w.world:2:"},
        {"object A\n  Pos 1 2 3\n", "w.world:1:"},
        {std::string("object A\n\0\xff\n", 12), "w.world:2:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write("w.world", c.text);
        // Clears what the case before left, so that the first console line belongs to this text.
        engine.GetCore().ClearConsoleLines();
        std::vector<standin::WorldObjectDesc> world;
        EXPECT_FALSE(engine.LoadWorldDescription("w.world", &world));
        EXPECT_TRUE(world.empty());
        ASSERT_FALSE(engine.GetCore().ConsoleLines().empty());
        EXPECT_NE(engine.GetCore().ConsoleLines()[0].find(c.line), std::string::npos)
            << engine.GetCore().ConsoleLines()[0];
    }
    // The form without an output argument has no success flag; a missing or refused file simply
    // gives an empty list.
    EXPECT_TRUE(engine.LoadWorldDescription("missing.world").empty());
    EXPECT_TRUE(engine.LoadWorldDescription("../w.world").empty());
}

TEST(SampleWorld, ReadsAndNamesOnlyKnownClasses) {
    standin::ServerEngine engine;
    engine.GetCore().SetDataRoot(kntest::SourceData());
    std::vector<standin::WorldObjectDesc> world;
    ASSERT_TRUE(engine.LoadWorldDescription("worlds/sample.world", &world));
    ASSERT_FALSE(world.empty());
    const std::set<std::string> known = {"BaseVirtual", "StaticSunLight", "Light",      "Sound",      "Brush",
                                         "DemoSkyWorldModel", "SkyPointer", "Team",  "SpawnManager", "SpawnPoint",
                                         "StartPoint", "Scenario",  "Objective", "Defend", "aiWayPoint",
                                         "WorldInfo", "ControlPoint"};
    for (const auto& desc : world) {
        EXPECT_TRUE(known.count(desc.className)) << desc.className;
        // Has to stop the test on an empty list, because the next line reads the first property.
        ASSERT_FALSE(desc.properties.empty());
        EXPECT_EQ(desc.properties[0].first, "Name") << desc.className;
    }
}

// A host's ground: the top of the lowest brush with an extent, the sample
// world's floor 8 units under its points; without one nothing changes.
TEST(SampleWorld, TheLowestBrushWithAnExtentIsTheGround) {
    standin::ServerEngine engine;
    engine.GetCore().SetDataRoot(kntest::SourceData());
    // Builds a brush description; a null dims leaves the Dims property out altogether, which is
    // the "no extent" case.
    const auto brush = [](const char* pos, const char* dims) {
        standin::WorldObjectDesc desc;
        desc.className = "Brush";
        desc.properties = {{"Name", "B"}, {"Pos", pos}};
        if (dims) desc.properties.push_back({"Dims", dims});
        return desc;
    };
    struct Case {
        const char* what;
        std::vector<standin::WorldObjectDesc> world;
        bool found;
        float ground;
    };
    std::vector<standin::WorldObjectDesc> sample;
    ASSERT_TRUE(engine.LoadWorldDescription("worlds/sample.world", &sample));
    // Dims are half sizes, so a brush's top is its Pos height plus its Dims height. With two
    // brushes the tops are 40 + 10 = 50 and -30 + 5 = -25, and the lower brush gives -25.
    const Case cases[] = {
        {"sample", sample, true, -8.0f},
        {"two brushes", {brush("0 40 0", "10 10 10"), brush("0 -30 0", "10 5 10")}, true, -25.0f},
        {"no extent", {brush("0 -30 0", nullptr)}, false, 0.0f},
        {"no brush", {}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each case keeps the ground of one from answering the query of the next.
        standin::ServerEngine fresh;
        EXPECT_EQ(fresh.UseBrushGround(c.world), c.found);
        SegmentQuery query;
        // The segment runs straight down from 100 to -100, so it crosses each expected height, and
        // it must meet nothing when no ground was found.
        query.m_From = {0, 100, 0};
        query.m_To = {0, -100, 0};
        SegmentHit hit;
        ASSERT_EQ(fresh.IntersectSegment(query, &hit), c.found);
        if (c.found) {
            EXPECT_NEAR(hit.m_Point.y, c.ground, 1e-4f);
        }
    }
}

}  // namespace
