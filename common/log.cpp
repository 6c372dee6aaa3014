/*
 * Turns game events into timed text lines for a log file and the engine console; the server build
 * also sends some of them to clients. An event method checks its code, often against a table of
 * formats, swaps the double quotes in names and texts through Quotable and hands the line to
 * Print, while SendToPlayers and SendToAll build the client messages. Open must come first: it
 * chooses the file name and sets the flag without which Print writes nothing. The client messages
 * do not depend on that flag.
 */
#include "common/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "platform/os/os_clock.h"
#include "platform/os/os_files.h"

#if defined(KN_SERVER_BUILD)
#include "common/message_ids.h"
#endif

// Reports go to the engine's error reporter under this file's source name.
#define KN_LOG_REPORT(...)                                  \
    do {                                                    \
        if (g_pEngine) {                                    \
            g_pEngine->SetErrorLocation(kSource, __LINE__); \
            g_pEngine->ReportError(kOwner, __VA_ARGS__);    \
        }                                                   \
    } while (0)

namespace {

constexpr const char* kSource = "common/log";
constexpr const char* kOwner = "core";

// Line buffers shared by every log of the module (engine thread only).
char g_TimePrefix[36];
char g_LineText[512];

// One event code and its printf format. The method that looks up a row passes a fixed argument
// list, named above each table, so a new format has to take those arguments in the same order and
// types; it may only leave off the last ones.
struct EventLine {
    int32_t code;
    const char* format;
};

// Scans the table from the start; the array reference lets the compiler supply N. Gives null for
// an unknown code, on which the callers return without logging or sending anything.
template <size_t N>
const char* FindLine(const EventLine (&table)[N], int32_t code) {
    for (const EventLine& line : table)
        if (line.code == code) return line.format;
    return nullptr;
}

// (text)
constexpr EventLine kTextLines[] = {
    {0, "Loading map \"%s\"\n"},
    {1, "Started map \"%s\"\n"},
    {2, "\"%s\" connected\n"},
    {3, "\"%s\" disconnected\n"},
    {7, "Server say \"%s\"\n"},
    {43, "Team \"%s\" wins\n"},
    {44, "Team \"%s\" loses\n"},
};

// (name, team, specialty name); lines without the specialty ignore it.
constexpr EventLine kPlayerLines[] = {
    {4, "\"%s<%s>\" entered the game\n"},
    {5, "\"%s<%s>\" left the game\n"},
    {6, "\"%s<%s>\" kicked\n"},
    {9, "\"%s<%s>\" changed role to \"%s\"\n"},
    {19, "\"%s<%s>\" committed suicide\n"},
    {20, "\"%s<%s>\" punished for team killing\n"},
    {21, "\"%s<%s>\" touched a hostage\n"},
    {22, "\"%s<%s>\" executed a hostage\n"},
    {23, "\"%s<%s>\" executed his own hostage\n"},
    {24, "\"%s<%s>\" rescued a hostage\n"},
    {25, "\"%s<%s>\" touched a VIP\n"},
    {26, "\"%s<%s>\" assassinated a VIP\n"},
    {27, "\"%s<%s>\" assassinated his own VIP\n"},
    {28, "\"%s<%s>\" rescued a VIP\n"},
    {29, "\"%s<%s>\" escaped as VIP\n"},
    {30, "\"%s<%s>\" picked up the bomb\n"},
    {31, "\"%s<%s>\" dropped the bomb\n"},
    {32, "\"%s<%s>\" planted the bomb\n"},
    {33, "\"%s<%s>\" defused the bomb\n"},
    {34, "\"%s<%s>\" picked up the rescue item\n"},
    {35, "\"%s<%s>\" dropped the rescue item\n"},
    {36, "\"%s<%s>\" rescued the rescue item\n"},
    {48, "\"%s<%s>\" has been kicked for client and server time out of sync\n"},
};

// (name, team, text); code 10 takes (text, team, name) instead.
constexpr int32_t kNameChangeCode = 10;
constexpr EventLine kPlayerTextLines[] = {
    {6, "\"%s<%s>\" kicked, \"%s\"\n"},
    {8, "\"%s<%s>\" joined team \"%s\"\n"},
    {10, "\"%s<%s>\" changed name to \"%s\"\n"},
    {20, "\"%s<%s>\" punished for team killing, \"%s\"\n"},
    {40, "\"%s<%s>\" say \"%s\"\n"},
    {41, "\"%s<%s>\" teamsay \"%s\"\n"},
    {42, "\"%s<%s>\" completed objective \"%s\"\n"},
};

// (name, team, amount)
constexpr EventLine kCashLines[] = {
    {37, "\"%s<%s>\" set cash $%d\n"},
    {38, "\"%s<%s>\" add cash $%d\n"},
    {39, "\"%s<%s>\" sub cash $%d\n"},
};

// (killer, killer team, victim, victim team, weapon, item id)
constexpr EventLine kKillLines[] = {
    {11, "\"%s<%s>\" killed \"%s<%s>\" with \"%s\" (%d)\n"},
    {12, "\"%s<%s>\" teamkilled \"%s<%s>\" with \"%s\" (%d)\n"},
};

// (assistant, killer, victim), each as name and team
constexpr EventLine kAssistLines[] = {
    {13, "\"%s<%s>\" assisted \"%s<%s>\" on killing \"%s<%s>\"\n"},
    {17, "\"%s<%s>\" recon-supported \"%s<%s>\" on killing \"%s<%s>\"\n"},
    {18, "\"%s<%s>\" recon-ided for \"%s<%s>\" on killing \"%s<%s>\"\n"},
};

constexpr int32_t kReviveCode = 14;
constexpr const char* kReviveLine = "\"%s<%s>\" revived \"%s<%s>\"\n";
constexpr const char* kHealLine = "\"%s<%s>\" healed \"%s<%s>\" for %f\n";
constexpr int32_t kTeamCashCode = 45;
constexpr const char* kTeamCashLine = "Team \"%s\" receiving cash %d\n";
#if defined(KN_SERVER_BUILD)
constexpr int32_t kShutdownCode = 46;
constexpr int32_t kBanCode = 47;
#endif

// A rescue item can be rescued by nobody in particular.
constexpr int32_t kUnknownRescuerCode = 36;

// Teams run from -2 to 2 and are shifted by two to index the names: -2 gives NOTEAMBOT, 0 gives CT
// and 2 gives VIP. Team -1 and numbers outside the range print as an empty name.
const char* TeamName(int32_t team) {
    static const char* const kNames[] = {"NOTEAMBOT", "", "CT", "TERRORIST", "VIP"};
    return team >= -2 && team <= 2 ? kNames[team + 2] : "";
}

const char* SpecialtyName(int32_t specialty) {
    static const char* const kNames[] = {"commando", "recon", "heavygunner", "sniper", "medic",
                                         "demoman",  "vip",   "intelofficer", "none"};
    return specialty >= 0 && specialty <= 8 ? kNames[specialty] : "none";
}

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// Names and texts stand between the line's double quotes: their own double
// quotes are written as single ones, so a name or chat line cannot close its
// quotes and read as more of the line (another event, another player's).
std::string Quotable(const char* text) {
    std::string out = TextOrEmpty(text);
    std::replace(out.begin(), out.end(), '"', '\'');
    return out;
}

// Takes no null character, so callers test theirs first. The result is a temporary: its c_str()
// lasts until the end of the Print call it is written in and must not be kept.
std::string NameOf(const CharacterBase* character) { return Quotable(character->GetName()); }

const char* TeamOf(const CharacterBase* character) { return TeamName(character->GetTeam()); }

// Row names of the item tables, read only here; null for a row the bound table lacks.
const char* GunTableRowName(int32_t row) {
    const GunInfo* info = GunTable::Get(static_cast<uint32_t>(row));
    return info ? info->m_Name : nullptr;
}
const char* EquipmentTableRowName(int32_t row) {
    const EquipmentInfo* info = EquipmentTable::Get(static_cast<uint32_t>(row));
    return info ? info->m_Name : nullptr;
}

// Ids 0 to 63 are gun rows and 64 to 127 equipment rows counted from 64, so id 75 reads row 11.
// Ids outside both ranges, such as 255, and rows without a name give Unknown.
const char* WeaponName(int32_t itemId) {
    const char* name = nullptr;
    if (itemId >= 0 && itemId <= 63) name = GunTableRowName(itemId);
    else if (itemId >= 64 && itemId <= 127) name = EquipmentTableRowName(itemId - 64);
    return name ? name : "Unknown";
}

// Log folders are written with either separator; the file system takes '/'.
FILE* OpenPlainFile(const char* path, const char* mode) {
    std::string local = path;
    for (char& c : local)
        if (c == '\\') c = '/';
    return std::fopen(local.c_str(), mode);
}

// One log line stays one line: a name or text cannot start a line of its own.
void BlankControls(char* text) {
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, because a plain char may be signed, and bytes from 0x80 up would then count as
        // below 0x20 and be blanked.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool endOfLine = c == '\n' && i + 1 == length;
        if ((c < 0x20 || c == 0x7F) && !endOfLine) text[i] = ' ';
    }
}

// A line cut at its length limit inside a quoted name or text gets the closing
// quote back in its last place: names and texts hold no double quotes of their
// own, so an odd count means one is open. An opening quote left last is dropped.
void CloseCutQuote(char* text) {
    size_t end = std::strlen(text);
    // Steps over the final newline, so the quote goes before it. A line cut to "P<CT>" say "hel
    // has three quotes, so its last letter gives way and it ends in "he"; cut right after the
    // opening quote, it loses that quote and the newline moves up.
    if (end > 0 && text[end - 1] == '\n') --end;
    if (end == 0 || std::count(text, text + end, '"') % 2 == 0) return;
    if (text[end - 1] == '"') {
        std::memmove(text + end - 1, text + end, std::strlen(text + end) + 1);
    } else {
        text[end - 1] = '"';
    }
}

// The decimal number after a file name's last '-' (extension cut off); 0 without one.
long NumberOfLogFile(const std::string& fileName) {
    // A name such as a-b-0042.log loses its extension, the search from the right finds the last
    // dash, and the digits give 42. Reading stops at the first other character, so -12x gives 12
    // and a name ending in a dash gives 0.
    std::string stem = fileName;
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.resize(dot);
    const size_t dash = stem.rfind('-');
    if (dash == std::string::npos) return 0;
    long value = 0;
    for (size_t i = dash + 1; i < stem.size() && stem[i] >= '0' && stem[i] <= '9'; ++i) {
        value = value * 10 + (stem[i] - '0');
        if (value > 999999999L) return 999999999L;
    }
    return value;
}

#if defined(KN_SERVER_BUILD)
// One MID_GAME_EVENT under construction: the code first, engine strings freed
// after it is released.
class GameEventMessage {
public:
    // The code is written here, so it comes before whatever the caller adds. If an engine pointer
    // is missing or creation fails, the message stays null, which callers see through IsValid.
    explicit GameEventMessage(int32_t code) {
        if (!g_pEngine || !g_pEngineCommon) return;
        if (g_pEngineCommon->CreateMessage(&m_pMessage) != RESULT_OK) {
            m_pMessage = nullptr;
            return;
        }
        if (m_pMessage) g_pEngine->WriteByte(m_pMessage, static_cast<uint8_t>(code));
    }
    ~GameEventMessage() {
        if (m_pMessage) m_pMessage->Release();
        for (StringHandle text : m_Strings) g_pEngine->FreeHString(text);
    }
    GameEventMessage(const GameEventMessage&) = delete;
    GameEventMessage& operator=(const GameEventMessage&) = delete;

    // The writers below use the message and the engine unchecked, so this has to be tested first.
    bool IsValid() const { return m_pMessage != nullptr; }
    void Byte(uint8_t value) { g_pEngine->WriteByte(m_pMessage, value); }
    void Word(uint16_t value) { g_pEngine->WriteWord(m_pMessage, value); }
    void Float(float value) { g_pEngine->WriteFloat(m_pMessage, value); }
    void Text(const char* text) {
        // The handle is kept so the destructor can free it; a null text is sent as an empty
        // string.
        StringHandle handle = g_pEngine->CreateHString(TextOrEmpty(text));
        m_Strings.push_back(handle);
        g_pEngine->WriteHString(m_pMessage, handle);
    }
    // A null client is every client.
    void SendTo(ClientHandle client) { g_pEngine->SendToClient(m_pMessage, MID_GAME_EVENT, client, 1); }

private:
    EngineMessage* m_pMessage = nullptr;
    std::vector<StringHandle> m_Strings;
};

// The players' indices (then the amount and the text, when given) to each
// player's own client in order, once per client; players without a client
// (AI) get nothing.
void SendToPlayers(int32_t code, std::initializer_list<const CharacterBase*> players, const float* amount,
                   const char* text) {
    bool anyClient = false;
    for (const CharacterBase* player : players)
        if (player && player->GetClient()) anyClient = true;
    if (!anyClient) return;
    GameEventMessage message(code);
    if (!message.IsValid()) return;
    // Each player has a byte even without a client, so the positions stay fixed; a null player is
    // written as -1, which arrives as 255.
    for (const CharacterBase* player : players)
        message.Byte(static_cast<uint8_t>(player ? player->GetPlayerIndex() : -1));
    if (amount) message.Float(*amount);
    if (text) message.Text(text);
    // One finished message goes to several clients; this list stops a client that two entries
    // share, or a player given twice, from getting it again.
    std::vector<ClientHandle> told;
    for (const CharacterBase* player : players) {
        const ClientHandle client = player ? player->GetClient() : nullptr;
        if (!client || std::find(told.begin(), told.end(), client) != told.end()) continue;
        told.push_back(client);
        message.SendTo(client);
    }
}

// A team's event to every client.
void SendToAll(int32_t code, const char* teamName, const int32_t* amount) {
    GameEventMessage message(code);
    if (!message.IsValid()) return;
    message.Text(teamName);
    // The amount's word holds 0-65535: a pay past it is sent as its nearest end, not wrapped round.
    if (amount) message.Word(static_cast<uint16_t>(std::clamp<int32_t>(*amount, 0, 65535)));
    message.SendTo(nullptr);
}
#endif

}  // namespace

Log::Log(const char* root) {
    const char* text = TextOrEmpty(root);
    if (std::strlen(text) >= sizeof(m_Root)) {
        std::memcpy(m_Root, text, sizeof(m_Root) - 1);
        m_Root[sizeof(m_Root) - 1] = '\0';
        KN_LOG_REPORT("Log::Log: Root path truncated to \"%s\"\n", m_Root);
    } else {
        std::strcpy(m_Root, text);
    }
}

Log::~Log() { Close(); }

// Starts a new file, closing the old log first if one is open. The closing line has to be printed
// before the names are generated, as Print writes to whatever path m_FullPath holds.
void Log::Open() {
    if (IsOpen()) {
        KN_LOG_REPORT("Log::Open: Previous log was left open, closing\n");
        Print("Log file closed\n");
        m_Flags &= ~kOpenFlag;
    }
    // The order matters: the suffix search uses the date prefix, and the full path joins both.
    GenerateFilePrefix();
    GenerateFileSuffix();
    GenerateFullPath();
    // Appending creates the file empty but keeps one the numbering wrapped onto.
    if (FILE* file = OpenPlainFile(m_FullPath, "a")) {
        std::fclose(file);
    } else {
        KN_LOG_REPORT("Log::Open: Couldn't open \"%s\" for writing\n", m_FullPath);
    }
    // Set even when the file could not be opened: Print then tries again for each line and still
    // writes to the console.
    m_Flags |= kOpenFlag;
    Print("Log file started\n");
}

// Prints before clearing the flag, since Print ignores a closed log; for the same reason closing
// twice writes nothing more.
void Log::Close() {
    Print("Log file closed\n");
    m_Flags &= ~kOpenFlag;
}

// Writes one line, time prefix first, to the file and then to the console. The file is opened and
// closed for each line, so no handle is held between calls and the flag alone says whether the log
// is open. Player text belongs in the arguments, never in the format, where a % would be read as a
// conversion.
void Log::Print(const char* format, ...) {
    if (!IsOpen() || !format) return;

    os::CalendarTime now;
    if (os::GetLocalTime(&now)) {
        std::snprintf(g_TimePrefix, sizeof(g_TimePrefix), "L %02i/%02i/%04i - %02i:%02i:%02i: ", now.month,
                      now.day, now.year, now.hour, now.minute, now.second);
    } else {
        std::snprintf(g_TimePrefix, sizeof(g_TimePrefix), "%s", "L 00/00/0000 - 00:00:00: ");
    }

    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, and a cut line needs a second pass over the same
    // arguments.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(g_LineText, sizeof(g_LineText), format, args);
    va_end(args);
    // A cut text still ends its line when the whole text did.
    if (length >= static_cast<int>(sizeof(g_LineText))) {
        // vsnprintf returns the full length, here 512 or more, so the whole text can be rebuilt to
        // see how it ended. A 600-character line that ended in a newline keeps 510 characters,
        // then has the newline at index 510 and the terminator at 511.
        std::vector<char> whole(static_cast<size_t>(length) + 1);
        std::vsnprintf(whole.data(), whole.size(), format, again);
        if (whole[static_cast<size_t>(length) - 1] == '\n') g_LineText[sizeof(g_LineText) - 2] = '\n';
        CloseCutQuote(g_LineText);
    }
    va_end(again);
    BlankControls(g_LineText);

    if (FILE* file = OpenPlainFile(m_FullPath, "a")) {
        // A full disk shows only here: the line is lost and says so.
        const bool written = std::fputs(g_TimePrefix, file) >= 0 && std::fputs(g_LineText, file) >= 0;
        if (std::fclose(file) != 0 || !written) KN_LOG_REPORT("Log::Print: Couldn't write to \"%s\"\n", m_FullPath);
    } else {
        KN_LOG_REPORT("Log::Print: Couldn't open \"%s\" for appending\n", m_FullPath);
    }
    if (g_pEngine) g_pEngine->ConsolePrint("%s%s", g_TimePrefix, g_LineText);
}

// Fixes the date part of the name as eight digits, year first, or eight zeros without a valid
// time. Open calls this and Print does not, so a log left open past midnight keeps its first date.
void Log::GenerateFilePrefix() {
    os::CalendarTime now;
    if (!os::GetLocalTime(&now)) {
        KN_LOG_REPORT("Log::GenerateFilePrefix: System time out of range\n");
        std::snprintf(m_DatePrefix, sizeof(m_DatePrefix), "%s", "00000000");
        return;
    }
    char date[40];
    std::snprintf(date, sizeof(date), "%04i%02i%02i", now.year, now.month, now.day);
    std::snprintf(m_DatePrefix, sizeof(m_DatePrefix), "%.8s", date);
}

// Finds the highest number among the files with this root and date and takes the next, so earlier
// files of that day are not reused until the numbers wrap. When the listing fails or finds none,
// the number is 0001.
void Log::GenerateFileSuffix() {
    char filter[kPathLength];
    const int length = std::snprintf(filter, sizeof(filter), "%s/%s-*.log", m_Root, m_DatePrefix);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(filter))
        KN_LOG_REPORT("Log::GenerateFileSuffix: Search filter truncated to \"%s\"\n", filter);

    long largest = 0;
    std::vector<std::string> names;
    if (os::ListFiles(filter, &names)) {
        for (const std::string& name : names) {
            const long number = NumberOfLogFile(name);
            if (number > largest) largest = number;
        }
    }
    // Four digits, written by hand so the width is plain to the compiler too.
    int next = static_cast<int>((largest + 1) % 10000);
    // Fills from the right, last digit first: 42 gives 0042. After 9999 the remainder makes it
    // 0000.
    for (int i = 3; i >= 0; --i, next /= 10) m_NumberSuffix[i] = static_cast<char>('0' + next % 10);
    m_NumberSuffix[4] = '\0';
}

void Log::GenerateFullPath() {
    const int length =
        std::snprintf(m_FullPath, sizeof(m_FullPath), "%s/%s-%s.log", m_Root, m_DatePrefix, m_NumberSuffix);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(m_FullPath))
        KN_LOG_REPORT("Log::GenerateFullPath: Full path truncated to \"%s\"\n", m_FullPath);
}

void Log::LogTextEvent(int32_t code, const char* text) {
    const char* format = FindLine(kTextLines, code);
    if (!format) return;
    Print(format, Quotable(text).c_str());
#if defined(KN_SERVER_BUILD)
    // Only the win and loss codes reach clients, and they get the text as given; the quotes are
    // replaced in the log line alone.
    if (code == 43 || code == 44) SendToAll(code, text, nullptr);
#endif
}

void Log::LogTeamCashEvent(int32_t code, const char* teamName, int32_t amount) {
    if (code != kTeamCashCode) return;
    Print(kTeamCashLine, Quotable(teamName).c_str(), amount);
#if defined(KN_SERVER_BUILD)
    // The log shows the amount in full but the message clamps it: 70000 is logged as 70000 and
    // sent as 65535.
    SendToAll(code, teamName, &amount);
#endif
}

void Log::LogPlayerEvent(int32_t code, CharacterBase* player) {
    const char* format = FindLine(kPlayerLines, code);
    if (!format) return;
    if (player) {
        Print(format, NameOf(player).c_str(), TeamOf(player), SpecialtyName(player->GetSpecialty()));
    } else if (code == kUnknownRescuerCode) {
        // TeamName(0) is CT, so the line begins "Unknown<CT>". There is no player to tell, hence
        // the return before the sending.
        Print(format, "Unknown", TeamName(0), "");
        return;
    } else {
        return;
    }
#if defined(KN_SERVER_BUILD)
    if (code >= 20 && code <= 36) SendToPlayers(code, {player}, nullptr, nullptr);
#endif
}

void Log::LogPlayerTextEvent(int32_t code, CharacterBase* player, const char* text) {
    const char* format = FindLine(kPlayerTextLines, code);
    if (!format || !player) return;
    // The code 10 line puts the text first and the character's name last, so the text has to be
    // the old name and the character must already carry the new one.
    if (code == kNameChangeCode) Print(format, Quotable(text).c_str(), TeamOf(player), NameOf(player).c_str());
    else Print(format, NameOf(player).c_str(), TeamOf(player), Quotable(text).c_str());
#if defined(KN_SERVER_BUILD)
    // TextOrEmpty keeps the text field in the message; SendToPlayers would leave it out for null.
    if (code == 20 || code == 42) SendToPlayers(code, {player}, nullptr, TextOrEmpty(text));
#endif
}

void Log::LogCashEvent(int32_t code, CharacterBase* player, int32_t amount) {
    const char* format = FindLine(kCashLines, code);
    if (!format || !player) return;
    Print(format, NameOf(player).c_str(), TeamOf(player), amount);
}

void Log::LogReviveEvent(int32_t code, CharacterBase* reviver, CharacterBase* revived) {
    if (code != kReviveCode || !reviver || !revived) return;
    Print(kReviveLine, NameOf(reviver).c_str(), TeamOf(reviver), NameOf(revived).c_str(), TeamOf(revived));
#if defined(KN_SERVER_BUILD)
    SendToPlayers(code, {reviver, revived}, nullptr, nullptr);
#endif
}

// Written to the log only. The id is printed beside the weapon name, so an item that reads Unknown
// can still be told apart.
void Log::LogKillEvent(int32_t code, CharacterBase* killer, CharacterBase* victim, int32_t itemId) {
    const char* format = FindLine(kKillLines, code);
    if (!format || !killer || !victim) return;
    Print(format, NameOf(killer).c_str(), TeamOf(killer), NameOf(victim).c_str(), TeamOf(victim), WeaponName(itemId),
          itemId);
}

void Log::LogKillAssistEvent(int32_t code, CharacterBase* assistant, CharacterBase* killer, CharacterBase* victim) {
    const char* format = FindLine(kAssistLines, code);
    if (!format || !assistant || !killer || !victim) return;
    Print(format, NameOf(assistant).c_str(), TeamOf(assistant), NameOf(killer).c_str(), TeamOf(killer),
          NameOf(victim).c_str(), TeamOf(victim));
#if defined(KN_SERVER_BUILD)
    // Code 13 is only logged. For 17 and 18 the clients of all three players are told, not just
    // the assistant's.
    if (code == 17 || code == 18) SendToPlayers(code, {assistant, killer, victim}, nullptr, nullptr);
#endif
}

// Codes 15 and 16 share one line, so the log does not show which was given; the client message
// carries the code.
void Log::LogHealEvent(int32_t code, CharacterBase* healer, CharacterBase* healed, float amount) {
    if ((code != 15 && code != 16) || !healer || !healed) return;
    Print(kHealLine, NameOf(healer).c_str(), TeamOf(healer), NameOf(healed).c_str(), TeamOf(healed),
          static_cast<double>(amount));
#if defined(KN_SERVER_BUILD)
    SendToPlayers(code, {healer, healed}, &amount, nullptr);
#endif
}

#if defined(KN_SERVER_BUILD)
void Log::LogShutdownEvent(int32_t code) {
    if (code != kShutdownCode) return;
    Print("%s", "Server Shutdown\n");
}

// The second place holds the address, not the team as in the other player lines. Zero minutes
// stand for a permanent ban.
void Log::LogBanEvent(int32_t code, CharacterBase* player, const char* address, int32_t minutes) {
    if (code != kBanCode || !player) return;
    if (minutes == 0) Print("\"%s<%s>\" banned permanently\n", NameOf(player).c_str(), Quotable(address).c_str());
    else Print("\"%s<%s>\" banned for %d minutes\n", NameOf(player).c_str(), Quotable(address).c_str(), minutes);
}
#endif
