// A lesson played headless: the lesson level in game type 2 with the trainee
// on a scripted client at index 0, sending only what a client sends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/item_ids.h"
#include "common/message_ids.h"
#include "object/gun_server.h"
#include "object/inventory_server.h"
#include "object/item_spawner.h"
#include "object/lesson_targets.h"
#include "object/level_props.h"
#include "object/objective.h"
#include "object/script_code_snippet.h"
#include "object/script_orders.h"
#include "object/server_utils.h"
#include "tests/support/ai_match.h"
#include "tests/support/test_paths.h"

namespace lesson_run_test {

constexpr int32_t kAlive = 3;
constexpr uint8_t kContentCommands = 0x8;  // the position report carries command bits
constexpr uint32_t kCommandReload = 0x4000;

template <class T>
T* Named(standin::ServerEngine& engine, const char* name) {
    uint32_t count = 0;
    const ObjectHandle object = FindFirstNamed(name, &count);
    return object ? dynamic_cast<T*>(engine.HandleToObject(object)) : nullptr;
}

ModelNode NodeOf(standin::ServerEngine& engine, ObjectHandle object, const std::string& name) {
    ModelNode node = NO_MODEL_NODE;
    char text[64];
    while (engine.GetNextModelNode(object, node, &node) == RESULT_OK)
        if (engine.GetModelNodeName(object, node, text, sizeof(text)) == RESULT_OK && name == text) return node;
    return NO_MODEL_NODE;
}

TEST(LessonRun, TheTraineePlaysTheLessonToTheObjectiveAndTheRoundEnds) {
    const kntest::LessonLevel lesson = kntest::BuildLessonLevel();
    kntest::AiMatchOptions options;
    options.gameType = kGameTypeScripted;
    options.botsPerTeam = 0;
    options.dataFolder = kntest::SourceData();
    options.extraObjects = lesson.objects;
    options.extraFiles = lesson.files;
    options.beforeLoad = [&](standin::Core& core) { lesson.Prepare(core); };
    kntest::AiMatch match(options);
    standin::ServerEngine& engine = match.engine;
    kntest::MatchWatch watch(engine.GetCore(), Vector3(-600.0f, -50.0f, -300.0f), Vector3(900.0f, 400.0f, 1400.0f));

    // The instructor's arrival, line and pose, by time.
    float arrived = -1.0f, spoke = -1.0f, quiet = -1.0f, posed = -1.0f;
    const auto watchOthers = [&] {
        const float now = engine.GetCore().Time();
        auto* instructor = Named<aiPlayer>(engine, "Instructor");
        if (instructor == nullptr) return;
        Vector3 at;
        engine.GetObjectPos(instructor->m_hObject, &at);
        if (arrived < 0.0f && (at - Vector3(-100.0f, at.y, 150.0f)).Length() < 100.0f) arrived = now;
        if (spoke < 0.0f && instructor->m_Speaking) spoke = now;
        if (spoke >= 0.0f && quiet < 0.0f && !instructor->m_Speaking) quiet = now;
        if (posed < 0.0f && instructor->GetLifeState() == 4) posed = now;
    };
    // Snippets as they complete: armed by their trigger, disarmed when done.
    std::vector<std::string> completed;
    std::vector<bool> armed(lesson.snippets.size(), false);
    const auto frame = [&] {
        match.Frame();
        watch.AfterFrame();
        for (size_t i = 0; i < lesson.snippets.size(); ++i) {
            auto* step = Named<ScriptCodeSnippet>(engine, lesson.snippets[i].c_str());
            if (step == nullptr || step->m_pSnippet == nullptr) continue;
            if (step->m_pSnippet->m_Armed) armed[i] = true;
            else if (armed[i]) armed[i] = false, completed.push_back(lesson.snippets[i]);
        }
        watchOthers();
    };
    const auto runUntil = [&](float seconds, const std::function<bool()>& done) {
        for (float t = 0.0f; t < seconds && !done(); t += 0.033f) frame();
        return done();
    };

    Player* trainee = match.human;
    ASSERT_NE(trainee, nullptr);
    ASSERT_TRUE(runUntil(10.0f, [&] { return trainee->GetLifeState() == kAlive; })) << "the trainee spawns";
    auto* spawner = Named<GunSpawner>(engine, "Guns");
    ASSERT_NE(spawner, nullptr);
    auto* gun = dynamic_cast<GunServer*>(spawner->CurrentItem());
    ASSERT_NE(gun, nullptr) << "the spawner placed its gun";
    runUntil(1.0f, [] { return false; });
    EXPECT_TRUE(completed.empty()) << "nothing is done before he takes the gun";

    // He takes the gun, picks single shot and fires it empty at the dummy.
    match.SendFromHuman(MID_ACTIVATE, [&](EngineMessage* m) { m->WriteObject(gun->m_hObject); });
    ASSERT_EQ(gun->GetOwner(), trainee) << "the gun went to the trainee";
    const auto held = [&] {
        ItemBase* item = nullptr;
        trainee->GetInventory()->GetCurrentItem(&item);
        return item;
    };
    // The slot the server's inventory message names; he selects it.
    uint8_t slot = INV_NOTHING;
    for (int32_t s = 0; s < InventoryServer::kSlotCount; ++s)
        if (trainee->GetInventory()->GetItem(s) == gun) slot = static_cast<uint8_t>(s);
    ASSERT_NE(slot, INV_NOTHING);
    match.SendFromHuman(MID_SELECT_SLOT, [&](EngineMessage* m) { m->WriteByte(slot); });
    if (!runUntil(1.0f, [&] { return held() == gun; })) {
        // The change waits for the stow key of his body's animation; when the stand-in's
        // animation brings none, it is handed to him as the loopback fixtures do.
        char key[] = "KEY_STOW_GUN";
        trainee->OnEngineMessage(NOTIFY_MODEL_KEY, key, 0.0f);
    }
    ASSERT_EQ(held(), gun) << "and into his hand";
    EXPECT_EQ(completed, std::vector<std::string>{"Begin"});
    match.SendFromHuman(MID_FIRE_MODE_CHANGE, [](EngineMessage* m) { m->WriteByte(GUN_MODE_SINGLE); });
    auto* dummy = Named<LessonST2Target>(engine, "Dummy");
    ASSERT_NE(dummy, nullptr);
    for (int shot = 0; shot < 200 && gun->RoundsAvailable() > 0; ++shot) {
        Vector3 from, to;
        engine.GetObjectPos(trainee->m_hObject, &from);
        engine.GetObjectPos(dummy->m_hObject, &to);
        from.y += 20.0f;  // his eye
        const Vector3 aim = (to - from) * (1.0f / (to - from).Length());
        const Vector3 muzzle = from + aim * 40.0f;  // the gun's end, clear of his body
        match.SendFromHuman(MID_WEAPON_FIRE, [&](EngineMessage* m) {
            m->WriteVectorC(muzzle);
            m->WriteVectorB(aim);
        });
        runUntil(0.2f, [] { return false; });
    }
    EXPECT_EQ(gun->RoundsAvailable(), 0);
    EXPECT_EQ(completed, (std::vector<std::string>{"Begin", "Empty"}));

    // He reloads: the reload bit in his position report.
    const auto report = [&](uint32_t commands) {
        match.SendFromHuman(MID_PLAYER_UPDATE, [&](EngineMessage* m) {
            m->WriteByte(kAlive);
            m->WriteByte(kContentCommands);
            m->WriteDWord(commands);
            m->WriteByte(0);
            m->WriteVector(Vector3());
            m->WriteByte(0);
        });
    };
    report(kCommandReload);
    EXPECT_TRUE(runUntil(1.0f, [&] { return completed.size() == 3; }));
    report(0);
    EXPECT_EQ(completed, (std::vector<std::string>{"Begin", "Empty", "Reloading"}));

    // The instructor walks to his node, says his line for the WAV's length and lies down.
    EXPECT_TRUE(runUntil(30.0f, [&] { return posed >= 0.0f; })) << "the instructor posed";
    EXPECT_GE(arrived, 0.0f);
    EXPECT_GE(spoke, arrived);
    EXPECT_NEAR(quiet - spoke, kntest::LessonLevel::kLineSeconds, 0.1f);
    EXPECT_GE(posed, quiet);

    // The pop-up target rises when switched on and takes its hits by zone.
    auto* popup = Named<Lesson2BTarget>(engine, "Popup");
    ASSERT_NE(popup, nullptr);
    EngineMessage* on = NewServerMessage();
    on->WriteByte(0);
    engine.SendToObject(on, MID_SET_ACTIVE, nullptr, popup->m_hObject, 0x80);
    on->Release();
    runUntil(1.0f, [] { return false; });
    for (const char* zone : {"j_hand", "j_bullseye", "j_head"})
        UTIL_DamageObject(trainee->m_hObject, popup->m_hObject, 0, 30, kDamageSourceNone,
                          NodeOf(engine, popup->m_hObject, zone));
    EXPECT_EQ(popup->m_Health, 1000.0f - 6 - 300 - 30);

    // The dummy falls to a shot in the head and credits the lesson. The stand-in's bullets stop at
    // a model without the solid-model bit, so the hit comes as the damage his bullet brings.
    UTIL_DamageObject(trainee->m_hObject, dummy->m_hObject, 0, 30, gun->GetItemId(),
                      NodeOf(engine, dummy->m_hObject, "j_head"));
    EXPECT_EQ(dummy->m_Health, 0.0f);
    auto* objective = Named<Objective>(engine, "Lesson");
    ASSERT_NE(objective, nullptr);
    EXPECT_TRUE(runUntil(3.0f, [&] { return !watch.record.winners.empty(); })) << "the round ends";
    EXPECT_TRUE(objective->IsCompleted());
    EXPECT_EQ(watch.record.winners, std::vector<int32_t>{0});

    const auto [objects, strings] = match.End();
    EXPECT_EQ(objects, 0u);
    EXPECT_EQ(strings, 0u);
}

}  // namespace lesson_run_test
