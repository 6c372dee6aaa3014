#include "object/actor.h"

#include "common/engine_binding.h"

void Actor::SetClient(HCLIENT client) {
    m_hClient = client;
    m_ClientId = client && g_pEngine ? g_pEngine->GetClientId(client) : 0;
}
