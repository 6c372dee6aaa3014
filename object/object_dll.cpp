#include "object/object_dll.h"

#include <cstdlib>
#include <new>

#include "common/engine_binding.h"
#include "common/player_class_table.h"
#include "object/ai_services.h"
#include "object/game_server_shell.h"

void* g_hObjectDLLInstance = nullptr;
EngineServer* g_pObjectDLLEngine = nullptr;
ClassListNode* ClassList = nullptr;
ClassArrayAllocFn g_pfnClassArrayAlloc = std::malloc;

namespace {

ClassDefinition** g_pClassArray = nullptr;

struct ExitHandlers {
    ExitHandlers() { std::atexit(FreeClassArray); }
} g_ExitHandlers;

}  // namespace

void FreeClassArray() {
    std::free(g_pClassArray);
    g_pClassArray = nullptr;
}

KN_EXPORT void SetInstanceHandle(void* instance) { g_hObjectDLLInstance = instance; }

KN_EXPORT int GetServerShellVersion() { return 2; }

KN_EXPORT void GetServerShellFunctions(CreateServerShellFn* create, DestroyServerShellFn* destroy) {
    *create = CreateServerShell;
    *destroy = DestroyServerShell;
}

// Hands the engine every registered record, last registered first. A failed
// allocation reports no classes rather than a null array with a count.
KN_EXPORT ClassDefinition** ObjectDLLSetup(int* count, EngineServer* engine, int* version) {
    PlayerClassTable::TransposeSpeeds();  // the module's start-up step: the class speeds row-major
    *version = 1;
    g_pObjectDLLEngine = engine;

    int total = 0;
    for (ClassListNode* node = ClassList; node; node = node->m_pNext) ++total;

    g_pClassArray = static_cast<ClassDefinition**>(g_pfnClassArrayAlloc(sizeof(ClassDefinition*) * total));
    if (!g_pClassArray && total > 0) {
        *count = 0;
        return nullptr;
    }

    int stored = 0;
    for (ClassListNode* node = ClassList; node; node = node->m_pNext) g_pClassArray[stored++] = node->m_pClass;
    *count = stored;
    return g_pClassArray;
}

ServerShellBase* CreateServerShell(EngineServer* engine) {
    g_pEngine = engine;
    return new (std::nothrow) GameServerShell();
}

// The world manager ends with the server: the next shell starts from a fresh one.
// No shell: nothing ends.
void DestroyServerShell(ServerShellBase* shell) {
    if (!shell) return;
    delete shell;
    aiWorldManager::Shutdown();
}
