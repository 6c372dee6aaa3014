// The ScriptTalk.txt line table and ScriptTalk's orders to an AI instructor.
#include "object/script_talk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "object/level_props.h"
#include "object/speakers.h"
#include "tests/support/ai_npc_world.h"

namespace {

constexpr char kTalkFile[] = "kestrane/attributes/ScriptTalk.txt";

class ScriptTalkTest : public kntest::AiNpcWorldTest {
protected:
    void SetUp() override {
        AiNpcWorldTest::SetUp();
        ScriptTalkResourceMgr::Free();
        core().SetStringResource(0, "speech/hey0.wav");
        core().SetStringResource(1, "speech/hey1.wav");
        m_dir.Write("SPEECH/A.WAV", "");
        m_dir.Write("SPEECH/B.WAV", "");
        m_dir.Write("SPEECH/C.WAV", "");
        core().ClearErrors();
    }
    void TearDown() override {
        ScriptTalkResourceMgr::Free();
        AiNpcWorldTest::TearDown();
    }
    std::vector<std::string> Errors() {
        std::vector<std::string> texts;
        for (const auto& error : core().Errors()) texts.push_back(error.text);
        core().ClearErrors();
        return texts;
    }
    std::vector<std::string> Files(const char* line) {
        std::vector<std::string> out;
        const int32_t index = ScriptTalkResourceMgr::FindLine(line);
        if (index < 0) return {"(no line)"};
        for (const auto& file : ScriptTalkResourceMgr::Lines()[index].files) out.push_back(file ? *file : "(none)");
        return out;
    }
    void Run(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f) engine.RunFrame(0.1f);
    }
    struct Said {
        std::string file;
        ObjectHandle lookAt;
        uint8_t volume;
    };
    // What the instructor was told to say, read back from the sounds it sent.
    std::vector<Said> Sounds() {
        std::vector<Said> out;
        for (const auto& sent : Sent(MID_SOUND)) {
            auto read = core().MakeReader(sent.bytes);
            if (read->ReadByte() != 17) continue;
            read->ReadByte();
            const StringHandle file = read->ReadHString();
            Said said{engine.GetHStringText(file), read->ReadObject(), read->ReadByte()};
            engine.FreeHString(file);
            out.push_back(said);
        }
        core().ClearSentMessages();
        return out;
    }
};

// Paths are read upper-cased; the four named resources become strings 0-3,
// whose files are looked for as any other; "Number" outside 0..64 is reported
// and bounded; a file ending early leaves the rest of the line out.
TEST_F(ScriptTalkTest, TheLineTableIsReadInFileOrder) {
    m_dir.Write("speech/hey0.wav", "");
    m_dir.Write(kTalkFile,
                "SCRIPTTALK_VERSION 1.0\n"
                "ScriptTalk Hello Number 3\n"
                "  Filename \"speech/a.wav\" Filename \"/speech/b.wav\" Filename \"speech\\c.wav\"\n"
                "ScriptTalk Warn Number 4 Filename \"resource_string_hey_look_out_2\"\n"
                "  Filename \"RESOURCE_STRING_HEY_LOOK_OUT_4\" Filename \"speech/gone.wav\"\n"
                "  Filename \"RESOURCE_STRING_HEY_LOOK_OUT_1\"\n"
                "ScriptTalk Hello Number 0\n"
                "ScriptTalk Less Number -3\n"
                "ScriptTalk Many Number 1000 Filename \"speech/a.wav\"\n");
    ScriptTalkResourceMgr::Init();
    ASSERT_TRUE(ScriptTalkResourceMgr::IsLoaded());
    EXPECT_EQ(ScriptTalkResourceMgr::Lines().size(), 5u);
    EXPECT_EQ(Files("Hello"), (std::vector<std::string>{"SPEECH\\A.WAV", "SPEECH\\B.WAV", "SPEECH\\C.WAV"}));
    EXPECT_EQ(Files("Warn"),
              (std::vector<std::string>{"speech/hey1.wav", "(none)", "SPEECH\\GONE.WAV", "speech/hey0.wav"}));
    EXPECT_EQ(Files("Less"), std::vector<std::string>{});
    EXPECT_EQ(Files("Many"), std::vector<std::string>{"SPEECH\\A.WAV"});
    EXPECT_EQ(Files("hello"), std::vector<std::string>{"(no line)"});
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "ScriptTalkResourceMgr::ConvertToActualFilename: file speech/hey1.wav not found\n",
                            "ScriptTalkResourceMgr::ConvertToActualFilename: localized resource "
                            "RESOURCE_STRING_HEY_LOOK_OUT_4 not found in DLL\n",
                            "ScriptTalkResourceMgr::ConvertToActualFilename: file SPEECH\\GONE.WAV not found\n",
                            "ScriptTalkResourceMgr::Init(): line Less lists -3 files; 0 to 64 are read\n",
                            "ScriptTalkResourceMgr::Init(): line Many lists 1000 files; 0 to 64 are read\n"}));
}

// A line runs to the next "ScriptTalk": a count above the files it lists
// leaves it short, and the lines after it keep their names and files.
TEST_F(ScriptTalkTest, ACountAboveALinesFilesLeavesTheLaterLinesInPlace) {
    m_dir.Write(kTalkFile,
                "SCRIPTTALK_VERSION 1.0\n"
                "ScriptTalk Hello Number 3 Filename \"speech/a.wav\"\n"
                "// Filename \"speech/commented.wav\"\n"
                "ScriptTalk Warn Number 1 Filename \"speech/b.wav\" Filename \"speech/extra/Filename.wav\"\n"
                "ScriptTalk Bye Number 1 Filename \"speech/c.wav\"\n");
    ScriptTalkResourceMgr::Init();
    EXPECT_EQ(ScriptTalkResourceMgr::Lines().size(), 3u);
    EXPECT_EQ(Files("Hello"), std::vector<std::string>{"SPEECH\\A.WAV"});
    EXPECT_EQ(Files("Warn"), std::vector<std::string>{"SPEECH\\B.WAV"});
    EXPECT_EQ(Files("Bye"), std::vector<std::string>{"SPEECH\\C.WAV"});
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// The file has no blocks: a brace in a comment ends nothing, and the rest of
// the comment stays comment text, key words and all.
TEST_F(ScriptTalkTest, ACommentHoldingABraceStaysAComment) {
    m_dir.Write(kTalkFile,
                "SCRIPTTALK_VERSION 1.0\n"
                "// } ScriptTalk Fake Number 1 Filename \"speech/fake.wav\"\n"
                "ScriptTalk Hello Number 1 Filename \"speech/a.wav\"\n"
                "/* } Filename \"speech/b.wav\" */ } ScriptTalk Bye Number 1 Filename \"speech/c.wav\"\n");
    ScriptTalkResourceMgr::Init();
    EXPECT_EQ(ScriptTalkResourceMgr::Lines().size(), 2u);
    EXPECT_EQ(ScriptTalkResourceMgr::FindLine("Fake"), -1);
    EXPECT_EQ(Files("Hello"), std::vector<std::string>{"SPEECH\\A.WAV"});
    EXPECT_EQ(Files("Bye"), std::vector<std::string>{"SPEECH\\C.WAV"});
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(ScriptTalkTest, AWrongVersionIsReportedAndReadAnyway) {
    m_dir.Write(kTalkFile, "SCRIPTTALK_VERSION 2.0\nScriptTalk Hello Number 1 Filename \"speech/a.wav\"\n");
    ScriptTalkResourceMgr::Init();
    EXPECT_EQ(Files("Hello"), std::vector<std::string>{"SPEECH\\A.WAV"});
    EXPECT_EQ(Errors(), std::vector<std::string>{"ScriptTalkResourceMgr::Init(): ScriptTalk.txt is the wrong version "
                                                 "for this code build! Please get the latest.\n"});
    ScriptTalkResourceMgr::Free();
    m_dir.Write(kTalkFile, "");
    ScriptTalkResourceMgr::Init();
    EXPECT_TRUE(ScriptTalkResourceMgr::Lines().empty());
}

// Lines are counted after the version, and read from there: text above it
// that names the file (outside a comment) is no line, and every line keeps
// its own files.
TEST_F(ScriptTalkTest, AHeaderAboveTheVersionShiftsNoLine) {
    m_dir.Write(kTalkFile, "ScriptTalk.txt: the instructor's lines\nSCRIPTTALK_VERSION 1.0\n"
                           "ScriptTalk Hello Number 1 Filename \"speech/a.wav\"\n"
                           "ScriptTalk Bye Number 1 Filename \"speech/b.wav\"\n");
    ScriptTalkResourceMgr::Init();
    ASSERT_EQ(ScriptTalkResourceMgr::Lines().size(), 2u);
    EXPECT_EQ(Files("Hello"), std::vector<std::string>{"SPEECH\\A.WAV"});
    EXPECT_EQ(Files("Bye"), std::vector<std::string>{"SPEECH\\B.WAV"});
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// Each trigger says a file of the line picked at random, looking at the
// nearest living human nearer than 6000; the volume goes out as read, and the
// instructor's end of speech triggers the next object.
TEST_F(ScriptTalkTest, AnInstructorSaysTheLineAndAnswersWhenDone) {
    m_dir.Write(kTalkFile, "SCRIPTTALK_VERSION 1.0\nScriptTalk Hello Number 3\n"
                           "Filename \"speech/a.wav\" Filename \"speech/b.wav\" Filename \"speech/c.wav\"\n");
    aiPlayer* instructor = PlaceNpc("Scripted", Vector3(), 0, {{"Name", "Instructor"}});
    ASSERT_NE(instructor, nullptr);
    kntest::OrderListener* next = Listener("Next");
    core().ClearErrors();
    auto* talk = dynamic_cast<ScriptTalk*>(engine.HandleToObject(engine.CreateWorldObject(
        {"ScriptTalk",
         {{"Name", "Say"}, {"WhoSpeaks", "Instructor"}, {"WhatToSay", "Hello"}, {"VolumePercent", "150"}, {"TriggerWhenDone", "Next"}}})));
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{"ScriptTalk::OnPrecreate(): object Say volume is not in range 0-100\n"});
    Run(0.2f);
    Player* far = MakeHuman(1, Vector3(0.0f, -30.0f, 6000.0f));
    Sounds();
    far->m_PlayerEyePosition = Vector3(0.0f, 0.0f, 6000.0f);

    std::set<std::string> heard;
    for (int i = 0; i < 30; ++i) {
        UTIL_TriggerObject(nullptr, talk->m_hObject);
        for (const Said& said : Sounds()) {
            heard.insert(said.file);
            EXPECT_EQ(said.lookAt, nullptr);
            EXPECT_EQ(said.volume, 150);
        }
    }
    EXPECT_EQ(heard, (std::set<std::string>{"SPEECH\\A.WAV", "SPEECH\\B.WAV", "SPEECH\\C.WAV"}));

    Player* near = MakeHuman(1, Vector3(0.0f, -30.0f, 5999.0f));
    near->m_PlayerEyePosition = Vector3(0.0f, 0.0f, 5999.0f);
    UTIL_TriggerObject(nullptr, talk->m_hObject);
    const std::vector<Said> said = Sounds();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].lookAt, near->m_hObject);

    next->heard.clear();
    core().SetTime(core().Time() + 0.5f);
    instructor->Think();  // an empty file: the speech ends at the next step
    EXPECT_EQ(next->Ids(), std::vector<uint8_t>{MID_TRIGGER});
}

// No speaker, a line matching nothing (case counts) or a line without files: nothing is said.
TEST_F(ScriptTalkTest, NothingIsSaidWithoutSpeakerOrFiles) {
    m_dir.Write(kTalkFile, "SCRIPTTALK_VERSION 1.0\nScriptTalk Hello Number 1 Filename \"speech/a.wav\"\n"
                           "ScriptTalk Quiet Number 0\n");
    aiPlayer* instructor = PlaceNpc("Scripted", Vector3(), 0, {{"Name", "Instructor"}});
    ASSERT_NE(instructor, nullptr);
    struct Case {
        const char* name;
        const char* who;
        const char* what;
        bool fromInstructor;
        size_t said;
    } cases[] = {
        {"the sender speaks", "", "Hello", true, 1},
        {"no speaker at all", "", "Hello", false, 0},
        {"case differs", "Instructor", "hello", false, 0},
        {"no files", "Instructor", "Quiet", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectHandle talk =
            engine.CreateWorldObject({"ScriptTalk", {{"WhoSpeaks", c.who}, {"WhatToSay", c.what}}});
        Run(0.2f);
        Sounds();
        UTIL_TriggerObject(c.fromInstructor ? instructor->m_hObject : nullptr, talk);
        EXPECT_EQ(Sounds().size(), c.said);
        instructor->m_Speaking = 0;
    }
}

// A trigger before the line's first update (an object updated earlier in the
// same frame) is said by the named speaker, not by the sender.
TEST_F(ScriptTalkTest, ALineTriggeredBeforeTheFirstUpdateIsSaidByItsSpeaker) {
    m_dir.Write(kTalkFile, "SCRIPTTALK_VERSION 1.0\nScriptTalk Hello Number 1 Filename \"speech/a.wav\"\n");
    aiPlayer* instructor = PlaceNpc("Scripted", Vector3(), 0, {{"Name", "Instructor"}});
    ASSERT_NE(instructor, nullptr);
    auto* speaker = dynamic_cast<Speaker*>(engine.HandleToObject(engine.CreateWorldObject({"Speaker", {{"Name", "Box"}}})));
    ASSERT_NE(speaker, nullptr);
    const ObjectHandle talk =
        engine.CreateWorldObject({"ScriptTalk", {{"WhoSpeaks", "Box"}, {"WhatToSay", "Hello"}}});
    core().ClearSentMessages();
    UTIL_TriggerObject(instructor->m_hObject, talk);
    EXPECT_EQ(speaker->m_hRequester, talk);
    EXPECT_EQ(instructor->m_hSpeechOrderer, nullptr);
}

// A line that orders itself again when it is done (a reminder repeated until
// the player comes), cut by another line on the same speaker: the other line
// is said and runs, the repeating one is told once and stops there.
TEST_F(ScriptTalkTest, ALineThatRepeatsItselfIsCutByAnother) {
    m_dir.Write(kTalkFile, "SCRIPTTALK_VERSION 1.0\nScriptTalk Nag Number 1 Filename \"speech/a.wav\"\n"
                           "ScriptTalk Other Number 1 Filename \"speech/b.wav\"\n");
    aiPlayer* instructor = PlaceNpc("Scripted", Vector3(), 0, {{"Name", "Instructor"}});
    ASSERT_NE(instructor, nullptr);
    auto* speaker = dynamic_cast<Speaker*>(engine.HandleToObject(engine.CreateWorldObject({"Speaker", {{"Name", "Box"}}})));
    ASSERT_NE(speaker, nullptr);
    struct Case {
        const char* who;
        ObjectHandle* orderer;  // the running line's orderer
    } cases[] = {{"Instructor", &instructor->m_hSpeechOrderer}, {"Box", &speaker->m_hRequester}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const ObjectHandle nag = engine.CreateWorldObject(
            {"ScriptTalk", {{"Name", "Nag"}, {"WhoSpeaks", c.who}, {"WhatToSay", "Nag"}, {"TriggerWhenDone", "Nag"}}});
        const ObjectHandle other =
            engine.CreateWorldObject({"ScriptTalk", {{"Name", "Other"}, {"WhoSpeaks", c.who}, {"WhatToSay", "Other"}}});
        Run(0.2f);
        UTIL_TriggerObject(nullptr, nag);
        EXPECT_EQ(*c.orderer, nag);
        core().ClearSentMessages();
        UTIL_TriggerObject(nullptr, other);
        EXPECT_EQ(*c.orderer, other);
        EXPECT_EQ(Sent(MID_SOUND).size(), 2u) << "the repeated line once more, then the other";
        engine.RemoveObject(nag);
        engine.RemoveObject(other);
        core().FlushRemovals();
    }
}

}  // namespace
