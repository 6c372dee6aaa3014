// A client shell on a stand-in engine, made through the module's exports, in
// a temporary game folder that is also the working folder. One trace records
// the stand-in bodies of later units and the engine calls that mark the
// shell's steps, in the order they happen.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "clientshell/client_exports.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/phantom_gunners.h"
#include "clientshell/seam_trace.h"
#include "common/engine_binding.h"
#include "platform/os/os_strings.h"
#include "platform/os/os_windows.h"
#include "platform/standin/standin.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_paths.h"

namespace kntest {

// The project's string table (data/strings.txt) served by the engine.
inline void LoadProjectStrings(standin::Core& core) {
    std::map<int32_t, std::string> strings;
    std::vector<std::string> problems;
    os::LoadStringTable((std::filesystem::path(SourceData()) / "strings.txt").string(), &strings, &problems);
    for (const auto& [id, text] : strings) core.SetStringResource(id, text);
}

inline std::vector<std::string>& ClientTrace() {
    static std::vector<std::string> trace;
    return trace;
}

// Locked: the loading screen's worker marks its frames too.
inline void RecordClientTrace(const char* call) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    ClientTrace().emplace_back(call);
}

// The client stand-in with the calls that mark the shell's steps traced.
class TracingClientEngine : public standin::ClientEngine {
public:
    void RunConsoleString(const char* line) override {
        runLines.emplace_back(line ? line : "");
        ClientEngine::RunConsoleString(line);
    }
    // Every line the game ran, as given.
    std::vector<std::string> runLines;

    EngineResult SetRenderMode(const RenderMode* mode) override {
        Mark("SetRenderMode");
        return ClientEngine::SetRenderMode(mode);
    }
    EngineResult InitNetworking(const char* driver, uint32_t flags) override {
        Mark("InitNetworking");
        return ClientEngine::InitNetworking(driver, flags);
    }
    ObjectHandle CreateObject(ObjectCreateRecord* record) override {
        Mark("CreateObject");
        return ClientEngine::CreateObject(record);
    }
    EngineResult StartGame(const StartGameRequest* request) override {
        Mark("StartGame");
        return ClientEngine::StartGame(request);
    }
    EngineResult RegisterConsoleProgram(const char* name, ConsoleProgramFn fn) override {
        Mark((std::string("RegisterConsoleProgram ") + name).c_str());
        return ClientEngine::RegisterConsoleProgram(name, fn);
    }
    EngineResult RemoveObject(ObjectHandle object) override {
        Mark("RemoveObject");
        return ClientEngine::RemoveObject(object);
    }
    FileEntry* GetFileList(const char* folder) override {
        Mark("GetFileList");
        return ClientEngine::GetFileList(folder);
    }
    EngineResult ClearBuffers(const int* rect, uint32_t flags, const float* colour) override {
        Mark("ClearBuffers");
        return ClientEngine::ClearBuffers(rect, flags, colour);
    }
    EngineResult BeginFrame3D() override {
        Mark("BeginFrame3D");
        return ClientEngine::BeginFrame3D();
    }
    EngineResult BeginScene() override {
        Mark("BeginScene");
        return ClientEngine::BeginScene();
    }
    EngineResult EndScene() override {
        Mark("EndScene");
        return ClientEngine::EndScene();
    }
    EngineResult DrawCameraView(ObjectHandle camera) override {
        Mark("DrawCameraView");
        return ClientEngine::DrawCameraView(camera);
    }
    EngineResult EndFrame3D(uint32_t pass) override {
        Mark("EndFrame3D");
        return ClientEngine::EndFrame3D(pass);
    }
    EngineResult PresentFrame(uint32_t flags) override {
        Mark("PresentFrame");
        return ClientEngine::PresentFrame(flags);
    }
    float GetFrameTime() override {
        Mark("GetFrameTime");
        return ClientEngine::GetFrameTime();
    }
    DeviceBinding* GetDeviceBindings(uint32_t device) override {
        Mark("GetDeviceBindings");
        return ClientEngine::GetDeviceBindings(device);
    }

private:
    static void Mark(const char* call) { RecordClientTrace(call); }
};

class ClientShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_started = std::filesystem::current_path();
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        windows().SetDataRoot(".");
        windows().ClearRegistry();
        windows().SetTickCount(0);
        windows().SetWallClock(0, 0);
        core().SetDataRoot(".");
        core().SetWriteRoot(".");
        // The loading screen draws unthreaded, so that the trace keeps one order;
        // its worker has tests of its own.
        core().SetVar("DynamicLoadScreen", "0");
        ClientTrace().clear();
        g_pfnClientSeamTrace = &RecordClientTrace;
        GetClientShellFunctions(&m_create, &m_destroy);
    }

    void TearDown() override {
        DeleteShell();
        g_pfnClientSeamTrace = nullptr;
        ResetClientModuleState();
        BindEngineInterfaces(nullptr);
        std::error_code ec;
        std::filesystem::current_path(m_started, ec);
    }

    // The shell as the engine makes it, through the create function.
    GameClientShell& CreateShell() {
        shell = static_cast<GameClientShell*>(m_create(&engine));
        return *shell;
    }
    void DeleteShell() {
        if (shell) m_destroy(shell);
        shell = nullptr;
    }
    // A started shell: made and initialised, the trace cleared.
    EngineResult Start() {
        if (!shell) CreateShell();
        RenderMode mode;
        const EngineResult result = shell->OnEngineInitialized(&mode, &identifier);
        ClientTrace().clear();
        guiStrings = core().LiveStringCount();
        return result;
    }

    // The HUD up and game commands on, as the frame after the switch leaves them.
    void ShowHud() {
        GUI_SetScreen(kScreenHud);
        GUI_ShowInGame();
        // The splash turned the cursor on; the way through the menus turns it off.
        GUI_SyncCursor();
        shell->m_CommandInputEnabled = 1;
        shell->m_CommandEnablePending = 0;
    }

    standin::Core& core() { return engine.GetCore(); }
    static os::HeadlessWindows& windows() { return os::DefaultWindows(); }
    static std::vector<std::string>& trace() { return ClientTrace(); }
    // The trace entries that are among `names`, in order.
    static std::vector<std::string> TraceOf(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const std::string& call : ClientTrace())
            if (std::find(names.begin(), names.end(), call) != names.end()) out.push_back(call);
        return out;
    }
    // The trace entries starting with one of `prefixes`, in order.
    static std::vector<std::string> CallsOf(const std::vector<std::string>& prefixes) {
        std::vector<std::string> out;
        for (const std::string& call : ClientTrace())
            for (const std::string& prefix : prefixes)
                if (call.rfind(prefix, 0) == 0) {
                    out.push_back(call);
                    break;
                }
        return out;
    }
    static int Count(const std::string& name) {
        return static_cast<int>(std::count(ClientTrace().begin(), ClientTrace().end(), name));
    }
    std::string Var(const char* name) {
        ConsoleVarHandle var = engine.GetConsoleVar(name);
        return var ? engine.GetVarString(var) : "<none>";
    }
    // The console lines run since the mark, as given.
    std::vector<std::string> LinesSince(size_t mark) const {
        const auto& lines = engine.GetCore().ConsoleLines();
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())),
                                        lines.end());
    }

    TempDir folder;
    TracingClientEngine engine;
    GameClientShell* shell = nullptr;
    GameIdentifier identifier;
    // The strings the started GUI holds for its whole life (menu captions).
    size_t guiStrings = 0;

private:
    std::filesystem::path m_started;
    CreateClientShellFn m_create = nullptr;
    DeleteClientShellFn m_destroy = nullptr;
};

}  // namespace kntest
