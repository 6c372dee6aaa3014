/*
 * Keeps timed text lines in a fixed ring whose occupied slots are also linked from old to new, and
 * sends typed chat to the server. Add writes behind the newest slot, and Update drops lines from
 * the old end and rewrites the alpha of those about to go. The indexes, the count and the links
 * must change together, because dropping goes by index while fading and readers follow the links.
 */
#include "clientshell/chat_lines.h"

#include <cctype>

#include "clientshell/game_client_shell.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/text_clean.h"

// Needs at least one line. Dropping the last one moves s_Oldest past s_Newest, which does no harm
// because Add starts again at slot 0 when the count is 0.
void ChatLines::DropOldest() {
    ChatLine& oldest = s_Lines[s_Oldest];
    if (oldest.next) oldest.next->previous = nullptr;
    oldest.next = nullptr;
    s_Oldest = (s_Oldest + 1) % kCapacity;
    --s_Count;
}

void ChatLines::Add(const char* text, uint32_t colour) {
    if (!text || !text[0]) return;
    if (s_Count == 0) {
        s_Oldest = s_Newest = 0;
        s_Lines[0].next = s_Lines[0].previous = nullptr;
        s_Count = 1;
    } else {
        // In a full ring the slot after the newest is the oldest, so that line must be unlinked
        // before its slot is written again.
        if (s_Count == kCapacity) DropOldest();
        ChatLine& former = s_Lines[s_Newest];
        s_Newest = (s_Newest + 1) % kCapacity;
        ChatLine& line = s_Lines[s_Newest];
        former.next = &line;
        line.previous = &former;
        line.next = nullptr;
        ++s_Count;
    }
    ChatLine& line = s_Lines[s_Newest];
    UTIL_CopyText(line.text, sizeof(line.text), text);
    line.colour = colour | 0xff000000u;
    line.added = g_pEngine->GetTime();
    line.expiry = line.added + kLifetime;
}

void ChatLines::Update() {
    const float now = g_pEngine->GetTime();
    // The lines came in order, so those of a clock that started again are the oldest.
    while (s_Count > 0 && (now >= s_Lines[s_Oldest].expiry || now < s_Lines[s_Oldest].added)) DropOldest();
    if (s_Count == 0) return;
    for (ChatLine* line = &s_Lines[s_Oldest]; line; line = line->next) {
        if (now <= line->expiry - 1.0f) continue;
        // With expiry 20 and now 19.75 the alpha is 0.25 * 255 = 63.75, cut to 63.
        const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>((line->expiry - now) * 255.0f)) & 0xffu;
        line->colour = (line->colour & 0x00ffffffu) | (alpha << 24);
    }
}

ChatLine* ChatLines::GetNewest() { return s_Count > 0 ? &s_Lines[s_Newest] : nullptr; }

void ChatLines::Clear() {
    for (ChatLine& line : s_Lines) line = ChatLine();
    s_Oldest = s_Newest = s_Count = 0;
}

// A text of blanks only sends nothing; any other goes as typed.
void GameClientShell::SendChat(const char* text, int32_t team) {
    if (!text) return;
    bool blank = true;
    // The cast matters: isspace is undefined for the negative values a plain char can hold.
    for (const char* c = text; *c && blank; ++c) blank = std::isspace(static_cast<unsigned char>(*c)) != 0;
    if (blank) return;
    StringHandle handle = g_pEngine->CreateHString(text);
    if (EngineMessage* message = g_pEngine->StartMessage(team ? MID_TEAM_SAY : MID_SAY)) {
        g_pEngine->WriteHString(message, handle);
        g_pEngine->SendMessageFlags(message, 1);
    }
    g_pEngine->FreeHString(handle);
}
