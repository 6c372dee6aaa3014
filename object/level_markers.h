// Small level objects: life-signs markers that a trigger switches, and text
// messages shown on every player's screen when triggered.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class lsdNode : public BaseVirtual {
public:
    lsdNode();
    ~lsdNode() override;
    lsdNode(const lsdNode&) = delete;
    lsdNode& operator=(const lsdNode&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTrigger(ObjectHandle sender) override;

    // Live nodes; a new one takes the count as its index, as the client numbers them.
    static int32_t s_Count;

    bool IndexFitsAByte() const { return m_Index >= 0 && m_Index <= 255; }

    int32_t m_Index = 0;
    int32_t m_Alive = 1;
    uint8_t m_FirstUpdatePending = 1;
};

class Message : public BaseVirtual {
public:
    Message() = default;
    ~Message() override;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnTrigger(ObjectHandle sender) override;

    // The editor's choices for "Text": the message, help and training string names.
    static uint32_t ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                      uint32_t maxLength);

    int32_t m_IsStringId = 0;
    StringHandle m_hText = nullptr;
    int32_t m_StringId = 0;
    Vector3 m_Colour{255.0f, 255.0f, 255.0f};
    float m_Time = 10.0f;
    int32_t m_OneTime = 0;
    int32_t m_Shown = 0;
};

extern ClassDefinition g_ClassDef_lsdNode;
extern ClassDefinition g_ClassDef_Message;
extern ClassDefinition g_ClassDef_ModelCollisionBox;
