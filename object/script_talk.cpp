/*
 * Makes a character say a line picked from a text file when the object is triggered.
 * ScriptTalkResourceMgr reads that file once into a shared table of named lines, each with its
 * sound files. At creation a ScriptTalk makes sure the table is loaded and turns its line name
 * into an index. Its first update or first trigger resolves the object names. A trigger then picks
 * a speaker, a random file and someone to look at, and sends them in one message; the speech-done
 * message that comes back triggers the done target.
 */
#include "object/script_talk.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/parse.h"
#include "common/util.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"

namespace {

constexpr float kFirstUpdate = 0.1f;
constexpr uint32_t kOrderFlags = 0x80;
// Both the starting best distance and the limit in NearestHuman, so a human at exactly 6000 is not
// chosen.
constexpr float kLookAtRange = 6000.0f;
constexpr size_t kTextSize = 256;
constexpr char kSource[] = "ScriptTalk";
constexpr char kManagerSource[] = "ScriptTalkResourceMgr";
constexpr char kVersionKey[] = "SCRIPTTALK_VERSION";
constexpr float kVersion = 1.0f;
// The position in this list is also the string id given to LoadStringId, so entries can't be
// reordered on their own.
const char* const kLocalizedNames[] = {"RESOURCE_STRING_HEY_LOOK_OUT_1", "RESOURCE_STRING_HEY_LOOK_OUT_2",
                                       "RESOURCE_STRING_HEY_LOOK_OUT_3", "RESOURCE_STRING_HEY_LOOK_OUT_4"};

PropertyDefinition g_ScriptTalkProps[] = {
    NoProperty(),
    TextProperty("WhoSpeaks", 0x2000),
    TextProperty("LookAt", 0x2000),
    TextProperty("WhatToSay", 0x24000),
    LongProperty("VolumePercent", 100.0f),
    BoolProperty("Active", true),
    TextProperty("TriggerWhenDone", 0x2000),
    RealProperty("Timeout", 0.0f),
    BoolProperty("TerminateSoundOnTimeout", false),
    TextProperty("TriggerOnTimeout", 0x2000),
};

// The editor's list of line names, read from the game folder it passes.
class ScriptTalkPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char* folder, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override {
        // A property other than WhatToSay counts as handled, with no choices added.
        if (propName == nullptr || strcasecmp(propName, "WhatToSay") != 0) return RESULT_OK;
        const std::string path = std::string(folder ? folder : "") + "\\attributes\\ScriptTalk.txt";
        if (!PARSE_OpenFile(path.c_str())) return 1;
        PARSE_FindText(kVersionKey);
        // An exact comparison works here because 1.0 has an exact float value. The editor gives up
        // on another version, while Init reports it and reads on.
        if (PARSE_ReadFloat() != kVersion) {
            PARSE_CloseFile();
            return 1;
        }
        while (count && *count < maxStrings && PARSE_FindKey("ScriptTalk")) {
            char name[kTextSize] = {};
            PARSE_ReadIdentifier(name, sizeof(name));
            AppendEditorChoice(name, strings, count, maxStrings, maxLength);
        }
        PARSE_CloseFile();
        return RESULT_OK;
    }
};

void FreeName(StringHandle* name) {
    // With no engine the handle is only dropped, so the destructor can run after the engine
    // pointer is gone.
    if (*name && g_pEngine) g_pEngine->FreeHString(*name);
    *name = nullptr;
}

// False for a null handle as well as for an empty text, so optional links left blank are skipped.
bool Named(StringHandle name) { return name && g_pEngine->GetHStringText(name)[0] != '\0'; }

void ReportManager(int line, const char* format, const char* text) {
    g_pEngine->SetErrorLocation(kManagerSource, line);
    g_pEngine->ReportError(kManagerSource, format, text);
}

}  // namespace

ClassDefinition g_ClassDef_ScriptTalk = MakeClassDefinition<ScriptTalk>("ScriptTalk", &g_ClassDef_BaseClass, 0x10,
                                                                        g_ScriptTalkProps, &MakeEditorPlugin<ScriptTalkPlugin>);

// Gives the file name to play for a path from the table. One of the four resource names is
// replaced by its localized string: the name ending in 3 is at index 2 and loads string 2. Other
// paths are used as they stand. The result is empty only when a localized string can't be loaded;
// a file that does not exist is reported, and its name is still returned.
std::optional<std::string> ScriptTalkResourceMgr::ConvertToActualFilename(const char* path) {
    StringHandle name = nullptr;
    for (int32_t k = 0; k < 4 && name == nullptr; ++k) {
        if (std::strcmp(path, kLocalizedNames[k]) != 0) continue;
        name = g_pEngine->LoadStringId(k);
        if (name == nullptr) {
            ReportManager(__LINE__, "ScriptTalkResourceMgr::ConvertToActualFilename: localized resource %s not found in DLL\n",
                          path);
            return std::nullopt;
        }
    }
    if (name == nullptr) name = g_pEngine->CreateHString(path);
    // Copied into a std::string because the handle is freed before the return.
    std::string file = name ? g_pEngine->GetHStringText(name) : path;
    if (!ServerSoundUtil::FileExists(name))
        ReportManager(__LINE__, "ScriptTalkResourceMgr::ConvertToActualFilename: file %s not found\n", file.c_str());
    if (name) g_pEngine->FreeHString(name);
    return file;
}

// Two passes: the first counts the lines. "Number" is bounded to 0..64 with
// a report; a file that ends early leaves the rest of a line's files out.
void ScriptTalkResourceMgr::Init(const char* path) {
    // Each ScriptTalk calls this at creation, and only the first successful load reads the file.
    // If the file can't be opened, s_Loaded stays false and the next object tries again.
    if (s_Loaded) return;
    s_Lines.clear();
    if (!PARSE_OpenFile(path)) {
        g_pEngine->ConsolePrint("ERROR: ScriptTalk.txt was not found!");
        return;
    }
    PARSE_FindText(kVersionKey);
    if (PARSE_ReadFloat() != kVersion)
        ReportManager(__LINE__,
                      "ScriptTalkResourceMgr::Init(): %s is the wrong version for this code build! Please get the latest.\n",
                      "ScriptTalk.txt");
    size_t count = 0;
    while (PARSE_FindKey("ScriptTalk")) ++count;
    PARSE_CloseFile();
    if (!PARSE_OpenFile(path)) return;
    // Read from where the count began: a "ScriptTalk" in the text above the
    // version would else be taken for the first line and shift the rest.
    PARSE_FindText(kVersionKey);
    PARSE_ReadFloat();
    // Sized once, before the line pointer is taken. Growing the vector inside the loop could move
    // its elements and leave that pointer dangling.
    s_Lines.resize(count);
    // A line runs from its "ScriptTalk" key to the next one: a count above the
    // files it lists leaves it short instead of taking the next line's files
    // and passing that line's name, which lost it from the table.
    Line* line = nullptr;
    size_t next = 0;
    size_t files = 0;
    char key[kTextSize];
    for (;;) {
        // The file has no blocks: a brace, in a comment or not, ends nothing.
        if (!PARSE_NextKey(key, sizeof(key))) break;
        if (std::strcmp(key, "ScriptTalk") == 0) {
            // Keeps the second pass inside the table, should it meet more keys than the first one
            // counted.
            if (next >= s_Lines.size()) break;
            line = &s_Lines[next++];
            char name[kTextSize] = {};
            PARSE_ReadIdentifier(name, sizeof(name));
            line->name = name;
            // Until this line's own Number is read no file is accepted, so a Filename placed
            // before Number is read and dropped.
            files = 0;
        } else if (std::strcmp(key, "Number") == 0 && line) {
            int32_t wanted = PARSE_ReadInt();
            if (wanted < 0 || wanted > kMaxFiles) {
                g_pEngine->SetErrorLocation(kManagerSource, __LINE__);
                g_pEngine->ReportError(kManagerSource,
                                       "ScriptTalkResourceMgr::Init(): line %s lists %d files; 0 to %d are read\n",
                                       line->name.c_str(), wanted, kMaxFiles);
                // A Number of -3 becomes 0 and one of 70 becomes 64, so the line stays in the
                // table with its files cut to that bound.
                wanted = wanted < 0 ? 0 : kMaxFiles;
            }
            files = static_cast<size_t>(wanted);
            line->files.reserve(files);
        } else if (std::strcmp(key, "Filename") == 0) {
            // Read even when not kept, so the words of its path are no keys.
            char file[kTextSize] = {};
            PARSE_ReadPath(file, sizeof(file));
            // With Number 2 and three Filename keys, the third is read but not kept. An empty
            // result from ConvertToActualFilename is stored too and uses up one of the places.
            if (line && line->files.size() < files) line->files.push_back(ConvertToActualFilename(file));
        }
    }
    PARSE_CloseFile();
    s_Loaded = true;
}

// Clearing s_Loaded lets a later Init read the file again. Objects keep their line index across
// this, so until then OnTrigger finds the table empty and says nothing.
void ScriptTalkResourceMgr::Free() {
    s_Lines.clear();
    s_Lines.shrink_to_fit();
    s_Loaded = false;
}

int32_t ScriptTalkResourceMgr::FindLine(const char* name) {
    // Case-sensitive, and the first of two lines with the same name wins. The index holds only for
    // the table as loaded now.
    for (size_t i = 0; i < s_Lines.size(); ++i)
        if (s_Lines[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

ScriptTalk::~ScriptTalk() {
    for (StringHandle* name : {&m_hSpeakerName, &m_hLookAtName, &m_hDoneName, &m_hTimeoutName}) FreeName(name);
}

void ScriptTalk::OnPrecreate(ObjectCreateRecord* record) {
    // Has to come before FindLine below, which searches the table this fills.
    ScriptTalkResourceMgr::Init();
    m_hSpeakerName = ReadNameProp("WhoSpeaks");
    m_hLookAtName = ReadNameProp("LookAt");
    char line[kTextSize] = {};
    ReadTextProp("WhatToSay", line);
    m_Line = ScriptTalkResourceMgr::FindLine(line);
    ReadLongProp("VolumePercent", &m_VolumePercent);
    // Only a report: the value is kept as read.
    if (m_VolumePercent < 0 || m_VolumePercent > 100) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kSource, "ScriptTalk::OnPrecreate(): object %s volume is not in range 0-100\n",
                               record ? record->m_Name : "");
    }
    bool value = false;
    if (ReadBoolProp("Active", &value)) m_Active = value;
    m_hDoneName = ReadNameProp("TriggerWhenDone");
    ReadRealProp("Timeout", &m_Timeout);
    if (ReadBoolProp("TerminateSoundOnTimeout", &value)) m_TerminateSound = value;
    m_hTimeoutName = ReadNameProp("TriggerOnTimeout");
}

void ScriptTalk::OnInitialUpdate(uint32_t) { g_pEngine->SetNextUpdate(m_hObject, kFirstUpdate); }

void ScriptTalk::OnUpdate() {
    // No further update is asked for, as the look-ups are the only work done here; speech starts
    // from triggers.
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
    ResolveLinks();
}

void ScriptTalk::ResolveLinks() {
    if (!m_FirstUpdate) return;
    m_FirstUpdate = 0;
    m_hSpeaker = ResolveReportedName(kSource, __LINE__, m_hObject, &m_hSpeakerName);
    // The speaker is looked up in any case, the other three only when the level names them.
    if (Named(m_hLookAtName)) m_hLookAt = ResolveReportedName(kSource, __LINE__, m_hObject, &m_hLookAtName);
    if (Named(m_hDoneName)) m_hDoneTarget = ResolveReportedName(kSource, __LINE__, m_hObject, &m_hDoneName);
    if (Named(m_hTimeoutName)) m_hTimeoutTarget = ResolveReportedName(kSource, __LINE__, m_hObject, &m_hTimeoutName);
    for (StringHandle* name : {&m_hSpeakerName, &m_hLookAtName, &m_hDoneName, &m_hTimeoutName}) FreeName(name);
}

// The sender is not checked, and each speech-done message triggers the done target again.
void ScriptTalk::OnMessage(ObjectHandle, uint8_t id, EngineMessage*) {
    if (id == MID_SPEECH_DONE) SendObjectOrder(m_hObject, m_hDoneTarget, MID_TRIGGER, kOrderFlags);
}

// The living human with a client whose eyes are nearest the speaker, nearer than 6000.
ObjectHandle ScriptTalk::NearestHuman(ObjectHandle speaker) const {
    Vector3 from;
    g_pEngine->GetObjectPos(speaker, &from);
    ObjectHandle nearest = nullptr;
    float best = kLookAtRange;
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        const ObjectHandle object = c->GetEngineObject();
        // Characters without a client and those in life state 5 or 6 are passed over.
        if (c->GetClient() == nullptr || c->GetLifeState() == 5 || c->GetLifeState() == 6) continue;
        if (object == nullptr || object == speaker) continue;
        Vector3 eye;
        c->GetEyePosition(&eye);
        const Vector3 d = eye - from;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // With humans at 7000, 900 and 400, the first fails against the 6000 limit, the second
        // becomes the best and the third replaces it. At equal distance the one met first stays.
        if (distance < best) {
            best = distance;
            nearest = object;
        }
    }
    return nearest;
}

// A line that matched nothing, has no files, or has nobody to say it says nothing.
// A trigger before the first update looks the links up first: the named
// speaker says it, not the sender.
void ScriptTalk::OnTrigger(ObjectHandle sender) {
    ResolveLinks();
    // The handle is checked again at each trigger, because the object may have been removed since
    // the look-up. The sender speaks when the named speaker is missing.
    const bool own = m_hSpeaker && g_pEngine->HandleToObject(m_hSpeaker) != nullptr;
    const ObjectHandle speaker = own ? m_hSpeaker : sender;
    if (speaker == nullptr || g_pEngine->HandleToObject(speaker) == nullptr) return;
    const auto& lines = ScriptTalkResourceMgr::Lines();
    // Covers both a name that matched nothing (-1) and an index beyond the table as it is now.
    if (m_Line < 0 || static_cast<size_t>(m_Line) >= lines.size()) return;
    const auto& files = lines[static_cast<size_t>(m_Line)].files;
    if (files.empty()) return;
    // The check for an empty list above keeps this from dividing by zero. With three files a
    // random value of 7 picks index 1.
    const auto& file = files[UTIL_Random() % files.size()];
    ObjectHandle lookAt = m_hLookAt && g_pEngine->HandleToObject(m_hLookAt) ? m_hLookAt : nullptr;
    // A named object to look at comes first, at whatever distance; the nearest human is the
    // fallback. With nobody in range the handle stays null and the order goes out all the same.
    if (lookAt == nullptr) lookAt = NearestHuman(speaker);
    // Null when the chosen entry has no file name; the message is sent with the null string.
    const StringHandle name = file ? g_pEngine->CreateHString(file->c_str()) : nullptr;
    SendObjectOrder(m_hObject, speaker, MID_SCRIPT_TALK, kOrderFlags, [&](EngineMessage* m) {
        // String, object, then volume byte: the receiver has to read them in this order. The byte
        // holds the range 0-100 whole.
        m->WriteHString(name);
        m->WriteObject(lookAt);
        m->WriteByte(static_cast<uint8_t>(m_VolumePercent & 0xFF));
    });
    // Freed only after the send, since the writer above uses the handle while the message is
    // built.
    if (name) g_pEngine->FreeHString(name);
}
