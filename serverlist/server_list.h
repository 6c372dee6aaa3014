// The server-list client: fetches the internet list from a master server over
// TCP or finds LAN servers by a UDP broadcast, then asks every server for its
// status, a few at a time, and reports each complete answer through the
// owner's callback. Driven by polling: the owner calls SdkServerList_Think once
// a frame; no step waits on a socket or a name lookup.
//
// Everything the network sends is outside input: the servers kept per list,
// the keys kept per server and the text kept per list are capped, and a
// listing ends after a time-out or a byte budget even without its end mark.
#pragma once

#include <cstdint>

struct SdkServerList;
struct SdkServer;

// Results of the list's calls; SdkServerList_ErrorText gives their texts.
enum SdkError : int32_t {
    kSdkNoError = 0,
    kSdkNoSocket = 1,         // "Unable to create socket"
    kSdkNoMaster = 2,         // "Unable to resolve master" (also: no master or key set)
    kSdkMasterReset = 3,      // "Connection to master reset"
    kSdkBusy = 4,             // "Server List is busy"
    kSdkUnexpectedData = 5,   // "Unexpected data in server list"
};

// What the callback reports.
enum SdkMessage : int32_t {
    kSdkStateChanged = 1,   // read the new state with SdkServerList_GetState; server null
    kSdkServerUpdated = 2,  // a server's answer is complete; percentage of servers handed out
};

enum SdkState : int32_t {
    kSdkIdle = 0,
    kSdkListing = 1,    // reaching and reading the master server
    kSdkLanSearch = 2,  // listening to answers of the LAN broadcast
    kSdkQuerying = 3,   // asking each server for its status
};

// The query each server is sent.
enum SdkQueryType : int32_t {
    kSdkQueryBasic = 0,
    kSdkQueryInfo = 1,
    kSdkQueryRules = 2,
    kSdkQueryPlayers = 3,
    kSdkQueryInfoRules = 4,
    kSdkQueryStatus = 5,
};

// The owner's callback may call the list's functions, except SdkServerList_Free.
using SdkListCallback = void (*)(SdkServerList* list, int32_t message, void* userData, SdkServer* server,
                                 int32_t percentage);

// Defaults of the list's settings.
constexpr uint16_t kSdkMasterPort = 28900;
constexpr int32_t kSdkMaxServers = 20000;
constexpr int32_t kSdkQueryTimeout = 3000;      // ms a server has to answer
constexpr int32_t kSdkLanListenTime = 3000;     // ms the LAN search listens
constexpr int32_t kSdkGreetingTimeout = 5000;   // ms from the start of a listing to the master's greeting
constexpr int32_t kSdkListingTimeout = 30000;   // ms from the start of a listing to its end mark
constexpr int32_t kSdkMaxKeysPerServer = 256;
constexpr int32_t kSdkMaxTextPerList = 32 << 20;  // bytes the interned texts hold on the heap
constexpr int32_t kSdkMaxTextPerAnswer = 256 << 10;  // of those, what the texts new in one answer may hold
constexpr int32_t kSdkDatagramsPerSlot = 4;     // read per busy slot and step
constexpr int32_t kSdkLanAnswersPerStep = 64;

// gameName names the game in the list request, validateGameName in the
// validate request; secretKey is the 6-character key of the challenge answer.
// `ignored` is kept for the callers' sake.
SdkServerList* SdkServerList_New(const char* gameName, const char* validateGameName, const char* secretKey,
                                 int32_t parallelQueries, SdkListCallback callback, int32_t ignored,
                                 void* userData);
void SdkServerList_Free(SdkServerList* list);

// The master server as "host[:port]" (port 28900 when absent); empty: none,
// and an internet listing then fails with kSdkNoMaster at once.
void SdkServerList_SetMaster(SdkServerList* list, const char* hostAndPort);
// Where the LAN search sends its broadcast ("255.255.255.255" by default).
void SdkServerList_SetBroadcastAddress(SdkServerList* list, const char* dotted);
// The most servers the list keeps (kSdkMaxServers by default).
void SdkServerList_SetMaxServers(SdkServerList* list, int32_t count);

// Starts an internet listing; SdkServerList_Think carries it on. Failures met
// later (lookup, connection, greeting) come back from SdkServerList_Think, and
// the list goes back to idle.
SdkError SdkServerList_UpdateFromMaster(SdkServerList* list);
// Broadcasts the status query to ports first..last by step and listens.
SdkError SdkServerList_SearchLAN(SdkServerList* list, int32_t firstPort, int32_t lastPort, int32_t step);
// Adds one server ("a.b.c.d", port) or queries a known one again. With async
// 0 it returns only when the list is idle again (never call it so on a thread
// that must not wait). An address that is not dotted IPv4, or one no server
// can have, is refused with kSdkUnexpectedData.
SdkError SdkServerList_AddOrUpdateServer(SdkServerList* list, const char* address, int32_t port, int32_t async,
                                         int32_t queryType);
void SdkServerList_RemoveServer(SdkServerList* list, const char* address, int32_t port);
// True while the list still means to ask the server ("a.b.c.d", port) or
// waits for its answer; false once it answered, timed out or is unknown.
bool SdkServerList_IsAsking(const SdkServerList* list, const char* address, int32_t port);
// One step of the current state: 0; kSdkMasterReset after a failed read of
// the master's list; kSdkNoMaster, kSdkNoSocket, kSdkMasterReset or
// kSdkUnexpectedData when reaching the master failed; kSdkUnexpectedData for
// a null list.
int32_t SdkServerList_Think(SdkServerList* list);
// Ends the running work at the next step.
void SdkServerList_Halt(SdkServerList* list);
// Forgets every server; kSdkBusy while not idle.
SdkError SdkServerList_Clear(SdkServerList* list);
const char* SdkServerList_ErrorText(int32_t error);
int32_t SdkServerList_GetState(const SdkServerList* list);
int32_t SdkServerList_Count(const SdkServerList* list);
// Null outside 0..count-1.
SdkServer* SdkServerList_GetServer(const SdkServerList* list, int32_t index);

// Round trip in ms; 9999 when not measured.
int32_t SdkServer_GetPing(const SdkServer* server);
// True once a whole answer came in; asking again keeps it (and the keys) until
// the new answer replaces them.
bool SdkServer_HasAnswered(const SdkServer* server);
// IPv4 address in network byte order.
uint32_t SdkServer_GetAddress(const SdkServer* server);
const char* SdkServer_GetAddressText(const SdkServer* server);
int32_t SdkServer_GetPort(const SdkServer* server);
// "hostaddr" gives the dotted address; otherwise the stored value or the default.
// A stored value lasts until the list's next step or Clear: copy what is kept.
const char* SdkServer_GetStringValue(const SdkServer* server, const char* key, const char* defaultValue);
// "ping" gives the ping; otherwise the stored value as a decimal number or the default.
int32_t SdkServer_GetIntValue(const SdkServer* server, const char* key, int32_t defaultValue);
// The value of "<key>_<index>".
const char* SdkServer_GetPlayerValue(const SdkServer* server, int32_t index, const char* key,
                                     const char* defaultValue);
