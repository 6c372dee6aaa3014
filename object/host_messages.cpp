/*
 * Builds the short texts that tell the hosting program about the server and passes them to the
 * engine's SendToServerApp. A message from the host that begins with the byte 1 sets
 * m_HostRequest, and the join, leave and player list texts are held back until then. HostText
 * gathers the lines and refuses one that would not fit, which lets the player list undo a
 * half-written entry.
 */
#include "object/host_messages.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "object/game_server_shell.h"
#include "object/object_lists.h"
#include "object/team.h"

namespace {

constexpr int32_t kNoTeamNameId = 1073;
constexpr int32_t kFirstSpecialtyNameId = 2359;
// "-1", its line feed and the terminator always fit after the last entry.
constexpr uint32_t kListEndReserve = 3;

// Specialties 0 to 7 map to consecutive name ids, so 3 gives 2359 + 3 = 2362; other values give
// -1.
int32_t SpecialtyNameId(int32_t specialty) {
    return specialty >= 0 && specialty <= 7 ? kFirstSpecialtyNameId + specialty : -1;
}

int32_t TeamNameId(int32_t teamId) {
    const Team* team = TeamMgr::GetTeam(teamId);
    return team ? team->m_NameId : kNoTeamNameId;
}

}  // namespace

// The two header bytes are written without a capacity check. The zero-filled buffer already ends
// the text after them.
HostText::HostText(Type type, uint32_t capacity) : m_Capacity(capacity > kListCapacity ? kListCapacity : capacity) {
    m_Text[0] = static_cast<char>(type);
    m_Text[1] = '\n';
    m_Length = 2;
}

bool HostText::AppendLine(const char* text, uint32_t reserve) {
    const size_t length = std::strlen(text);
    // The two ones stand for the line feed and the terminator. From length 2 in a 32-byte text, a
    // 20-character number needs 2 + 20 + 1 + 0 + 1 = 24 and fits.
    if (m_Length + length + 1 + reserve + 1 > m_Capacity) return false;
    std::memcpy(m_Text + m_Length, text, length);
    m_Length += static_cast<uint32_t>(length);
    m_Text[m_Length++] = '\n';
    m_Text[m_Length] = '\0';
    return true;
}

bool HostText::AppendNumber(int64_t value, uint32_t reserve) {
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%" PRId64, value);
    return AppendLine(digits, reserve);
}

void HostText::Truncate(uint32_t length) {
    if (length >= m_Length) return;
    m_Length = length;
    m_Text[m_Length] = '\0';
}

bool IsHostNewsRequest(const char* text) {
    if (!text) return false;
    while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
    // An empty or blank text stops at its terminator, which is not 1, and so is no request.
    return *text == 1;
}

uint32_t GameServerShell::OnHostMessage(const char* text) {
    if (IsHostNewsRequest(text)) m_HostRequest = 1;
    return 0;
}

void GameServerShell::NotifyHostClientAdded(ClientHandle client) {
    if (!m_HostRequest) return;
    HostText text(HostText::kClientAdded, HostText::kShortCapacity);
    text.AppendNumber(g_pEngine->GetClientId(client));
    g_pEngine->SendToServerApp(text.Text());
}

void GameServerShell::NotifyHostClientRemoved(ClientHandle client) {
    if (!m_HostRequest) return;
    HostText text(HostText::kClientRemoved, HostText::kShortCapacity);
    text.AppendNumber(g_pEngine->GetClientId(client));
    g_pEngine->SendToServerApp(text.Text());
}

// The list stops at the last whole entry that leaves room for its "-1" line.
void GameServerShell::SendHostPlayerList() {
    // The dirty mark survives while the host has not asked, so the first call after its request
    // still sends the list.
    if (!m_HostPlayerListDirty || !m_HostRequest) return;
    m_HostPlayerListDirty = 0;
    HostText text(HostText::kPlayerList, HostText::kListCapacity);
    for (CharacterBase* character = ObjectLists::NextPlayer(nullptr); character;
         character = ObjectLists::NextPlayer(character)) {
        if (!character->GetClient()) continue;
        const uint32_t entryStart = text.Length();
        const bool whole = text.AppendNumber(character->GetClientId(), kListEndReserve) &&
                           text.AppendLine(character->GetName(), kListEndReserve) &&
                           text.AppendNumber(TeamNameId(character->GetTeam()), kListEndReserve) &&
                           text.AppendNumber(SpecialtyNameId(character->GetSpecialty()), kListEndReserve);
        if (!whole) {
            // Some lines of this entry may already be in the text; cutting back to its start keeps
            // the host from reading a partial player.
            text.Truncate(entryStart);
            break;
        }
    }
    text.AppendLine("-1");
    g_pEngine->SendToServerApp(text.Text());
}

// Unlike the other notices, this one goes out even if the host never asked for news.
void GameServerShell::SendHostQuitNotice() {
    HostText text(HostText::kQuit, HostText::kShortCapacity);
    g_pEngine->SendToServerApp(text.Text());
}
