// Every game message of the server reaches GameClientShell::OnMessage: the
// GUI manager and the local player see it first, then one table of ids
// forwards it to its handler.
#include "clientshell/server_messages.h"

#include "clientshell/player_client.h"
#include "common/message_ids.h"

namespace server_messages {

SpriteFXRequest EffectAt(int32_t sfx, const Vector3& position, const Vector3& direction) {
    SpriteFXRequest request;
    request.m_Sfx = sfx;
    request.m_Pos = position;
    request.m_Normal = direction;
    return request;
}

int32_t BloodSprayEffect(GameClientShell& shell, int32_t sfx) {
    if (shell.GetGameSettings().m_BloodSpray) return sfx;
    return sfx == 331 || sfx == 333 ? 393 : 388;
}

Vector3 ObjectForward(ObjectHandle object) {
    Rotation rotation;
    g_pEngine->GetObjectRotation(object, &rotation);
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    return forward;
}

namespace {

// The 256 rows, built once from the families' tables.
struct Table {
    Row rows[256] = {};
    bool present[256] = {};
    Table() {
        struct Family {
            const Row* rows;
            size_t count;
        };
        const Family families[] = {{kEffectRows, kEffectRowCount}, {kGameRows, kGameRowCount},
                                   {kPlayerRows, kPlayerRowCount}};
        for (const Family& family : families) {
            for (size_t i = 0; i < family.count; ++i) {
                rows[family.rows[i].id] = family.rows[i];
                present[family.rows[i].id] = true;
            }
        }
    }
};

const Table& Rows() {
    static const Table table;
    return table;
}

}  // namespace
}  // namespace server_messages

// Ids 254 and 255 and ids without a row are left to the first two readers.
void GameClientShell::OnMessage(uint8_t id, EngineMessage* reader) {
    if (!reader) return;
    if (m_pGuiManager) m_pGuiManager->OnMessage(id, reader);
    if (m_pPlayerClient) m_pPlayerClient->OnMessage(id, reader);
    if (id == 254 || id == 255) return;
    const server_messages::Table& table = server_messages::Rows();
    if (!table.present[id]) return;
    const server_messages::Row& row = table.rows[id];
    if (row.rewinds) reader->ResetRead();
    row.handler(*this, reader);
}
