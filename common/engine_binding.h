// Module-wide references to the engine interface and its sub-interfaces,
// bound once before any other game code runs.
#pragma once

#include "platform/engine/engine_interfaces.h"

#if defined(KN_SERVER_BUILD) == defined(KN_CLIENT_BUILD)
#error "Build the shared core with exactly one of KN_SERVER_BUILD and KN_CLIENT_BUILD"
#endif

#if defined(KN_SERVER_BUILD)
using ModuleEngine = EngineServer;
#else
using ModuleEngine = EngineClient;
#endif

extern ModuleEngine* g_pEngine;
extern EngineMath* g_pEngineMath;
extern EngineCommon* g_pEngineCommon;
extern EnginePhysics* g_pEnginePhysics;
extern EngineModel* g_pEngineModel;

// Stores the engine and copies its sub-interface references. Cannot fail.
void BindEngineInterfaces(ModuleEngine* engine);

#if defined(KN_CLIENT_BUILD)
extern EngineTexture* g_pEngineTexture;
extern EngineDraw* g_pEngineDraw;
extern EngineCursor* g_pEngineCursor;

// Set once a fatal error has made the engine quit with a message.
extern bool g_bErrorShown;

// Empties "error.log" and hands the engine the two report callbacks.
void InstallErrorHandlers();
void LogEngineError(const char* first, const char* second, int severity);
void AssertionHandler(const char* location, const char* message);

// Folder that holds "error.log"; empty (the default) is the working directory.
void SetErrorLogFolder(const char* folder);
#endif
