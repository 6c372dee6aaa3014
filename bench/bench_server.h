// The server module on the stand-in engine in a temporary folder, for the
// benchmarks: server.cfg holds the given settings, the given classes are
// registered and the shell loads the given world.
#pragma once

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/temporary_folder.h"
#include "common/engine_binding.h"
#include "object/class_registry.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#include "platform/standin/standin.h"

namespace kn_bench {

class BenchServer {
public:
    BenchServer(const char* settings, std::initializer_list<ClassDefinition*> classes,
                std::vector<standin::WorldObjectDesc> world) {
        standin::Core& core = m_engine.GetCore();
        core.SetDataRoot(m_folder.Path());
        core.SetWriteRoot(m_folder.Path());
        std::filesystem::create_directories(m_folder.Path() + "/kestrane");
        if (std::FILE* file = std::fopen((m_folder.Path() + "/kestrane/server.cfg").c_str(), "w")) {
            std::fputs(settings, file);
            std::fclose(file);
        }
        BindEngineInterfaces(&m_engine);
        g_pObjectDLLEngine = &m_engine;
        std::vector<ClassDefinition*> table(classes);
        m_engine.RegisterClasses(table.data(), static_cast<int>(table.size()));
        m_shell = new GameServerShell();
        m_engine.SetShell(m_shell);
        m_engine.LoadWorld(standin::BuildStartRecord({}), std::move(world));
    }
    ~BenchServer() {
        m_engine.SetShell(nullptr);
        delete m_shell;
        m_engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    TemporaryFolder m_folder;  // first: the engine is made inside it and gone before it goes
    standin::ServerEngine m_engine;
    GameServerShell* m_shell = nullptr;
};

}  // namespace kn_bench
