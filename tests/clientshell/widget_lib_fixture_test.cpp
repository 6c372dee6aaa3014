// The widget-library fixture itself: the game's art loads without a report
// and input reaches a widget through the game window.
#include "tests/clientshell/widget_lib_fixture.h"

namespace widget_lib_fixture_test {

using kntest::WidgetLibTest;

class Clicked : public Widget {
public:
    Clicked(Widget* parent, const Rect& rect) : Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect) {}
    void OnLButtonUp(int32_t, int32_t x, int32_t y) override { NotifyParent(7, x * 1000 + y); }
};

TEST_F(WidgetLibTest, TheFixtureLoadsTheArtAndRoutesInput) {
    for (const auto& e : core().Errors()) ADD_FAILURE() << e.text;
    ASSERT_NE(g_pBodyFont, nullptr);
    EXPECT_GT(g_pBodyFont->GetHeight(), 0);
    EXPECT_GT(GetSubtexture(SUB_BN_CAP_NEUTRAL).w, 0);
    new Clicked(parent, {100, 100, 50, 20});
    Click(110, 105);
    EXPECT_EQ(parent->Take(), (std::vector<kntest::Notice>{{7, 110105, 0, 0}}));
}

}  // namespace widget_lib_fixture_test
