/*
 * Exercises a standin::ClientEngine through its own calls and checks the draw log, textures,
 * folder listings and object removal. Each test builds its own engine, so no state passes from one
 * test to the next. Tests that need files set the core's data root first, because names given
 * later are looked up beneath it. Textures and file lists are handed back through the engine, and
 * the live counts then show that nothing is still held.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/standin/standin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace {

using standin::ClientEngine;

// Run under ThreadSanitizer: a worker draws while the engine's thread reads the log.
TEST(ClientEngineTest, DrawLogTakesCallsFromTwoThreads) {
    ClientEngine engine;
    EngineDraw* draw = engine.Draw();
    // The lambda captures engine-owned draw state by reference, so the thread must be joined
    // before this test returns.
    std::thread worker([&] {
        DrawVertex line[2];
        line[1].x = 4.0f;
        for (int i = 0; i < 200; ++i) {
            draw->SetColourOp(3);
            draw->DrawPrimLines(line, 1);
        }
    });
    size_t seen = 0;
    for (int i = 0; i < 200; ++i) {
        engine.ClearBuffers(nullptr, 2, nullptr);
        // The log is read on every turn rather than once at the end, so that reads can overlap the
        // worker's appends.
        seen = std::max(seen, engine.DrawLog().size());
    }
    // Only after the join is the total fixed: 200 turns of two worker calls plus 200 ClearBuffers
    // calls make 600 entries.
    worker.join();
    const auto log = engine.DrawLog();
    EXPECT_EQ(log.size(), 600u);
    size_t lines = 0;
    for (const auto& call : log) {
        if (call.op != "DrawPrimLines") continue;
        ++lines;
        // One line primitive carries two vertices. The assert stops the test before index 1 is
        // read from a shorter list.
        ASSERT_EQ(call.vertices.size(), 2u);
        EXPECT_EQ(call.vertices[1].x, 4.0f);
    }
    EXPECT_EQ(lines, 200u);
    // With logging off PresentFrame adds no entry, yet the entries already recorded stay, so the
    // count holds at 600.
    engine.SetDrawLogging(false);
    engine.PresentFrame(0);
    EXPECT_EQ(engine.DrawLog().size(), 600u);
}

TEST(ClientEngineTest, TexturesHaveSizesFormatsAndLocks) {
    ClientEngine engine;
    // Two by two pixels at two bytes each need 8 bytes. A row is then 4 bytes, which is the pitch
    // expected below, and byte 7 is the last one, value 8.
    engine.SetTextureInfo("font.dtx", 2, 2, TEXTURE_FORMAT_4444, {1, 2, 3, 4, 5, 6, 7, 8});
    EngineTexture* textures = engine.Texture();
    TextureHandle font = nullptr, plain = nullptr;
    ASSERT_EQ(textures->CreateTextureFromFile(&font, "FONT.DTX"), RESULT_OK);
    // No size or format was set for this name, so creation still succeeds and the texture reports
    // the defaults, 64 wide in 8888.
    ASSERT_EQ(textures->CreateTextureFromFile(&plain, "plain.dtx"), RESULT_OK);
    uint32_t width = 0, height = 0, format = 0;
    textures->GetTextureDims(plain, &width, &height);
    textures->GetTextureFormat(plain, &format);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(format, TEXTURE_FORMAT_8888);
    void* pixels = nullptr;
    uint32_t pitch = 0;
    ASSERT_EQ(textures->LockTexture(font, TEXTURE_LOCK_READ, &pixels, &pitch), RESULT_OK);
    EXPECT_EQ(pitch, 4u);
    EXPECT_EQ(static_cast<uint8_t*>(pixels)[7], 8);
    EXPECT_NE(textures->LockTexture(font, TEXTURE_LOCK_READ, &pixels, &pitch), RESULT_OK);  // already locked
    EXPECT_TRUE(engine.TextureLocked(font));
    // A lock is given back once; the second unlock finds none to release and must not report
    // RESULT_OK.
    EXPECT_EQ(textures->UnlockTexture(font, TEXTURE_UNLOCK), RESULT_OK);
    EXPECT_NE(textures->UnlockTexture(font, TEXTURE_UNLOCK), RESULT_OK);
    textures->ReleaseTexture(font);
    textures->ReleaseTexture(plain);
    EXPECT_EQ(engine.LiveTextureCount(), 0u);
}

TEST(ClientEngineTest, FileListsOfTheResourceFolder) {
    kntest::TempDir folder;
    folder.Write("kestrane/temp/b.dtx", "b");
    folder.Write("kestrane/temp/a.dtx", "a");
    folder.Write("kestrane/temp/sub/c.txt", "c");
    ClientEngine engine;
    engine.GetCore().SetDataRoot(folder.path().string());
    // A folder that does not exist and a path that climbs out with .. both give null rather than
    // an empty list.
    EXPECT_EQ(engine.GetFileList("missing\\"), nullptr);
    EXPECT_EQ(engine.GetFileList("..\\"), nullptr);
    FileEntry* list = engine.GetFileList("temp\\");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> entries;
    for (FileEntry* entry = list; entry; entry = entry->m_pNext)
        entries.push_back(std::to_string(entry->m_Kind) + " " + entry->m_pName + " " + entry->m_pFullPath);
    // Entries come in name order although b.dtx was written first. Kind 1 is a file and 2 a
    // folder, and c.txt is absent because the listing does not descend into sub.
    EXPECT_EQ(entries, (std::vector<std::string>{"1 a.dtx temp\\a.dtx", "1 b.dtx temp\\b.dtx", "2 sub temp\\sub"}));
    // The entries and their names belong to the list, so the strings were copied out above before
    // it is freed.
    engine.FreeFileList(list);
    EXPECT_EQ(engine.LiveFileLists(), 0);
}

// One separator between folder and name however the folder is asked for; the
// folder found without regard to case and named as found.
TEST(ClientEngineTest, FileListFolderSeparatorAndCase) {
    kntest::TempDir folder;
    folder.Write("kestrane/Profile/Bob.cfg", "b");
    folder.Write("kestrane/temp/Sub/c.txt", "c");
    ClientEngine engine;
    engine.GetCore().SetDataRoot(folder.path().string());
    // A null full path means that no list is expected. The name profiles shows that a folder whose
    // name is merely a prefix of the one asked for does not match.
    const struct {
        const char* asked;
        const char* full;
    } cases[] = {
        {"Profile", "Profile\\Bob.cfg"}, {"profile", "Profile\\Bob.cfg"},  {"PROFILE\\", "Profile\\Bob.cfg"},
        {"temp/sub", "temp\\Sub\\c.txt"}, {"TEMP\\SUB\\", "temp\\Sub\\c.txt"}, {"profiles", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        FileEntry* list = engine.GetFileList(c.asked);
        if (!c.full) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list->m_pFullPath, c.full);
        // Each folder found holds exactly one entry, so the first is also the last.
        EXPECT_EQ(list->m_pNext, nullptr);
        engine.FreeFileList(list);
    }
    EXPECT_EQ(engine.LiveFileLists(), 0);
}

// Texture pictures: the PNG beside the texture's name under the resource
// folder, read into 8888 words; the font's marker pixels read 0x0000ff00.
TEST(ClientEngineTest, TexturesReadTheirPictures) {
    ClientEngine engine;
    engine.GetCore().SetDataRoot(kntest::SourceData());
    EngineTexture& textures = *engine.Texture();
    engine.SetTextureInfo("interface/fonts/640title.dtx", 8, 4, TEXTURE_FORMAT_4444);
    struct Case {
        const char* name;
        uint32_t width, height, format;
        int markers;  // -1: not counted
    };
    // An absent picture, or a name that climbs out with .., still yields a texture, but with the
    // default 64 by 64 size and no marker pixels. The entry with info set by hand keeps its 8 by 4
    // size and 4444 format.
    for (const Case& c : {Case{"interface/fonts/640body.dtx", 256, 64, TEXTURE_FORMAT_8888, 224},
                          Case{"INTERFACE\\Fonts\\640BODY.DTX", 256, 64, TEXTURE_FORMAT_8888, 224},
                          Case{"interface/fonts/640title.dtx", 8, 4, TEXTURE_FORMAT_4444, -1},
                          Case{"interface/fonts/absent.dtx", 64, 64, TEXTURE_FORMAT_8888, 0},
                          Case{"../data/kestrane/interface/fonts/640body.dtx", 64, 64, TEXTURE_FORMAT_8888, 0}}) {
        SCOPED_TRACE(c.name);
        TextureHandle texture = nullptr;
        ASSERT_EQ(textures.CreateTextureFromFile(&texture, c.name), RESULT_OK);
        uint32_t width = 0, height = 0, format = 0, pitch = 0;
        textures.GetTextureDims(texture, &width, &height);
        textures.GetTextureFormat(texture, &format);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(format, c.format);
        void* pixels = nullptr;
        ASSERT_EQ(textures.LockTexture(texture, TEXTURE_LOCK_READ, &pixels, &pitch), RESULT_OK);
        // Only 8888 textures may be read as 32-bit words. The 4444 one has 8 x 4 pixels of two
        // bytes, 64 bytes in all, and 32 words would run to 128.
        if (c.markers >= 0) {
            const auto* words = static_cast<const uint32_t*>(pixels);
            EXPECT_EQ(std::count(words, words + size_t{width} * height, 0x0000ff00u), c.markers);
        }
        textures.UnlockTexture(texture, TEXTURE_UNLOCK);
        textures.ReleaseTexture(texture);
    }
}

// RemoveObject only queues the object; the shell hears of it from FlushRemovals. Inside that
// callback the handle must still answer GetObjectPos, so a shell can read the object's last state.
TEST(ClientEngineTest, RemovalTellsTheShellWhileTheHandleStillResolves) {
    struct Shell : ClientShellBase {
        ClientEngine* engine = nullptr;
        // Gets one entry per callback, so comparing it with a single true checks both that the
        // callback came once and that the lookup worked.
        std::vector<bool> live;
        void OnObjectRemove(ObjectHandle object) override {
            Vector3 pos;
            live.push_back(engine->GetObjectPos(object, &pos) == RESULT_OK);
        }
    } shell;
    ClientEngine engine;
    shell.engine = &engine;
    engine.SetShell(&shell);
    ObjectCreateRecord record;
    ObjectHandle object = engine.CreateObject(&record);
    engine.RemoveObject(object);
    EXPECT_TRUE(shell.live.empty());
    engine.GetCore().FlushRemovals();
    EXPECT_EQ(shell.live, std::vector<bool>{true});
    // Detaches the local shell so that the engine keeps no pointer to it while both are torn down.
    engine.SetShell(nullptr);
}

}  // namespace
