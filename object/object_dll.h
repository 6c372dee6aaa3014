// The module's entry surface: the exports the engine binds, the shell's create
// and destroy functions, the module globals and the class list.
#pragma once

#include <cstddef>

#include "platform/engine/module_export.h"
#include "platform/engine/server_module.h"

KN_EXPORT void SetInstanceHandle(void* instance);
KN_EXPORT int GetServerShellVersion();
KN_EXPORT void GetServerShellFunctions(CreateServerShellFn* create, DestroyServerShellFn* destroy);
KN_EXPORT ClassDefinition** ObjectDLLSetup(int* count, EngineServer* engine, int* version);

ServerShellBase* CreateServerShell(EngineServer* engine);
void DestroyServerShell(ServerShellBase* shell);

// Frees the record array handed to the engine; runs at unload.
void FreeClassArray();

// Allocator of the record array (the C heap); tests replace it to make it fail.
using ClassArrayAllocFn = void* (*)(size_t size);
extern ClassArrayAllocFn g_pfnClassArrayAlloc;

extern void* g_hObjectDLLInstance;
extern EngineServer* g_pObjectDLLEngine;

// One static node per registered class; ClassList is the head, null at load.
struct ClassListNode {
    ClassDefinition* m_pClass;
    ClassListNode* m_pNext;
};
extern ClassListNode* ClassList;
