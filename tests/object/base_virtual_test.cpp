#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/user_flags.h"
#include "object/base_virtual.h"
#include "object/class_registry.h"
#include "object/object_dll.h"
#include "platform/standin/standin.h"

namespace {

// Shared by the recorder and its parts, so their entries interleave in the order of the calls. As
// a global it outlives a test, and has to be emptied before each action that is compared.
std::vector<std::string> g_log;

void LogEntry(const std::string& entry) { g_log.push_back(entry); }

// Eight lower-case digits with leading zeros, so flag words and float bits compare as text. The
// buffer has room for those digits and the terminator.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

// A part that notes whether it heard an engine notification (n) or an object message (m), with the
// number behind it: "first n2" means the part named first heard notification 2.
class LogPart : public ObjectPart {
public:
    explicit LogPart(const char* name) : m_name(name) {}
    uint32_t OnEngineMessage(BaseClass*, uint32_t type, void*, float) override {
        LogEntry(m_name + " n" + std::to_string(type));
        return 1;
    }
    uint32_t OnObjectMessage(BaseClass*, ObjectHandle, uint8_t id, EngineMessage*) override {
        LogEntry(m_name + " m" + std::to_string(id));
        return 1;
    }

private:
    std::string m_name;
};

// Records each operation it receives; two parts, the second added last.
class Recorder : public BaseVirtual {
public:
    // The body runs after both member parts are built, so the addresses handed over are those of
    // living objects, and they stay valid as long as the recorder. The expected logs name second
    // before first: parts hear in reverse order of being added.
    explicit Recorder(uint8_t objectType = OBJTYPE_MODEL) : BaseVirtual(objectType) {
        AddPart(&m_first);
        AddPart(&m_second);
    }

    // Keeps a copy of the record, so the tests can look at it after creation is over. The word is
    // set to 7 so that finding 0 later proves it was cleared after this operation, not just never
    // touched.
    void OnPrecreate(ObjectCreateRecord* record) override {
        m_record = *record;
        m_PrecreateWord = 7;
        LogEntry("Precreate");
    }
    // Asks for an update after 0.05 s; without that request, the frame of 0.1 s in the creation
    // test would not be expected to produce one.
    void OnInitialUpdate(uint32_t bits) override {
        g_pObjectDLLEngine->SetNextUpdate(m_hObject, 0.05f);
        LogEntry("InitialUpdate " + Hex(bits));
    }
    void OnUpdate() override { LogEntry("Update"); }
    void OnTouch(ObjectHandle, uint32_t bits) override { LogEntry("Touch " + Hex(bits)); }
    void OnEngineNotify4(ObjectHandle) override { LogEntry("Notify4"); }
    void OnModelKey(void*) override { LogEntry("ModelKey"); }
    void OnCrush(ObjectHandle) override { LogEntry("Crush"); }
    void OnEngineNotify7(void*, int32_t value) override { LogEntry("Notify7 " + std::to_string(value)); }
    void OnEngineNotify8(void*, int32_t value) override { LogEntry("Notify8 " + std::to_string(value)); }
    void OnEngineNotify9(void*) override { LogEntry("Notify9"); }
    void OnEngineNotify10() override { LogEntry("Notify10"); }
    void OnEngineNotify11(void*) override { LogEntry("Notify11"); }
    void OnEngineNotify13() override { LogEntry("Notify13"); }
    void OnEngineNotify12() override { LogEntry("Notify12"); }
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage*) override {
        // The sender is stored instead of logged because its handle differs from run to run, and
        // is compared separately.
        m_sender = sender;
        LogEntry("Message " + std::to_string(id));
    }
    void OnTrigger(ObjectHandle sender) override {
        m_sender = sender;
        LogEntry("Trigger");
    }
    void OnActivate(ObjectHandle sender) override {
        m_sender = sender;
        LogEntry("Activate");
    }
    void OnDeactivate(ObjectHandle sender) override {
        m_sender = sender;
        LogEntry("Deactivate");
    }
    // The log keeps the order of the parameters, amount, source, extra, which is not the order in
    // which the message carries them.
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override {
        m_sender = sender;
        LogEntry("Damage " + std::to_string(kind) + " " + std::to_string(amount) + " " + std::to_string(source) + " " +
            std::to_string(extra));
    }

    ObjectCreateRecord m_record;
    ObjectHandle m_sender = nullptr;
    LogPart m_first{"first"};
    LogPart m_second{"second"};
};

// Same recorder, creating an engine object of another kind.
class WorldModelRecorder : public Recorder {
public:
    WorldModelRecorder() : Recorder(OBJTYPE_WORLD_MODEL) {}
};

PropertyDefinition g_RecorderProps[] = {
    NoProperty(),
    PropertyDefinition().Init("Name", PROP_TEXT, 0, 0, 0, 0, "", 0),
    PropertyDefinition().Init("Skin", PROP_TEXT, 0, 0, 0, 0, "", 0x4000),
};

// With constinit the definition must be initialised at compile time, so it is ready whatever order
// the dynamic initialisers run in.
constinit ClassDefinition g_RecorderClass =
    MakeClassDefinition<Recorder>("Recorder", &g_ClassDef_BaseVirtual, 0, g_RecorderProps);
constinit ClassDefinition g_WorldModelRecorderClass =
    MakeClassDefinition<WorldModelRecorder>("WorldModelRecorder", &g_ClassDef_BaseVirtual, 0, g_RecorderProps);

// The stand-in, able to answer "Name" outside object creation.
class TestEngine : public standin::ServerEngine {
public:
    // Answers "Name" with a fixed text when asked to, and leaves other names to the base. A record
    // that shows "fromprops" thus proves that the properties were read.
    EngineResult GetPropGeneric(const char* name, PropertyValue* out) override {
        if (m_serveName && std::strcmp(name, "Name") == 0) {
            std::strcpy(out->text, "fromprops");
            return RESULT_OK;
        }
        return ServerEngine::GetPropGeneric(name, out);
    }
    // Off by default, so ordinary creation gets the properties given to it.
    bool m_serveName = false;
};

class BaseVirtualTest : public ::testing::Test {
protected:
    void SetUp() override {
        int count = 0, version = 0;
        // The classes of the object library come from its own entry point and are registered
        // first; the test classes refer to one of them, g_ClassDef_BaseVirtual.
        ClassDefinition** classes = ObjectDLLSetup(&count, &m_engine, &version);
        m_engine.RegisterClasses(classes, count);
        ClassDefinition* testClasses[] = {&g_RecorderClass, &g_WorldModelRecorderClass};
        m_engine.RegisterClasses(testClasses, 2);
        BindEngineInterfaces(&m_engine);
        g_log.clear();
    }

    void TearDown() override {
        // Objects go first, while the class array and the engine pointer they may use on
        // destruction still exist. The pointers are cleared last, so no later test sees the engine
        // of this one.
        m_engine.RemoveAllObjects();
        FreeClassArray();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
    }

    Recorder* Create(const char* className, standin::PropertyValues props = {}) {
        const ObjectHandle handle = m_engine.CreateWorldObject({className, std::move(props)});
        EXPECT_NE(handle, nullptr);
        // The cast is unchecked, so the class name has to be that of Recorder or of a class
        // derived from it. EXPECT_NE does not stop the test, so callers check the result
        // themselves.
        return static_cast<Recorder*>(m_engine.HandleToObject(handle));
    }

    // Sends an object message built by `write` and returns what was logged.
    std::vector<std::string> Send(Recorder* target, uint8_t id, const std::function<void(EngineMessage*)>& write) {
        EngineMessage* message = nullptr;
        m_engine.Common()->CreateMessage(&message);
        write(message);
        // Emptied after the message is built and just before sending, so the result holds nothing
        // but the delivery.
        g_log.clear();
        m_engine.SendToObject(message, id, m_sender, target->m_hObject, 0);
        // Gives back the reference from CreateMessage. The log can be returned at once, because
        // delivery takes place inside SendToObject.
        message->Release();
        return g_log;
    }

    // Starts from 0, so a lookup that writes nothing reads as no flags set.
    uint32_t Flags0(Recorder* object) {
        uint32_t flags = 0;
        m_engine.Common()->GetObjectFlags(object->m_hObject, 0, &flags);
        return flags;
    }

    TestEngine m_engine;
    ObjectHandle m_sender = nullptr;
};

using Log_ = std::vector<std::string>;

// At each stage the parts hear the notification before the object's own operation does: number 0
// comes with Precreate, 1 with the initial update and 2 with an update. The value passed at
// creation reaches the operation as the bit pattern of a float, hence the bit_cast.
TEST_F(BaseVirtualTest, CreationReadsPropertiesAndPartsHearFirst) {
    Recorder* object = Create("Recorder", {{"Name", "crate"}, {"Skin", "wood.dtx;metal.dtx"}});
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(g_log, (Log_{"second n0", "first n0", "Precreate", "second n1", "first n1",
                           "InitialUpdate " + Hex(std::bit_cast<uint32_t>(CREATED_FROM_WORLD))}));
    EXPECT_STREQ(object->m_record.m_Name, "crate");
    // The one Skin text is split at the semicolon into consecutive entries.
    EXPECT_STREQ(object->m_record.m_SkinNames[0], "wood.dtx");
    EXPECT_STREQ(object->m_record.m_SkinNames[1], "metal.dtx");
    EXPECT_EQ(object->m_record.m_ObjectType, OBJTYPE_MODEL);
    EXPECT_EQ(object->m_PrecreateWord, 0u);

    g_log.clear();
    // The frame of 0.1 s passes the 0.05 s asked for in the initial update, so one update is due.
    m_engine.RunFrame(0.1f);
    EXPECT_EQ(g_log, (Log_{"second n2", "first n2", "Update"}));
}

struct PrecreateCase {
    float kind;
    uint16_t recordType;
    const char* name;
    uint16_t resultType;
};

// The kind arrives as a float and is matched exactly: 1.5 reads no properties, though truncated it
// would be 1. Whatever the kind, a record type of 0 is filled with the object's own type, and a
// type already set, such as 9, is kept.
TEST_F(BaseVirtualTest, PrecreateReadsPropertiesOnlyForWorldFileAndStringKinds) {
    Recorder* object = Create("WorldModelRecorder");
    ASSERT_NE(object, nullptr);
    // Switched on after the object exists, so its creation is not affected and just the direct
    // calls below see the served name.
    m_engine.m_serveName = true;
    const PrecreateCase cases[] = {
        {1.0f, 0, "fromprops", OBJTYPE_WORLD_MODEL},
        {2.0f, 0, "fromprops", OBJTYPE_WORLD_MODEL},
        {1.5f, 0, "", OBJTYPE_WORLD_MODEL},
        {0.0f, 0, "", OBJTYPE_WORLD_MODEL},
        {1.0f, 9, "fromprops", 9},  // a kind already chosen stays
    };
    for (const PrecreateCase& c : cases) {
        ObjectCreateRecord record;
        record.m_ObjectType = c.recordType;
        // A value other than 0 going in; the override then writes 7, so the 0 expected afterwards
        // must come from the code that runs after it.
        object->m_PrecreateWord = 3;
        EXPECT_EQ(object->OnEngineMessage(NOTIFY_PRECREATE, &record, c.kind), 1u);
        EXPECT_STREQ(record.m_Name, c.name) << c.kind;
        EXPECT_EQ(record.m_ObjectType, c.resultType) << c.kind;
        EXPECT_EQ(object->m_PrecreateWord, 0u);
    }
}

struct NotifyCase {
    uint32_t type;
    float value;
    const char* entry;  // null: only the parts hear it
};

// The single float is read in two ways. A touch passes its bits on, so 2.5 is logged as 40200000,
// while 7 and 8 convert it to an integer and cut towards zero: -3.9 gives -3 and 3.9 gives 3.
// Numbers without an operation, 14 and 200, still reach the parts and still return 1.
TEST_F(BaseVirtualTest, NotificationsReachTheirOperations) {
    Recorder* object = Create("Recorder");
    ASSERT_NE(object, nullptr);
    const NotifyCase cases[] = {
        {3, 2.5f, "Touch 40200000"}, {4, 0, "Notify4"},       {5, 0, "ModelKey"},    {6, 0, "Crush"},
        {7, -3.9f, "Notify7 -3"},    {8, 3.9f, "Notify8 3"}, {9, 0, "Notify9"},     {10, 0, "Notify10"},
        {11, 0, "Notify11"},         {12, 0, "Notify12"},    {13, 0, "Notify13"},   {14, 0, nullptr},
        {200, 0, nullptr},
    };
    for (const NotifyCase& c : cases) {
        g_log.clear();
        EXPECT_EQ(object->OnEngineMessage(c.type, nullptr, c.value), 1u);
        const std::string type = std::to_string(c.type);
        Log_ expected = {"second n" + type, "first n" + type};
        if (c.entry) expected.push_back(c.entry);
        EXPECT_EQ(g_log, expected) << c.type;
    }
}

// Virtual-table index of a member function (g++: the pointer holds 1 + byte offset).
template <class Member>
size_t SlotOf(Member member) {
    // A member pointer is two words here, and the first encodes the position. For the first
    // operation, behind the two destructor entries, the byte offset with 8-byte pointers is 16 and
    // the word is 17: (17 - 1) / 8 - 1 gives slot 1. This holds for virtual functions; a
    // non-virtual one would store its address instead.
    uintptr_t words[2];
    static_assert(sizeof(member) == sizeof(words));
    std::memcpy(words, &member, sizeof(words));
    // The destructor takes two entries; the operations after it count from slot 1.
    return (words[0] - 1) / sizeof(void*) - 1;
}

TEST_F(BaseVirtualTest, OperationsKeepTheirSlots) {
    using B = BaseVirtual;
    // The list order is the required order of declaration, with notification 13 placed before 12.
    // A virtual function inserted or moved among these shifts the slots after it and fails the
    // comparison.
    const size_t slots[] = {
        SlotOf(&B::OnEngineMessage), SlotOf(&B::OnObjectMessage), SlotOf(&B::GetVolumeRecord),
        SlotOf(&B::OnPrecreate),     SlotOf(&B::OnInitialUpdate), SlotOf(&B::OnUpdate),
        SlotOf(&B::OnTouch),         SlotOf(&B::OnEngineNotify4), SlotOf(&B::OnModelKey),
        SlotOf(&B::OnCrush),         SlotOf(&B::OnEngineNotify7), SlotOf(&B::OnEngineNotify8),
        SlotOf(&B::OnEngineNotify9), SlotOf(&B::OnEngineNotify10), SlotOf(&B::OnEngineNotify11),
        SlotOf(&B::OnEngineNotify13), SlotOf(&B::OnEngineNotify12), SlotOf(&B::OnMessage),
        SlotOf(&B::OnTrigger),       SlotOf(&B::OnActivate),      SlotOf(&B::OnDeactivate),
        SlotOf(&B::OnDamage),
    };
    for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], i + 1);
}

struct MessageCase {
    uint8_t id;
    std::function<void(EngineMessage*)> write;
    const char* entry;  // null: dropped after the parts
};

// The parts hear each message, even one that is then dropped. The sender is a second recorder, so
// its handle cannot be confused with that of the receiver.
TEST_F(BaseVirtualTest, ObjectMessagesReachTheirOperations) {
    Recorder* object = Create("Recorder");
    Recorder* sender = Create("Recorder");
    ASSERT_TRUE(object && sender);
    m_sender = sender->m_hObject;
    // Builds a writer for a damage message with a chosen number of values. With three, the order
    // sent is amount 100, extra 200, source 300, and the operation logs 100 300 200. With two,
    // reading the third overruns the message and the operation is not called.
    const auto damage = [](int dwords) {
        // Captured by value, because the returned writer is called after the outer parameter is
        // gone.
        return [dwords](EngineMessage* m) {
            m->WriteByte(7);
            const uint32_t values[] = {100, 200, 300};  // amount, extra, source as the writer sends them
            for (int i = 0; i < dwords; ++i) m->WriteDWord(values[i]);
        };
    };
    const auto empty = [](EngineMessage*) {};
    const MessageCase cases[] = {
        {MID_TRIGGER, empty, "Trigger"},
        {MID_ACTIVATE, empty, "Activate"},
        {MID_DEACTIVATE, empty, "Deactivate"},
        {MID_DAMAGE, damage(3), "Damage 7 100 300 200"},
        {MID_DAMAGE, damage(2), nullptr},
        {220, empty, "Message 220"},
        {0, empty, "Message 0"},
    };
    for (const MessageCase& c : cases) {
        // Cleared so that a sender left by the previous case cannot satisfy the check below.
        object->m_sender = nullptr;
        const std::string id = std::to_string(c.id);
        Log_ expected = {"second m" + id, "first m" + id};
        if (c.entry) expected.push_back(c.entry);
        EXPECT_EQ(Send(object, c.id, c.write), expected) << int(c.id);
        if (c.entry) {
            EXPECT_EQ(object->m_sender, m_sender) << int(c.id);
        }
    }
}

// Starting flags, the message to send and the flags wanted afterwards. Starting values matter
// because the message changes some bits and must leave the others as they were.
struct VisibilityCase {
    const char* className;
    uint32_t flags0, userFlags;
    int bytes;  // how many of visible and solid are written
    uint8_t visible, solid;
    uint32_t wantFlags0, wantUserFlags;
};

// Traced for the second row: 0x3001 with visible 0 and solid 0 loses 0x1 and 0x2000 and keeps
// 0x1000, giving 0x1000. User flags 0x14 lose 0x10 and keep the unrelated 0x4. Solid sets user bit
// 0x10 on a model but not on a world model, while not solid clears it on both.
TEST_F(BaseVirtualTest, VisibilityMessageSetsFlags) {
    const VisibilityCase cases[] = {
        {"Recorder", 0, 0, 2, 1, 1, 0x3001, 0x10},
        {"Recorder", 0x3001, 0x14, 2, 0, 0, 0x1000, 0x4},
        {"WorldModelRecorder", 0, 0, 2, 1, 1, 0x3001, 0},
        {"WorldModelRecorder", 0x3000, 0x14, 2, 1, 0, 0x1001, 0x4},
        {"Recorder", 0x3000, 0x10, 1, 1, 0, 0x3000, 0x10},  // overrun: dropped
    };
    for (const VisibilityCase& c : cases) {
        Recorder* object = Create(c.className);
        ASSERT_NE(object, nullptr);
        // Flags are written directly after creation, replacing whatever creation gave the object,
        // so each row starts from known bits.
        m_engine.Common()->SetObjectFlags(object->m_hObject, 0, c.flags0);
        m_engine.SetObjectUserFlags(object->m_hObject, c.userFlags);
        const Log_ log = Send(object, MID_VISIBILITY, [&](EngineMessage* m) {
            if (c.bytes > 0) m->WriteByte(c.visible);
            if (c.bytes > 1) m->WriteByte(c.solid);
        });
        // Both bytes must be present before a flag is changed. With one byte the visible value
        // alone is not applied either, and 0x3000 stays 0x3000.
        const bool handled = c.bytes == 2;
        EXPECT_EQ(Flags0(object), c.wantFlags0) << c.className << " " << Hex(c.flags0);
        EXPECT_EQ(m_engine.GetObjectUserFlags(object->m_hObject), c.wantUserFlags) << c.className;
        // Two entries come from the parts. The third shows that a complete visibility message is
        // still handed to OnMessage after the flags are set, as id 236.
        EXPECT_EQ(log.size(), handled ? 3u : 2u);
        if (handled) {
            EXPECT_EQ(log.back(), "Message 236");
        }
    }
}

// Here the starting bits come from a real solid message instead of being written by hand. It sets
// 0x3001; the second message then takes away 0x2000 and leaves 0x1000, so the result is 0x1001.
TEST_F(BaseVirtualTest, NotSolidAfterSolidKeepsRayHit) {
    Recorder* object = Create("Recorder");
    ASSERT_NE(object, nullptr);
    m_engine.Common()->SetObjectFlags(object->m_hObject, 0, 0);
    const auto visibility = [](uint8_t visible, uint8_t solid) {
        // Copies both values, since the writer runs later, inside Send.
        return [=](EngineMessage* m) {
            m->WriteByte(visible);
            m->WriteByte(solid);
        };
    };
    Send(object, MID_VISIBILITY, visibility(1, 1));
    Send(object, MID_VISIBILITY, visibility(1, 0));
    EXPECT_EQ(Flags0(object), 0x1001u);
    EXPECT_EQ(m_engine.GetObjectUserFlags(object->m_hObject) & UF_SOLID_MODEL, 0u);
}

}  // namespace
