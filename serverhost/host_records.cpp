// The reader of the game module's host texts.
#include "serverhost/host_records.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A cursor over the text: lines end at a line feed or at the text's end.
struct TextCursor {
    const char* at;

    bool AtEnd() const { return *at == '\0'; }
    // The next line (its line feed consumed); false at the end of the text.
    bool Line(std::string* out, size_t keep) {
        if (AtEnd()) return false;
        const char* end = std::strchr(at, '\n');
        const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
        out->assign(at, length < keep ? length : keep);
        at += length + (end ? 1 : 0);
        return true;
    }
    // A line that is a whole decimal number in the int32 range.
    bool Number(int32_t* out) {
        std::string line;
        if (!Line(&line, 32)) return false;
        if (line.empty() || line.size() > 12) return false;
        size_t i = line[0] == '-' ? 1 : 0;
        if (i == line.size()) return false;
        for (size_t k = i; k < line.size(); ++k)
            if (line[k] < '0' || line[k] > '9') return false;
        errno = 0;
        const long long value = std::strtoll(line.c_str(), nullptr, 10);
        if (errno || value < INT32_MIN || value > INT32_MAX) return false;
        *out = static_cast<int32_t>(value);
        return true;
    }
};

void Joined(TextCursor& cursor, double now, HostRecords* records) {
    int32_t id = 0;
    if (!cursor.Number(&id)) return;
    PlayerRecord record;
    record.clientId = id;
    record.joinTime = now;
    records->players[id] = record;  // a second join of the id replaces the record
    records->playersChanged = true;
    ++records->created;
}

void Left(TextCursor& cursor, HostRecords* records) {
    int32_t id = 0;
    if (!cursor.Number(&id)) return;
    records->players.erase(id);
    records->playersChanged = true;
}

// Applies whole entries only: an entry cut short changes nothing.
void PlayerList(TextCursor& cursor, HostRecords* records) {
    records->playersChanged = true;
    for (;;) {
        int32_t id = 0;
        if (!cursor.Number(&id) || id == -1) return;
        auto it = records->players.find(id);
        if (it == records->players.end()) return;
        std::string name;
        int32_t team = 0;
        int32_t specialty = 0;
        if (!cursor.Line(&name, kPlayerNameChars) || !cursor.Number(&team) || !cursor.Number(&specialty)) return;
        PlayerRecord& record = it->second;
        std::memcpy(record.name, name.c_str(), name.size() + 1);
        record.team = team;
        // The writer marks "no specialty" as -1; the list's 8 means the same.
        record.specialty = (specialty == 8 || specialty == -1) ? kNoTeamStringId : specialty;
    }
}

}  // namespace

void HostRecords::QueueConsoleLine(const std::string& text) {
    console.push_back(text);
    while (console.size() > kMaxQueuedConsoleLines) {
        console.pop_front();
        ++droppedConsoleLines;
    }
}

void HostRecords::Clear() {
    players.clear();
    console.clear();
    playersChanged = false;
}

HostTextResult ReadHostText(const char* text, double now, HostRecords* records) {
    if (!text) return HostTextResult::kNone;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n' || *text == '\v' || *text == '\f') ++text;
    const char type = *text;
    if (type == '\0') return HostTextResult::kNone;
    TextCursor cursor{text + 1};
    if (*cursor.at == '\n') ++cursor.at;  // the line feed after the type
    switch (type) {
        case 1:
            Joined(cursor, now, records);
            break;
        case 2:
            Left(cursor, records);
            break;
        case 3:
            PlayerList(cursor, records);
            break;
        case 6: {
            std::string line;
            if (cursor.Line(&line, kHostConsoleChars)) records->QueueConsoleLine(line);
            break;
        }
        case 7:
            return HostTextResult::kQuit;
        default:
            break;
    }
    return HostTextResult::kNone;
}
