/*
 * Offers the quick messages as a two-step menu and sends the chosen one. LoadStrings copies titles
 * and texts into one static set, whose menus already point at those buffers. Open shows the root,
 * OnCategory remembers the category's first message and opens its menu, and OnMessage adds the
 * choice to that base to get the message number. The number is shown and played locally, then sent
 * to the server. Until the strings are loaded the menus are there but their texts are empty.
 */
#include "clientshell/quick_messages.h"

#include "clientshell/game_client_shell.h"
#include "clientshell/hud.h"
#include "clientshell/hud_choice.h"
#include "clientshell/kn_sound.h"
#include "clientshell/player_client.h"
#include "clientshell/seam_trace.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/text_clean.h"

namespace {

constexpr uint8_t kRadioCommand = 7;
constexpr uint32_t kRadioFlags = 2;
constexpr int32_t kRootTitleId = 2014;
// The categories' titles in menu order, and the first message string of each.
constexpr int32_t kCategoryTitleIds[QuickMessageMenu::kCategories] = {2010, 2011, 2013, 2012};
constexpr int32_t kFirstMessageId = 1986;

// The menus and their texts, copied out of the engine's strings so nothing
// outlives the engine that made them.
struct QuickMessageSet {
    ChoiceMenu menus[1 + QuickMessageMenu::kCategories];  // the root, then the categories
    char titles[1 + QuickMessageMenu::kCategories][256] = {};
    char messages[QuickMessageMenu::kMessages][256] = {};
    int32_t base = -1;  // the chosen category's first message; -1 none

    // The menus hold pointers into this same object's buffers, so LoadStrings can refill the texts
    // without rebuilding the menus, but a copy of the set would still point at the original's
    // buffers.
    QuickMessageSet() {
        ChoiceMenu& root = menus[0];
        root.title = titles[0];
        root.count = QuickMessageMenu::kCategories;
        for (int32_t c = 0; c < QuickMessageMenu::kCategories; ++c) {
            root.items[c] = titles[1 + c];
            ChoiceMenu& category = menus[1 + c];
            category.title = titles[1 + c];
            category.count = QuickMessageMenu::kPerCategory;
            // Messages lie flat, six to a category: category 2, item 3 shows messages[15].
            for (int32_t m = 0; m < QuickMessageMenu::kPerCategory; ++m)
                category.items[m] = messages[c * QuickMessageMenu::kPerCategory + m];
        }
    }
};
QuickMessageSet s_Set;

void LoadText(int32_t id, char* out, size_t size) {
    // A string that fails to load leaves an empty text; the handle is freed only after its text is
    // copied.
    StringHandle handle = g_pEngine->LoadStringId(id);
    UTIL_CopyText(out, size, handle ? g_pEngine->GetHStringText(handle) : "");
    if (handle) g_pEngine->FreeHString(handle);
}

// A message that cannot be made sends nothing.
void SendRadioCommand(uint8_t message) {
    EngineMessage* m = nullptr;
    if (g_pEngineCommon->CreateMessage(&m) != RESULT_OK || !m) return;
    m->WriteByte(kRadioCommand);
    m->WriteByte(message);
    g_pEngine->SendMessageObject(m, MID_SOUND, kRadioFlags);
    m->Release();
}

}  // namespace

void QuickMessageMenu::LoadStrings() {
    ClientSeamTrace("QuickMessageMenu::LoadStrings");
    LoadText(kRootTitleId, s_Set.titles[0], sizeof(s_Set.titles[0]));
    for (int32_t c = 0; c < kCategories; ++c) LoadText(kCategoryTitleIds[c], s_Set.titles[1 + c], sizeof(s_Set.titles[0]));
    for (int32_t m = 0; m < kMessages; ++m) LoadText(kFirstMessageId + m, s_Set.messages[m], sizeof(s_Set.messages[0]));
}

void QuickMessageMenu::Open() {
    s_Set.base = -1;
    if (g_pChoicePopup) g_pChoicePopup->Open(&s_Set.menus[0], &QuickMessageMenu::OnCategory, &s_Set);
}

int32_t QuickMessageMenu::OnCategory(void*, ChoiceMenu*, int32_t choice) {
    if (choice < 0 || choice >= kCategories) return 0;
    s_Set.base = choice * kPerCategory;
    return g_pChoicePopup ? g_pChoicePopup->Open(&s_Set.menus[1 + choice], &QuickMessageMenu::OnMessage, &s_Set) : 0;
}

int32_t QuickMessageMenu::OnMessage(void*, ChoiceMenu*, int32_t choice) {
    // The base is taken and cleared before the checks, so one chosen category yields at most one
    // message and a second answer is refused.
    const int32_t base = s_Set.base;
    s_Set.base = -1;
    if (choice < 0 || choice >= kPerCategory || base < 0) return 0;
    // Category 3 gives base 18, so choice 5 is message 23, the highest; it fits the byte that is
    // sent.
    const auto message = static_cast<uint8_t>(base + choice);
    const PlayerClient* player = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
    QuickMessage_Send(message, 1, player ? player->GetPlayerIndex() : -1);
    SendRadioCommand(message);
    return 0;
}

// Goes by address: the pop-up was given pointers into the static set, so an equal copy of a menu
// is not recognised.
bool QuickMessageMenu::IsQuickMenu(const ChoiceMenu* menu) {
    for (const ChoiceMenu& own : s_Set.menus)
        if (menu == &own) return true;
    return false;
}

const char* QuickMessageMenu::GetMessageText(int32_t message) {
    return message >= 0 && message < kMessages ? s_Set.messages[message] : "";
}

// 24 is the empty line (its sound set is none); above 24 nothing at all.
void* QuickMessage_Send(uint8_t message, int32_t argument, int32_t sender) {
    ClientSeamTracef("QuickMessage_Send %u %d %d", message, argument, sender);
    if (message > QuickMessageMenu::kMessages) return nullptr;
    if (g_pClientShell && g_pClientShell->GetOtherPlayer(sender))
        HUD_AddRadioLine(sender, QuickMessageMenu::GetMessageText(message), 1);
    KnSound_PlayRadioMessage(message, argument);
    return nullptr;
}
