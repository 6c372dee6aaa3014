// The HUD elements as they draw, fed through the HUD calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "clientshell/client_records.h"
#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/gui_menu_pages.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/hud.h"
#include "clientshell/hud_elements.h"
#include "clientshell/hud_layers.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/world_entry.h"
#include "common/client_scenario.h"
#include "common/message_ids.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/hud_fixture.h"

namespace hud_elements_test {

using gui_draw_lines::Lines;

// The HUD of a started shell with its local player; one element drawn at a time.
class HudElementsTest : public kntest::HudPlayerTest {
protected:
    // The base set-up has to run first, as it starts the shell and its player. The trace is
    // emptied last, so that nothing logged during start-up counts among a test's own calls.
    void SetUp() override {
        kntest::HudPlayerTest::SetUp();
        HudColour = 0xff000000u;
        trace().clear();
    }
    // Teams and waypoints live in globals rather than in the fixture, so they are dropped here,
    // while the shell is still up, and not carried from one test to the next.
    void TearDown() override {
        g_ClientTeamManager.DeleteTeams();
        g_ClientIntelWaypoints.Clear();
        kntest::HudPlayerTest::TearDown();
    }

    // The cast is unchecked: T has to be the class that the HUD made for this id. The HUD keeps
    // ownership of the element.
    template <class T>
    T* Get(int32_t id) {
        return static_cast<T*>(g_pPlayerHud->GetElement(id));
    }
    // The element reset and placed at (x, y) at its own size.
    template <class T>
    T* Place(int32_t id, int32_t x, int32_t y) {
        T* element = Get<T>(id);
        // Reset comes before the size is read and the rectangle set, so the placement is the last
        // thing done to the element and the tests can count their coordinates from (x, y).
        element->Reset();
        int32_t size[2];
        element->GetSize(size);
        element->SetRect({x, y, size[0], size[1]});
        return element;
    }
    // What one element (and its children) draws: quads and fills, then its texts.
    Lines Draw(HudElement* element) {
        // Both records are emptied before drawing, so the result, a following Texts() and a
        // following Shades(engine) all describe this one draw and not the sum of several.
        engine.ClearDrawLog();
        trace().clear();
        element->Show();
        element->DrawTree(nullptr);
        return gui_draw_lines::Describe(engine);
    }
    // The texts drawn since the trace was cleared: "text x y w h colour flags".
    static Lines Texts() {
        // Reads the trace that Draw left. In each line the text itself starts at index 5, after
        // "text ", which is why so many tests cut with substr(5, ...). A countdown of " 0:15"
        // therefore gives "text  0:15 ..." with two blanks.
        Lines out;
        const std::string prefix = "DrawHelper::DrawText ";
        for (const std::string& call : trace())
            if (call.rfind(prefix, 0) == 0) out.push_back("text " + call.substr(prefix.size() + 2));
        return out;
    }
    // Drawing fills two records at once: the texts come back from the trace, while the quads stay
    // in the engine's log, where Shades(engine) can still read them for the same frame.
    Lines DrawTexts(HudElement* element) {
        Draw(element);
        return Texts();
    }
    // The wallet as drawn: "amount", or "amount +change" / "amount -change".
    std::string WalletShown(HudElement* wallet) {
        const Lines texts = DrawTexts(wallet);
        // The amount is the second text. For "text 500 10 ..." the blank after the number is at
        // index 8, so 8 - 5 = 3 characters are taken: "500". Fewer than two texts give "?", which
        // matches no expected value.
        std::string out = texts.size() > 1 ? texts[1].substr(5, texts[1].find(' ', 5) - 5) : "?";
        // A wallet with a pending change draws four texts, one without draws two. The sign is told
        // by the third text's colour, green for a gain, so a gain drawn in the wrong colour fails
        // as well.
        if (texts.size() == 4) out += (texts[2].find("ff00ff00") != std::string::npos ? " +" : " -") +
                                      texts[3].substr(5, texts[3].find(' ', 5) - 5);
        return out;
    }
};

// The shaded quads drawn (gradient bars): "shade x y w h left right".
Lines Shades(const standin::ClientEngine& engine) {
    Lines out;
    for (const standin::DrawCall& call : engine.DrawLog())
        if (call.op == "DrawPrimQuads" && call.vertices.size() >= 4) {
            // Vertices 0 and 2 are opposite corners, so they give both the size and the left and
            // right colours. Quads are drawn half a pixel up and to the left; adding 0.5 turns
            // 40.5 back into 41. The size is a difference and needs no such step.
            const auto& a = call.vertices[0];
            const auto& c = call.vertices[2];
            out.push_back(gui_draw_lines::Format("shade %g %g %g %g %08x %08x", a.x + 0.5f, a.y + 0.5f, c.x - a.x,
                                                 c.y - a.y, a.colour, c.colour));
        }
    return out;
}

// Keeps the lines that hold the given text anywhere, in their old order. That lets a colour such
// as "ff00ff00" pick out lines as well as a leading word such as "quad".
Lines Only(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const std::string& line : lines)
        if (line.find(prefix) != std::string::npos) out.push_back(line);
    return out;
}

TEST_F(HudElementsTest, WalletHoldsAChangeASecondThenRollsItInByHalves) {
    auto* wallet = Place<HudWallet>(HUD_WALLET, 10, 10);
    const auto Shown = [&] { return WalletShown(wallet); };
    // The change arrives at 20.0 and is held for one second: 20.99 still shows it whole, and 21.0
    // is the first reading at which it moves.
    SetTime(20.0f);
    HUD_SetMoney(500);
    HUD_AddMoney(1000);
    EXPECT_EQ(Shown(), "500 +1000");
    SetTime(20.99f);
    EXPECT_EQ(Shown(), "500 +1000");
    SetTime(21.0f);
    Lines frames;
    // The clock stands still here, so each step comes from a drawn frame and not from time
    // passing. A frame moves half of what is left, rounded down but at least 1: of 125 it moves 62
    // and leaves 63, and the last 1 goes whole. The twelfth frame shows that nothing more is
    // added.
    for (int i = 0; i < 12; ++i) frames.push_back(Shown());
    EXPECT_EQ(frames, (Lines{"1000 +500", "1250 +250", "1375 +125", "1437 +63", "1468 +32", "1484 +16", "1492 +8",
                             "1496 +4", "1498 +2", "1499 +1", "1500", "1500"}));
}

// The wallet shows the player of the server it is on. A change still held or
// rolling in when the server is left goes with it: the next server's HUD
// starts at $0, and a change that server gives is held and rolled in on its
// own clock, which starts anew.
TEST_F(HudElementsTest, TheWalletStartsAfreshOnTheNextServer) {
    auto* wallet = Place<HudWallet>(HUD_WALLET, 10, 10);
    const auto Shown = [&] { return WalletShown(wallet); };
    SetTime(5000.0f);
    HUD_SetMoney(4200);
    HUD_AddMoney(-1975);
    ASSERT_EQ(Shown(), "4200 -1975");
    // The change of server, in order: the game is left with the old change still pending, the
    // clock is set back from 5000 to 10, and only then is the next world entered.
    engine.SetConnected(true);
    shell->OnEvent(1, 93);
    SetTime(10.0f);
    EnterWorld("worlds/beta.dat");
    EXPECT_EQ(Shown(), "0");
    HUD_AddMoney(300);
    EXPECT_EQ(Shown(), "0 +300");
    SetTime(11.0f);
    Shown();
    SetTime(12.0f);
    // Halving 300 takes ten frames: 150, 75, 38, 19, 10, 5, 3, 2, 1, 0 left. One frame at 11.0 and
    // twelve here are more than enough, so the amount has settled when it is checked.
    for (int i = 0; i < 12; ++i) Shown();
    EXPECT_EQ(Shown(), "300");
    // Late in a long game the clock's step outgrows the second: the change
    // still holds at the reading it came at.
    SetTime(16777216.0f);
    // From 2^24 on, neighbouring floats lie 2 apart, so 16777216 + 1 rounds back to 16777216. An
    // end time reckoned as arrival plus one second would already be reached on this very frame,
    // and the change would start to roll at once.
    HUD_AddMoney(50);
    EXPECT_EQ(Shown(), "300 +50");
}

TEST_F(HudElementsTest, WalletNeverGoesBelowZero) {
    struct Case {
        // A loss is cut to what the wallet holds, so 300 less 1000 is shown as -300 and ends at 0.
        // The very large negative change checks that the cut is made without overflowing. A gain
        // at the upper limit is shown whole, but the amount stays at 9999999.
        int32_t amount;
        int64_t change;
        const char* held;
        const char* last;
    };
    const Case cases[] = {
        {300, -1000, "300 -300", "0"},
        {300, -100, "300 -100", "200"},
        {300, INT64_MIN / 2, "300 -300", "0"},
        {9999999, 5000, "9999999 +5000", "9999999"},  // shown within 0..9999999
    };
    auto* wallet = Place<HudWallet>(HUD_WALLET, 10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        SetTime(30.0f);
        HUD_SetMoney(c.amount);
        HUD_AddMoney(c.change);
        Lines texts = DrawTexts(wallet);
        ASSERT_EQ(texts.size(), 4u);
        // Here the third text is read as written, so the "+" or "-" sign itself is checked, where
        // WalletShown goes by its colour.
        const auto Number = [](const std::string& line) { return line.substr(5, line.find(' ', 5) - 5); };
        EXPECT_EQ(Number(texts[1]) + " " + Number(texts[2]) + Number(texts[3]), c.held);
        SetTime(31.0f);
        // By halves, 300 is gone after ten frames and 5000 after fourteen, so forty leave a wide
        // margin. Each frame on the way is checked too, since a slip below zero could show for one
        // frame only and be gone at the end.
        for (int i = 0; i < 40; ++i) {
            texts = DrawTexts(wallet);
            EXPECT_NE(texts[1].substr(5, 1), "-");
        }
        EXPECT_EQ(texts.size(), 2u);
        EXPECT_EQ(Number(texts[1]), c.last);
    }
}

TEST_F(HudElementsTest, BulletColumnTakesMoreRoundsPerPictureUntilItFits) {
    // Handgun ammunition 2 rounds a picture and the G11's 1 at 640 wide.
    engine.SetTextureInfo("interface/hud/640bullet_handgun.dtx", 8, 4, 1);
    engine.SetTextureInfo("interface/hud/640bullet_g11.dtx", 8, 4, 1);
    // A picture of no height can never fill a column, so this type must draw nothing even though
    // it has a texture.
    engine.SetTextureInfo("interface/hud/640bullet_sniper.dtx", 8, 0, 1);
    struct Case {
        // The column is measured for the magazine plus one round. Rounds per picture double until
        // (magazine + 1) x picture height / rounds per picture fits the height, or until one
        // picture holds everything: with no height to fit, 31 rounds go 2, 4, 8, 16, 32 and stop
        // there.
        int32_t type, magazine, height, rounds;
        int32_t perPicture, shown;
        const char* file;  // null: no column
    };
    const Case cases[] = {
        {0, 30, 240, 10, 2, 10, "interface/hud/640bullet_handgun.dtx"},  // 31 x 4 / 2 = 62 fits
        {6, 200, 240, 200, 4, 200, "interface/hud/640bullet_g11.dtx"},   // 804, 402, then 201 fits
        {0, 30, 240, 40, 2, 31, "interface/hud/640bullet_handgun.dtx"},  // above magazine + 1
        {0, 30, 240, -3, 2, 0, "interface/hud/640bullet_handgun.dtx"},
        {0, 30, 0, 10, 32, 10, "interface/hud/640bullet_handgun.dtx"},   // one picture holds all
        {0, 30, -50, 10, 32, 10, "interface/hud/640bullet_handgun.dtx"},
        {4, 5, 240, 3, 2, 3, nullptr},                                   // a picture 0 high
        {7, 5, 240, 3, 1, 3, nullptr},                                   // no bullets for the type
    };
    auto* bar = Place<HudAmmo>(HUD_AMMOBAR, 600, 200);
    // Called after the picture sizes above are set, so that the bar works from them and not from
    // what it met at start-up.
    bar->OnResourcesReloaded(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 1000 + c.height);
        // The height and the magazine are given before the loaded rounds, since both the rounds
        // per picture and the limit on the rounds shown depend on them.
        bar->SetRect({600, 200, 32, c.height});
        HUD_SetAmmoDisplay(c.type, "9mm", c.magazine);
        HUD_SetRoundsLoaded(c.rounds);
        EXPECT_EQ(bar->GetRoundsPerPicture(), c.perPicture);
        EXPECT_EQ(bar->GetShown(), c.shown);
        const Lines quads = Only(Draw(bar), "quad");
        if (!c.file) {
            EXPECT_EQ(quads, Lines{});
            continue;
        }
        // The column grows upwards from the bottom of the rectangle. In the first row the bottom
        // is 439.5, d is 4 x 10 / 2 = 20 and e is 4 x 20 / 2 = 40, so the loaded part spans 419.5
        // to 439.5 and the spent part 379.5 to 419.5. The division is done in whole numbers, as
        // pixels are.
        const float bottom = 200.0f + static_cast<float>(c.height) - 0.5f;
        const float d = static_cast<float>(4 * c.shown / c.perPicture);
        // With 31 rounds shown of a magazine of 30 the difference would be -1; the minimum holds
        // the spent part at 0.
        const float e = static_cast<float>(4 * (c.magazine - std::min(c.shown, c.magazine)) / c.perPicture);
        Lines expected;
        if (c.shown > 0)
            expected.push_back(gui_draw_lines::QuadLine(c.file, 599.5f, bottom - d, 607.5f, bottom, 0, -d / 4, 1, 0,
                                                        0xffffffff));
        // The missing rounds stand above the loaded ones in the same picture at a quarter of the
        // alpha. Their texture coordinates carry on from -d / 4, so the repeated pictures run on
        // without a jump where the two parts meet.
        if (c.shown < c.magazine)
            expected.push_back(gui_draw_lines::QuadLine(c.file, 599.5f, bottom - d - e, 607.5f, bottom - d, 0,
                                                        -(d + e) / 4, 1, -d / 4, 0x3fffffff));
        EXPECT_EQ(quads, expected);
    }
    // Hiding the ammunition also forgets the bullet type, so the next draw has no column even
    // though a magazine and rounds were set before.
    HUD_HideAmmo();
    EXPECT_EQ(bar->GetBulletType(), HudAmmo::kNoBullets);
    EXPECT_EQ(Only(Draw(bar), "quad"), Lines{});
}

TEST_F(HudElementsTest, HealthShowsItsNumberOrTheFlatline) {
    struct Case {
        // With the flatline on, the number reads 0 and the green bar is gone, whatever health was
        // sent.
        int32_t flatline;
        // Health is cut to a whole number for the text and held between 0 and 999, with NaN taken
        // as 0. The bar is full at 100, so 1234 gives its whole 106 pixels.
        float health;
        const char* text;
        int32_t barWidth;  // the green bar; 0 none
    };
    const Case cases[] = {
        {0, 57.9f, "57", 61},  // trunc(57.9 x 106 / 100)
        {0, 1234.0f, "999", 106},
        {0, -5.0f, "0", 0},
        {0, std::nanf(""), "0", 0},
        {1, 57.0f, "0", 0},
    };
    auto* health = Place<HudHealth>(HUD_HEALTH, 20, 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        health->SetFlatline(c.flatline);
        HUD_SetHealth(c.health);
        const Lines texts = DrawTexts(health);
        ASSERT_EQ(texts.size(), 1u);
        // The number starts 2 pixels inside the element's corner at (20, 400) and is 19 wide, so
        // the bar begins at 22 + 19 = 41.
        EXPECT_EQ(texts[0], gui_draw_lines::Text(c.text, 22, 402, 19, 14, 0xffffffff, 5));
        const Lines green = Only(Shades(engine), "ff00ff00");
        if (c.barWidth)
            EXPECT_EQ(green, Lines{gui_draw_lines::Format("shade 41 402 %d 14 ff002000 ff00ff00", c.barWidth)});
        else
            EXPECT_EQ(green, Lines{});
    }
}

TEST_F(HudElementsTest, FlatlineBarEmptiesOverTheHeartbeat) {
    auto* health = Place<HudHealth>(HUD_HEALTH, 20, 400);
    health->SetFlatline(1);
    SetTime(50.0f);
    // Two seconds counted from 50: at 51 half is left, which is 106 / 2 = 53 pixels, and at 52
    // nothing is. The NaN and the infinity that follow must not disturb this countdown.
    HUD_SetHeartRate(2.0f);
    HUD_SetHeartRate(std::nanf(""));  // changes nothing
    HUD_SetHeartRate(INFINITY);
    SetTime(51.0f);
    Draw(health);
    EXPECT_EQ(Only(Shades(engine), "ffff0000"), Lines{"shade 41 402 53 14 ff800000 ffff0000"});
    SetTime(52.0f);
    Draw(health);
    EXPECT_EQ(Only(Shades(engine), "ffff0000"), Lines{});
}

// The heartbeat is the bleeding out of one incapacitation. A player killed
// outright on the next server, whose clock starts anew or reads close to the
// left one, sees an empty bar, not the left server's bleeding out.
TEST_F(HudElementsTest, TheLeftServersHeartbeatIsNotShownOnTheNext) {
    auto* health = Place<HudHealth>(HUD_HEALTH, 20, 400);
    // 10 is a clock that started anew and 5010 one close to the old reading. The heartbeat would
    // run until 5030, so if it were kept, 20 of its 30 seconds would still show at 5010.
    for (const float next : {10.0f, 5010.0f}) {
        SCOPED_TRACE(next);
        SetTime(5000.0f);
        HUD_SetDeadMode(1);
        HUD_SetHeartRate(30.0f);
        Draw(health);
        // Makes sure that the bar is there before the server is left; without this the empty bar
        // at the end would prove nothing.
        ASSERT_NE(Only(Shades(engine), "ffff0000"), Lines{});
        engine.SetConnected(true);
        shell->OnEvent(1, 93);
        SetTime(next);
        EnterWorld("worlds/beta.dat");
        // Dead mode is set again, but no heart rate is sent, as for a player who dies outright.
        HUD_SetDeadMode(1);
        Draw(health);
        EXPECT_EQ(Only(Shades(engine), "ffff0000"), Lines{});
    }
}

TEST_F(HudElementsTest, WaypointLabelBlinksWithin128Units) {
    struct Case {
        float distance;
        uint32_t first, second;  // the label's colour on two frames a blink apart
    };
    const Case cases[] = {{128.0f, 0xffff0000, 0xffffffff}, {129.0f, 0xffffffff, 0xffffffff}};
    auto* compass = Place<HudCompass>(HUD_COMPASS, 200, 10);
    compass->Layout(compass->GetRect());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // The clock goes back from 60.3 to 60.0 between the rows, so the blink has to be started
        // afresh for each of them.
        compass->Reset();
        player->m_Pos = Vector3(1000.0f, 0.0f, 1000.0f);
        g_ClientIntelWaypoints.Clear();
        // The waypoint lies 50 units higher than the player. Counting height, 128 units across
        // would be about 137 and too far to blink, so the distance has to be taken on the flat.
        // Waypoint 2 is labelled "3", as labels count from 1.
        g_ClientIntelWaypoints.SetWaypoint(2, Vector3(1000.0f - c.distance, 50.0f, 1000.0f));
        SetTime(60.0f);
        const Lines first = Only(DrawTexts(compass->GetStrip()), "text 3 ");
        SetTime(60.3f);
        const Lines second = Only(DrawTexts(compass->GetStrip()), "text 3 ");
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(second.size(), 1u);
        // The colour is matched together with the text flags that follow it, so the same digits
        // elsewhere in the line cannot match by chance.
        EXPECT_NE(first[0].find(gui_draw_lines::Format("%08x 5", c.first)), std::string::npos) << first[0];
        EXPECT_NE(second[0].find(gui_draw_lines::Format("%08x 5", c.second)), std::string::npos) << second[0];
    }
}

// A waypoint label stands where the waypoint lies from the player's view,
// whatever the world's north: straight ahead at the strip's centre.
TEST_F(HudElementsTest, WaypointLabelStandsAtItsBearingWhateverTheWorldsNorth) {
    struct Case {
        // The world's north goes into the global but not into the expected place: only bearing
        // less heading counts. With heading 10 and bearing -20 the label stands 30 degrees to the
        // left, whatever north is.
        float northDegrees, headingDegrees, bearingDegrees;
        float offsetDegrees;  // from the strip's centre
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},     {90.0f, 0.0f, 0.0f, 0.0f},    {90.0f, 90.0f, 90.0f, 0.0f},
        {-60.0f, 30.0f, 30.0f, 0.0f}, {45.0f, 0.0f, 45.0f, 45.0f},  {30.0f, 10.0f, -20.0f, -30.0f},
    };
    constexpr float kToRadians = 3.14159265f / 180.0f;
    auto* compass = Place<HudCompass>(HUD_COMPASS, 200, 10);
    HudCompassPart* strip = compass->GetStrip();
    const Rect r = strip->GetRect();
    // These 109 pixels span 180 degrees, so 45 degrees to the right is 45 x 109 / 180 = 27.25
    // pixels from the centre.
    const int32_t stripW = 109;
    const int32_t cell = g_pBodyFont->GetCharWidth('0');
    player->m_Pos = Vector3(1000.0f, 0.0f, 1000.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.northDegrees << " " << c.headingDegrees << " " << c.bearingDegrees);
        g_fWorldNorthAngle = c.northDegrees * kToRadians;
        g_ClientIntelWaypoints.Clear();
        // Bearings run from +z towards +x, hence the sine for x and the cosine for z.
        g_ClientIntelWaypoints.SetWaypoint(0, Vector3(1000.0f + 500.0f * std::sin(c.bearingDegrees * kToRadians), 0.0f,
                                                      1000.0f + 500.0f * std::cos(c.bearingDegrees * kToRadians)));
        compass->Reset();
        // The strip eases towards a heading; a frame as long as one second lets it arrive in a
        // single draw, so the label is measured against the final heading.
        core().SetFrameTime(1.0f);
        HUD_SetCompassHeading(c.headingDegrees);
        const Lines labels = Only(DrawTexts(strip), "text 1 ");
        ASSERT_EQ(labels.size(), 1u);
        int32_t x = 0;
        ASSERT_EQ(std::sscanf(labels[0].c_str(), "text 1 %d", &x), 1) << labels[0];
        const int32_t expected =
            r.x + 3 + static_cast<int32_t>(stripW / 2.0f + c.offsetDegrees * stripW / 180.0f) - cell / 2;
        // One pixel either way is allowed, since the strip may round the bearing and the label's
        // half width differently from the sum above.
        EXPECT_NEAR(x, expected, 1) << labels[0];
    }
    // North is a global that other tests draw by as well, so it is put back.
    g_fWorldNorthAngle = 0.0f;
}

TEST_F(HudElementsTest, AutoIdShowsTeamMatesWithHealthAndEnemiesByName) {
    struct Case {
        // Team decides what is shown: the player's own team, an allied one and -1 show health at
        // any distance, an enemy only the name and only up to 1181 units. Health above zero never
        // reads as 0%, so 0.2 becomes 1%.
        int32_t team;
        float health, distance;
        const char* text;  // null: not shown
        uint32_t colour;
    };
    const Case cases[] = {
        {1, 50.0f, 100.0f, "Mira   50%", 0x00ff00},
        {1, 0.2f, 5000.0f, "Mira   1%", 0x00ff00},  // team-mates at any distance, at least 1%
        {1, 0.0f, 100.0f, "Mira   0%", 0x00ff00},
        {-1, 75.0f, 100.0f, "Mira   75%", 0xffff00},
        {3, 50.0f, 100.0f, "Mira   50%", 0x00ff00},  // the allied team
        {2, 50.0f, 1181.0f, "Mira", 0xff0000},
        {2, 50.0f, 1182.0f, nullptr, 0},
    };
    // The local player's team 1 is allied with team 3.
    auto* team = new ClientTeam();
    team->m_TeamID = 1;
    team->m_AlliedTeam = 3;
    g_ClientTeamManager.m_Teams.InsertAfter(g_ClientTeamManager.m_Teams.m_pTail)->m_pData = team;
    // The list and its count are separate fields, so a team added by hand has to be entered in
    // both. TearDown has the manager delete it.
    ++g_ClientTeamManager.m_TeamCount;
    auto* autoId = Place<HudAutoId>(HUD_AUTOID, 20, 100);
    OtherPlayerClient* target = shell->AssignOtherPlayer(5);
    target->SetName("Mira");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team * 100 + static_cast<int>(c.health));
        // Without this the name from the row before, still fading when the clock goes back to 70,
        // would be drawn in the last row, which expects nothing.
        autoId->Reset();
        target->SetTeam(c.team);
        target->SetHealth(c.health);
        SetTime(70.0f);
        HUD_SetAutoIdDistance(c.distance);
        HUD_SetAutoIdTarget(5);
        const Lines texts = DrawTexts(autoId);
        if (!c.text) {
            EXPECT_EQ(texts, Lines{});
            continue;
        }
        const int32_t h = g_pTitleFont->GetHeight();
        const int32_t flags = TEXT_CENTER | TEXT_RAW;  // the name as it stands
        EXPECT_EQ(texts, Lines{gui_draw_lines::Text(c.text, 20, 100, 600, h, 0xff000000u | c.colour, flags)});
        // One of the two seconds has passed, so half of the alpha is left: 255 / 2 = 127, or 0x7f.
        SetTime(71.0f);  // fading over its two seconds
        EXPECT_EQ(DrawTexts(autoId),
                  Lines{gui_draw_lines::Text(c.text, 20, 100, 600, h, 0x7f000000u | c.colour, flags)});
    }
    // Only player 5 was assigned here. No result is checked after these two ids; the calls just
    // have to return.
    HUD_SetAutoIdTarget(36);
    HUD_SetAutoIdTarget(-1);
}

// Through the game window: a press, a move and a release.
void Drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
    // Packs a point as a mouse message carries it, x in the low 16 bits and y in the high 16. The
    // masks matter for points off the window: -50 becomes 0xffce, and without its mask its sign
    // bits would spill into y.
    const auto At = [](int32_t x, int32_t y) {
        return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xffff) << 16) | static_cast<uint32_t>(x & 0xffff));
    };
    os::HeadlessWindows& windows = os::DefaultWindows();
    windows.SendMessageA(os::WM_MOUSEMOVE, 0, At(fromX, fromY));
    windows.SendMessageA(os::WM_LBUTTONDOWN, 1, At(fromX, fromY));
    // The move goes only halfway. The end point is first named by the release, so the final
    // position has to be taken from that message.
    windows.SendMessageA(os::WM_MOUSEMOVE, 1, At((fromX + toX) / 2, (fromY + toY) / 2));
    windows.SendMessageA(os::WM_LBUTTONUP, 0, At(toX, toY));
}

TEST_F(HudElementsTest, DraggedElementStopsAtTheEdge) {
    struct Case {
        bool editing;
        // The first pair is where the button is released, the second where the wallet's corner
        // ends. The press is 5 pixels inside the wallet, so a release at 300 leaves it at 295.
        // Past the edge it stops with its whole body on the HUD: 640 - 20 = 620 and 480 - 20 =
        // 460.
        int32_t toX, toY;
        int32_t x, y;
    };
    const Case cases[] = {
        {true, 300, 200, 295, 195},
        {true, -50, 700, 0, 460},  // the wallet is 20 x 20 on a 640 x 480 HUD
        {true, 900, -9, 620, 0},
        {false, 300, 200, 100, 100},
    };
    auto* wallet = Get<HudWallet>(HUD_WALLET);
    wallet->BringToFront();  // over the others wherever the layout put them
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toX);
        // The mode is switched only where a row needs the other one, so the first three rows share
        // one editing session and the last runs after it is confirmed.
        if (c.editing != (Hud().GetMode() == HUD_MODE_EDITING)) {
            if (c.editing) Hud().OnCommandOn(62);
            else PlayerHud::OnLayoutEditConfirm(1, &Hud());
        }
        ASSERT_EQ(wallet->IsEditable(), c.editing);
        wallet->SetPosition(100, 100);
        Drag(105, 105, c.toX, c.toY);
        EXPECT_EQ(wallet->GetRect().x, c.x);
        EXPECT_EQ(wallet->GetRect().y, c.y);
        // A release has to end the drag completely: if the capture or the flag stayed set, later
        // mouse messages would go on reaching the wallet.
        EXPECT_EQ(WidgetManager::Get()->GetCapture(), nullptr);
        EXPECT_FALSE(wallet->GetFlags() & WIDGET_MOUSEMOVE_AFTER);
    }
}

TEST_F(HudElementsTest, VoteTextFillsItsTwoCountsAndKeepsEveryOtherPercent) {
    struct Case {
        // Loading the string fills in the name but leaves the two counts as "%d" for the drawing.
        // A name may hold percent signs of its own, and these have to come through as they are.
        const char* name;  // through the kick vote's string
        int8_t yes, no;
        const char* shown;
    };
    const Case cases[] = {
        {"Mira", 3, 1, "Vote: kick Mira? Yes 3, no 1"},
        {"%s%n", 12, -1, "Vote: kick %s%n? Yes 12, no -1"},
        {"100%%", 0, 0, "Vote: kick 100%%? Yes 0, no 0"},
        {"Ann%d", 4, 2, "Vote: kick Ann%d? Yes 4, no 2"},
        {"%d%d", 5, 6, "Vote: kick %d%d? Yes 5, no 6"},
    };
    auto* vote = Place<HudVoteText>(HUD_VOTETEXT, 20, 300);
    const int32_t h = g_pTitleFont->GetHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringHandle text = g_pEngine->LoadStringId(1641, c.name);
        ASSERT_NE(text, nullptr);
        SetTime(80.0f);
        HUD_ShowVoteText(g_pEngine->GetHStringText(text), 30.0f);
        // The handle is freed before anything is drawn, so the HUD has to be holding its own copy
        // of the text by now.
        g_pEngine->FreeHString(text);
        // The counts are set after the text was shown, so they appear only if the line is filled
        // in at each draw and not once when the vote begins.
        shell->m_VoteYes = c.yes;
        shell->m_VoteNo = c.no;
        EXPECT_EQ(DrawTexts(vote), Lines{gui_draw_lines::Text(c.shown, 20, 300, 600, h, 0xffffffff, 1)});
    }
    // The counts are the last two "%d" (a name comes before them); a long template is cut at 254 characters.
    char out[16];
    FillVoteCounts("%d %d %d%", 7, 8, out, sizeof(out));
    EXPECT_STREQ(out, "%d 7 8%");
    // With a single "%d" the first count, the yes votes, is the one that is written.
    FillVoteCounts("one %d", 7, 8, out, sizeof(out));
    EXPECT_STREQ(out, "one 7");
    // The buffer takes 15 characters and the end mark, and the cut is made after the counts are
    // filled in.
    FillVoteCounts("%d %d and more text", 123, 456, out, sizeof(out));
    EXPECT_STREQ(out, "123 456 and mor");
    // Nothing but percent signs: none may be read as a format, and the line ends at 254 of them.
    const std::string longName(300, '%');
    HUD_ShowVoteText(longName.c_str(), 30.0f);
    EXPECT_EQ(DrawTexts(vote), Lines{gui_draw_lines::Text(longName.substr(0, 254).c_str(), 20, 300, 600, h, 0xffffffff, 1)});
}

// A map vote's name too long for the line is shortened so that the two counts
// still stand at its end; cut at 254 characters, the line lost them.
TEST_F(HudElementsTest, AMapVoteWithALongNameKeepsItsCounts) {
    auto* vote = Place<HudVoteText>(HUD_VOTETEXT, 20, 300);
    const int32_t h = g_pTitleFont->GetHeight();
    struct Case {
        size_t length;  // of the name after "worlds\\"
        size_t shown;   // of it on the line
    };
    // The line before the name takes 31 characters and "? Yes %d, no %d" after it takes 15, so 254
    // - 31 - 15 = 208 is the longest name that fits. The first row is exactly that long and stays
    // whole; the second loses 32 characters.
    for (const Case& c : {Case{208, 208}, Case{240, 208}}) {
        SCOPED_TRACE(c.length);
        std::unique_ptr<EngineMessage> message(core().NewMessage());
        // The message carries the yes votes, the no votes and then the map's name, in this order.
        // The backslash in the name is shown as a slash.
        message->WriteByte(3);
        message->WriteByte(1);
        message->WriteString(("worlds\\" + std::string(c.length, 'm')).c_str());
        auto reader = core().MakeReader(core().BytesOf(message.get()));
        SetTime(80.0f);
        shell->OnMessage(MID_VOTE_MAP, reader.get());
        const std::string line = "Vote: change the map to worlds/" + std::string(c.shown, 'm') + "? Yes 3, no 1";
        EXPECT_EQ(DrawTexts(vote), Lines{gui_draw_lines::Text(line.c_str(), 20, 300, 600, h, 0xffffffff, 1)});
    }
}

TEST_F(HudElementsTest, RadarPlacesOffsetsAndKeepsFarOnesOnTheRim) {
    struct Case {
        // The rim is 36 pixels from the centre, so 1200 units at a range of 2400 give 1200 / 2400
        // x 36 = 18. Anything beyond the range is held at 36 and reported as not inside. A range
        // of zero or less gives the centre, with no division by it.
        float range, dx, dz;
        bool inside;
        int32_t x, y;  // from the centre
    };
    // Heading 0: the angle is a quarter turn, so +x goes right on the screen and +z up.
    const Case cases[] = {
        {2400.0f, 0.0f, 1200.0f, true, 0, -18},
        {2400.0f, 1200.0f, 0.0f, true, 18, 0},
        {2400.0f, 0.0f, 0.0f, true, 0, 0},
        {2400.0f, 0.0f, 9000.0f, false, 0, -36},
        {0.0f, 0.0f, 1200.0f, false, 0, 0},
        {-5.0f, 100.0f, 100.0f, false, 0, 0},
    };
    auto* compass = Place<HudCompass>(HUD_COMPASS, 200, 10);
    auto* radar = static_cast<HudRadar*>(compass->GetRadar());
    const Rect r = radar->GetRect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range * 10 + c.dz);
        // Both start at -1, so the check also shows that the point is written when the call
        // answers false.
        int32_t x = -1, y = -1;
        EXPECT_EQ(radar->ToRadar(c.range, c.dx, c.dz, 3.14159265f / 2.0f, &x, &y), c.inside);
        EXPECT_EQ(x - (r.x + 53), c.x);
        EXPECT_EQ(y - (r.y + 50), c.y);
    }
}

TEST_F(HudElementsTest, CountdownShowsMinutesAndSecondsAndBlinksAsItRunsOut) {
    struct Case {
        // Seconds are cut, not rounded: 61.5 reads 1:01. The minutes stop at 99 by themselves and
        // leave the seconds alone, so 6000 s, which is 100:00, reads 99:00, and 2000000000 s,
        // which leaves 20 over the minute, reads 99:20. Below zero counts as zero.
        float seconds;
        const char* text;
        uint32_t colour;
    };
    const Case cases[] = {
        {61.5f, " 1:01", 0xffffffff}, {120.4f, " 2:00", 0xffffffff}, {600.0f, "10:00", 0xffffffff},
        {3.0e9f, "99:20", 0xffffffff},  // past any clock: 2000000000 s
        {9.9f, " 0:09", 0xffffffff},  {0.0f, " 0:00", 0xffff0000},  {6000.0f, "99:00", 0xffffffff},
        {-4.0f, " 0:00", 0xffff0000},
    };
    auto* timer = Place<HudRoundTimer>(HUD_ROUNDTIMER, 300, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        timer->Reset();
        SetTime(90.0f);
        HUD_SetRoundTimer(c.seconds);
        EXPECT_EQ(DrawTexts(timer), Lines{gui_draw_lines::Text(c.text, 322, 2, 40, 14, c.colour, 5)});
    }
    // Ten seconds or less: white and red in turn every 0.2 s.
    HUD_SetRoundTimer(9.9f);
    // The colour changes on the first draw at least 0.2 s after the last change: not yet at 90.1,
    // to red at 90.25, not at 90.3, which is only 0.05 later, and back to white at 90.5.
    const float times[] = {90.0f, 90.1f, 90.25f, 90.3f, 90.5f};
    const uint32_t colours[] = {0xffffffff, 0xffffffff, 0xffff0000, 0xffff0000, 0xffffffff};
    for (size_t i = 0; i < std::size(times); ++i) {
        SetTime(times[i]);
        const Lines texts = DrawTexts(timer);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(gui_draw_lines::Format("%08x 5", colours[i])), std::string::npos) << times[i];
    }
    // The deploy countdown also sets the deploy time and the equipment page's countdown.
    SetTime(100.0f);
    // One call feeds three clocks. Each keeps the moment it ends, 100 + 15 = 115, and not the
    // seconds left.
    HUD_SetTtdTimer(15.0f);
    EXPECT_FLOAT_EQ(g_HudDeployTime, 115.0f);
    ASSERT_NE(g_pEquipSelect, nullptr);
    EXPECT_FLOAT_EQ(g_pEquipSelect->m_pTtdTimer->m_EndTime, 115.0f);
    EXPECT_EQ(DrawTexts(Get<HudTtdTimer>(HUD_TTDTIMER)).at(0).substr(0, 11), "text  0:15 ");
}

// After a server is left the waypoint label's blink and the round timer's
// run on the next server's clock, which starts anew: they blink at once rather
// than holding their colour until the new clock reaches the left clock's next step.
TEST_F(HudElementsTest, BlinksRunOnTheNextServersClock) {
    struct Case {
        const char* name;
        HudElement* element;
        std::function<void()> feed;  // what keeps it blinking, given again on the next server
        const char* prefix;          // its blinking text
    };
    auto* compass = Place<HudCompass>(HUD_COMPASS, 200, 10);
    compass->Layout(compass->GetRect());
    const Case cases[] = {
        {"waypoint label", compass->GetStrip(),
         [this] {
             player->m_Pos = Vector3(1000.0f, 0.0f, 1000.0f);
             g_ClientIntelWaypoints.Clear();
             // 50 units ahead of the player, well inside the 128 at which the label blinks.
             g_ClientIntelWaypoints.SetWaypoint(2, Vector3(1000.0f, 50.0f, 1050.0f));
         },
         "text 3 "},
        {"round timer", Place<HudRoundTimer>(HUD_ROUNDTIMER, 300, 0), [] { HUD_SetRoundTimer(9.9f); }, "text  0:0"},
    };
    auto colourOf = [this](HudElement* element, const char* prefix) {
        const Lines texts = Only(DrawTexts(element), prefix);
        // A line ends in eight colour digits, a blank and a one-digit flag, so the colour starts
        // 10 characters from the end. Anything but exactly one matching text gives an empty
        // string, which the check before the server is left would catch.
        return texts.size() == 1 ? texts[0].substr(texts[0].size() - 10, 8) : std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTime(5000.0f);
        c.feed();
        // This draw also sets the blink going on the old clock, near 5000. If that were kept, no
        // reading around 10 would reach the next step and the colours below would all be equal.
        ASSERT_NE(colourOf(c.element, c.prefix), "");
        engine.SetConnected(true);
        shell->OnEvent(1, 93);
        SetTime(10.0f);
        EnterWorld("worlds/beta.dat");
        c.feed();
        std::vector<std::string> colours;
        // The readings are 0.3 s apart, longer than one blink, so neighbouring frames have to
        // differ. Which colour comes first is left open.
        for (const float at : {10.0f, 10.3f, 10.6f}) {
            SetTime(at);
            colours.push_back(colourOf(c.element, c.prefix));
        }
        EXPECT_NE(colours[0], colours[1]);
        EXPECT_NE(colours[1], colours[2]);
    }
}

// The round time of a server left is not counted on the next server's clock,
// on the HUD nor on the intel screen: the timers stand at zero until that
// server sends its own.
TEST_F(HudElementsTest, TheLeftServersRoundTimeIsNotCountedOnTheNextClock) {
    auto* timer = Place<HudRoundTimer>(HUD_ROUNDTIMER, 300, 0);
    auto shown = [&] {
        const Lines texts = DrawTexts(timer);
        // Joins the first 11 characters, the time and a blank, to the last 11, a blank with the
        // colour and the flag. That is why the expected lines have two blanks in the middle.
        return texts.size() == 1 ? texts[0].substr(0, 11) + texts[0].substr(texts[0].size() - 11) : std::string();
    };
    SetTime(5000.0f);
    // The timer ends at 5300 on this clock. Carried over to a clock reading 10 it would show 5290
    // seconds, or 88:10, in place of 0:00.
    HUD_SetRoundTimer(300.0f);
    IntelHud_SetTimer(300.0f);
    ASSERT_EQ(shown(), "text  5:00  ffffffff 5");
    engine.SetConnected(true);
    shell->OnEvent(1, 93);
    SetTime(10.0f);
    EnterWorld("worlds/beta.dat");
    EXPECT_EQ(shown(), "text  0:00  ffff0000 5");
    ASSERT_NE(g_pIntelHud, nullptr);
    CountdownTimer& intel = g_pIntelHud->GetControls()->GetTimer();
    // The intel timer is not drawn here, so it has to be brought up to date with the new clock
    // before its remaining time is read.
    intel.Update();
    EXPECT_EQ(intel.m_Remaining, 0.0f);
    HUD_SetRoundTimer(120.0f);
    EXPECT_EQ(shown(), "text  2:00  ffffffff 5");
}

TEST_F(HudElementsTest, RadarDrawsDetectionsByKindAndDeckAndWaypointsInItsWideMode) {
    struct Case {
        // Only mode 2 of the second number, at a range of 6000, brings the near blips in to 1200 /
        // 6000 x 36 = 7 pixels. A pair put away or with an unknown mode draws as mode 0 does, with
        // waypoints.
        LSDPair pair;
        int32_t sub;
        bool waypoints;
        int32_t near;  // pixels from the centre of 1200 units
    };
    const Case cases[] = {
        {{2, 0}, SUB_RADAR360, true, 18},
        {{1, 2}, SUB_RADAR360, true, 18},  // put away: mode 0
        {{2, 1}, SUB_RADAR90, false, 18},
        {{2, 2}, SUB_RADAR180, false, 7},  // 6000 units of range
        {{2, 7}, SUB_RADAR360, true, 18},  // no such mode
    };
    auto* compass = Place<HudCompass>(HUD_COMPASS, 200, 10);
    auto* radar = static_cast<HudRadar*>(compass->GetRadar());
    HUD_SetCompassHeading(0.0f);
    LSDData::SetPosition(Vector3(500.0f, 40.0f, 500.0f));
    // The heights differ from the player's 40 by 0, +113 and -113, which gives the on, high and
    // low deck pictures; the kind gives the colour. The entry that is not active stands right on
    // the player and must leave no blip. The one 9000 units away is past both ranges and stays on
    // the rim.
    const struct {
        int32_t index, active, kind;
        Vector3 at;
    } entries[] = {
        {0, 1, 0, Vector3(500.0f, 40.0f, 500.0f + 1200.0f)},
        {1, 1, 1, Vector3(500.0f + 1200.0f, 153.0f, 500.0f)},
        {2, 0, 1, Vector3(500.0f, 40.0f, 500.0f)},
        {40, 1, 2, Vector3(500.0f, -73.0f, 500.0f - 9000.0f)},
    };
    for (const auto& e : entries) {
        LSDDetection* entry = LSDData::EditDetection(e.index);
        entry->active = e.active;
        entry->kind = e.kind;
        entry->position = e.at;
    }
    g_ClientIntelWaypoints.Clear();
    g_ClientIntelWaypoints.SetWaypoint(0, Vector3(500.0f - 1200.0f, 0.0f, 500.0f));
    const Rect r = radar->GetRect();
    const int32_t cx = r.x + 53, cy = r.y + 50;
    const auto Blip = [&](int32_t id, uint32_t colour, int32_t x, int32_t y) {
        // A blip is centred on its point, so half of its own picture is taken off each way.
        const Subtexture& sub = GetSubtexture(id);
        return gui_draw_lines::Pic(engine, sub, 0, colour, x - sub.w / 2, y - sub.h / 2);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair.value);
        LSDData::SetLocalPair(c.pair);
        Lines expected = {gui_draw_lines::Pic(engine, GetSubtexture(c.sub), 0, 0xffffffff, r.x, r.y),
                          Blip(SUB_RADAR_DECKON, 0xff00ff00, cx, cy - c.near),
                          Blip(SUB_RADAR_DECKHIGH, 0xffff0000, cx + c.near, cy),
                          Blip(SUB_RADAR_DECKLOW, 0xffffff00, cx, cy + 36)};
        EXPECT_EQ(Only(Draw(radar), "quad"), expected);
        const Lines letters = Texts();
        // The four letters of the compass points are drawn in each mode and come before the
        // waypoint labels, so a waypoint can only be the fifth text.
        ASSERT_EQ(letters.size(), c.waypoints ? 5u : 4u);
        EXPECT_EQ(letters[0].substr(0, 7), "text E ");
        EXPECT_EQ(letters[3].substr(0, 7), "text N ");
        if (c.waypoints) {
            // The waypoint lies 1200 units towards -x, so 18 pixels to the left. Its label is a 16
            // x 16 cell centred there, hence the further 8.
            EXPECT_EQ(letters[4], gui_draw_lines::Text("1", cx - 18 - 8, cy - 8, 16, 16, 0xffff00ff, 5));
        }
    }
}

TEST_F(HudElementsTest, HelpTextShowsTenSecondsWhenTheSettingAllows) {
    struct Case {
        const char* setting;
        // False takes the HUD away for the length of the call, which then has to answer 0 and show
        // nothing.
        bool hud;
        int result;
    };
    const Case cases[] = {{"+helptext 1", true, 1}, {"+helptext 0", true, 0}, {"+helptext 1", false, 0}};
    auto* help = Place<HudHelp>(HUD_HELP, 20, 200);
    const int32_t h = g_pTitleFont->GetHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting + std::to_string(c.hud));
        help->Reset();
        engine.RunConsoleString(c.setting);
        PlayerHud* saved = g_pPlayerHud;
        if (!c.hud) g_pPlayerHud = nullptr;
        SetTime(40.0f);
        EXPECT_EQ(HUD_ShowHelpText("Press the use key"), c.result);
        // The HUD is put back at once, since the drawing and the tear-down that follow use it
        // again.
        g_pPlayerHud = saved;
        // The text came at 40, stays for ten seconds and fades over 0.2 more, so it is half faded
        // at 50.1 and gone at 50.2.
        SetTime(50.1f);  // in the last 0.2 s: half the alpha
        const Lines shown = DrawTexts(help);
        const Lines want = {gui_draw_lines::Text("Press the use key", 20, 200, 600, h, 0x7fffffff, 1)};
        EXPECT_EQ(shown, c.result ? want : Lines{});
        SetTime(50.2f);
        EXPECT_EQ(DrawTexts(help), Lines{});
    }
}

TEST_F(HudElementsTest, AmmoCountShowsLoadedAndSpareRounds) {
    struct Case {
        // Both counts stop at 999. Unlike the bullet column, the loaded count is not limited by
        // the magazine of 30. A spare count of -1 drops only that number, a loaded count of -1
        // drops both, and a type of -1 drops the name as well.
        int32_t type, loaded, spare;
        Lines counts;  // the texts after the name
    };
    const Case cases[] = {
        {1, 30, 90, {"30", "90"}},
        {1, 1200, 5000, {"999", "999"}},
        {1, 5, -1, {"5"}},
        {1, -1, 90, {}},
        {-1, 30, 90, {}},  // no ammunition: nothing at all
    };
    auto* ammo = Place<HudAmmoCount>(HUD_AMMO, 500, 380);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        HUD_SetAmmoDisplay(c.type, "5.56mm", 30);
        HUD_SetRoundsLoaded(c.loaded);
        HUD_SetSpareAmmo(c.spare);
        Lines texts;
        for (const std::string& line : DrawTexts(ammo)) texts.push_back(line.substr(5, line.find(' ', 5) - 5));
        Lines want = c.type < 0 ? Lines{} : Lines{"5.56mm"};
        want.insert(want.end(), c.counts.begin(), c.counts.end());
        EXPECT_EQ(texts, want);
    }
}

TEST_F(HudElementsTest, IconsFireSelectorAndVoteIconShowTheirPictures) {
    auto* sector = Place<HudIcon>(HUD_SECTORINFO, 10, 10);
    auto* fire = Place<HudFireSelect>(HUD_FIRESELECT, 100, 10);
    auto* vote = Place<HudVote>(HUD_VOTE, 200, 10);
    const auto Pic = [&](int32_t id, int32_t x, int32_t y) {
        return gui_draw_lines::Pic(engine, GetSubtexture(id), 0, 0xffffffff, x, y);
    };
    const Rect f = fire->GetRect();
    struct Case {
        std::function<void()> set;
        HudElement* element;
        Lines quads;
    };
    const Case cases[] = {
        {[] { HUD_SetSectorIcon(0); }, sector, {Pic(SUB_SECTOR_EXTRACT, 10, 10)}},
        {[] { HUD_SetSectorIcon(7); }, sector, {Pic(SUB_OBJ_GENERIC, 10, 10)}},
        {[] { HUD_SetSectorIcon(8); }, sector, {}},
        {[] { HUD_SetSectorIcon(-1); }, sector, {}},
        {[] { HUD_SetAmmoDisplay(2, "", 30), HUD_SetFireMode(2); }, fire,
         {Pic(SUB_FIRE_AUTO, f.x + f.w - GetSubtexture(SUB_FIRE_AUTO).w, f.y)}},
        {[] { HUD_SetFireMode(3); }, fire, {}},
        {[] { HUD_SetAmmoDisplay(9, "", 1), HUD_SetFireMode(0); }, fire, {}},  // no bullets: no selector
        {[] { HUD_ShowVoteIcon(1, 20.0f); }, vote, {Pic(SUB_KICKPLAYER, 200, 10)}},
        {[] { HUD_ShowVoteIcon(-1, 20.0f); }, vote, {}},
    };
    // The rows run in order on one HUD and build on each other: fire mode 3 is set on the
    // ammunition type the row before it chose, so the empty result there comes from the mode and
    // not from missing bullets.
    for (const Case& c : cases) {
        SetTime(5.0f);
        c.set();
        EXPECT_EQ(Only(Draw(c.element), "quad"), c.quads) << &c - cases;
    }
}

TEST_F(HudElementsTest, VoteBarAndBatteryShrinkWithTimeAndCharge) {
    auto* vote = Place<HudVote>(HUD_VOTE, 200, 10);
    SetTime(5.0f);
    HUD_ShowVoteIcon(0, 20.0f);
    // The bar is 48 pixels for 20 seconds: at 15 half is left, so 24. At 24.9 the rest is 0.1 / 20
    // x 48 = 0.24 of a pixel, which rounds down to no bar although the vote has not ended.
    const float times[] = {5.0f, 15.0f, 24.9f, 25.0f, 30.0f};
    const Lines bars[] = {{"shade 201 55 48 3 ff00ff00 ff00ff00"}, {"shade 201 55 24 3 ff00ff00 ff00ff00"}, {}, {}, {}};
    for (size_t i = 0; i < std::size(times); ++i) {
        SetTime(times[i]);
        Draw(vote);
        EXPECT_EQ(Shades(engine), bars[i]) << times[i];
    }
    // Over: the icon went back to none.
    SetTime(5.0f);
    // The clock is back inside the vote's old time span, so an icon hidden only by comparing times
    // would show again here.
    EXPECT_EQ(Only(Draw(vote), "quad"), Lines{});

    auto* compass = Place<HudCompass>(HUD_COMPASS, 200, 10);
    auto* battery = compass->GetBattery();
    const Rect b = battery->GetRect();
    // A full charge is 104 pixels, so 50 gives 52. A charge of 250 is held at the full width, and
    // 0 draws no bar at all instead of one with no width.
    const float charges[] = {100.0f, 50.0f, 0.0f, 250.0f};
    const int32_t widths[] = {104, 52, 0, 104};
    for (size_t i = 0; i < std::size(charges); ++i) {
        LSDData::SetCharge(charges[i]);
        Draw(static_cast<HudElement*>(battery));
        const Lines want = {gui_draw_lines::Format("shade %d %d %d 2 ff008000 ff00ff00", b.x + 4, b.y + 2, widths[i])};
        EXPECT_EQ(Shades(engine), widths[i] ? want : Lines{}) << charges[i];
    }
}

TEST_F(HudElementsTest, CompassEasesTowardsTheHeadingAndFillsItsStripWithMarks) {
    struct Case {
        float heading, frameTime;
        bool reached;  // in one frame
    };
    const Case cases[] = {
        {90.0f, 1.0f / 7.0f, true},
        {-45.0f, 0.5f, true},
        {359.0f, 0.01f, false},
        {0.0f, 0.05f, false},
    };
    auto* compass = Place<HudCompass>(HUD_COMPASS, 200, 10);
    HudCompassPart* strip = compass->GetStrip();
    const Rect r = strip->GetRect();
    const int32_t m = GetSubtexture(SUB_COMPASS_MARKS1).w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        // The strip keeps its value from row to row, so each row starts where the last one
        // stopped: the third eases from -45 towards 359, a turn of 44 degrees and not of 404.
        const float before = strip->GetValue();
        core().SetFrameTime(c.frameTime);
        HUD_SetCompassHeading(c.heading);
        const Lines quads = Only(Draw(strip), "quad");
        if (c.reached) {
            EXPECT_NEAR(strip->GetValue(), c.heading, 0.001f);
        } else {
            // Measured round the circle: the strip takes the short way.
            const float moved = std::fabs(std::remainder(strip->GetValue() - before, 360.0f));
            EXPECT_GT(moved, 0.0f);
            EXPECT_LT(moved, std::fabs(std::remainder(c.heading - before, 360.0f)));
        }
        // The background, then mark pieces side by side over the strip's 109 pixels.
        ASSERT_GE(quads.size(), 3u);
        // Follows the left edge that the next piece must have. Each piece has to start exactly
        // where the one before ended, so neither a gap nor an overlap passes, and the last has to
        // end at the strip's right edge.
        float x = static_cast<float>(r.x + 3) - 0.5f;
        // Starts at 1 because quad 0 is the background.
        for (size_t i = 1; i < quads.size(); ++i) {
            float x0, y0, x1, y1;
            ASSERT_EQ(std::sscanf(quads[i].c_str(), "quad %*s %f %f %f %f", &x0, &y0, &x1, &y1), 4) << quads[i];
            EXPECT_EQ(x0, x);
            EXPECT_LE(x1 - x0, static_cast<float>(m));
            x = x1;
        }
        EXPECT_EQ(x, static_cast<float>(r.x + 3 + 109) - 0.5f);
    }
}

// A heading across north eases the short way round, in both directions.
TEST_F(HudElementsTest, TheCompassEasesTheShortWayAcrossNorth) {
    auto* compass = Place<HudCompass>(HUD_COMPASS, 200, 10);
    HudCompassPart* strip = compass->GetStrip();
    const struct {
        // The last two rows use headings outside 0 to 360, so the short way has to be found from
        // the difference and not from the numbers as they stand: 725 to -5 is a turn of -10.
        float from, to;
    } cases[] = {{350.0f, 10.0f}, {10.0f, 350.0f}, {-170.0f, 170.0f}, {720.0f + 5.0f, -5.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // One long frame brings the strip to the starting heading; the short frames after it then
        // ease slowly enough to be followed.
        core().SetFrameTime(1.0f);
        HUD_SetCompassHeading(c.from);
        Draw(strip);
        core().SetFrameTime(0.02f);
        HUD_SetCompassHeading(c.to);
        // The remainder brings a difference into -180 to 180, so 350 to 10 gives +20 where plain
        // subtraction gives -340.
        const float wanted = std::remainder(c.to - c.from, 360.0f);  // the short turn
        for (int frame = 0; frame < 40; ++frame) {
            Draw(strip);
            const float turned = std::remainder(strip->GetValue() - c.from, 360.0f);
            // The product is negative only when the strip has turned the other way. Together with
            // the next check, this holds it between start and goal in each frame, with 0.01
            // degrees allowed for rounding.
            EXPECT_GE(turned * wanted, 0.0f) << frame;
            EXPECT_LE(std::fabs(turned), std::fabs(wanted) + 0.01f) << frame;
        }
        // Compared round the circle, as the strip may settle on 355 or on -5 for the same heading.
        EXPECT_NEAR(std::remainder(strip->GetValue() - c.to, 360.0f), 0.0f, 0.5f);
    }
}

}  // namespace hud_elements_test
