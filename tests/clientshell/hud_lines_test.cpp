// Chat, game and radio lines, kill counting, and the kill queue drawn into
// the stand-in's draw log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "clientshell/chat_lines.h"
#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/hud.h"
#include "clientshell/hud_layers.h"
#include "clientshell/hud_lines.h"
#include "clientshell/other_player_client.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/world_volumes.h"
#include "platform/os/os_strings.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/local_player_fixture.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace hud_lines_test {

using gui_draw_lines::Lines;

// ---------------------------------------------------------------------------
// The kill queue on its own

class DeathQueueTest : public kntest::WidgetLibTest {
protected:
    // The clock stands at 10, so a line added without moving it ends at 15. The rectangle is
    // exactly as high as a full queue, which lets the tests see every line unless they shrink it.
    void SetUp() override {
        WidgetLibTest::SetUp();
        // Started before anything is drawn, so that the draw log can be told as texts.
        gui_draw_lines::TextTrace::Start(&engine);
        SetTime(10.0f);
        queue = new HudDeathQueue(parent);
        queue->SetRect({0, 0, 200, HudDeathQueue::kCapacity * queue->GetLineHeight()});
        queue->Show();
    }
    void TearDown() override {
        // Stopped before the base class takes down the engine it was started on.
        gui_draw_lines::TextTrace::Stop();
        WidgetLibTest::TearDown();
    }
    Lines DrawFrame() {
        // The traced texts pile up from frame to frame; clearing them first makes the result
        // describe this frame alone.
        gui_draw_lines::TextTrace::Texts().clear();
        Frame();
        return gui_draw_lines::Describe(engine);
    }
    static int32_t F() { return g_pBodyFont->GetHeight(); }
    // A name's width, every byte a glyph.
    static int32_t W(const char* name) { return RawTextWidth(*g_pBodyFont, name); }
    // The top of line i, counted from the oldest line shown and not from the place a kill had when
    // it was added.
    int32_t Row(int32_t i) const { return i * queue->GetLineHeight(); }
    // The text box is 4 wider than the name, and the next item of the line begins at its end. That
    // is where the W(name) + 4 in the expected positions comes from.
    static std::string Name(const char* name, int32_t x, int32_t y, uint32_t colour) {
        return gui_draw_lines::Text(name, x, y, W(name) + 4, F(), colour, TEXT_VCENTER | TEXT_RAW);
    }
    // A death icon drawn at (x, y), 4 wider and 2 taller than its texture.
    std::string Icon(int32_t id, int32_t x, int32_t y) {
        const TextureHandle texture = GetGuiTexture(id);
        uint32_t tw = 0, th = 0;
        g_pEngineTexture->GetTextureDims(texture, &tw, &th);
        const float w = static_cast<float>(tw + 4), h = static_cast<float>(th + 2);
        // Quads run from pixel centre to pixel centre: they start half a pixel in and end w - 1
        // further on, so a quad 36 wide at x = 0 goes from 0.5 to 35.5.
        const float left = static_cast<float>(x) + 0.5f, top = static_cast<float>(y) + 0.5f;
        // The texture coordinates go past 1 because the texture keeps its scale while the quad is
        // larger. For a texture 32 wide, 36 / 32 = 1.125.
        return gui_draw_lines::QuadLine(engine.TextureName(texture), left, top, left + w - 1, top + h - 1, 0, 0,
                                        w / static_cast<float>(tw), h / static_cast<float>(th), 0xffffffff);
    }
    // The room an icon takes in its line, the same texture width + 4 that Icon() draws, so a name
    // after it starts right at its edge.
    int32_t IconWidth(int32_t id) {
        uint32_t tw = 0, th = 0;
        g_pEngineTexture->GetTextureDims(GetGuiTexture(id), &tw, &th);
        return static_cast<int32_t>(tw) + 4;
    }

    HudDeathQueue* queue = nullptr;
};

TEST_F(DeathQueueTest, KillLinesShowNamesInTeamColoursAroundTheCauseIcon) {
    ASSERT_GT(F(), 0);
    EXPECT_EQ(queue->GetLineHeight(), 4 * F());
    const char* ann = "Ann";
    const char* bob = "Bob";
    // An array has its own storage, so its address differs from that of bob though the text is the
    // same. The queue tells a suicide by the same pointer, not by equal text.
    const char sameAsBob[] = "Bob";  // another player's buffer with the victim's text
    struct Case {
        const char* name;
        int32_t firstTeam;
        const char* first;
        int32_t secondTeam;
        const char* second;
        int32_t cause;
        // The whole draw log of the frame in drawing order, so an extra name or icon fails the
        // case as well as a missing one.
        Lines drawn;
    };
    const int32_t assist = IconWidth(GUITEX_DEATH_ASSIST), suicide = IconWidth(GUITEX_DEATH_SUICIDE);
    // Items follow each other from x = 0: first name, icon, second name. In a suicide the first
    // name is left out and the icon moves to 0. Teams 0 to 3 are red, blue, green and yellow.
    // Cause 200 has no icon, so the second name begins directly at W(ann) + 4.
    const Case cases[] = {
        {"assist", 0, ann, 1, bob, 129,
         {Name(ann, 0, 0, 0xffff0000), Icon(GUITEX_DEATH_ASSIST, W(ann) + 4, 0),
          Name(bob, W(ann) + 4 + assist, 0, 0xff0000ff)}},
        {"suicide shows the victim only", 3, bob, 3, bob, 131,
         {Icon(GUITEX_DEATH_SUICIDE, 0, 0), Name(bob, suicide, 0, 0xffffff00)}},
        // Two players of one name (everybody's default name) are two players.
        {"a namesake's kill shows both", 2, sameAsBob, 3, bob, 131,
         {Name(bob, 0, 0, 0xff00ff00), Icon(GUITEX_DEATH_SUICIDE, W(bob) + 4, 0),
          Name(bob, W(bob) + 4 + suicide, 0, 0xffffff00)}},
        {"no killer, the victim first", 1, bob, -1, nullptr, 128,
         {Name(bob, 0, 0, 0xff0000ff), Icon(GUITEX_DEATH_SUICIDE2, W(bob) + 4, 0)}},
        {"teams outside 0-3 are grey", 7, ann, -1, bob, 255,
         {Name(ann, 0, 0, 0xff808080), Icon(GUITEX_DEATH_SUICIDE, W(ann) + 4, 0),
          Name(bob, W(ann) + 4 + suicide, 0, 0xff808080)}},
        {"a cause without a model takes no room", 0, ann, 1, bob, 200,
         {Name(ann, 0, 0, 0xffff0000), Name(bob, W(ann) + 4, 0, 0xff0000ff)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (queue->GetCount()) queue->Dequeue();
        // One queue serves all the cases and has just been emptied, so the new line stands in row
        // 0 and the expected y is 0 throughout.
        queue->Add(c.firstTeam, c.first, c.secondTeam, c.second, c.cause);
        EXPECT_EQ(DrawFrame(), c.drawn);
    }
}

// Names are shown as the players chose them: a backslash is a character, no
// colour code. Read as codes, "\2Ann" of the red team showed in blue and
// "C:\Bob" as "C:ob".
TEST_F(DeathQueueTest, KillLineNamesShowTheirBackslashes) {
    // In memory this is a backslash followed by "2Ann", five bytes, and the second name is six
    // bytes long.
    const char* first = "\\2Ann";
    const char* second = "C:\\Bob";
    // Cause 200 draws no icon, so the glyphs in the log are those of the two names only.
    queue->Add(0, first, 1, second, 200);
    EXPECT_EQ(DrawFrame(), (Lines{Name(first, 0, 0, 0xffff0000), Name(second, W(first) + 4, 0, 0xff0000ff)}));
    // One colour for each byte, five red and then six blue. A backslash taken as a code would
    // shorten the text or change the colours after it.
    std::vector<uint32_t> expected(std::strlen(first), 0xffff0000u);
    expected.insert(expected.end(), std::strlen(second), 0xff0000ffu);
    const gui_draw_lines::DrawnGlyphs glyphs = gui_draw_lines::Glyphs(engine);
    EXPECT_EQ(glyphs.text, std::string(first) + second);
    EXPECT_EQ(glyphs.colours, expected);
}

// Six lines at most; each for five seconds, fading over the last 0.2.
TEST_F(DeathQueueTest, SevenKillsDropTheFirstAndLinesFadeOut) {
    const char* names[7] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6"};
    for (int i = 0; i < 7; ++i) {
        // The kills are a quarter of a second apart: k0 at 10.0, k1 at 10.25, up to k6 at 11.5.
        // Their ends are spaced alike, from 15.0 to 16.5.
        SetTime(10.0f + 0.25f * static_cast<float>(i));
        queue->Add(0, names[i], 1, "v", 131);
    }
    // The seventh Add pushes out the oldest line at once, before any time has passed for it to
    // fade.
    ASSERT_EQ(queue->GetCount(), 6);
    EXPECT_STREQ(queue->GetLine(0).firstName, "k1");
    EXPECT_STREQ(queue->GetLine(5).firstName, "k6");
    // Keeps the killers' names only. The victims are called "v" and the icons are quads, so
    // neither begins with "text k".
    auto firstNames = [&]() {
        Lines out;
        for (const std::string& line : DrawFrame())
            if (line.rfind("text k", 0) == 0) out.push_back(line);
        return out;
    };
    // k1 ends at 15.25: full until 15.05, then fading.
    const struct {
        float time;
        Lines drawn;
    } frames[] = {
        {15.0f,
         {Name("k1", 0, Row(0), 0xffff0000), Name("k2", 0, Row(1), 0xffff0000), Name("k3", 0, Row(2), 0xffff0000),
          Name("k4", 0, Row(3), 0xffff0000), Name("k5", 0, Row(4), 0xffff0000), Name("k6", 0, Row(5), 0xffff0000)}},
        {15.15f,
         {Name("k1", 0, Row(0), 0x7fff0000), Name("k2", 0, Row(1), 0xffff0000), Name("k3", 0, Row(2), 0xffff0000),
          Name("k4", 0, Row(3), 0xffff0000), Name("k5", 0, Row(4), 0xffff0000), Name("k6", 0, Row(5), 0xffff0000)}},
        {16.4f, {Name("k6", 0, Row(0), 0x7fff0000)}},
        {16.5f, {}},
    };
    // The frames must go forward in time, because drawing drops the lines that have ended and an
    // earlier time would not bring them back.
    for (const auto& f : frames) {
        SetTime(f.time);
        EXPECT_EQ(firstNames(), f.drawn) << f.time;
    }
    // Ended lines leave the queue and are not merely hidden.
    EXPECT_EQ(queue->GetCount(), 0);
}

// A rect shorter than the queue shows its newest lines; a font of height 0 none.
TEST_F(DeathQueueTest, AShortRectShowsTheNewestLinesAndAnEmptyFontNone) {
    for (const char* name : {"k0", "k1", "k2", "k3"}) queue->Add(0, name, 1, "v", 131);
    // Room for two of the four lines. The oldest are passed over and k2 moves to the top row, so
    // rows count from the first line shown.
    queue->SetRect({0, 0, 200, 2 * queue->GetLineHeight()});
    Lines shown;
    for (const std::string& line : DrawFrame())
        if (line.rfind("text k", 0) == 0) shown.push_back(line);
    EXPECT_EQ(shown, (Lines{Name("k2", 0, Row(0), 0xffff0000), Name("k3", 0, Row(1), 0xffff0000)}));

    // The font is shared through a global, so its real height is kept here and put back at the end
    // of the test.
    const int32_t height = g_pBodyFont->m_Height;
    g_pBodyFont->m_Height = 0;
    // The queue works out its line height again when resources are reloaded; changing the font
    // alone is not relied on here.
    queue->OnResourcesReloaded(0);
    EXPECT_EQ(queue->GetLineHeight(), 0);
    // The clock has not moved, so it is the height of 0 that keeps the lines from showing, not
    // their age.
    EXPECT_EQ(DrawFrame(), Lines{});
    g_pBodyFont->m_Height = height;
}

// The chat queue shows the chat ring, newest at the bottom of its rect.
TEST_F(DeathQueueTest, TheChatQueueShowsTheChatLinesInItsRect) {
    auto* chat = new HudChatQueue(parent);
    int32_t size[2] = {};
    chat->GetSize(size);
    EXPECT_EQ(size[0], 460);
    // Six text lines and 4 pixels over.
    EXPECT_EQ(size[1], 6 * F() + 4);
    chat->SetRect({20, 300, size[0], size[1]});
    chat->Show();
    // The kill queue is hidden so that the frame holds chat text only.
    queue->Hide();
    // The chat ring is static and outlives a test, so it is cleared before use and again at the
    // end.
    ChatLines::Clear();
    ChatLines::Add("Ann : hello", 0xffffffff);
    ChatLines::Add("Bob (TEAM)  : hold", 0xff0000ff);
    // The top of the lowest text line. With a font height of 10 the box is 64 high, the newest
    // line is at 300 + 64 - 10 = 354 and the one before it at 344.
    const int32_t bottom = 300 + size[1] - F();
    // The newest line is drawn first and the older ones go upwards from it. Text starts 16 in from
    // the left edge of the rectangle, 20 + 16 = 36, and still has the full width of 460.
    EXPECT_EQ(DrawFrame(),
              (Lines{gui_draw_lines::Text("Bob (TEAM)  : hold", 36, bottom, 460, F(), 0xff0000ff, TEXT_RAW),
                     gui_draw_lines::Text("Ann : hello", 36, bottom - F(), 460, F(), 0xffffffff, TEXT_RAW)}));
    ChatLines::Clear();
}

// Kept in a static behind a function, because the trace callback set below captures nothing and
// must be able to reach the list.
std::vector<std::string>& Traced() {
    static std::vector<std::string> calls;
    return calls;
}

TEST_F(DeathQueueTest, LineCallsWithoutAHudOnlyLeaveTheirTrace) {
    // This fixture has the widgets but no player HUD. With one, the calls below would take the
    // other path and the test would mean nothing.
    ASSERT_EQ(g_pPlayerHud, nullptr);
    ChatLines::Clear();
    Traced().clear();
    g_pfnClientSeamTrace = [](const char* call) { Traced().emplace_back(call); };
    HUD_AddChatLine(1, "hi", 0);
    HUD_PrintMessage("round over");
    HUD_AddRadioLine(1, "go", 1);
    HUD_AddDeathMessage(1, 2, 5);
    // The fixture's text trace is started once more, since the callback was replaced above and
    // TearDown is going to stop the trace.
    gui_draw_lines::TextTrace::Start(&engine);
    EXPECT_EQ(Traced(), (std::vector<std::string>{"HUD_AddChatLine 1 hi 0", "HUD_PrintMessage round over",
                                                  "HUD_AddRadioLine 1 go 1", "HUD_AddDeathMessage 1 2 5"}));
    // ChatLines works without a HUD, as the chat queue test shows, so an empty ring means that the
    // HUD calls themselves stored nothing.
    EXPECT_EQ(ChatLines::Count(), 0);
}

// ---------------------------------------------------------------------------
// The HUD calls on a client shell with its HUD

// One line of the chat ring.
struct Line {
    std::string text;
    uint32_t colour;
    // Lets whole vectors of lines be compared at once, text and colour together.
    bool operator==(const Line&) const = default;
};
// Used by the test library to print a failed comparison. The colour is shown in hex, and the
// stream is set back to decimal because that setting would stick to numbers printed later.
inline std::ostream& operator<<(std::ostream& out, const Line& line) {
    return out << "{\"" << line.text << "\", " << std::hex << line.colour << std::dec << "}";
}

// Runs the HUD calls on a real client shell with four known players: Ann and Cid on team 0, Bob on
// team 1, and Dee without a team. Tests place them with StandAt and AddSector where a line depends
// on the place, and read the outcome from the chat ring, the console or the kill queue.
class HudLinesTest : public kntest::LocalPlayerTest {
protected:
    void SetUp() override {
        LocalPlayerTest::SetUp();
        std::map<int32_t, std::string> strings;
        std::vector<std::string> problems;
        // Loads the string table into the core, so that HUD lines built from string resources have
        // their real wording.
        os::LoadStringTable((std::filesystem::path(kntest::SourceData()) / "strings.txt").string(), &strings,
                            &problems);
        for (const auto& [id, text] : strings) core().SetStringResource(id, text);
        // The tests use g_pPlayerHud without checking it, so they must not go on if it is missing.
        ASSERT_NE(g_pPlayerHud, nullptr);
        // Specialties matter for team chat: Bob and Dee have 4, whose place is told, and Cid has
        // 7, whose place is withheld.
        const struct {
            int32_t index;
            const char* name;
            int32_t team, specialty;
        } people[] = {{1, "Ann", 0, 0}, {2, "Bob", 1, 4}, {3, "Cid", 0, 7}, {4, "Dee", -1, 4}};
        for (const auto& p : people) {
            OtherPlayerClient* record = shell->AssignOtherPlayer(static_cast<int8_t>(p.index));
            record->SetName(p.name);
            record->SetTeam(p.team);
            record->SetSpecialty(p.specialty);
        }
        // Chat and console lines left from the setup would otherwise show up in the first
        // comparison.
        ChatLines::Clear();
        core().ClearConsoleLines();
    }
    void TearDown() override {
        // The sector names were created by AddSector and belong to the test, so they are freed
        // while the engine is still there.
        for (StringHandle name : m_Names) engine.FreeHString(name);
        // The records drop the models StandAt gave them before the base class tears down the
        // world.
        for (int32_t i : {1, 2, 3, 4}) Other(i)->m_hModel = nullptr;
        ChatLines::Clear();
        LocalPlayerTest::TearDown();
    }
    OtherPlayerClient* Other(int32_t index) { return shell->GetOtherPlayer(index); }
    // The player's model standing at a point.
    void StandAt(int32_t index, const Vector3& at) {
        // Makes a plain object at the point and sets it as the player's model. A later call for
        // the same player points the record to a new object, which is how a test moves him.
        ObjectCreateRecord create;
        create.m_Pos = at;
        Other(index)->m_hModel = core().CreatePlainObject(create);
    }
    // A named sector over the box.
    void AddSector(const char* name, const Vector3& min, const Vector3& max) {
        SectorRecord& sector = m_Sectors.emplace_back();
        sector.m_Name = engine.CreateHString(name);
        m_Names.push_back(sector.m_Name);
        // The volume gets the address of the record, not a copy, so the record must stay where it
        // is as long as the volume is in use.
        engine.SetObjectRecord(core().CreateVolume(kVolumeSector, min, max), &sector);
    }
    // The ring is linked from the newest line backwards. Inserting at the front turns it round, so
    // tests list lines in the order they were posted.
    static std::vector<Line> ChatRing() {
        std::vector<Line> out;
        for (const ChatLine* line = ChatLines::GetNewest(); line; line = line->previous)
            out.insert(out.begin(), {line->text, line->colour});
        return out;
    }
    // The cast is unchecked and relies on the HUD keeping a HudDeathQueue under this id.
    HudDeathQueue* Queue() { return static_cast<HudDeathQueue*>(g_pPlayerHud->GetElement(HUD_DEATHQUEUE)); }

    // A deque leaves its elements in place when it grows at the end. In a vector a second
    // AddSector could move the first record and leave its volume with a dangling pointer.
    std::deque<SectorRecord> m_Sectors;  // the volumes point at them
    std::vector<StringHandle> m_Names;
};

TEST_F(HudLinesTest, ChatLinesNameTheSenderAndHisPlaceInTeamChat) {
    AddSector("Bridge", Vector3(0, 0, 0), Vector3(100, 100, 100));
    // All four stand within the same sector, so whether a place is told depends on the sender
    // alone.
    for (int32_t i : {1, 2, 3, 4}) StandAt(i, Vector3(50, 50, 50));
    const std::string longText(300, 'x');
    struct Case {
        const char* name;
        int32_t sender;
        std::string text;
        int32_t team;
        std::string line;
        uint32_t colour;
    };
    // Public lines are white whatever the team; team lines take the colour of the sender's team,
    // or white without one. Where no place is told, the two blanks before the colon remain. "100%
    // %s" must come out unchanged, so a text may not be used as a format. The long line is cut at
    // 255 characters: 6 for "Ann : " and 249 of the text.
    const Case cases[] = {
        {"public", 1, "hello", 0, "Ann : hello", 0xffffffff},
        {"public from an unknown sender", 40, "hello", 0, "??? : hello", 0xffffffff},
        {"team chat from a medic in a named place", 2, "hold", 1, "Bob (TEAM) [Bridge] : hold", 0xff0000ff},
        {"an intel officer's place is not told", 3, "hold", 1, "Cid (TEAM)  : hold", 0xffff0000},
        {"team chat from an unknown sender", 36, "hold", 1, "??? (TEAM)  : hold", 0xffffffff},
        {"a sender without a team", 4, "100% %s", 1, "Dee (TEAM) [Bridge] : 100% %s", 0xffffffff},
        {"a long line is cut", 1, longText, 0, "Ann : " + longText.substr(0, 249), 0xffffffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatLines::Clear();
        core().ClearConsoleLines();
        HUD_AddChatLine(c.sender, c.text.c_str(), c.team);
        EXPECT_EQ(ChatRing(), (std::vector<Line>{{c.line, c.colour}}));
        ASSERT_FALSE(core().ConsoleLines().empty());
        // Compared up to 255 characters, the length at which the line in the ring is cut, because
        // the console's copy may be longer.
        EXPECT_EQ(core().ConsoleLines().back().substr(0, 255), c.line);
    }
    // Out of the place: no location.
    StandAt(2, Vector3(500, 50, 50));
    ChatLines::Clear();
    HUD_AddChatLine(2, "moving", 1);
    EXPECT_EQ(ChatRing(), (std::vector<Line>{{"Bob (TEAM)  : moving", 0xff0000ff}}));
}

// A chat text's line breaks and other control characters show as blanks, so a
// sender cannot start a console line of his own that reads as another
// player's chat or a notice.
TEST_F(HudLinesTest, ChatTextsControlCharactersShowAsBlanks) {
    struct Case {
        const char* name;
        int32_t team;
        std::string text;
        std::string line;
    };
    // One control character gives one blank, with no merging: "\r\n" becomes two. Of an escape
    // sequence only the escape itself goes, and "[2J" stays as plain text. Bytes past 0x7f are
    // negative where char is signed, so a plain "less than a blank" test would wipe out accented
    // letters.
    const Case cases[] = {
        {"a line break forging a player", 0, "hi\nBob : drop your gun", "Ann : hi Bob : drop your gun"},
        {"a carriage return over the name", 0, "\rBob : go", "Ann :  Bob : go"},
        {"both, in team chat", 1, "ok\r\nServer: kicked", "Ann (TEAM)  : ok  Server: kicked"},
        {"tab, escape and delete", 0, "a\tb\x1b[2J\x7f", "Ann : a b [2J "},
        {"characters past 0x7f stay", 0, "caf\xe9 \xc3\xa9", "Ann : caf\xe9 \xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatLines::Clear();
        core().ClearConsoleLines();
        HUD_AddChatLine(1, c.text.c_str(), c.team);
        EXPECT_EQ(ChatRing(), (std::vector<Line>{{c.line, c.team ? 0xffff0000u : 0xffffffffu}}));
        // The whole console is compared, so a second line made from the sender's text would fail
        // the case.
        EXPECT_EQ(core().ConsoleLines(), std::vector<std::string>{c.line});
    }
}

// A radio line's place and a server's message keep to one line too: a place
// name read whole from a file ends with its line break, and a message's line
// break would start a console line of its own.
TEST_F(HudLinesTest, RadioAndGameLinesShowControlCharactersAsBlanks) {
    AddSector("Upper deck\r\n", Vector3(0, 0, 0), Vector3(100, 100, 100));
    StandAt(2, Vector3(50, 50, 50));
    struct Case {
        const char* name;
        // A plain function pointer, which lambdas without captures convert to, so calls with
        // different arguments fit one table.
        void (*post)();
        std::string line;
        uint32_t colour;
    };
    // The two blanks before the bracket are the place name's "\r\n". In the message the line break
    // gives one blank, and the tab and delete give two at the end.
    const Case cases[] = {
        {"a radio line from a place named by a file", [] { HUD_AddRadioLine(2, "Go go go", 1); },
         "Bob [Upper deck  ]: Go go go", 0xff0000ffu},
        {"a server's message", [] { HUD_PrintMessage("Round over\nAnn : I quit\t\x7f"); },
         "Round over Ann : I quit  ", 0xffffff00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatLines::Clear();
        core().ClearConsoleLines();
        c.post();
        EXPECT_EQ(ChatRing(), (std::vector<Line>{{c.line, c.colour}}));
        EXPECT_EQ(core().ConsoleLines(), std::vector<std::string>{c.line});
    }
}

TEST_F(HudLinesTest, RadioAndGameLines) {
    AddSector("Bridge", Vector3(0, 0, 0), Vector3(100, 100, 100));
    StandAt(2, Vector3(50, 50, 50));
    // Ann is outside the sector, so her line has no brackets, while Bob's names the bridge.
    StandAt(1, Vector3(500, 50, 50));
    HUD_AddRadioLine(2, "Go go go", 1);
    HUD_AddRadioLine(1, "Fall back", 1);
    // With 0 as the last argument nothing is posted.
    HUD_AddRadioLine(1, "hidden", 0);
    HUD_AddRadioLine(40, "from nobody", 1);
    HUD_PrintMessage("Round over");
    // Five calls leave three lines. Radio lines have the colour of the sender's team, and the
    // server's message is yellow.
    EXPECT_EQ(ChatRing(), (std::vector<Line>{{"Bob [Bridge]: Go go go", 0xff0000ff},
                                              {"Ann: Fall back", 0xffff0000},
                                              {"Round over", 0xffffff00}}));
}

// Kill and death counts of the records, and the lines the queue gets.
TEST_F(HudLinesTest, KillsAreCountedByCauseAndTeam) {
    struct Case {
        const char* name;
        int32_t killer, victim, cause;
        int32_t annKills, annDeaths, bobDeaths, cidDeaths;
        const char* first;  // the line's names; null for no line
        const char* second;
        // Both fields have defaults, so only the row about a player without a team needs to give
        // them. The setup makes Dee -1, but here he is -2 unless a row says otherwise.
        int32_t deeTeam = -2;  // Dee: a level's character (-2) or a player without a team (-1)
        int32_t deeDeaths = 0;
    };
    // An enemy kill gives the killer a kill and the victim a death. A team kill takes one kill
    // away and adds no death, and a suicide adds a death only. Causes 78 and 79 count on enemies
    // but not on the own side or oneself, and 129 counts nothing. Rows that count nothing still
    // get a line if the victim has a record. Without a killer, the victim comes first for cause
    // 128 and second for cause 5.
    const Case cases[] = {
        {"enemy kill", 1, 2, 5, 1, 0, 1, 0, "Ann", "Bob"},
        {"team kill costs a point", 1, 3, 5, -1, 0, 0, 0, "Ann", "Cid"},
        {"suicide", 1, 1, 5, 0, 1, 0, 0, "Ann", "Ann"},
        {"grenade on the own team counts nothing", 1, 3, 78, 0, 0, 0, 0, "Ann", "Cid"},
        {"grenade on an enemy", 1, 2, 79, 1, 0, 1, 0, "Ann", "Bob"},
        {"own bomb counts nothing", 1, 1, 78, 0, 0, 0, 0, "Ann", "Ann"},
        {"damage radius counts a death", 1, 1, 131, 0, 1, 0, 0, "Ann", "Ann"},
        {"assist counts nothing", 1, 2, 129, 0, 0, 0, 0, "Ann", "Bob"},
        {"a character of no side (hostage) counts nothing", 1, 4, 5, 0, 0, 0, 0, "Ann", "Dee"},
        {"a bomb on a character of no side counts nothing", 1, 4, 79, 0, 0, 0, 0, "Ann", "Dee"},
        {"a player without a team counts as any other", 1, 4, 5, 1, 0, 0, 0, "Ann", "Dee", -1, 1},
        {"no killer: the victim first", -1, 2, 128, 0, 0, 0, 0, "Bob", nullptr},
        {"no killer: the victim second", 40, 2, 5, 0, 0, 0, 0, nullptr, "Bob"},
        {"no victim", 1, -1, 5, 0, 0, 0, 0, nullptr, nullptr},
        {"a victim beyond the records", 1, 36, 5, 0, 0, 0, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The records live through the whole loop, so counts of one case would add to the next.
        for (int32_t i : {1, 2, 3, 4}) Other(i)->m_Kills = Other(i)->m_Deaths = 0;
        Other(4)->SetTeam(c.deeTeam);
        while (Queue()->GetCount()) Queue()->Dequeue();
        HUD_AddDeathMessage(c.killer, c.victim, c.cause);
        EXPECT_EQ(Other(4)->m_Deaths, c.deeDeaths);
        EXPECT_EQ(Other(1)->m_Kills, c.annKills);
        EXPECT_EQ(Other(1)->m_Deaths, c.annDeaths);
        EXPECT_EQ(Other(2)->m_Deaths, c.bobDeaths);
        EXPECT_EQ(Other(3)->m_Deaths, c.cidDeaths);
        // Ann is the only killer in the table, so a kill booked to Bob or Cid means that the wrong
        // record was touched. As a sum, it would miss two errors that cancel out.
        EXPECT_EQ(Other(2)->m_Kills + Other(3)->m_Kills, 0);
        // Without a valid victim there is no line, and the loop must go on before GetLine(0) is
        // asked for one.
        if (!c.first && !c.second) {
            EXPECT_EQ(Queue()->GetCount(), 0);
            continue;
        }
        ASSERT_EQ(Queue()->GetCount(), 1);
        const HudDeathQueue::KillLine& line = Queue()->GetLine(0);
        EXPECT_STREQ(line.firstName ? line.firstName : "-", c.first ? c.first : "-");
        EXPECT_STREQ(line.secondName ? line.secondName : "-", c.second ? c.second : "-");
        EXPECT_EQ(line.cause, c.cause);
    }
}

// A kill line names the players of its kill for its five seconds: one who
// leaves, or whose index another player takes (a bot removed says no leave),
// is still named, not the free record's default name or the newcomer. A
// player's new name shows at once.
TEST_F(HudLinesTest, KillLinesKeepNamingPlayersWhoLeaveOrWhoseIndexIsTaken) {
    // Builds the data of one player for both the connected and the info message, in the order in
    // which they are read. Only the index, the name and the team differ between calls; the other
    // values are fixed filling.
    const auto entry = [this](int index, const char* name, int team) {
        return Bytes().B(index).D(100 + index).S(name).D(0).D(0).D(team).D(0).F(100).F(100).B(3).Get();
    };
    Deliver(MID_KILL, Bytes().B(1).B(2).B(5));    // Ann kills Bob
    // Killer and victim are the same index, which makes the line a suicide.
    Deliver(MID_KILL, Bytes().B(2).B(2).B(130));  // Bob falls
    Deliver(MID_KILL, Bytes().B(3).B(1).B(5));    // Cid kills Ann
    // The order matters: Bob leaves and Eve takes index 2, then Fay takes index 3 without a leave
    // for Cid, and last Ann is renamed under her own index. By then no kill is fresh, so the lines
    // must have followed each change.
    Deliver(MID_PLAYER_LEFT, Bytes().B(2));
    Deliver(MID_PLAYER_CONNECTED, entry(2, "Eve", 1));
    Deliver(MID_PLAYER_CONNECTED, entry(3, "Fay", 0));
    Deliver(MID_PLAYER_INFO, entry(1, "Ana", 0));
    ASSERT_EQ(Queue()->GetCount(), 3);
    const HudDeathQueue::KillLine *kill = &Queue()->GetLine(0), *fall = &Queue()->GetLine(1),
                                  *third = &Queue()->GetLine(2);
    // Ann is still the same player, so her line shows the new name, while those of Bob and Cid
    // keep the names they had.
    EXPECT_STREQ(kill->firstName, "Ana");
    EXPECT_STREQ(kill->secondName, "Bob");
    EXPECT_STREQ(fall->secondName, "Bob");
    // This compares pointers, not text. The queue draws a suicide only if both names are the same
    // pointer, so two separate copies of "Bob" would turn the line into a namesake's kill.
    EXPECT_EQ(fall->firstName, fall->secondName);  // still drawn as a suicide: the victim alone
    EXPECT_STREQ(third->firstName, "Cid");
    EXPECT_STREQ(third->secondName, "Ana");
    // The record itself has the newcomer's name, so "Bob" in the lines cannot come from it.
    EXPECT_STREQ(Other(2)->GetName(), "Eve");
}

// The server's figures may stand at the int limits: a kill, death or team
// kill counted on top of them holds there rather than wrapping round.
TEST_F(HudLinesTest, KillCountsHoldAtTheIntLimits) {
    constexpr int32_t kHigh = std::numeric_limits<int32_t>::max(), kLow = std::numeric_limits<int32_t>::min();
    // Each row puts the counters that its kill would change at their limit: Ann's kills and Bob's
    // deaths at the highest value, Ann's kills at the lowest for a team kill, Ann's deaths at the
    // highest for a suicide. One step further would overflow a signed int, which is undefined in
    // C++.
    const struct {
        const char* name;
        int32_t victim, cause;
        int32_t annKills, annDeaths, victimDeaths;  // before and after alike
    } cases[] = {
        {"enemy kill", 2, 5, kHigh, 0, kHigh},
        {"team kill", 3, 5, kLow, 0, 0},
        {"suicide", 1, 5, 0, kHigh, kHigh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t i : {1, 2, 3}) Other(i)->m_Kills = Other(i)->m_Deaths = 0;
        Other(1)->m_Kills = c.annKills;
        Other(1)->m_Deaths = c.annDeaths;
        // In the suicide row the victim is Ann, so this sets the same field as the line before.
        // That is why the row gives the limit twice.
        Other(c.victim)->m_Deaths = c.victimDeaths;
        HUD_AddDeathMessage(1, c.victim, c.cause);
        EXPECT_EQ(Other(1)->m_Kills, c.annKills);
        EXPECT_EQ(Other(c.victim)->m_Deaths, c.victimDeaths);
    }
}

// The layers through the HUD calls: server times that are no number change nothing.
TEST_F(HudLinesTest, LayerCallsReachTheHudsLayers) {
    HUD_Flash(0x08ff08, 190, 0, 0.05f, 0.0f);
    EXPECT_FLOAT_EQ(g_pPlayerHud->GetFlashLayer()->GetAlpha(), 190.0f);
    HUD_SetScopeOverlay(1, 0);
    // A call while the overlay is on changes its type from 0 to 2.
    HUD_SetScopeOverlay(1, 2);
    EXPECT_EQ(g_pPlayerHud->GetScopeLayer()->GetCurrentType(), 2);
    // Switching off goes back to type 0, whatever type is passed along.
    HUD_SetScopeOverlay(0, 2);
    EXPECT_EQ(g_pPlayerHud->GetScopeLayer()->GetCurrentType(), 0);
    HudCenterMessage* box = g_pPlayerHud->GetCenterMessage();
    // NaN fails every ordered comparison, so a check such as "seconds <= 0" would let it through,
    // and an infinite time would never run out. None of the three may open the box.
    for (float seconds : {NAN, INFINITY, -INFINITY}) HUD_ShowCenterMessage("x", seconds, 0xffffffff);
    EXPECT_FALSE(box->GetFlags() & WIDGET_VISIBLE);
    // An ordinary time does show the box, which proves that the calls before were refused for
    // their numbers.
    HUD_ShowCenterMessage("x", 3.0f, 0xffffffff);
    EXPECT_TRUE(box->GetFlags() & WIDGET_VISIBLE);
}

}  // namespace hud_lines_test
