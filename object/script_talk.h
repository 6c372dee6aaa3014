// Scripted speech: the line table of "ScriptTalk.txt" (one per module, read
// on first use) and the ScriptTalk object that orders a speaker to say one
// file of its line and triggers the next object when the speech has ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "object/base_virtual.h"

class ScriptTalkResourceMgr {
public:
    static constexpr int32_t kMaxFiles = 64;  // files read per line

    struct Line {
        std::string name;
        // A file name; none for a localized resource the string table lacks.
        std::vector<std::optional<std::string>> files;
    };

    // Reads the table when it is not loaded yet (path under the working folder).
    static void Init(const char* path = kDefaultPath);
    // Forgets the table; the next Init reads the file again.
    static void Free();
    static bool IsLoaded() { return s_Loaded; }
    static const std::vector<Line>& Lines() { return s_Lines; }
    // The first line of exactly that name, or -1.
    static int32_t FindLine(const char* name);
    // A named localized resource becomes its string; other paths stay. A file
    // that cannot be opened, localized or not, is reported and kept.
    static std::optional<std::string> ConvertToActualFilename(const char* path);

    static constexpr char kDefaultPath[] = "kestrane\\attributes\\ScriptTalk.txt";

private:
    static inline bool s_Loaded = false;
    static inline std::vector<Line> s_Lines;
};

class ScriptTalk : public BaseVirtual {
public:
    ScriptTalk() = default;
    ~ScriptTalk() override;
    ScriptTalk(const ScriptTalk&) = delete;
    ScriptTalk& operator=(const ScriptTalk&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnTrigger(ObjectHandle sender) override;

    StringHandle m_hSpeakerName = nullptr;
    StringHandle m_hLookAtName = nullptr;
    StringHandle m_hDoneName = nullptr;
    StringHandle m_hTimeoutName = nullptr;
    ObjectHandle m_hSpeaker = nullptr;
    ObjectHandle m_hLookAt = nullptr;
    int32_t m_Line = -1;  // index into the table, -1 for none
    int32_t m_VolumePercent = 100;
    uint8_t m_Active = 1;
    ObjectHandle m_hDoneTarget = nullptr;
    float m_Timeout = 0.0f;
    uint8_t m_TerminateSound = 0;
    ObjectHandle m_hTimeoutTarget = nullptr;
    uint8_t m_FirstUpdate = 1;

private:
    ObjectHandle NearestHuman(ObjectHandle speaker) const;
    // The first update's look-ups, once: at that update or at an earlier trigger.
    void ResolveLinks();
};

extern ClassDefinition g_ClassDef_ScriptTalk;
