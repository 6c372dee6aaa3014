// What the engine's server library offers a dedicated-server program: the
// server-manager interface, the four host callbacks, the host information and
// the library's two exports (obtain by version and identifier, release).
#pragma once

#include <cstdint>

#include "platform/engine/engine_interfaces.h"
#include "platform/engine/engine_types.h"

// The callbacks run on the thread that made the engine call which caused them,
// inside that call. Each returns 0.
struct HostCallbacks {
    int32_t (*gameMessage)(const char* text) = nullptr;  // a host text of the game module
    int32_t (*consoleText)(const char* text) = nullptr;  // a console line of the engine
    int32_t (*returnZero2)() = nullptr;
    int32_t (*returnZero4Args)(void*, void*, void*, void*) = nullptr;
};

// HostGame's argument: a zero word, the player limit and the message of the day.
struct HostInfo {
    static constexpr int kMotdSize = 4096;
    int32_t m_Zero = 0;
    int32_t m_MaxPlayers = 0;
    char m_Motd[kMotdSize] = {};
};

// The game-data area of a host's start request: the world name twice, the rest zero.
constexpr uint32_t kHostGameDataSize = 180;
constexpr uint32_t kHostGameDataNameSize = 64;

class ServerManager {
public:
    virtual ~ServerManager() = default;

    virtual int32_t SetHostCallbacks(const HostCallbacks* callbacks) = 0;  // 0 on success; null detaches
    virtual int32_t SetResourceList(const char* const* roots, int32_t count) = 0;  // non-zero on success
    virtual void InitNetworking(void* driver, uint32_t flags) = 0;
    virtual int32_t GetNetServices(NetService** list) = 0;  // 0 on failure
    virtual void SelectNetService(uint32_t id) = 0;
    virtual int32_t FreeNetServices(NetService* list) = 0;  // 1 on success
    virtual int32_t HostGame(const HostInfo* info) = 0;    // 0 on failure
    virtual int32_t StartWorld(const StartGameRequest* request) = 0;  // 0 once the world has started
    virtual int32_t RunFrame(int32_t flags) = 0;  // 0 once the server has ended
    virtual void SendToGameServer(const char* text) = 0;
    virtual int32_t RunConsoleString(const char* line) = 0;
    virtual int32_t KickClient(uint32_t clientId) = 0;
    virtual void GetVersion(int32_t* major, int32_t* minor, int32_t* build) = 0;
    virtual void GetClientPing(uint32_t clientId, float* seconds) = 0;
    virtual void GetTrafficFigures(float* sendRate, float* receiveRate) = 0;

    // The console the settings store runs over.
    virtual int32_t GetConsoleVar(const char* name, ConsoleVarHandle* out, int32_t create) = 0;  // 0 when found
    virtual void GetVarString(ConsoleVarHandle var, char* buffer, uint32_t size) = 0;
    virtual float GetVarFloat(ConsoleVarHandle var) = 0;
    virtual void SetConsoleVarFlags(const char* name, uint32_t flags) = 0;
    virtual int32_t RunConfigFile(const char* fileName) = 0;   // 0 on success
    virtual int32_t WriteConfigFile(const char* fileName, uint32_t flags) = 0;  // 0 on success

    // The files of a folder; null when it cannot be read. Freed with FreeFileList.
    virtual FileEntry* GetFileList(const char* folder) = 0;
    virtual void FreeFileList(FileEntry* list) = 0;
};

constexpr int32_t kServerManagerVersion = 2;
// The interface identifier, as its 16 bytes are stored.
constexpr uint8_t kServerManagerIdentifier[16] = {0x8B, 0x87, 0xBD, 0xF6, 0x76, 0x31, 0x96, 0x41,
                                                  0xB0, 0x8F, 0x40, 0xF3, 0xDC, 0x5A, 0xB3, 0x53};

// The library's exports: obtain (non-zero = failure) and release.
using ObtainServerManagerFn = int32_t (*)(int32_t version, const GameIdentifier* identifier, ServerManager** out);
using ReleaseServerManagerFn = void (*)(ServerManager* manager);
constexpr const char* kObtainServerManagerExport = "KnServerObtain";
constexpr const char* kReleaseServerManagerExport = "KnServerRelease";
