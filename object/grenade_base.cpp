#include "object/grenade_base.h"

#include "common/engine_binding.h"

// Idle: no user flags, no updates until launched again.
void GrenadeBase::Reset() {
    g_pEngine->SetObjectUserFlags(m_hObject, 0);
    g_pEngine->SetDeactivationMode(m_hObject, 1);
    m_Live = 0;
}
