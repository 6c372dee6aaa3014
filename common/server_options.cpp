// The settings as console variables: defaults, the settings file, the mirrored
// fields and the setters' console lines. Values that reach a console line are
// cleaned so that a setting can never end its own command.
#include "common/server_options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "common/text_clean.h"

namespace {

constexpr size_t kValueSize = 256;  // a value of up to 255 characters
// Room for the longest name, its quotes and a whole value.
constexpr size_t kLineSize = kValueSize + 64;
constexpr size_t kNameSize = 32;

// The map row's name is itself the format string, and it must give the same names as the "map%d"
// lines that ApplyDefaults() and SetMap() run.
void MapVarName(int index, char* out, size_t capacity) {
    std::snprintf(out, capacity, ServerOptionTable::kMapRowName, index);
}

bool IsMapRow(const ServerOption& row) { return std::strcmp(row.name, ServerOptionTable::kMapRowName) == 0; }

// An integer option as its variable's text gives it ("123456789", "20.000000"),
// which a float would round past 2^24; any other text as its float value.
int32_t WholeVarValue(const char* text, float value) {
    if (text) {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
        // otherwise be taken for this number's.
        errno = 0;
        const long long whole = std::strtoll(text, &end, 10);
        // Skips a fraction made only of zeros: "20.000000" ends at the terminator and gives 20,
        // while "20.5" stops at the 5 and takes the float path below.
        if (end != text && *end == '.') {
            ++end;
            while (*end == '0') ++end;
        }
        if (end != text && *end == '\0') {
            // On ERANGE strtoll returns its largest or smallest value, so the sign still tells
            // which end to hold to. "3000000000" fits a long long and gives INT32_MAX through the
            // second test.
            if (errno == ERANGE || whole > INT32_MAX) return whole < 0 ? INT32_MIN : INT32_MAX;
            if (whole < INT32_MIN) return INT32_MIN;
            return static_cast<int32_t>(whole);
        }
    }
    return UTIL_ClampToInt(value);
}

}  // namespace

ServerOptions::ServerOptions(ConsoleVarPort& console) : m_Console(console) {
    // Idempotent; done here as well so that no table user can see the extra rows empty.
    ServerOptionTable::InitExtraRows();
}

// The formatted text is run as a command, so text from outside must go through CleanValue() before
// it gets here. A line longer than the buffer is cut, not refused.
void ServerOptions::RunLine(const char* format, ...) {
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    m_Console.RunConsoleString(line);
}

// Text options use the "+name value" form and numbers the plain one, with six decimals: timelimit
// is run as "timelimit 30.000000", which WholeVarValue() reads back as 30.
void ServerOptions::ApplyDefaults() {
    for (int i = 0; i < ServerOptionTable::kRowCount; ++i) {
        const ServerOption& row = ServerOptionTable::Row(i);
        // The map row stands for a whole series of variables and its name holds a format
        // specifier, so the maps get their defaults from DefaultMapList below.
        if (!row.name || IsMapRow(row)) continue;
        if (row.type == SOT_TEXT)
            RunLine("+%s %s", row.name, row.defaultText);
        else
            RunLine("%s %f", row.name, static_cast<double>(row.defaultNumber));
    }
    for (int i = 0; i < kDefaultMapCount; ++i) RunLine("map%d %s", i, DefaultMapList[i]);
}

// The order matters: the defaults come first so that the file can override them, and the mirrors
// are read before SendBandwidth(), which works from them and not from the variables.
void ServerOptions::Load() {
    m_SaveFailureSaid = false;
    ApplyDefaults();
    m_Console.RunConfigFile(kServerConfigFile);  // a missing file leaves the defaults

    // Read before the marking loop, which uses m_NumMaps as its bound.
    ReadMapCount(true);

    // Every option is marked for the save, whether the engine has its variable yet or not.
    for (int i = 0; i < ServerOptionTable::kRowCount; ++i) {
        const ServerOption& row = ServerOptionTable::Row(i);
        if (!row.name) continue;
        if (!IsMapRow(row)) {
            m_Console.SetConsoleVarFlags(row.name, kSavedVarFlags);
            continue;
        }
        // Only the maps within the count are marked. With nummaps 3 in the file these are map0 to
        // map2; the higher defaults set by ApplyDefaults() are not marked here.
        for (int map = 0; map < m_NumMaps; ++map) {
            char name[kNameSize];
            MapVarName(map, name, sizeof(name));
            m_Console.SetConsoleVarFlags(name, kSavedVarFlags);
        }
    }

    // The query reporter's port and master live in the same file and must
    // survive its save; its key is never written.
    for (const char* name : {"queryport", "masterserver"}) m_Console.SetConsoleVarFlags(name, kSavedVarFlags);

    ReadMirrors();

    UpdatePasswordSet();
    SendBandwidth();
}

// Rows without a field are passed over: the text options, nummaps and the map row. sayBad decides
// only whether a bad value is reported; it is replaced either way.
void ServerOptions::ReadMirrors(bool sayBad) {
    for (int i = 0; i < ServerOptionTable::kRowCount; ++i) {
        const ServerOption& row = ServerOptionTable::Row(i);
        if (!row.name || (!row.intField && !row.floatField)) continue;
        if (ConsoleVarHandle var = m_Console.GetConsoleVar(row.name)) ReadMirror(i, var, sayBad);
        // else: keeps the mirrored value
    }
}

// Picks up changes made at the console or by a setter by comparing each variable's text with the
// one last read. Unchanged options are not converted again.
void ServerOptions::ReadChangedMirrors() {
    for (int i = 0; i < ServerOptionTable::kRowCount; ++i) {
        const ServerOption& row = ServerOptionTable::Row(i);
        if (!row.name || (!row.intField && !row.floatField)) continue;
        ConsoleVarHandle var = m_Console.GetConsoleVar(row.name);
        if (!var) continue;
        const char* text = m_Console.GetVarString(var);
        if (m_MirrorTexts[i] != (text ? text : "")) ReadMirror(i, var, true);
    }
}

void ServerOptions::ReadMirror(int index, ConsoleVarHandle var, bool sayBad) {
    const ServerOption& row = ServerOptionTable::Row(index);
    const char* text = m_Console.GetVarString(var);
    // Remembered before the value is judged, so a bad text counts as read: "nan" in ffteam is
    // reported once and not again on each ReadChangedMirrors().
    m_MirrorTexts[index] = text ? text : "";
    const float value = m_Console.GetVarFloat(var);
    if (row.floatField && (!std::isfinite(value) || value < 0.0f)) {
        // "nan" or "inf" in the file would poison every sum the option enters;
        // every real option is a share or a time, and a negative share of
        // team damage would heal.
        if (sayBad) {
            char line[96];
            std::snprintf(line, sizeof(line), "%s is %s; using %f", row.name,
                          std::isfinite(value) ? "below 0" : "not a number", static_cast<double>(row.defaultNumber));
            m_Console.ConsolePrint(line);
        }
        // Only the mirror takes the default; the console variable keeps the text it had.
        this->*row.floatField = row.defaultNumber;
    } else if (row.floatField)
        this->*row.floatField = value;
    else
        this->*row.intField = WholeVarValue(text, value);
    // maxplayers is the one integer option held to a range here. A bad serverbandwidth is dealt
    // with in SendBandwidth(), where it is used.
    if (row.intField == &ServerOptions::m_MaxPlayers) HoldMaxPlayersInRange();
}

// More players than the client indices would leave the late ones without a
// player; the file or a console line may hold any number.
void ServerOptions::HoldMaxPlayersInRange() {
    const int32_t players = std::clamp<int32_t>(m_MaxPlayers, kMinMaxPlayers, kMaxMaxPlayers);
    // This return also ends the matter after a correction: the variable then holds the count kept,
    // so the next read finds nothing to report.
    if (players == m_MaxPlayers) return;
    char text[96];
    std::snprintf(text, sizeof(text), "maxplayers %d is out of range (%d-%d); using %d", m_MaxPlayers, kMinMaxPlayers,
                  kMaxMaxPlayers, players);
    m_Console.ConsolePrint(text);
    // The variable too, so that the engine reads the count kept and the line is said once.
    SetInt(&ServerOptions::m_MaxPlayers, "maxplayers", players);
}

// Takes the count from the variable and holds it to 0 to kMaxMaps, so -4 becomes 0. A missing
// variable keeps the present count.
void ServerOptions::ReadMapCount(bool sayRange) {
    ConsoleVarHandle var = m_Console.GetConsoleVar("NumMaps");
    if (!var) return;
    const int32_t before = m_NumMaps;
    const int32_t count = UTIL_ClampToInt(m_Console.GetVarFloat(var));
    m_NumMaps = count < 0 ? 0 : (count > kMaxMaps ? kMaxMaps : count);
    // The variable itself is not corrected, so its value is out of range at the next read too.
    // Without sayRange the line is printed only when the count kept has changed, which stops
    // repeated calls from saying the same thing.
    if (m_NumMaps != count && (sayRange || m_NumMaps != before)) {
        char text[96];
        std::snprintf(text, sizeof(text), "nummaps %d is out of range (0-%d); using %d", count, kMaxMaps, m_NumMaps);
        m_Console.ConsolePrint(text);
    }
}

bool ServerOptions::Save() { return m_Console.WriteConfigFile(kServerConfigFile, kWriteConfigFlags); }

bool ServerOptions::SaveOrSay() {
    const bool saved = Save();
    if (!saved && !m_SaveFailureSaid)
        m_Console.ConsolePrint((std::string("The settings could not be written to \"") + kServerConfigFile + "\"").c_str());
    // One message covers a run of failed saves. A successful save, or Load(), lets the next
    // failure be reported again.
    m_SaveFailureSaid = !saved;
    return saved;
}

// A bad preset index (from the settings file) falls back to the default preset.
void ServerOptions::SendBandwidth() {
    // The index has to be valid before it is used on BandwidthPresets below; SetInt() corrects the
    // mirror as well as the variable.
    if (m_ServerBandwidth < 0 || m_ServerBandwidth >= kBandwidthPresetCount) {
        char text[96];
        std::snprintf(text, sizeof(text), "serverbandwidth %d is not a preset (0-%d); using %d", m_ServerBandwidth,
                      kBandwidthPresetCount - 1, kDefaultBandwidthPreset);
        m_Console.ConsolePrint(text);
        // The variable too, so that the next load and the save keep the preset used and the line is said once.
        SetInt(&ServerOptions::m_ServerBandwidth, "serverbandwidth", kDefaultBandwidthPreset);
    }
    int32_t rate =
        m_ServerBandwidth == kBandwidthCustom ? m_CustomBandwidth : BandwidthPresets[m_ServerBandwidth].bytesPerSecond;
    // Only the custom choice can get here, since the rates in the preset table are all above 0.
    // With custombandwidth 0 the engine is sent 32000, while the option itself keeps its 0 and is
    // reported again next time.
    if (rate <= 0) {
        // No rate at all would leave the engine sending nothing: the preset's own rate goes instead.
        const int32_t fallback = BandwidthPresets[kBandwidthCustom].bytesPerSecond;
        char text[96];
        std::snprintf(text, sizeof(text), "custombandwidth %d is not above 0; sending %d", rate, fallback);
        m_Console.ConsolePrint(text);
        rate = fallback;
    }
    RunLine("sendbandwidth %d", rate);
}

// Reads the stored password back, so the flag follows what the engine holds.
void ServerOptions::UpdatePasswordSet() {
    // The flag is renewed first because the message depends on it. An empty password is a
    // deliberately open server and prints nothing; only one that is too short does.
    ReadPasswordSet();
    if (!m_PasswordSet && GetServerPassword()[0] != '\0')
        m_Console.ConsolePrint("The server password has fewer than 6 characters: the server stays open");
}

void ServerOptions::ReadPasswordSet() {
    // Measured on the whole text, not on the copy in m_ServerPassword, whose length is limited by
    // its buffer. This method prints nothing.
    m_PasswordSet = std::strlen(GetWholeServerPassword()) >= static_cast<size_t>(kMinPasswordLength) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Rotation

const char* ServerOptions::GetMap(int index) {
    // Null means that the variable does not exist, "" that it exists without text. The text is not
    // copied, so a caller that needs it after the variable changes must keep its own copy.
    char name[kNameSize];
    MapVarName(index, name, sizeof(name));
    ConsoleVarHandle var = m_Console.GetConsoleVar(name);
    if (!var) return nullptr;
    const char* text = m_Console.GetVarString(var);
    return text ? text : "";
}

// Sets one entry and leaves the count alone; SetNumMaps() has to follow when the rotation grows or
// shrinks. The entry is marked for the save here because Load() marked only those within the count
// at that time.
void ServerOptions::SetMap(int index, const char* world) {
    char clean[kValueSize];
    CleanValue(world, clean, sizeof(clean));
    RunLine("map%d %s", index, clean);
    char name[kNameSize];
    MapVarName(index, name, sizeof(name));
    m_Console.SetConsoleVarFlags(name, kSavedVarFlags);
}

// Cleans the name as SetMap() does, so the answer holds for the text that would be stored. A name
// made only of blanks counts as no map.
bool ServerOptions::NamesAMap(const char* world) {
    char clean[kValueSize];
    CleanValue(world, clean, sizeof(clean));
    for (const char* c = clean; *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\v' && *c != '\f') return true;
    return false;
}

// The count is taken as given; the limit of kMaxMaps is applied when ReadMapCount() reads the
// variable.
void ServerOptions::SetNumMaps(int count) {
    m_NumMaps = count;
    RunLine("nummaps %d", count);
}

// ---------------------------------------------------------------------------
// Setters

void ServerOptions::SetInt(int32_t ServerOptions::*field, const char* name, int32_t value) {
    // The mirror is set directly, so readers see the new value without waiting for a read of the
    // variable. m_MirrorTexts is left as it was, so the next ReadChangedMirrors() may read the
    // option once more.
    this->*field = value;
    RunLine("%s %d", name, value);
}

// The variable gets six decimals, so 1/3 is stored as 0.333333 and the mirror takes that value
// when it is next read. A negative or non-finite value is replaced only at that read, in
// ReadMirror().
void ServerOptions::SetFloat(float ServerOptions::*field, const char* name, float value) {
    this->*field = value;
    RunLine("%s %f", name, static_cast<double>(value));
}

// An empty text is stored as a single blank, which the getters turn back into "" through
// blankIsEmpty. The default rows in the option table use the same form.
void ServerOptions::SetText(const char* name, const char* text) {
    char clean[kValueSize];
    CleanValue(text, clean, sizeof(clean));
    if (clean[0] == '\0')
        RunLine("+%s \" \"", name);
    else
        RunLine("+%s \"%s\"", name, clean);
}

void ServerOptions::SetFFTeam(float value) { SetFloat(&ServerOptions::m_FFTeam, "ffteam", value); }
void ServerOptions::SetFFAllies(float value) { SetFloat(&ServerOptions::m_FFAllies, "ffallies", value); }
void ServerOptions::SetMirrorDamage(int32_t value) { SetInt(&ServerOptions::m_MirrorDamage, "mirrordamage", value); }
void ServerOptions::SetTKPunish(int32_t value) { SetInt(&ServerOptions::m_TKPunish, "tkpunish", value); }
void ServerOptions::SetNumTKsToKick(int32_t value) { SetInt(&ServerOptions::m_NumTKsToKick, "numtkstokick", value); }
void ServerOptions::SetNumCivsToKick(int32_t value) {
    SetInt(&ServerOptions::m_NumCivsToKick, "numcivstokick", value);
}

void ServerOptions::SetServerName(const char* text) {
    char clean[kValueSize];
    CleanValue(text, clean, sizeof(clean));
    if (clean[0] != '\0') RunLine("+servername \"%s\"", clean);
}

void ServerOptions::SetAdminName(const char* text) { SetText("adminname", text); }
void ServerOptions::SetAdminEmail(const char* text) { SetText("adminemail", text); }
void ServerOptions::SetServerWebsite(const char* text) { SetText("serverwebsite", text); }

// The flag must follow each change of the password, and UpdatePasswordSet() reads the variable, so
// it comes after SetText().
void ServerOptions::SetServerPassword(const char* text) {
    SetText("serverpassword", text);
    UpdatePasswordSet();
}

#if defined(KN_CLIENT_BUILD) || defined(KN_HOST_BUILD)
void ServerOptions::SetRemoteAdminPassword(const char* text) { SetText("remoteadminpassword", text); }
#endif

// The value is not held to the range here; that happens when ReadMirror() next reads the variable.
void ServerOptions::SetMaxPlayers(int32_t value) { SetInt(&ServerOptions::m_MaxPlayers, "maxplayers", value); }
void ServerOptions::SetNumRounds(int32_t value) { SetInt(&ServerOptions::m_NumRounds, "numrounds", value); }
void ServerOptions::SetTeamFlip(int32_t value) { SetInt(&ServerOptions::m_TeamFlip, "teamflip", value); }
void ServerOptions::SetFlipRound(int32_t value) { SetInt(&ServerOptions::m_FlipRound, "flipround", value); }
void ServerOptions::SetMirrorDamagePercent(float value) {
    SetFloat(&ServerOptions::m_MirrorDamagePercent, "mirrordamagepercent", value);
}
void ServerOptions::SetAllowUploads(int32_t value) { SetInt(&ServerOptions::m_AllowUploads, "allowuploads", value); }
void ServerOptions::SetLogEvents(int32_t value) { SetInt(&ServerOptions::m_LogEvents, "logevents", value); }
void ServerOptions::SetVoting(int32_t value) { SetInt(&ServerOptions::m_Voting, "voting", value); }
void ServerOptions::SetPlayerKickVote(float value) {
    SetFloat(&ServerOptions::m_PlayerKickVote, "playerkickvote", value);
}
void ServerOptions::SetMapVote(float value) { SetFloat(&ServerOptions::m_MapVote, "mapvote", value); }
void ServerOptions::SetAutoTeamBalance(int32_t value) {
    SetInt(&ServerOptions::m_AutoTeamBalance, "autoteambalance", value);
}
void ServerOptions::SetIncapacitatedTime(int32_t value) {
    SetInt(&ServerOptions::m_IncapacitatedTime, "IncapacitatedTime", value);
}

#if defined(KN_SERVER_BUILD) || defined(KN_HOST_BUILD)
void ServerOptions::SetTimeLimit(int32_t value) { SetInt(&ServerOptions::m_TimeLimit, "timelimit", value); }
// scorelimit has no row in the option table, so ApplyDefaults() gives it no default and the loops
// that read the mirrors pass it by.
void ServerOptions::SetScoreLimit(int32_t value) { SetInt(&ServerOptions::m_ScoreLimit, "scorelimit", value); }
void ServerOptions::SetDedicated(int32_t value) { SetInt(&ServerOptions::m_Dedicated, "dedicated", value); }
void ServerOptions::SetKickAfkTime(int32_t value) { SetInt(&ServerOptions::m_KickAfkTime, "kickafktime", value); }
void ServerOptions::SetVoip(int32_t value) { SetInt(&ServerOptions::m_Voip, "voip", value); }
void ServerOptions::SetMirrorCash(int32_t value) { SetInt(&ServerOptions::m_MirrorCash, "mirrorcash", value); }
void ServerOptions::SetForceTeamBalance(int32_t value) {
    SetInt(&ServerOptions::m_ForceTeamBalance, "forceteambalance", value);
}
#endif

#if defined(KN_HOST_BUILD)
// Empties only the count held here; the nummaps variable keeps its value, and ReadMapCount() would
// bring it back.
void ServerOptions::InitHostOptions() { m_NumMaps = 0; }
void ServerOptions::SetLan(int32_t value) { SetInt(&ServerOptions::m_Lan, "lan", value); }
// Stores the choice only. The engine's rate changes when SendBandwidth() runs, and the same goes
// for SetCustomBandwidth().
void ServerOptions::SetServerBandwidth(int32_t index) {
    SetInt(&ServerOptions::m_ServerBandwidth, "serverbandwidth", index);
}
void ServerOptions::SetCustomBandwidth(int32_t value) {
    SetInt(&ServerOptions::m_CustomBandwidth, "custombandwidth", value);
}
#endif

// ---------------------------------------------------------------------------
// Getters

// The variable's whole text; "" when missing (and, with blankIsEmpty, when a single blank).
const char* ServerOptions::WholeText(const char* name, bool blankIsEmpty) {
    ConsoleVarHandle var = m_Console.GetConsoleVar(name);
    const char* text = var ? m_Console.GetVarString(var) : nullptr;
    // Exactly one blank counts as empty; a text of two blanks is returned as it is.
    if (!text || (blankIsEmpty && std::strcmp(text, " ") == 0)) return "";
    return text;
}

// Copies at most capacity - 1 characters, so the text always ends inside the buffer.
void ServerOptions::ReadText(const char* name, char* buffer, uint32_t capacity, bool blankIsEmpty) {
    // The capacity must be at least 1, because the terminator is always written. With a capacity
    // of 32, a text of 40 characters is cut to 31 and ends at index 31.
    const char* text = WholeText(name, blankIsEmpty);
    size_t length = std::strlen(text);
    if (length >= capacity) length = capacity - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// This getter and the five after it copy into a member buffer of their own and return it: the next
// call of the same getter overwrites the text, and a long one is cut to the buffer.
const char* ServerOptions::GetServerName() {
    ReadText("servername", m_ServerName, sizeof(m_ServerName), false);
    return m_ServerName;
}
const char* ServerOptions::GetAdminName() {
    ReadText("adminname", m_AdminName, sizeof(m_AdminName), true);
    return m_AdminName;
}
const char* ServerOptions::GetAdminEmail() {
    ReadText("adminemail", m_AdminEmail, sizeof(m_AdminEmail), true);
    return m_AdminEmail;
}
const char* ServerOptions::GetServerWebsite() {
    ReadText("serverwebsite", m_ServerWebsite, sizeof(m_ServerWebsite), true);
    return m_ServerWebsite;
}
const char* ServerOptions::GetServerPassword() {
    ReadText("serverpassword", m_ServerPassword, sizeof(m_ServerPassword), true);
    return m_ServerPassword;
}
const char* ServerOptions::GetRemoteAdminPassword() {
    ReadText("remoteadminpassword", m_RemoteAdminPassword, sizeof(m_RemoteAdminPassword), true);
    return m_RemoteAdminPassword;
}
// The whole-text getters return the variable's own text uncut, which comparisons and length checks
// need: two passwords that differ only past the buffer's end would look alike in the copies.
const char* ServerOptions::GetWholeServerName() { return WholeText("servername", false); }
const char* ServerOptions::GetWholeAdminName() { return WholeText("adminname", true); }
const char* ServerOptions::GetWholeAdminEmail() { return WholeText("adminemail", true); }
const char* ServerOptions::GetWholeServerWebsite() { return WholeText("serverwebsite", true); }
const char* ServerOptions::GetWholeServerPassword() { return WholeText("serverpassword", true); }
const char* ServerOptions::GetWholeRemoteAdminPassword() { return WholeText("remoteadminpassword", true); }
bool ServerOptions::IsServerPassword(const char* text) {
    // With no password set the stored text reads as "", so an empty text matches and any other
    // does not. Null never matches.
    return text && std::strcmp(text, GetWholeServerPassword()) == 0;
}
bool ServerOptions::IsRemoteAdminPassword(const char* text) {
    const char* password = GetWholeRemoteAdminPassword();
    // Unlike the server password, an unset one matches nothing: without the test for an empty
    // password, an empty text would be accepted as the administrator's.
    return text && password[0] != '\0' && std::strcmp(text, password) == 0;
}
