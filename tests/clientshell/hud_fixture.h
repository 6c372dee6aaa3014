// The player HUD of a started client shell: the GUI root made by the shell,
// the HUD current and shown with game commands on, the game's strings, fonts
// and subtextures loaded, and its frames drawn into the draw log.
// HudTest has no local player; HudPlayerTest has the LocalPlayerTest's one
// (index 0, alive, on team 1). The HUD's layout file is in the test folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "clientshell/draw_helper.h"
#include "clientshell/gui.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/vote_menu.h"
#include "platform/os/os_strings.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/clientshell/local_player_fixture.h"
#include "tests/support/test_paths.h"

namespace kntest {

template <class Base>
class HudFixture : public Base {
public:  // table rows reach the fixture
    void SetUp() override {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure()) return;
        const std::filesystem::path data = SourceData();
        std::map<int32_t, std::string> strings;
        std::vector<std::string> problems;
        os::LoadStringTable((data / "strings.txt").string(), &strings, &problems);
        for (const auto& [id, text] : strings) this->core().SetStringResource(id, text);
        std::filesystem::create_directories("kestrane/attributes");
        std::filesystem::copy_file(data / "kestrane/attributes/subtextures.txt", "kestrane/attributes/subtextures.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        this->core().SetDataRoot(data.string());
        if (!this->shell) this->Start();
        LSDData::ResetRecorded();
        SetScreen(640, 480);
        this->ShowHud();
        ASSERT_NE(g_pPlayerHud, nullptr);
        // The profile folder, and the layout read again: the file made from the built-in layout.
        std::filesystem::create_directories("kestrane/profile");
        Hud().OnResourcesReloaded(0);
    }
    void TearDown() override {
        LSDData::ResetRecorded();
        Base::TearDown();
    }

    // The screen size, the canvas on it, the GUI art loaded again and the root laid out.
    void SetScreen(int32_t width, int32_t height) {
        RenderMode mode;
        mode.m_Width = static_cast<uint32_t>(width);
        mode.m_Height = static_cast<uint32_t>(height);
        mode.m_BitDepth = 32;
        this->engine.SetRenderModes({mode});
        this->engine.SetRenderMode(&mode);
        LayoutGuiCanvas();
        LoadTextures();
        if (g_pDesktop) g_pDesktop->SetRect(Rect{0, 0, width, height});
    }

    PlayerHud& Hud() { return *g_pPlayerHud; }
    // One frame of the GUI root: update, then draw, into a fresh draw log.
    void Frame() {
        this->engine.ClearDrawLog();
        g_pDesktop->Update();
        g_pDesktop->Draw();
    }
};

using HudTest = HudFixture<ClientShellTest>;
using HudPlayerTest = HudFixture<LocalPlayerTest>;

}  // namespace kntest
