// The three exports of the client module.
#pragma once

#include "platform/engine/client_module.h"
#include "platform/engine/module_export.h"

KN_EXPORT void* SetInstanceHandle(void* instance);
KN_EXPORT int GetClientShellVersion();
KN_EXPORT CreateClientShellFn* GetClientShellFunctions(CreateClientShellFn* create, DeleteClientShellFn* destroy);
