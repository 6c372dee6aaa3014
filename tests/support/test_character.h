// A character and an item for tests of the shared helpers, with every answer
// set directly. On the server the character is a real game object created
// through the stand-in engine; on the client the fake shell hands it out.
#pragma once

#include <memory>
#include <vector>

#include "common/character_base.h"
#include "common/client_shell_seam.h"
#include "common/item_base.h"
#include "platform/standin/standin.h"

#if defined(KN_SERVER_BUILD)
#include "object/class_registry.h"
#endif

namespace kntest {

class TestItem : public ItemBase {
public:
    TestItem(uint32_t row, int32_t kind, int32_t state, bool present) {
        m_TableIndex = row;
        m_Kind = kind;
        m_State = state;
        m_Present = present ? 1 : 0;
    }
    int32_t GetState() const override { return m_State; }

    int32_t m_State = 4;
};

class TestCharacter : public CharacterBase {
public:
    ObjectHandle GetEngineObject() const override { return object; }
    void GetEyePosition(Vector3* out) const override { *out = eye; }
    void GetViewRotation(Rotation* out) const override { *out = view; }
    ItemBase* GetInventoryItem(int slot) const override {
        return slot >= 0 && slot < 11 ? items[slot] : nullptr;
    }
    bool IsAiCharacter() const override { return ai; }
    bool IsBot() const override { return bot; }
#if defined(KN_SERVER_BUILD)
    InventoryServer* GetInventory() const override { return inventory; }
    InventoryServer* inventory = nullptr;
#endif

    ObjectHandle object = nullptr;
    Vector3 eye;
    Rotation view;
    ItemBase* items[11] = {};
    bool ai = false;
    bool bot = false;
};

#if defined(KN_CLIENT_BUILD)
// The client shell's characters by client index.
class FakeClientShell : public ClientShellCharacters {
public:
    FakeClientShell() { g_pClientShellCharacters = this; }
    ~FakeClientShell() override { g_pClientShellCharacters = nullptr; }
    FakeClientShell(const FakeClientShell&) = delete;
    FakeClientShell& operator=(const FakeClientShell&) = delete;

    CharacterBase* GetOtherPlayer(int index) override {
        return index >= 0 && index < kMaxClientIndices ? players[index] : nullptr;
    }
    CharacterBase* players[kMaxClientIndices] = {};
};
#endif

// Creates characters as the build knows them: on the server a registered game
// object behind an engine object, on the client an engine object that the
// shell's character points at.
class CharacterFactory {
public:
#if defined(KN_SERVER_BUILD)
    explicit CharacterFactory(standin::ServerEngine& engine) : m_engine(engine) {
        static PropertyDefinition props[] = {NoProperty()};
        static ClassDefinition cls =
            MakeClassDefinition<TestCharacter>("KnTestCharacter", &g_ClassDef_BaseVirtual, 0, props);
        ClassDefinition* classes[] = {&cls};
        m_engine.RegisterClasses(classes, 1);
    }
#else
    explicit CharacterFactory(standin::ClientEngine& engine) : m_engine(engine) {}
#endif

    // A character whose engine object has the given flag set 0 and user flags.
    TestCharacter* Make(uint32_t flags0, uint32_t userFlags) {
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_MODEL;
        record.m_Flags = flags0;
#if defined(KN_SERVER_BUILD)
        ObjectEntryPoints* game = m_engine.CreateObject(m_engine.GetClass("KnTestCharacter"), &record);
        auto* character = dynamic_cast<TestCharacter*>(game);
        if (character == nullptr) return nullptr;
        character->object = m_engine.ObjectToHandle(game);
#else
        m_owned.push_back(std::make_unique<TestCharacter>());
        TestCharacter* character = m_owned.back().get();
        character->object = m_engine.GetCore().CreatePlainObject(record);
        for (CharacterBase*& slot : m_shell.players) {
            if (slot == nullptr) {
                slot = character;
                break;
            }
        }
#endif
        m_engine.SetObjectUserFlags(character->object, userFlags);
        return character;
    }

private:
#if defined(KN_SERVER_BUILD)
    standin::ServerEngine& m_engine;
#else
    standin::ClientEngine& m_engine;
    FakeClientShell m_shell;
    std::vector<std::unique_ptr<TestCharacter>> m_owned;
#endif
};

}  // namespace kntest
