#include "serverlist/server_list.h"

// Placeholder bodies: the list does nothing yet.

struct SdkServerList {
    int32_t state = kSdkIdle;
};

SdkServerList* SdkServerList_New(const char*, const char*, const char*, int32_t, SdkListCallback, int32_t, void*) {
    return new SdkServerList;
}
void SdkServerList_Free(SdkServerList* list) { delete list; }
void SdkServerList_SetMaster(SdkServerList*, const char*) {}
void SdkServerList_SetBroadcastAddress(SdkServerList*, const char*) {}
void SdkServerList_SetMaxServers(SdkServerList*, int32_t) {}
SdkError SdkServerList_UpdateFromMaster(SdkServerList*) { return kSdkNoMaster; }
SdkError SdkServerList_SearchLAN(SdkServerList*, int32_t, int32_t, int32_t) { return kSdkNoSocket; }
SdkError SdkServerList_AddOrUpdateServer(SdkServerList*, const char*, int32_t, int32_t, int32_t) { return kSdkNoSocket; }
void SdkServerList_RemoveServer(SdkServerList*, const char*, int32_t) {}
int32_t SdkServerList_Think(SdkServerList* list) { return list ? kSdkNoError : kSdkUnexpectedData; }
void SdkServerList_Halt(SdkServerList*) {}
SdkError SdkServerList_Clear(SdkServerList*) { return kSdkNoError; }
const char* SdkServerList_ErrorText(int32_t) { return ""; }
int32_t SdkServerList_GetState(const SdkServerList* list) { return list ? list->state : kSdkIdle; }
int32_t SdkServerList_Count(const SdkServerList*) { return 0; }
SdkServer* SdkServerList_GetServer(const SdkServerList*, int32_t) { return nullptr; }
int32_t SdkServer_GetPing(const SdkServer*) { return 9999; }
uint32_t SdkServer_GetAddress(const SdkServer*) { return 0; }
const char* SdkServer_GetAddressText(const SdkServer*) { return ""; }
int32_t SdkServer_GetPort(const SdkServer*) { return 0; }
const char* SdkServer_GetStringValue(const SdkServer*, const char*, const char* defaultValue) { return defaultValue; }
int32_t SdkServer_GetIntValue(const SdkServer*, const char*, int32_t defaultValue) { return defaultValue; }
const char* SdkServer_GetPlayerValue(const SdkServer*, int32_t, const char*, const char* defaultValue) {
    return defaultValue;
}
