// The client shell as the GUI benchmarks make it: no draw or call logging, the
// project's strings, one render mode of the given size and the GUI's textures,
// with the GUI root laid out on it. Run in a folder holding the game data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "clientshell/client_exports.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_resources.h"
#include "platform/os/os_strings.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/standin.h"

namespace kn_bench {

inline GameClientShell* StartClientShell(standin::ClientEngine& engine, CreateClientShellFn* create,
                                         DeleteClientShellFn* destroy, int32_t width, int32_t height) {
    standin::Core& core = engine.GetCore();
    engine.SetDrawLogging(false);
    core.SetRecording(false);
    sndsys::SetCallLogging(false);
    core.SetDataRoot(".");
    core.SetWriteRoot(".");
    std::map<int32_t, std::string> strings;
    std::vector<std::string> problems;
    os::LoadStringTable("strings.txt", &strings, &problems);
    for (const auto& [id, text] : strings) core.SetStringResource(id, text);
    GetClientShellFunctions(create, destroy);
    auto* shell = static_cast<GameClientShell*>((*create)(&engine));
    RenderMode mode;
    GameIdentifier identifier;
    shell->OnEngineInitialized(&mode, &identifier);
    mode.m_Width = width;
    mode.m_Height = height;
    mode.m_BitDepth = 32;
    engine.SetRenderModes({mode});
    engine.SetRenderMode(&mode);
    LayoutGuiCanvas();
    LoadTextures();
    if (g_pDesktop) g_pDesktop->SetRect(Rect{0, 0, width, height});
    return shell;
}

}  // namespace kn_bench
