// The module engine as the options' console: kept apart so that the options
// themselves build without a module engine.
#include "common/engine_binding.h"
#include "common/server_options.h"

namespace {

// Keeps no engine pointer of its own and does not test g_pEngine, so the pointer must be set
// before any of these methods runs.
class ModuleEnginePort final : public ConsoleVarPort {
public:
    void RunConsoleString(const char* line) override { g_pEngine->RunConsoleString(line); }
    ConsoleVarHandle GetConsoleVar(const char* name) override { return g_pEngine->GetConsoleVar(name); }
    float GetVarFloat(ConsoleVarHandle var) override { return g_pEngine->GetVarFloat(var); }
    const char* GetVarString(ConsoleVarHandle var) override { return g_pEngine->GetVarString(var); }
    void SetConsoleVarFlags(const char* name, uint32_t flags) override { g_pEngine->SetConsoleVarFlags(name, flags); }
    // The engine's result code is narrowed to a bool: anything but RESULT_OK reads as failure,
    // here and in WriteConfigFile.
    bool RunConfigFile(const char* fileName) override { return g_pEngine->RunConfigFile(fileName) == RESULT_OK; }
    bool WriteConfigFile(const char* fileName, uint32_t flags) override {
        return g_pEngine->WriteConfigFile(fileName, flags) == RESULT_OK;
    }
    void ConsolePrint(const char* text) override { g_pEngine->ConsolePrintText(text); }
};

}  // namespace

ConsoleVarPort& ModuleConsoleVarPort() {
    // Built on the first call, so the port exists even for a ServerOptions constructed during
    // another source file's static initialisation.
    static ModuleEnginePort port;
    return port;
}

ServerOptions::ServerOptions() : ServerOptions(ModuleConsoleVarPort()) {}
