// The stand-in engine's server library through its two exports.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "serverhost/host_engine.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> g_libraryLines;
int32_t KeepLibraryLine(const char* text) {
    g_libraryLines.push_back(text);
    return 0;
}

class ServerLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        g_libraryLines.clear();
        manager = library.Obtain(&error);
        ASSERT_NE(manager, nullptr) << error;
        callbacks.consoleText = KeepLibraryLine;
        ASSERT_EQ(manager->SetHostCallbacks(&callbacks), 0);
    }
    void TearDown() override {
        if (manager) library.Release(manager);
        std::filesystem::current_path(m_previous);
    }

    kntest::TempDir folder;
    SharedEngineLibrary library{KN_SERVER_LIBRARY_PATH};
    ServerManager* manager = nullptr;
    HostCallbacks callbacks;
    std::string error;

private:
    std::filesystem::path m_previous;
};

TEST_F(ServerLibraryTest, ObtainChecksTheVersionAndTheIdentifier) {
    void* handle = dlopen(KN_SERVER_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto obtain = reinterpret_cast<ObtainServerManagerFn>(dlsym(handle, kObtainServerManagerExport));
    ASSERT_NE(obtain, nullptr);
    GameIdentifier identifier;
    std::memcpy(identifier.m_Bytes, kServerManagerIdentifier, sizeof(identifier.m_Bytes));
    ServerManager* other = nullptr;
    EXPECT_NE(obtain(3, &identifier, &other), 0);
    EXPECT_EQ(other, nullptr);
    identifier.m_Bytes[15] ^= 1;
    EXPECT_NE(obtain(kServerManagerVersion, &identifier, &other), 0);
    EXPECT_EQ(dlsym(handle, "ObjectDLLSetup"), nullptr);  // only the two exports leave it
    dlclose(handle);
}

TEST_F(ServerLibraryTest, SearchRootsAreTriedInOrderAndMissingOnesAreSkipped) {
    folder.Write("pack/settings.cfg", "probe \"from pack\"\n");
    folder.Write("later/settings.cfg", "probe \"from later\"\n");
    folder.Write("later/only.cfg", "other \"1\"\n");
    const char* roots[] = {"missing", "pack", "later"};
    EXPECT_NE(manager->SetResourceList(roots, 3), 0);
    EXPECT_EQ(manager->RunConfigFile("only.cfg"), 0);
    EXPECT_EQ(manager->RunConfigFile("settings.cfg"), 0);
    ConsoleVarHandle var = nullptr;
    ASSERT_EQ(manager->GetConsoleVar("probe", &var, 0), 0);
    char text[32];
    manager->GetVarString(var, text, sizeof(text));
    EXPECT_STREQ(text, "from pack");
    char small[5];
    manager->GetVarString(var, small, sizeof(small));
    EXPECT_STREQ(small, "from");
}

TEST_F(ServerLibraryTest, TheSettingsFileIsReplacedWhole) {
    folder.Write("kestrane/server.cfg", "old \"1\"\n");
    manager->RunConsoleString("maxplayers 12");
    manager->SetConsoleVarFlags("maxplayers", 4);
    EXPECT_EQ(manager->WriteConfigFile("kestrane/server.cfg", 4), 0);
    EXPECT_EQ(folder.Read("kestrane/server.cfg"), "maxplayers \"12\"\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "kestrane/server.cfg.tmp"));
}

TEST_F(ServerLibraryTest, FileListsAndConsoleLinesThroughTheCallback) {
    folder.Write("worlds/lima.dat", "");
    folder.Write("worlds/notes.txt", "");
    FileEntry* list = manager->GetFileList("worlds");
    std::vector<std::string> names;
    for (FileEntry* entry = list; entry; entry = entry->m_pNext) {
        EXPECT_EQ(entry->m_Kind, FILE_ENTRY_FILE);
        names.push_back(std::string(entry->m_pName) + " " + entry->m_pFullPath);
    }
    manager->FreeFileList(list);
    EXPECT_EQ(names, (std::vector<std::string>{"lima.dat worlds/lima.dat", "notes.txt worlds/notes.txt"}));
    EXPECT_EQ(manager->GetFileList("absent"), nullptr);

    manager->RunConsoleString("client_drop nobody");
    manager->RunConsoleString("after soon quit");
    ASSERT_EQ(g_libraryLines.size(), 2u);  // printed inside the calls
    EXPECT_EQ(g_libraryLines[0], "client_drop: no scripted client \"nobody\"");
    manager->SetHostCallbacks(nullptr);
    manager->RunConsoleString("client_drop nobody");
    EXPECT_EQ(g_libraryLines.size(), 2u);
    EXPECT_EQ(manager->RunFrame(0), 1);
    manager->RunConsoleString("quit");
    EXPECT_EQ(manager->RunFrame(0), 0);
    EXPECT_NE(manager->KickClient(99), 0);
}

}  // namespace
