// Fuzzes the lesson snippets: ScriptCodeSnippet objects made from fuzzed
// properties (a snippet name from the table or fuzzed text, arguments that
// name objects of random classes or nothing, numbers, timeouts) in a small
// world of spawners, start points, destructible models and lesson targets,
// then driven by triggers, switches, removals, spawner rounds and frames.
// Nothing may crash or read a removed object.
//
// Input: a byte count of world objects (byte % 6 + 1, each a class byte),
// a count of snippets (byte % 4 + 1, each: name byte (below 22: that table
// name, else a fuzzed name of byte length), argument bytes (each naming
// object n % 8: 6 and 7 name nothing), a 32-bit number, a timeout byte
// (tenths), a done/timeout target byte), then steps (byte each): trigger a
// snippet, MID_SET_ACTIVE to one, remove an object, respawn the spawners,
// hand a spawner's item an owner, a frame of 0.1 s.
//
// Speed: the engine is made once per process; every run removes all objects
// and rewinds the clock, the random state and the client index table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/gun_table.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_flags.h"
#include "fuzz/fuzz_folder.h"
#include "object/class_registry.h"
#include "object/client_index_table.h"
#include "object/destructible.h"
#include "object/equip_item_server.h"
#include "object/gun_server.h"
#include "object/item_spawner.h"
#include "object/lesson_targets.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/script_code_snippet.h"
#include "object/server_utils.h"
#include "object/spawning.h"

namespace {

constexpr size_t kObjectNames = 6;
constexpr size_t kMaxSteps = 64;

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
    uint32_t DWord() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t{Byte()} << (8 * i);
        return value;
    }
    std::string Text() {
        std::string text;
        for (uint8_t n = Byte(); n > 0 && m_At < m_Size; --n) text.push_back(static_cast<char>(Byte()));
        return text;
    }
    bool Done() const { return m_At >= m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

std::string ObjectName(uint8_t byte) { return byte % 8 < kObjectNames ? "O" + std::to_string(byte % 8) : ""; }

standin::WorldObjectDesc WorldObject(uint8_t kind, const std::string& name) {
    switch (kind % 8) {
        case 0: return {"StartPoint", {{"Name", name}}};
        case 1: return {"GunSpawner", {{"Name", name}, {"GunId", "G36"}}};
        case 2: return {"EquipItemSpawner", {{"Name", name}, {"EquipmentId", "Knife"}}};
        case 3: return {"DestructibleModel", {{"Name", name}}};
        case 4: return {"Lesson2BTarget", {{"Name", name}, {"PopupTime", "0"}}};
        case 5: return {"LessonST3Target", {{"Name", name}}};
        case 6: return {"PathCorner", {{"Name", name}, {"Target", name}}};
        default: return {"Lesson3TargetNew", {{"Name", name}, {"ActivateTime", "0"}, {"Team", name}}};
    }
}

template <class T>
T* Live(standin::ServerEngine& engine, ObjectHandle object) {
    return object ? dynamic_cast<T*>(engine.HandleToObject(object)) : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    knfuzz::AddFlags(argc, argv, {knfuzz::kRareFeatureFlag});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder harness;
    static bool ready = [] {
        int count = 0, version = 0;
        ClassDefinition** classes = ObjectDLLSetup(&count, &harness.engine, &version);
        harness.engine.RegisterClasses(classes, count);
        g_pObjectDLLEngine = &harness.engine;
        GunTable::Bind();
        ObjectLists::Reserve();
        // The equipment names are read once, at the first item made: before any run.
        auto* kit = dynamic_cast<EquipItemSpawner*>(harness.engine.HandleToObject(
            harness.engine.CreateWorldObject(WorldObject(2, "warm-up"))));
        if (kit) kit->Respawn();
        harness.engine.RemoveAllObjects();
        return true;
    }();
    (void)ready;
    standin::ServerEngine& engine = harness.engine;
    engine.RemoveAllObjects();
    engine.GetCore().SetTime(0.0f);
    engine.DropRecords();  // the last run's errors, sends and lines, kept by the engine for tests to read
    ClientIndexTable::Clear();
    g_RandomState = RandomState();

    Input in(data, size);
    std::vector<ObjectHandle> objects;
    const size_t objectCount = in.Byte() % kObjectNames + 1;
    for (size_t i = 0; i < objectCount; ++i)
        objects.push_back(engine.CreateWorldObject(WorldObject(in.Byte(), "O" + std::to_string(i))));

    std::vector<ObjectHandle> snippets;
    const size_t snippetCount = in.Byte() % 4 + 1;
    for (size_t i = 0; i < snippetCount; ++i) {
        const uint8_t pick = in.Byte();
        const std::string name = pick < kCodeSnippetCount ? kCodeSnippetNames[pick] : in.Text();
        const std::string arg1 = ObjectName(in.Byte());
        const std::string arg2 = ObjectName(in.Byte());
        const int32_t number = static_cast<int32_t>(in.DWord());
        const uint8_t timeout = in.Byte();
        const uint8_t targets = in.Byte();
        snippets.push_back(engine.CreateWorldObject({"ScriptCodeSnippet",
                                                     {{"Name", "S" + std::to_string(i)},
                                                      {"CodeSnippet", name},
                                                      {"ObjectArg1", arg1},
                                                      {"ObjectArg2", arg2},
                                                      {"NumberArg", std::to_string(number)},
                                                      {"Timeout", std::to_string(timeout / 10.0f)},
                                                      {"TriggerWhenDone", ObjectName(targets)},
                                                      {"TriggerOnTimeout", ObjectName(targets >> 4)}}}));
    }
    engine.RunFrame(0.05f);  // the first updates

    knfuzz::Digest digest;
    for (size_t step = 0; step < kMaxSteps && !in.Done(); ++step) {
        const uint8_t op = in.Byte();
        const uint8_t which = in.Byte();
        const ObjectHandle snippet = snippets[which % snippets.size()];
        const ObjectHandle object = objects[which % objects.size()];
        switch (op % 6) {
            case 0: UTIL_TriggerObject(nullptr, snippet); break;
            case 1:
                if (EngineMessage* message = NewServerMessage()) {
                    message->WriteByte(which >> 4);
                    engine.SendToObject(message, MID_SET_ACTIVE, nullptr, (which & 8) ? object : snippet, 0x80);
                    message->Release();
                }
                break;
            case 2: engine.RemoveObject((which & 8) ? snippet : object); break;
            case 3:
                for (ObjectHandle handle : objects) {
                    if (auto* guns = Live<GunSpawner>(engine, handle)) guns->Respawn();
                    if (auto* kit = Live<EquipItemSpawner>(engine, handle)) kit->Respawn();
                }
                break;
            case 4:
                // The spawner's item worn, in hand, emptied or reloading.
                if (auto* spawner = Live<ItemSpawner>(engine, object)) {
                    if (auto* gun = dynamic_cast<GunServer*>(spawner->CurrentItem())) {
                        gun->m_Magazine = which >> 4;
                        gun->m_Reloading = which & 1;
                        gun->m_FireMode = (which >> 1) & 1;
                    }
                    if (auto* item = dynamic_cast<EquipItemServer*>(spawner->CurrentItem())) {
                        item->m_State = which >> 4;
                        item->m_Active = which & 1;
                    }
                }
                if (auto* model = Live<DestructibleModel>(engine, object)) model->m_Broken = which & 1;
                break;
            default: engine.RunFrame(0.1f); break;
        }
        for (ObjectHandle handle : snippets)
            if (auto* s = Live<ScriptCodeSnippet>(engine, handle)) {
                digest.Add(s->m_Timing);
                digest.Add(s->m_pSnippet ? s->m_pSnippet->m_Armed : 2);
            }
    }
    digest.Add(static_cast<uint32_t>(engine.GetCore().Errors().size()));
    digest.Report(data, size);
    return 0;
}
