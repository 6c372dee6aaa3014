// The server settings: console variables saved to and loaded from
// "kestrane/server.cfg", with the numeric ones mirrored into fields that the
// game rules read directly. Every change is a console line, so the engine's
// variables stay the one record of the settings.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/engine_types.h"

// What the options need of a console. The modules hand over their engine
// (ModuleConsoleVarPort); a program with another engine supplies its own.
class ConsoleVarPort {
public:
    virtual ~ConsoleVarPort() = default;
    virtual void RunConsoleString(const char* line) = 0;
    virtual ConsoleVarHandle GetConsoleVar(const char* name) = 0;  // null when the variable does not exist
    virtual float GetVarFloat(ConsoleVarHandle var) = 0;
    virtual const char* GetVarString(ConsoleVarHandle var) = 0;
    virtual void SetConsoleVarFlags(const char* name, uint32_t flags) = 0;
    virtual bool RunConfigFile(const char* fileName) = 0;
    virtual bool WriteConfigFile(const char* fileName, uint32_t flags) = 0;
    virtual void ConsolePrint(const char* text) = 0;
};

#if defined(KN_SERVER_BUILD) || defined(KN_CLIENT_BUILD)
// The module's engine (g_pEngine, looked up at each call) as a console port.
ConsoleVarPort& ModuleConsoleVarPort();
#endif

class ServerOptions;

enum ServerOptionType : int32_t {
    SOT_TEXT = 0,
    SOT_REAL = 1,
    SOT_INTEGER = 2,
    SOT_BOOLEAN = 3,
};

// One row of ServerOptionTable. A mirrored row names its field: an integer
// field for integer and boolean rows, a float field for real rows.
struct ServerOption {
    const char* name = nullptr;  // null until filled (the extra rows)
    int32_t type = SOT_TEXT;
    const char* defaultText = "";  // type 0; carries its own quotes
    float defaultNumber = 0.0f;    // types 1-3
    int32_t ServerOptions::*intField = nullptr;
    float ServerOptions::*floatField = nullptr;
};

class ServerOptionTable {
public:
    static constexpr int kRowCount = 36;
    // The rotation row: a name pattern, expanded per map index by Load and
    // skipped by ApplyDefaults.
    static constexpr const char* kMapRowName = "map%d";

    // Fills mirrorcash, forceteambalance and the float default of
    // custombandwidth; repeating it changes nothing.
    static void InitExtraRows();
    static const ServerOption& Row(int index);  // 0 <= index < kRowCount
};

constexpr int kDefaultMapCount = 13;
extern const char* const DefaultMapList[kDefaultMapCount];

struct BandwidthPreset {
    const char* name;
    int32_t bytesPerSecond;
};
constexpr int kBandwidthPresetCount = 6;
constexpr int kBandwidthCustom = 5;         // use custombandwidth
constexpr int kDefaultBandwidthPreset = 2;  // "DSL"
extern const BandwidthPreset BandwidthPresets[kBandwidthPresetCount];

constexpr const char* kServerConfigFile = "kestrane/server.cfg";
constexpr uint32_t kSavedVarFlags = 5;    // given to every option variable
constexpr uint32_t kWriteConfigFlags = 4;  // what the save writes
constexpr int kMinPasswordLength = 6;     // a shorter password leaves the server open
constexpr int kMaxStoredPasswordLength = 31;  // what the password getters keep; checks read the whole one
// A rotation longer than this in the settings file is cut here.
constexpr int kMaxMaps = 256;
// Humans and bots share 24 client indices; a server takes at least two.
constexpr int kMinMaxPlayers = 2;
constexpr int kMaxMaxPlayers = 24;

class ServerOptions {
public:
#if defined(KN_SERVER_BUILD) || defined(KN_CLIENT_BUILD)
    ServerOptions();  // over ModuleConsoleVarPort()
#endif
    explicit ServerOptions(ConsoleVarPort& console);
    ServerOptions(const ServerOptions&) = delete;
    ServerOptions& operator=(const ServerOptions&) = delete;

    void ApplyDefaults();
    void Load();
    // The numeric fields again from their variables, which console commands
    // of another module may have changed since the load; a bad value falls
    // back to its default, said on the console unless `sayBad` is false.
    void ReadMirrors(bool sayBad = true);
    // Only the numeric fields whose variables changed since they were last
    // read: another module's console lines (the dedicated host's settings
    // pages, a typed line) reach the game rules as they are run. Cheap enough
    // for every frame; a bad value is said once for each change.
    void ReadChangedMirrors();
    void HoldMaxPlayersInRange();
    // The password-set flag again from "serverpassword", which the host's
    // settings or a console line may have changed since; says nothing.
    void ReadPasswordSet();
    // The map count again from "nummaps", kept within 0 to kMaxMaps; a count
    // out of that range is said when `sayRange` or when the kept count changes.
    void ReadMapCount(bool sayRange = false);
    // True when the settings file was written whole.
    bool Save();
    // Save, with a console line naming the file when it could not be written:
    // said once after each Load until a save works again (shutdown saves twice).
    bool SaveOrSay();

    // The world path of rotation entry `index`; null when it has no variable.
    const char* GetMap(int index);
    void SetMap(int index, const char* world);
    // Whether SetMap stores the text as a name: a line with nothing after
    // "map%d" (an empty or blank name, or one of quotes alone) leaves the
    // variable as it was.
    static bool NamesAMap(const char* world);
    void SetNumMaps(int count);

    void SetFFTeam(float value);
    void SetFFAllies(float value);
    void SetMirrorDamage(int32_t value);
    void SetTKPunish(int32_t value);
    void SetNumTKsToKick(int32_t value);
    void SetNumCivsToKick(int32_t value);
    void SetServerName(const char* text);
    void SetAdminName(const char* text);
    void SetAdminEmail(const char* text);
    void SetServerWebsite(const char* text);
    void SetServerPassword(const char* text);
#if defined(KN_CLIENT_BUILD) || defined(KN_HOST_BUILD)
    void SetRemoteAdminPassword(const char* text);
#endif
    void SetMaxPlayers(int32_t value);
    void SetNumRounds(int32_t value);
    void SetTeamFlip(int32_t value);
    void SetFlipRound(int32_t value);
    void SetMirrorDamagePercent(float value);
    void SetAllowUploads(int32_t value);
    void SetLogEvents(int32_t value);
    void SetVoting(int32_t value);
    void SetPlayerKickVote(float value);
    void SetMapVote(float value);
    void SetAutoTeamBalance(int32_t value);
    void SetIncapacitatedTime(int32_t value);
#if defined(KN_SERVER_BUILD) || defined(KN_HOST_BUILD)
    void SetTimeLimit(int32_t value);
    void SetScoreLimit(int32_t value);
    void SetDedicated(int32_t value);
    void SetKickAfkTime(int32_t value);
    void SetVoip(int32_t value);
    void SetMirrorCash(int32_t value);
    void SetForceTeamBalance(int32_t value);
#endif
#if defined(KN_SERVER_BUILD)
    int32_t GetNoHeartbeatFlag() const { return m_Lan != 0 ? 1 : 0; }
#endif
#if defined(KN_HOST_BUILD)
    // The dedicated host's own settings: the map count starts at 0 until Load.
    void InitHostOptions();
    void SetLan(int32_t value);
    int32_t IsLanOnly() const { return m_Lan != 0 ? 1 : 0; }
    void SetServerBandwidth(int32_t index);
    int32_t GetServerBandwidth() const { return m_ServerBandwidth; }
    void SetCustomBandwidth(int32_t value);
    int32_t GetCustomBandwidth() const { return m_CustomBandwidth; }
#endif
    // Runs "sendbandwidth %d" with the preset's rate (custombandwidth for CUSTOM).
    void SendBandwidth();

    // Texts of the console variables, empty when missing; the returned buffer
    // is overwritten by the next call of the same getter. All but the server
    // name read a single blank as empty.
    const char* GetServerName();
    const char* GetAdminName();
    const char* GetAdminEmail();
    const char* GetServerWebsite();
    const char* GetServerPassword();
    const char* GetRemoteAdminPassword();
    // The texts whole, however long (for settings pages that save them back);
    // valid until the variable changes.
    const char* GetWholeServerName();
    const char* GetWholeAdminName();
    const char* GetWholeAdminEmail();
    const char* GetWholeServerWebsite();
    const char* GetWholeServerPassword();
    const char* GetWholeRemoteAdminPassword();
    // Whether the text is the whole password (not just what the getter's
    // buffer keeps of it). An empty server password matches an empty answer;
    // an empty remote-administration password matches nothing.
    bool IsServerPassword(const char* text);
    bool IsRemoteAdminPassword(const char* text);

    int32_t m_NumMaps = 0;

    // Mirrors of the table's numeric rows.
    int32_t m_TimeLimit = 0;
    int32_t m_NumRounds = 0;
    int32_t m_TeamFlip = 0;
    int32_t m_FlipRound = 0;
    int32_t m_MaxPlayers = 0;
    float m_FFTeam = 0.0f;
    float m_FFAllies = 0.0f;
    int32_t m_MirrorDamage = 0;
    float m_MirrorDamagePercent = 0.0f;
    int32_t m_TKPunish = 0;
    int32_t m_NumTKsToKick = 0;
    int32_t m_NumCivsToKick = 0;
    int32_t m_KickAfkTime = 0;
    int32_t m_Voting = 0;
    float m_PlayerKickVote = 0.0f;
    float m_MapVote = 0.0f;
    int32_t m_AutoTeamBalance = 0;
    int32_t m_LogEvents = 0;
    float m_KATime = 0.0f;
    int32_t m_AllowUploads = 0;
    int32_t m_Dedicated = 0;
    int32_t m_IncapacitatedTime = 0;
    int32_t m_Voip = 0;
    int32_t m_Lan = 0;
    int32_t m_ServerBandwidth = 0;  // index into BandwidthPresets once loaded
    int32_t m_CustomBandwidth = 0;
    int32_t m_MirrorCash = 0;
    int32_t m_ForceTeamBalance = 0;
#if defined(KN_SERVER_BUILD) || defined(KN_HOST_BUILD)
    int32_t m_ScoreLimit = 0;
#endif

    int32_t m_PasswordSet = 0;  // 1 when the server password has at least 6 characters

private:
    void RunLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetInt(int32_t ServerOptions::*field, const char* name, int32_t value);
    void SetFloat(float ServerOptions::*field, const char* name, float value);
    // "+name "text"", or "+name " "" when the text is empty.
    void SetText(const char* name, const char* text);
    const char* WholeText(const char* name, bool blankIsEmpty);
    void ReadText(const char* name, char* buffer, uint32_t capacity, bool blankIsEmpty);
    void UpdatePasswordSet();
    void ReadMirror(int index, ConsoleVarHandle var, bool sayBad);

    ConsoleVarPort& m_Console;
    bool m_SaveFailureSaid = false;
    std::string m_MirrorTexts[ServerOptionTable::kRowCount];  // each mirrored variable's text at its last read

    char m_ServerName[64] = {};
    char m_AdminName[32] = {};
    char m_AdminEmail[48] = {};
    char m_ServerWebsite[48] = {};
    char m_ServerPassword[kMaxStoredPasswordLength + 1] = {};
    char m_RemoteAdminPassword[kMaxStoredPasswordLength + 1] = {};
};
