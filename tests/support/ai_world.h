// A server engine with every class of the module registered, a data folder for botnames.txt and helpers to make AI
// characters and plain characters: the fixture of the AI tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/util.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/client_index_table.h"
#include "object/equip_item_server.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/server_utils.h"
#include "platform/standin/standin.h"
#include "tests/support/ai_server_release.h"
#include "tests/support/temp_dir.h"

namespace kntest {

class AiWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        int count = 0, version = 0;
        ClassDefinition** classes = ObjectDLLSetup(&count, &engine, &version);
        engine.RegisterClasses(classes, count);
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        // The attribute reader opens files from the working folder.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        core().SetDataRoot(m_dir.path().string());
        core().SetWriteRoot(m_dir.path().string());
        GunTable::Bind();
        EquipmentTable::Bind();
        ClientIndexTable::Clear();
        ObjectLists::Reserve();
        core().SetTime(10.0f);
        core().SetFrameTime(0.01f);
        aiPlayer::LoadBotNames();
        // A fresh world manager, seeded from a fixed clock so seeded runs repeat.
        UTIL_SetSeedClock([] { return 0x2A2Au; });
        aiWorldManager::Shutdown();
        aiWorldManager::GetBotSight();
        core().ClearConsoleLines();
    }
    void TearDown() override {
        StopShell();
        ReleaseAiServer(engine, m_previous);
    }

    standin::Core& core() { return engine.GetCore(); }

    // A level-placed AI character from its properties (first update run).
    aiPlayer* Place(standin::PropertyValues props) {
        const ObjectHandle handle = engine.CreateWorldObject({"aiPlayer", std::move(props)});
        return handle ? dynamic_cast<aiPlayer*>(engine.HandleToObject(handle)) : nullptr;
    }
    // A placed character of the kind, alive at the position, facing +z.
    aiPlayer* PlaceAlive(const char* kind, const Vector3& at, standin::PropertyValues props = {}) {
        props.emplace_back("AIType", kind);
        props.emplace_back("Pos", Describe(at));
        aiPlayer* ai = Place(std::move(props));
        if (ai == nullptr) return nullptr;
        ai->m_StartPosition = at;
        ai->CreateControllers();
        return ai;
    }
    // A bot as the server shell makes one.
    aiPlayer* MakeBot() {
        ObjectCreateRecord record;
        record.m_UserData = kBotCreateMarker;
        return dynamic_cast<aiPlayer*>(engine.CreateObject(engine.GetClass("aiPlayer"), &record));
    }
    // A plain living character in the player list, a box the segment tests hit.
    Actor* MakeCharacter(const Vector3& at, int32_t life = 3) {
        ObjectCreateRecord record;
        auto* actor = dynamic_cast<Actor*>(engine.CreateObject(engine.GetClass("Actor"), &record));
        if (actor == nullptr) return nullptr;
        MakeSolid(actor->m_hObject, at, Vector3(16.0f, 36.0f, 16.0f));
        actor->m_Position = at;
        actor->m_EyePosition = at;
        actor->m_LifeState = life;
        ObjectLists::AddPlayer(actor);
        return actor;
    }
    // A live bot of the team and specialty standing at the position, solid, in the player list.
    aiPlayer* MakeLiveBot(int32_t team, int32_t specialty, const Vector3& at) {
        aiPlayer* bot = MakeBot();
        if (bot == nullptr) return nullptr;
        bot->CreateControllers();
        bot->SetTeam(team);
        bot->m_Specialty = specialty;
        MakeSolid(bot->m_hObject, at, Vector3(16.0f, 36.0f, 16.0f));
        bot->m_Position = at;
        bot->m_EyePosition = at + Vector3(0.0f, 30.0f, 0.0f);
        bot->m_LifeState = 3;
        ObjectLists::AddPlayer(bot);
        return bot;
    }
    void StopShell() {
        if (m_shell == nullptr) return;
        Log* testLog = g_pServerLog;
        g_pServerLog = m_shellLog;
        m_shell.reset();
        g_pServerLog = testLog == m_shellLog ? nullptr : testLog;
        m_shellLog = nullptr;
    }
    // A running server shell of the game type (0 and 4 are the multiplayer types).
    void StartShell(int32_t type) {
        StopShell();  // the shell's globals are its own: one shell at a time
        m_dir.Write("kestrane/logs/.keep", "");
        Log* testLog = g_pServerLog;
        m_shell.reset(new GameServerShell());
        m_shellLog = g_pServerLog;
        g_pServerLog = testLog;
        for (int i = 0; i < 4; ++i)
            m_shell->m_StartRecord[GameServerShell::kGameTypeOffset + i] = static_cast<uint8_t>(type >> (8 * i));
    }
    void MakeSolid(ObjectHandle object, const Vector3& at, const Vector3& dims) {
        engine.SetObjectPos(object, at);
        engine.Physics()->SetObjectDims(object, dims);
        engine.Common()->SetObjectFlags(object, 0, OF_VISIBLE | OF_RAY_HIT | OF_SOLID);
    }
    void WriteBotNames(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "Name \"Bot" + std::to_string(i) + "\"\n";
        m_dir.Write("kestrane/attributes/botnames.txt", text);
    }
    bool Printed(const std::string& text) {
        for (const std::string& line : core().ConsoleLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string Describe(const Vector3& v) {
        return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
    }

    standin::ServerEngine engine;
    TempDir m_dir;
    std::unique_ptr<GameServerShell> m_shell;
    Log* m_shellLog = nullptr;
    std::filesystem::path m_previous;
};

}  // namespace kntest
