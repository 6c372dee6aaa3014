// The training lessons' code-snippet object: runs one built-in snippet chosen
// by name, triggers one object when it is done and another on a timeout.
#pragma once

#include <cstdint>
#include <memory>

#include "object/base_virtual.h"

// One built-in piece of lesson logic, owned by its ScriptCodeSnippet.
class CodeSnippet {
public:
    virtual ~CodeSnippet() = default;
    // Checks and keeps the arguments.
    virtual void OnRealFirstUpdate(ObjectHandle owner, ObjectHandle arg1, ObjectHandle arg2, int32_t number) = 0;
    // True once per arming: the armed flag is cleared.
    virtual bool IsDone();
    virtual void OnTrigger(ObjectHandle sender);
    virtual void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader);
    // Disarms; true when the timeout target is to hear of it.
    virtual bool OnTimeout();

    uint8_t m_Armed = 0;
    uint8_t m_Active = 1;
};

// The snippet names in table order; the index is the snippet number.
constexpr int32_t kCodeSnippetCount = 22;
constexpr int32_t kNoSnippetNumber = 15;  // "LESSON2B": accepted, makes no snippet
extern const char* const kCodeSnippetNames[kCodeSnippetCount];
// The snippet of a number 0-21, or null ("LESSON2B").
std::unique_ptr<CodeSnippet> MakeCodeSnippet(int32_t number);

class ScriptCodeSnippet : public BaseVirtual {
public:
    ScriptCodeSnippet() = default;
    ~ScriptCodeSnippet() override;
    ScriptCodeSnippet(const ScriptCodeSnippet&) = delete;
    ScriptCodeSnippet& operator=(const ScriptCodeSnippet&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnTrigger(ObjectHandle sender) override;

    StringHandle m_hArg1Name = nullptr;
    StringHandle m_hArg2Name = nullptr;
    StringHandle m_hDoneName = nullptr;
    StringHandle m_hTimeoutName = nullptr;
    int32_t m_NumberArg = 1;
    ObjectHandle m_hDoneTarget = nullptr;
    float m_Timeout = 0.0f;
    uint8_t m_Timing = 0;
    float m_TimeLeft = 0.0f;
    ObjectHandle m_hTimeoutTarget = nullptr;
    std::unique_ptr<CodeSnippet> m_pSnippet;
    uint8_t m_FirstUpdatePending = 1;

private:
    // Resolves one name (reported when it finds none or several) and frees it.
    ObjectHandle Resolve(StringHandle* name);
    void FreeNames();
    // The first update's look-ups and the snippet's argument check, once: at
    // that update or at an earlier trigger.
    void ResolveLinks();
};

extern ClassDefinition g_ClassDef_ScriptCodeSnippet;
