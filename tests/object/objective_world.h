// The match world with the module's objective, equipment and projectile
// classes and sequencers, a recording target that level logic can trigger, an open
// event log, and helpers that build objective descriptions and send the
// object messages reporters send.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/bomb_objective.h"
#include "object/control_point.h"
#include "object/equip_item_server.h"
#include "object/grenade_base.h"
#include "object/objective.h"
#include "object/sequencer.h"
#include "object/vip_objective.h"
#include "tests/object/match_world.h"

namespace kntest {

// Stands in for the level's sequencers and other targets of triggers and reports.
class RecordingTarget : public BaseVirtual {
public:
    void OnTrigger(ObjectHandle) override { ++m_Triggers; }
    void OnMessage(ObjectHandle, uint8_t id, EngineMessage*) override { m_Messages.push_back(id); }

    int m_Triggers = 0;
    std::vector<uint8_t> m_Messages;
};

inline PropertyDefinition g_RecordingTargetProps[] = {NoProperty()};
inline ClassDefinition g_RecordingTargetClass =
    MakeClassDefinition<RecordingTarget>("KnRecordingTarget", &g_ClassDef_BaseVirtual, 0, g_RecordingTargetProps);

using Properties = standin::PropertyValues;

inline standin::WorldObjectDesc Described(const std::string& cls, const std::string& name, const Properties& more) {
    standin::WorldObjectDesc desc{cls, {{"Name", name}}};
    desc.properties.insert(desc.properties.end(), more.begin(), more.end());
    return desc;
}

inline standin::WorldObjectDesc ObjectiveObject(const std::string& name, int tasks, int toComplete,
                                                const Properties& more = {}) {
    Properties properties = {{"Tasks", std::to_string(tasks)}, {"TasksToComplete", std::to_string(toComplete)},
                             {"Description", "IDS_OBJECTIVE_TEST"}};
    properties.insert(properties.end(), more.begin(), more.end());
    return Described("Objective", name, properties);
}

class ObjectiveWorld : public MatchWorld {
protected:
    void SetUp() override {
        MatchWorld::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_Objective,    &g_ClassDef_Defend,        &g_ClassDef_ControlPoint,
                                      &g_ClassDef_CaptureObject, &g_ClassDef_VeryImportantPerson, &g_ClassDef_Bomb,
                                      &g_ClassDef_EquipItemServer, &g_ClassDef_GrenadeBase, &g_RecordingTargetClass,
                                      &g_ClassDef_Sequencer};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        Settings("logevents 1\n");
    }

    // A living player of the team, with a specialty, standing unarmoured at `pos`.
    Player* Standing(uint32_t id, int32_t team, const Vector3& pos, int32_t specialty = 0) {
        Player* player = JoinTeam(id, team, specialty);
        player->Spawn();  // alive with the marks a blast looks for
        player->SetLifeState(3);
        player->SetPreviousLifeState(3);
        player->SetPosition(pos);
        player->UpdateEyePosition();
        player->m_ArmourType = Actor::kArmourNone;
        return player;
    }

    template <class T>
    T* Named(const std::string& name) {
        ObjectHandle found[4];
        const uint32_t count = engine.FindNamedObjects(name.c_str(), found, 4);
        return count > 0 ? dynamic_cast<T*>(engine.HandleToObject(found[0])) : nullptr;
    }
    ObjectHandle HandleOf(const std::string& name) {
        ObjectHandle found[4];
        return engine.FindNamedObjects(name.c_str(), found, 4) > 0 ? found[0] : nullptr;
    }

    // An object message as the reporters send it.
    void Report(const std::string& target, uint8_t id, const Writer& write = {}, ObjectHandle sender = nullptr) {
        auto message = core().NewMessage();
        if (write) write(message.get());
        message->ResetRead();
        engine.SendToObject(message.get(), id, sender, HandleOf(target), 0x80);
    }
    static Writer Bytes(std::vector<uint8_t> bytes) {
        return [bytes](EngineMessage* m) {
            for (uint8_t b : bytes) m->WriteByte(b);
        };
    }
    static Writer Object(ObjectHandle object) {
        return [object](EngineMessage* m) { m->WriteObject(object); };
    }
    static Writer OwnerChange(ObjectHandle team, uint32_t task) {
        return [team, task](EngineMessage* m) {
            m->WriteObject(team);
            m->WriteDWord(task);
        };
    }

    bool Printed(const std::string& text) {
        for (const std::string& line : core().ConsoleLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // The MID_OBJECTIVE_STATE broadcasts, each as its four bytes.
    std::vector<std::vector<uint8_t>> StateBroadcasts() {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& sent : SentToAll(MID_OBJECTIVE_STATE)) out.push_back(sent.bytes);
        return out;
    }
};

}  // namespace kntest
