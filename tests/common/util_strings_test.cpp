/*
 * Checks how a text reference becomes an engine string: "@number" and known names give a string
 * resource, "#path" gives a file under the data root, and other text, or a reference that can't be
 * resolved, gives the text itself. The table tests shared by both builds send each case through
 * Load, which clears the error log, loads, reads and frees, and then through ErrorTexts, which
 * reads what that load reported, so the two calls must stay in this order. The last test differs
 * between the server and the client build.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/util.h"
#include "tests/support/engine_fixture.h"

namespace {

// Records every file the game asks the engine to open.
class FileRecordingEngine : public kntest::StandinEngine {
public:
    EngineResult OpenFile(const char* name, EngineStream** out) override {
        // Recorded before the base call, so opens that fail are listed too; a std::string can't be
        // built from null, hence the empty text.
        opened.push_back(name ? name : "");
        return kntest::StandinEngine::OpenFile(name, out);
    }
    std::vector<std::string> opened;
};

class LoadStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        BindEngineInterfaces(&engine);
        core().SetStringResource(1001, "Move backward");
        core().SetStringResource(2359, "Commando");
        core().SetStringResource(2367, "None");
        data.Write("root/text/motd.txt", "Welcome, %s!\nSecond line");
        data.Write("root/empty.txt", "");
        // It lies beside "root" and does exist, so "#../secret.txt" names a real file and can't
        // fail merely for being missing.
        data.Write("secret.txt", "outside the data folder");
        core().SetDataRoot((data.path() / "root").string());
        // Taken last, so strings still live after the setup don't count as leaks in Load.
        baseStrings = core().LiveStringCount();
    }

    // Runs while the engine member still exists, so no binding to a destroyed engine remains.
    void TearDown() override { BindEngineInterfaces(nullptr); }

    standin::Core& core() { return engine.GetCore(); }

    // Loads, reads and frees: the text, and the errors reported meanwhile.
    std::string Load(const std::string& text) {
        core().ClearErrors();
        StringHandle handle = UTIL_LoadString(text.c_str());
        EXPECT_NE(handle, nullptr) << text;
        // Copied out before the handle is freed, because the text belongs to the handle.
        const std::string result = engine.GetHStringText(handle);
        engine.FreeHString(handle);
        EXPECT_EQ(core().LiveStringCount(), baseStrings) << text;
        return result;
    }

    // Returns the texts in the order reported, and checks on the way that each error has an owner
    // and a source path containing "util".
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> texts;
        for (const auto& error : core().Errors()) {
            texts.push_back(error.text);
            EXPECT_FALSE(error.owner.empty());
            EXPECT_NE(error.file.find("util"), std::string::npos);
        }
        return texts;
    }

    FileRecordingEngine engine;
    kntest::TempDir data;
    size_t baseStrings = 0;
};

struct LoadCase {
    const char* text;
    const char* result;
    std::vector<std::string> errors;
};

const std::string kNotLocalised = "UTIL_GetStringResourceID: \"%s\" is not localised\n";

// Replaces the first "%s" by hand instead of formatting, so a text with its own percent signs,
// such as "100% %s", goes in literally.
std::string NotLocalised(const std::string& text) {
    std::string line = kNotLocalised;
    return line.replace(line.find("%s"), 2, text);
}

TEST_F(LoadStringTest, ResourcesNamesAndPlainTexts) {
    // Names match by exact case. A number too big for an int32 is cut to the largest one,
    // 2147483647, and then fails as an unknown id; 1500 fails because SetUp registers no such
    // string.
    const LoadCase cases[] = {
        {"@1001", "Move backward", {}},
        {"IDS_SPECIALTY_0", "Commando", {}},
        {"ids_specialty_0", "ids_specialty_0", {NotLocalised("ids_specialty_0")}},
        {"", "", {}},
        {"Just some words", "Just some words", {NotLocalised("Just some words")}},
        {"100% %s", "100% %s", {NotLocalised("100% %s")}},
        {"@1500", "@1500", {"UTIL_LoadString: bad resource ID: 1500 (\"@1500\")\n"}},
        {"IDS_FE_VOTE_KICK_VOTE", "IDS_FE_VOTE_KICK_VOTE",
         {"UTIL_LoadString: bad resource ID: 2694 (\"IDS_FE_VOTE_KICK_VOTE\")\n"}},
        {"@99999999999999", "@99999999999999",
         {"UTIL_LoadString: bad resource ID: 2147483647 (\"@99999999999999\")\n"}},
        {"@-1", "@-1", {}},  // id -1 is no id at all
    };
    for (const LoadCase& c : cases) {
        EXPECT_EQ(Load(c.text), c.result) << c.text;
        EXPECT_EQ(ErrorTexts(), c.errors) << c.text;
    }
}

TEST_F(LoadStringTest, FileReferencesReadWholeFilesUnderTheDataRoot) {
    // Even a file that loads is first reported as not localised. Its "%s" comes back unformatted,
    // and an empty file gives an empty string, not the reference text.
    const LoadCase cases[] = {
        {"#text/motd.txt", "Welcome, %s!\nSecond line", {NotLocalised("#text/motd.txt")}},
        {"#text\\motd.txt", "Welcome, %s!\nSecond line", {NotLocalised("#text\\motd.txt")}},
        {"#empty.txt", "", {NotLocalised("#empty.txt")}},
    };
    for (const LoadCase& c : cases) {
        EXPECT_EQ(Load(c.text), c.result) << c.text;
        EXPECT_EQ(ErrorTexts(), c.errors) << c.text;
    }
}

TEST_F(LoadStringTest, UnreadableOrEscapingFileReferencesGiveTheTextItself) {
    const struct {
        const char* text;
        int number;     // the file name's leading digits
        bool refused;   // never handed to the engine
    } cases[] = {
        {"#missing.txt", 0, false},
        {"#42missing.txt", 42, false},
        {"#99999999999999.txt", 2147483647, false},
        {"#text", 0, false},  // a folder
        {"#../secret.txt", 0, true},
        {"#text/../../secret.txt", 0, true},
        {"#..\\secret.txt", 0, true},
        {"#/etc/hostname", 0, true},
        {"#\\secret.txt", 0, true},
        {"#C:/secret.txt", 0, true},
        {"#c:secret.txt", 0, true},
        {"#", 0, true},
    };
    for (const auto& c : cases) {
        engine.opened.clear();
        EXPECT_EQ(Load(c.text), c.text);
        // A refused path and a failed open give the same text and errors; only the list of opened
        // names tells them apart.
        EXPECT_EQ(engine.opened.empty(), c.refused) << c.text;
        const std::vector<std::string> expected = {
            NotLocalised(c.text), "UTIL_LoadString: Couldn't load file " + std::to_string(c.number) + "\n"};
        EXPECT_EQ(ErrorTexts(), expected) << c.text;
    }
}

#if defined(KN_SERVER_BUILD)
TEST_F(LoadStringTest, ResourceIdsAndResourceStrings) {
    // Neither function needs the string to exist: 77 is not registered in SetUp, yet it counts as
    // a resource id.
    const struct {
        const char* text;
        int32_t id;
        bool isResource;
        bool reported;
    } cases[] = {
        {"@1001", 1001, true, false},
        {"@77", 77, true, false},
        {"IDS_AFFILIATION_0", 1073, true, false},
        {"IDS_FE_VOTE_KICK_VOTE", 2694, true, false},
        {"ids_affiliation_0", -1, false, true},
        {"#file.txt", -1, false, true},
        {"", -1, false, false},
    };
    for (const auto& c : cases) {
        core().ClearErrors();
        EXPECT_EQ(UTIL_GetStringResourceID(c.text), c.id) << c.text;
        EXPECT_EQ(UTIL_IsResourceString(c.text), c.isResource) << c.text;
        // Each of the two calls above reports once under its own name, in call order.
        std::vector<std::string> expected;
        if (c.reported) {
            expected.push_back(NotLocalised(c.text));
            std::string line = "UTIL_IsResourceString: \"" + std::string(c.text) + "\" is not localised\n";
            expected.push_back(line);
        }
        EXPECT_EQ(ErrorTexts(), expected) << c.text;
    }
}
#else
TEST_F(LoadStringTest, SpecialtyNamesAndIds) {
    const struct {
        int32_t specialty;
        const char* name;
    } cases[] = {{0, "Commando"}, {8, "None"}, {9, "None"}, {-1, "None"}, {100, "None"}};
    for (const auto& c : cases) {
        StringHandle handle = UTIL_GetSpecialtyName(c.specialty);
        EXPECT_STREQ(engine.GetHStringText(handle), c.name) << c.specialty;
        engine.FreeHString(handle);
    }
    StringHandle byId = UTIL_LoadStringById(1001);
    EXPECT_STREQ(engine.GetHStringText(byId), "Move backward");
    engine.FreeHString(byId);
    // Loading by id has no text to fall back on, so an unknown id gives null and there is nothing
    // to free.
    EXPECT_EQ(UTIL_LoadStringById(1500), nullptr);
    EXPECT_EQ(core().LiveStringCount(), baseStrings);
}
#endif

}  // namespace
