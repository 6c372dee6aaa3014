// Tab strips and folders: the eight-tab limit, switching pages by clicks,
// the strip hidden for a single page, and the tab and page geometry.
#include "clientshell/gui_tabs.h"

#include <string>

#include "clientshell/gui_buttons.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace gui_tabs_test {

using kntest::Notice;

// Keeps a log of the page switches the folder is asked for, so a test can tell a click that
// changed nothing from one that selected the same page twice; the final page alone would look
// alike in both.
class CountingFolder : public TabFolder {
public:
    using TabFolder::TabFolder;
    // Logs before passing the call on, so an id that no tab has is logged too.
    void SelectPage(int32_t page) override {
        selects.push_back(page);
        TabFolder::SelectPage(page);
    }
    // Page ids as passed in, not indexes: the first page appears as 10.
    std::vector<int32_t> selects;
};

bool Same(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

class TabsTest : public kntest::WidgetLibTest {
protected:
    // The pages are added after construction, so the selection the first one causes already
    // reaches the override and is logged.
    CountingFolder* MakeFolder(uint32_t style, int32_t pages) {
        const Rect rect{0, 100, 302, 300};
        auto* folder = new CountingFolder(parent, 3, WIDGET_VISIBLE | WIDGET_ENABLED, style, 0, &rect);
        for (int32_t i = 0; i < pages; ++i) AddPage(folder, i);
        return folder;
    }
    // The page is created hidden and is shown by the folder once selected. Its id is 10 + i, which
    // keeps ids (SelectPage, GetTabLabel) distinct from indexes (GetPage, GetTab). A refused page
    // is deleted by the folder, so null is returned instead of the dangling pointer.
    static Widget* AddPage(TabFolder* folder, int32_t i) {
        auto* page = new Widget(folder, WIDGET_ENABLED, nullptr);
        return folder->AddPage(page, ("Page " + std::to_string(i)).c_str(), 10 + i) ? page : nullptr;
    }
    // Clears the log after copying it, so each check sees only the errors raised since the
    // previous one.
    std::vector<std::string> TakeErrors() {
        std::vector<std::string> texts;
        for (const auto& e : core().Errors()) texts.push_back(e.text);
        core().ClearErrors();
        return texts;
    }
    int32_t stripHeight() const { return GetSubtexture(SUB_TAB_FRONT_CAP).h; }
};

TEST_F(TabsTest, TheFirstPageIsSelectedAndTabClicksSwitchPages) {
    CountingFolder* folder = MakeFolder(0, 3);
    Widget* first = folder->GetPage(0);
    Widget* second = folder->GetPage(1);
    EXPECT_EQ(folder->GetSelectedPage(), 10);
    // Adding pages 11 and 12 selects nothing more.
    EXPECT_EQ(folder->selects, (std::vector<int32_t>{10}));
    EXPECT_TRUE(first->GetFlags() & WIDGET_VISIBLE);
    EXPECT_FALSE(second->GetFlags() & WIDGET_VISIBLE);
    EXPECT_EQ(manager->GetFocus(), first);
    EXPECT_STREQ(folder->GetHeader()->GetTabLabel(11), "Page 1");
    EXPECT_EQ(folder->GetHeader()->GetTabLabel(99), nullptr);
    // Drops the sounds made so far, so that the later check counts just the two clicks.
    TakeSounds();

    // The 302 pixel strip gives each of three tabs 100 pixels, from x 1, 101 and 201, so x 150
    // lies in the second; y 110 is 10 below the folder's top.
    Click(150, 110);  // the second tab
    EXPECT_EQ(folder->GetSelectedPage(), 11);
    EXPECT_FALSE(first->GetFlags() & WIDGET_VISIBLE);
    EXPECT_TRUE(second->GetFlags() & WIDGET_VISIBLE);
    Click(150, 110);  // the selected tab again: nothing
    EXPECT_EQ(folder->selects, (std::vector<int32_t>{10, 11}));
    EXPECT_TRUE(second->GetFlags() & WIDGET_VISIBLE);
    // Both clicks sound, though the second one switched nothing.
    EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{28, 28}));
    // GetTab goes by index, which stays 1 even though selecting the tab made it the last child.
    auto* selected = static_cast<TabButton*>(folder->GetHeader()->GetTab(1));
    EXPECT_TRUE(selected->IsSelected());
    EXPECT_EQ(folder->GetHeader()->GetLastChild(), selected);  // drawn over its neighbours

    // A page that has the focus gives it back when hidden; an id without a tab shows nothing.
    manager->SetFocus(second);
    folder->SelectPage(99);
    EXPECT_FALSE(second->GetFlags() & WIDGET_VISIBLE);
    EXPECT_EQ(manager->GetFocus(), manager);
    // The unknown id is still kept as the selection.
    EXPECT_EQ(folder->GetSelectedPage(), 99);

    folder->RemoveAllPages();
    EXPECT_EQ(folder->GetHeader()->GetTabCount(), 0);
    EXPECT_EQ(folder->GetPage(0), nullptr);
    EXPECT_EQ(folder->GetSelectedPage(), -1);
    EXPECT_EQ(folder->GetFirstChild(), folder->GetLastChild());  // only the strip is left
}

TEST_F(TabsTest, PushButtonTabsSwitchPagesAndShowTheCheckedOne) {
    CountingFolder* folder = MakeFolder(TABS_PUSH_BUTTONS, 3);
    TabHeader* header = folder->GetHeader();
    EXPECT_STREQ(header->GetTabLabel(12), "Page 2");
    // Push button tabs have margins between them, so the click is aimed at the middle of the
    // button's own rect.
    const Rect& tab = header->GetTab(2)->GetRect();
    Click(tab.x + tab.w / 2, tab.y + tab.h / 2);
    EXPECT_EQ(folder->GetSelectedPage(), 12);
    EXPECT_TRUE(folder->GetPage(2)->GetFlags() & WIDGET_VISIBLE);
    EXPECT_FALSE(folder->GetPage(0)->GetFlags() & WIDGET_VISIBLE);
    EXPECT_TRUE(static_cast<PushButton*>(header->GetTab(2))->IsChecked());
    EXPECT_FALSE(static_cast<PushButton*>(header->GetTab(0))->IsChecked());
    Click(tab.x + tab.w / 2, tab.y + tab.h / 2);  // the selected tab again: nothing
    EXPECT_EQ(folder->selects, (std::vector<int32_t>{10, 12}));
}

TEST_F(TabsTest, ADeletedPageOrTabIsPassedOver) {
    CountingFolder* folder = MakeFolder(0, 3);
    // Deletes the page behind the folder's back: its tab and id 11 remain, so selecting it must
    // cope with a page that is gone.
    delete folder->GetPage(1);
    Click(150, 110);  // its tab still switches, to nothing
    EXPECT_EQ(folder->GetSelectedPage(), 11);
    EXPECT_FALSE(folder->GetPage(0)->GetFlags() & WIDGET_VISIBLE);
    delete folder->GetHeader()->GetTab(2);
    EXPECT_EQ(folder->GetHeader()->FindTab(12), -1);
    EXPECT_FALSE(folder->GetHeader()->SelectTab(12));
    // Layout and drawing run over the gaps left by the deleted page and tab. Nothing is checked
    // here; the steps just have to get through.
    folder->SetRect(folder->GetRect());
    Frame();
    folder->RemoveAllPages();
    EXPECT_EQ(folder->GetFirstChild(), folder->GetLastChild());
}

TEST_F(TabsTest, TheNinthTabOrPageIsRefused) {
    CountingFolder* folder = MakeFolder(0, 8);
    TakeErrors();
    auto* ninth = new Widget(folder, 0, nullptr);
    // Set before AddPage, because the refusal deletes the widget and leaves the plain pointer
    // dangling.
    WidgetWatch watch(ninth);
    EXPECT_FALSE(folder->AddPage(ninth, "Nine", 99));
    EXPECT_EQ(watch.Get(), nullptr);  // deleted
    // Refused with a message of its own, not the one for the limit.
    EXPECT_FALSE(folder->AddTab("Tab", 98));
    EXPECT_EQ(folder->GetHeader()->GetTabCount(), 8);
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"TabFolder::AddPage: TabHeader::MAX_TABS pages exceeded (8)",
                                                       "TabFolder::AddTab: must not be invoked\n"}));

    const Rect strip{0, 0, 400, 24};
    // Strips without a folder, so their notices go straight to the parent with command 4.
    TabHeader* headers[2] = {new TabHeader(parent, WIDGET_VISIBLE, &strip, 4, 0),
                             new PBTabHeader(parent, WIDGET_VISIBLE, &strip, 4, 2)};
    const char* messages[2] = {"TabHeader::AddTab: MAX_TABS exceeded (8)\n",
                               "PBTabHeader::AddTab: MAX_TABS exceeded (8)\n"};
    for (int h = 0; h < 2; ++h) {
        for (int32_t i = 0; i < 8; ++i) EXPECT_TRUE(headers[h]->AddTab("t", i));
        EXPECT_FALSE(headers[h]->AddTab("t", 8));
        EXPECT_EQ(headers[h]->GetTabCount(), 8);
        EXPECT_EQ(TakeErrors(), (std::vector<std::string>{messages[h]}));
        // The first tab was selected and reported as (command, page).
        EXPECT_EQ(headers[h]->GetSelectedPage(), 0);
        EXPECT_TRUE(headers[h]->SelectTab(5));
        EXPECT_FALSE(headers[h]->SelectTab(42));
        // Neither the tabs added after the first nor the failed SelectTab(42) sends a notice.
        EXPECT_EQ(parent->Take(), (std::vector<Notice>{{4, 0}, {4, 5}}));
    }
}

TEST_F(TabsTest, TheStripIsHiddenWhileThereIsOnePage) {
    struct Case {
        int32_t screenWidth;
        uint32_t style;
        int32_t inset;
    };
    // The inset is 10 at width 1024 and 6 at 800, and a frame adds 1. Unframed at 1024, a single
    // page gets 10, 110, 282 x 280.
    const Case cases[] = {
        {1024, TABS_HIDE_SINGLE, 10},
        {1024, TABS_HIDE_SINGLE | TABS_FRAMED, 11},
        {800, TABS_HIDE_SINGLE, 6},
        {800, TABS_HIDE_SINGLE | TABS_FRAMED, 7},
    };
    for (const Case& c : cases) {
        // Set before the folder is made, since the expected inset depends on the screen's width.
        SetScreen(c.screenWidth, 768);
        CountingFolder* folder = MakeFolder(c.style, 1);
        const int32_t i = c.inset;
        EXPECT_FALSE(folder->GetHeader()->GetFlags() & WIDGET_VISIBLE) << c.style;
        EXPECT_TRUE(Same(folder->GetClientRect(), Rect{i, 100 + i, 302 - 2 * i, 300 - 2 * i})) << c.style;
        EXPECT_TRUE(Same(folder->GetPage(0)->GetRect(), folder->GetClientRect()));
        // The second page brings the strip back, and the first page, already laid out, must shrink
        // along with it.
        AddPage(folder, 1);
        const int32_t s = stripHeight();
        EXPECT_TRUE(folder->GetHeader()->GetFlags() & WIDGET_VISIBLE) << c.style;
        EXPECT_TRUE(Same(folder->GetBodyRect(), Rect{0, 100 + s, 302, 300 - s})) << c.style;
        EXPECT_TRUE(Same(folder->GetClientRect(), Rect{i, 100 + s + i, 302 - 2 * i, 300 - s - 2 * i})) << c.style;
        EXPECT_TRUE(Same(folder->GetPage(0)->GetRect(), folder->GetClientRect()));
        EXPECT_TRUE(Same(folder->GetPage(1)->GetRect(), folder->GetClientRect()));
        folder->RemoveAllPages();
        EXPECT_FALSE(folder->GetHeader()->GetFlags() & WIDGET_VISIBLE) << c.style;
        delete folder;
    }
}

TEST_F(TabsTest, TabsShareTheStripWidth) {
    struct Case {
        bool pushButtons;
        int32_t width, tabs, margin;
        std::vector<int32_t> x, w;
    };
    // Plain tabs share the width less 2, and the last takes the remainder: 98 / 3 is 32, so the
    // third gets 98 - 64 = 34. Push buttons share the full width and lose the margin on both
    // sides: 100 / 3 is 33, less 4 is 29, and the last gets 30 to end at 98.
    const Case cases[] = {
        {false, 302, 3, 0, {1, 101, 201}, {100, 100, 100}},  // the last ends at 300
        {false, 302, 4, 0, {1, 76, 151, 226}, {75, 75, 75, 75}},
        {false, 100, 3, 0, {1, 33, 65}, {32, 32, 34}},
        {true, 300, 3, 4, {4, 104, 204}, {92, 92, 92}},
        {true, 100, 3, 2, {2, 35, 68}, {29, 29, 30}},
    };
    for (const Case& c : cases) {
        const Rect rect{0, 50, c.width, 30};
        TabHeader* header = c.pushButtons ? new PBTabHeader(parent, WIDGET_VISIBLE, &rect, 4, c.margin)
                                          : new TabHeader(parent, WIDGET_VISIBLE, &rect, 4, c.margin);
        for (int32_t i = 0; i < c.tabs; ++i) header->AddTab("tab", i);
        // Height of a push button, which is centred in the 30 pixel strip; plain tabs fill the
        // strip's height.
        const int32_t b = g_pTitleFont->GetHeight() + 2;
        for (int32_t i = 0; i < c.tabs; ++i) {
            const Rect& tab = header->GetTab(i)->GetRect();
            EXPECT_EQ(tab.x, c.x[static_cast<size_t>(i)]) << c.width << " tab " << i;
            EXPECT_EQ(tab.w, c.w[static_cast<size_t>(i)]) << c.width << " tab " << i;
            EXPECT_EQ(tab.y, c.pushButtons ? 50 + 15 - b / 2 : 50);
            EXPECT_EQ(tab.h, c.pushButtons ? b : 30);
        }
        // The height comes from the font or the cap's picture, not from the 30 pixels the strip
        // was given.
        EXPECT_EQ(header->GetHeaderHeight(),
                  c.pushButtons ? g_pTitleFont->GetHeight() + 10 : GetSubtexture(SUB_TAB_FRONT_CAP).h);
        Frame();
        delete header;
    }
}

}  // namespace gui_tabs_test
