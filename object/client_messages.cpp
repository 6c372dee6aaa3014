#include "object/client_messages.h"

#include <array>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/game_server_shell.h"
#include "object/player.h"

namespace {

constexpr uint8_t kIgnoredId = 255;

// The families whose handlers are built; a family joins with one line here.
ClientMessageFamily (*const kFamilies[])() = {
    &ItemUseMessages,
    &PlayerStateMessages,
    &JoiningMessages,
    &TeamMessages,
    &ChatMessages,
    &PurchaseMessages,
};

using HandlerTable = std::array<ClientMessageHandler, 256>;

// Filled once from the family tables; the first row of an id wins (the tests
// check that no two rows share one).
HandlerTable BuildTable() {
    HandlerTable table{};
    for (auto family : kFamilies) {
        const ClientMessageFamily rows = family();
        for (size_t i = 0; i < rows.m_Count; ++i) {
            const ClientMessageRow& row = rows.m_pRows[i];
            if (row.m_Id != kIgnoredId && table[row.m_Id] == nullptr) table[row.m_Id] = row.m_Handler;
        }
    }
    return table;
}

const HandlerTable& Table() {
    static const HandlerTable table = BuildTable();
    return table;
}

}  // namespace

ClientMessageHandler ClientMessages::Find(uint8_t id) { return id == kIgnoredId ? nullptr : Table()[id]; }

void ClientMessages::Dispatch(ClientHandle client, uint8_t id, EngineMessage* reader) {
    if (reader == nullptr) return;
    if (id != MID_SERVER_PASSWORD && g_pGameServerShell && g_pGameServerShell->IsPasswordPending(client)) return;
    if (ClientMessageHandler handler = Find(id)) handler(client, reader);
}

Player* ClientMessages::GetPlayer(ClientHandle client) {
    if (client == nullptr || g_pEngine == nullptr) return nullptr;
    return static_cast<Player*>(g_pEngine->GetClientUserData(client));
}
