// The GUI cursor: locked axes, handing the mouse to the GUI and back, and
// moving the system pointer to a place of a framed window.
#include "clientshell/gui_cursor.h"
#include "tests/clientshell/client_fixture.h"

namespace {

class GuiCursorTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        ASSERT_EQ(Start(), RESULT_OK);
        engine.SetDeviceBindings(2, {{"Mouse1", {5}}});
    }
    void TearDown() override {
        windows().SetWindowRects({0, 0, 640, 480}, {0, 0, 640, 480});
        windows().SetCursorPos(0, 0);
        ClientShellTest::TearDown();
    }
};

TEST_F(GuiCursorTest, ALockedAxisStaysWhereItWas) {
    struct Case {
        bool lockX, lockY;
        int32_t x, y;
    };
    // From (10, 20) to (30, 40); with both locked y wins.
    for (const Case& c : {Case{false, false, 30, 40}, Case{false, true, 30, 20}, Case{true, false, 10, 40},
                          Case{true, true, 30, 20}}) {
        GuiCursor::Reset();
        GuiCursor::OnMouseMove(10, 20);
        GuiCursor::LockX(c.lockX);
        GuiCursor::LockY(c.lockY);
        GuiCursor::OnMouseMove(30, 40);
        EXPECT_EQ(GuiCursor::GetX(), c.x) << c.lockX << c.lockY;
        EXPECT_EQ(GuiCursor::GetY(), c.y) << c.lockX << c.lockY;
    }
}

TEST_F(GuiCursorTest, ActiveTheGuiHasTheMouseAndTheEngineCursorShows) {
    struct Step {
        bool on;
        const char* line;
        uint32_t mode;
    };
    // Switching off always hides the cursor and re-centres, even when never on.
    for (const Step& step : {Step{false, "CursorCenter 1", 0}, Step{true, "CursorCenter 0", 1},
                             Step{true, "CursorCenter 0", 1}, Step{false, "CursorCenter 1", 0}}) {
        engine.runLines.clear();
        GuiCursor::SetActive(step.on);
        EXPECT_EQ(GuiCursor::IsActive(), step.on);
        EXPECT_EQ(engine.runLines, std::vector<std::string>{step.line});
        EXPECT_EQ(engine.CursorMode(), step.mode);
        EXPECT_EQ(g_MaskedCommands.Test(5), step.on);  // the mouse's commands held back from the game
    }
}

TEST_F(GuiCursorTest, TheEngineCursorStaysInUseAndNoPointerIsDrawn) {
    core().SetVar("HardwareCursor", "0");
    GuiCursor::SetActive(true);
    engine.ClearDrawLog();
    GuiCursor::Draw();
    EXPECT_TRUE(GuiCursor::UsesHardwareCursor());
    EXPECT_EQ(engine.CursorMode(), 1u);
    EXPECT_TRUE(engine.DrawLog().empty());
}

TEST_F(GuiCursorTest, SetPositionPutsThePointerInsideAFramedWindowsClientArea) {
    // A window at (100, 50) with a 4-pixel border and a 26-pixel title bar.
    windows().SetWindowRects({100, 50, 748, 534}, {4, 30, 644, 510});
    GuiCursor::SetPosition(10, 20);
    EXPECT_EQ(windows().CursorPos().x, 114);
    EXPECT_EQ(windows().CursorPos().y, 100);
    // Read back through the window procedure's conversion, the point is where it was put.
    os::WinPoint point = windows().CursorPos();
    ASSERT_TRUE(windows().ScreenToClient(windows().GameWindow(), &point));
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, 20);
}

}  // namespace
