// The built-in lesson snippets a ScriptCodeSnippet runs. Every object a
// snippet keeps is held by handle and looked up live on each use: a gun sold,
// dropped or removed after the first update counts as missing, and a snippet
// whose kept object is missing neither acts nor reports done.
#include <cstdio>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/gun_table.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "object/ai_player.h"
#include "object/control_point.h"
#include "object/destructible.h"
#include "object/equip_item_server.h"
#include "object/gun_server.h"
#include "object/item_spawner.h"
#include "object/lesson_targets.h"
#include "object/level_props.h"
#include "object/script_code_snippet.h"
#include "object/server_utils.h"
#include "object/spawning.h"

namespace {

constexpr char kSource[] = "ScriptCodeSnippet";
constexpr uint32_t kOrderFlags = 0x80;
constexpr uint32_t kClientFlags = 0x81;
constexpr int32_t kWornOnState = 7;

template <class T>
T* Live(ObjectHandle object) {
    if (object == nullptr || g_pEngine == nullptr) return nullptr;
    return dynamic_cast<T*>(g_pEngine->HandleToObject(object));
}

bool Alive(ObjectHandle object) { return object != nullptr && g_pEngine->HandleToObject(object) != nullptr; }

// The item a spawner holds now, as a handle, when the spawner is of that class.
template <class Spawner>
ObjectHandle HeldItem(ObjectHandle spawner) {
    if (Live<Spawner>(spawner) == nullptr) return nullptr;
    ItemBase* item = Live<Spawner>(spawner)->CurrentItem();
    return item ? item->m_hObject : nullptr;
}

// The rounds a gun can still fire: the magazine, plus a chambered round where
// the gun keeps one apart.
int32_t RoundCount(const GunServer& gun) {
    const GunInfo* row = gun.GetRow();
    const bool open = row != nullptr && (row->m_Flags & kGunFlagOpenMagazine) != 0;
    return gun.m_Magazine + (gun.m_Chambered && !open ? 1 : 0);
}

// Snippets that take one object argument say so when given a second.
void ReportSecondArgument(const char* className, ObjectHandle arg2) {
    if (arg2 == nullptr) return;
    g_pEngine->SetErrorLocation(kSource, __LINE__);
    g_pEngine->ReportError(kSource, "%s::OnRealFirstUpdate: Object has an Argument2.  Ignoring.\n", className);
}

// Waits: idle unless armed and active; done once per arming.
class WaitSnippet : public CodeSnippet {
public:
    bool IsDone() override {
        if (!m_Armed || !m_Active || !Holds()) return false;
        m_Armed = 0;
        return true;
    }

protected:
    virtual bool Holds() = 0;
};

// Actions: act at each trigger; done on the next update. Without their object
// they neither act nor arm.
class ActionSnippet : public CodeSnippet {
public:
    void OnTrigger(ObjectHandle) override {
        if (!Act()) return;
        m_Armed = 1;
    }

protected:
    // False when the object it needs is missing.
    virtual bool Act() = 0;
};

class WaitOwnedSnippet : public WaitSnippet {
public:
    explicit WaitOwnedSnippet(bool gun) : m_Gun(gun) {}
    void OnRealFirstUpdate(ObjectHandle, ObjectHandle arg1, ObjectHandle arg2, int32_t) override {
        if (Live<StartPoint>(arg1) == nullptr) return;
        m_hItem = m_Gun ? HeldItem<GunSpawner>(arg2) : HeldItem<EquipItemSpawner>(arg2);
    }

private:
    bool Holds() override {
        ItemBase* item = Live<ItemBase>(m_hItem);
        return item != nullptr && item->GetOwner() != nullptr;
    }
    bool m_Gun;
    ObjectHandle m_hItem = nullptr;
};

class WaitActorHealedSnippet : public WaitSnippet {
public:
    void OnRealFirstUpdate(ObjectHandle, ObjectHandle arg1, ObjectHandle, int32_t) override {
        if (Live<aiPlayer>(arg1)) m_hActor = arg1;
    }

private:
    bool Holds() override {
        aiPlayer* actor = Live<aiPlayer>(m_hActor);
        return actor != nullptr && actor->GetHealth() == actor->GetHealLimit();
    }
    ObjectHandle m_hActor = nullptr;
};

// The gun snippets' common first update: arg 1's gun, the number, the report.
class GunWaitSnippet : public WaitSnippet {
public:
    explicit GunWaitSnippet(const char* className) : m_ClassName(className) {}
    void OnRealFirstUpdate(ObjectHandle, ObjectHandle arg1, ObjectHandle arg2, int32_t number) override {
        m_hGun = HeldItem<GunSpawner>(arg1);
        m_Number = number;
        ReportSecondArgument(m_ClassName, arg2);
    }

protected:
    GunServer* Gun() const { return Live<GunServer>(m_hGun); }
    const char* m_ClassName;
    ObjectHandle m_hGun = nullptr;
    int32_t m_Number = 1;
};

class WaitGunRoundsSnippet : public GunWaitSnippet {
public:
    WaitGunRoundsSnippet() : GunWaitSnippet("WaitGunRoundsSnippet") {}

private:
    bool Holds() override {
        GunServer* gun = Gun();
        return gun != nullptr && RoundCount(*gun) <= m_Number;
    }
};

class WaitGunReloadingSnippet : public GunWaitSnippet {
public:
    WaitGunReloadingSnippet() : GunWaitSnippet("WaitGunReloadingSnippet") {}

private:
    bool Holds() override {
        GunServer* gun = Gun();
        return gun != nullptr && gun->m_Reloading != 0;
    }
};

// A shot is a drop in the round count; both fire modes must see one.
class WaitGunFireWithTriggerGroups2and3Snippet : public GunWaitSnippet {
public:
    WaitGunFireWithTriggerGroups2and3Snippet() : GunWaitSnippet("WaitGunFireWithTriggerGroups2and3Snippet") {}
    // A new try starts from nothing: the modes seen and the count of a try
    // that timed out, or shots fired while the step was idle, do not count.
    void OnTrigger(ObjectHandle sender) override {
        if (!m_Armed) {
            m_LastCount = -1;
            m_SingleSeen = 0;
            m_BurstSeen = 0;
        }
        GunWaitSnippet::OnTrigger(sender);
    }
    bool IsDone() override {
        if (!m_Armed || !m_Active) return false;
        GunServer* gun = Gun();
        if (gun == nullptr) return false;
        const int32_t count = RoundCount(*gun);
        bool done = false;
        if (count < m_LastCount) {
            if (gun->m_FireMode == GUN_MODE_SINGLE) m_SingleSeen = 1;
            if (gun->m_FireMode == GUN_MODE_BURST) m_BurstSeen = 1;
        }
        if (m_SingleSeen && m_BurstSeen) {
            m_SingleSeen = 0;
            m_BurstSeen = 0;
            m_Armed = 0;
            done = true;
        }
        m_LastCount = count;
        return done;
    }

private:
    bool Holds() override { return false; }
    int32_t m_LastCount = -1;
    uint8_t m_SingleSeen = 0;
    uint8_t m_BurstSeen = 0;
};

class ItemEnableSnippet : public ActionSnippet {
public:
    void OnRealFirstUpdate(ObjectHandle, ObjectHandle arg1, ObjectHandle arg2, int32_t number) override {
        m_hItem = HeldItem<GunSpawner>(arg1);
        if (m_hItem == nullptr) m_hItem = HeldItem<EquipItemSpawner>(arg1);
        m_Enable = number > 0;
        ReportSecondArgument("ItemEnableSnippet", arg2);
    }

private:
    bool Act() override {
        ItemBase* item = Live<ItemBase>(m_hItem);
        if (item == nullptr) return false;
        item->SetEnabled(m_Enable);
        return true;
    }
    ObjectHandle m_hItem = nullptr;
    bool m_Enable = true;
};

// Fire (1), reload (2) or fire-mode change (3) switched on the gun; its owner's
// client hears of it.
class GunEnableSnippet : public ActionSnippet {
public:
    GunEnableSnippet(const char* className, uint8_t setting) : m_ClassName(className), m_Setting(setting) {}
    void OnRealFirstUpdate(ObjectHandle, ObjectHandle arg1, ObjectHandle arg2, int32_t number) override {
        m_hGun = HeldItem<GunSpawner>(arg1);
        m_Enable = number > 0;
        ReportSecondArgument(m_ClassName, arg2);
    }

private:
    bool Act() override {
        GunServer* gun = Live<GunServer>(m_hGun);
        if (gun == nullptr) return false;
        if (m_Setting == 1) gun->EnableTrigger(m_Enable);
        if (m_Setting == 2) gun->EnableReload(m_Enable);
        if (m_Setting == 3) gun->EnableFireModeChange(m_Enable);
        CharacterBase* owner = gun->GetOwner();
        ClientHandle client = owner ? owner->GetClient() : nullptr;
        if (client == nullptr) return true;
        EngineMessage* message = NewServerMessage();
        if (message == nullptr) return true;
        message->WriteDWord(gun->m_AttachmentWord);
        message->WriteByte(static_cast<uint8_t>(gun->GetItemId()));
        message->WriteByte(m_Setting);
        message->WriteByte(m_Enable ? 1 : 0);
        for (int slot = INV_PRIMARY_WEAPON; slot <= INV_SIDEARM; ++slot)
            if (owner->GetInventoryItem(slot) == gun) {
                message->WriteByte(static_cast<uint8_t>(slot));
                break;
            }
        SendServerMessage(message, MID_GUN_ENABLE_FLAGS, client, kClientFlags);
        return true;
    }
    const char* m_ClassName;
    uint8_t m_Setting;
    ObjectHandle m_hGun = nullptr;
    bool m_Enable = true;
};

// Broken destructible models, or a lesson target without health.
class WaitTargetDeadSnippet : public WaitSnippet {
public:
    void OnRealFirstUpdate(ObjectHandle, ObjectHandle arg1, ObjectHandle arg2, int32_t number) override {
        if (Live<DestructibleModel>(arg1) || LessonTargetHealth(arg1, nullptr)) m_hTarget = arg1;
        if (Live<DestructibleModel>(arg2)) m_hSecond = arg2;
        m_Number = number;
    }

private:
    bool Holds() override {
        if (!Alive(m_hTarget)) return false;
        int32_t count = 0;
        if (DestructibleModel* model = Live<DestructibleModel>(m_hTarget)) {
            count += model->IsBroken() ? 1 : 0;
            DestructibleModel* second = Live<DestructibleModel>(m_hSecond);
            count += second && second->IsBroken() ? 1 : 0;
        } else {
            float health = 0.0f;
            count = LessonTargetHealth(m_hTarget, &health) && health <= 0.0f ? 1 : 0;
        }
        return count >= m_Number;
    }
    ObjectHandle m_hTarget = nullptr;
    ObjectHandle m_hSecond = nullptr;
    int32_t m_Number = 1;
};

// One order to arg 1 (any object); the payload writer knows the rest.
class OrderSnippet : public ActionSnippet {
public:
    OrderSnippet(const char* className, uint8_t id, bool oneArgument)
        : m_ClassName(className), m_Id(id), m_OneArgument(oneArgument) {}
    void OnRealFirstUpdate(ObjectHandle, ObjectHandle arg1, ObjectHandle arg2, int32_t number) override {
        m_hTarget = arg1;
        m_hSecond = arg2;
        m_Number = number;
        m_AtStartPoint = Live<StartPoint>(arg1) != nullptr;
        if (m_OneArgument) ReportSecondArgument(m_ClassName, arg2);
    }

private:
    bool Act() override {
        if (!Alive(m_hTarget)) return false;
        if (m_Id == MID_HOLSTER_WEAPON && m_AtStartPoint) return true;
        const int32_t number = m_Number;
        const ObjectHandle second = Alive(m_hSecond) ? m_hSecond : nullptr;
        const uint8_t id = m_Id;
        SendObjectOrder(nullptr, m_hTarget, id, kOrderFlags, [&](EngineMessage* message) {
            if (id == MID_FIRE_WEAPON) message->WriteObject(second);
            if (id == MID_DRAW_WEAPON || id == MID_PLANT_BOMB) message->WriteByte(static_cast<uint8_t>(number & 0xFF));
            if (id == MID_HOLSTER_WEAPON || id == MID_SET_BROKEN) message->WriteByte(number > 0 ? 1 : 0);
        });
        return true;
    }
    const char* m_ClassName;
    uint8_t m_Id;
    bool m_OneArgument;
    ObjectHandle m_hTarget = nullptr;
    ObjectHandle m_hSecond = nullptr;
    int32_t m_Number = 1;
    bool m_AtStartPoint = false;
};

// A step that waits for a second trigger after being started.
class WaitForTriggerSnippet : public CodeSnippet {
public:
    void OnRealFirstUpdate(ObjectHandle, ObjectHandle, ObjectHandle, int32_t) override {}
    void OnTrigger(ObjectHandle) override {
        if (m_Armed) m_SecondTrigger = 1;
        m_Armed = 1;
    }
    bool IsDone() override {
        if (!m_Armed || !m_Active || !m_SecondTrigger) return false;
        m_Armed = 0;
        m_SecondTrigger = 0;
        return true;
    }
    bool OnTimeout() override {
        m_SecondTrigger = 0;
        return CodeSnippet::OnTimeout();
    }

private:
    uint8_t m_SecondTrigger = 0;
};

// Worn on (the equipment state 7), or in the owner's hand.
class WaitItemSnippet : public WaitSnippet {
public:
    explicit WaitItemSnippet(bool engaged) : m_Engaged(engaged) {}
    void OnRealFirstUpdate(ObjectHandle, ObjectHandle arg1, ObjectHandle arg2, int32_t) override {
        m_hItem = HeldItem<EquipItemSpawner>(arg1);
        ReportSecondArgument(m_Engaged ? "WaitItemEngagedSnippet" : "WaitItemDeployedSnippet", arg2);
    }

private:
    bool Holds() override {
        ItemBase* item = Live<ItemBase>(m_hItem);
        if (item == nullptr) return false;
        return m_Engaged ? item->GetState() == kWornOnState : item->IsActive();
    }
    bool m_Engaged;
    ObjectHandle m_hItem = nullptr;
};

// Attaches an object (a capture object's item in its place) to a socket of
// another; never reports done.
class ConnectObjectToSocketSnippet : public CodeSnippet {
public:
    void OnRealFirstUpdate(ObjectHandle, ObjectHandle arg1, ObjectHandle arg2, int32_t number) override {
        if (arg1 == nullptr) Report("ConnectObjectToSocketSnippet::OnRealFirstUpdate: No object.\n");
        if (arg2 == nullptr) Report("ConnectObjectToSocketSnippet::OnRealFirstUpdate: No socket object.\n");
        m_hObject = arg1;
        if (CaptureObject* capture = Live<CaptureObject>(arg1)) {
            EquipItemServer* item = capture->GetItem();
            m_hObject = item ? item->m_hObject : nullptr;
        }
        m_hSocketOwner = arg2;
        m_Number = number;
    }
    void OnTrigger(ObjectHandle) override {
        m_Armed = 1;
        if (!Alive(m_hObject) || !Alive(m_hSocketOwner)) return;
        char socket[32] = {};
        std::snprintf(socket, sizeof(socket), "Socket%d", static_cast<int>(m_Number));
        // Triggered again, the object is put on the socket anew, not given a
        // further attachment each time (one that still holds it is ours only
        // when the engine finds it between the same two objects).
        AttachmentHandle current = nullptr;
        if (m_hAttachment && g_pEngine->FindAttachment(m_hSocketOwner, m_hObject, &current) == RESULT_OK &&
            current == m_hAttachment)
            g_pEngine->RemoveAttachment(m_hAttachment);
        m_hAttachment = nullptr;
        g_pEngine->CreateAttachment(m_hSocketOwner, m_hObject, socket, Vector3(), Rotation(), &m_hAttachment);
    }
    bool IsDone() override { return false; }

private:
    static void Report(const char* text) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kSource, "%s", text);
    }
    ObjectHandle m_hObject = nullptr;
    ObjectHandle m_hSocketOwner = nullptr;
    int32_t m_Number = 1;
    AttachmentHandle m_hAttachment = nullptr;
};

using SnippetMaker = std::unique_ptr<CodeSnippet> (*)();

template <class T>
std::unique_ptr<CodeSnippet> Make() {
    return std::make_unique<T>();
}

// The table, in snippet-number order; "LESSON2B" makes none.
const SnippetMaker kSnippetMakers[kCodeSnippetCount] = {
    [] { return std::unique_ptr<CodeSnippet>(new WaitOwnedSnippet(true)); },
    [] { return std::unique_ptr<CodeSnippet>(new WaitOwnedSnippet(false)); },
    &Make<WaitActorHealedSnippet>,
    &Make<WaitGunRoundsSnippet>,
    &Make<WaitGunReloadingSnippet>,
    &Make<ItemEnableSnippet>,
    [] { return std::unique_ptr<CodeSnippet>(new GunEnableSnippet("GunFireEnableSnippet", 1)); },
    [] { return std::unique_ptr<CodeSnippet>(new GunEnableSnippet("GunReloadEnableSnippet", 2)); },
    [] { return std::unique_ptr<CodeSnippet>(new GunEnableSnippet("GunTriggerGroupEnableSnippet", 3)); },
    &Make<WaitTargetDeadSnippet>,
    &Make<WaitGunFireWithTriggerGroups2and3Snippet>,
    [] { return std::unique_ptr<CodeSnippet>(new OrderSnippet("ActorDrawWeaponSnippet", MID_DRAW_WEAPON, true)); },
    [] { return std::unique_ptr<CodeSnippet>(new OrderSnippet("ActorFireSnippet", MID_FIRE_WEAPON, false)); },
    [] { return std::unique_ptr<CodeSnippet>(new OrderSnippet("ActorReloadSnippet", MID_RELOAD_WEAPON, true)); },
    [] { return std::unique_ptr<CodeSnippet>(new OrderSnippet("ActorHolsterSnippet", MID_HOLSTER_WEAPON, true)); },
    nullptr,
    [] { return std::unique_ptr<CodeSnippet>(new OrderSnippet("TargetKillSnippet", MID_SET_BROKEN, false)); },
    &Make<WaitForTriggerSnippet>,
    [] { return std::unique_ptr<CodeSnippet>(new WaitItemSnippet(true)); },
    [] { return std::unique_ptr<CodeSnippet>(new WaitItemSnippet(false)); },
    [] { return std::unique_ptr<CodeSnippet>(new OrderSnippet("BombPlantSelfSnippet", MID_PLANT_BOMB, true)); },
    &Make<ConnectObjectToSocketSnippet>,
};

}  // namespace

std::unique_ptr<CodeSnippet> MakeCodeSnippet(int32_t number) {
    if (number < 0 || number >= kCodeSnippetCount || kSnippetMakers[number] == nullptr) return nullptr;
    return kSnippetMakers[number]();
}
