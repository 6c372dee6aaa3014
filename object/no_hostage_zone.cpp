/*
 * Registers a touch-notified world volume that reads its Active switch while being created and
 * stores its extents at its initial update.
 */
#include <cstdio>

#include "common/engine_binding.h"
#include "common/util.h"
#include "object/class_registry.h"
#include "object/world_services.h"

namespace {

constexpr uint32_t kZoneObjectFlags = OF_VISIBLE | OF_TOUCH_NOTIFY;

PropertyDefinition g_NoHostageZoneProps[] = {NoProperty(), BoolProperty("Active", true)};

}  // namespace

ClassDefinition g_ClassDef_NoHostageZone =
    MakeClassDefinition<NoHostageZone>("NoHostageZone", &g_ClassDef_BaseVirtual, 0, g_NoHostageZoneProps);

// A world volume is named after its object (its file name is the name).
void NoHostageZone::OnPrecreate(ObjectCreateRecord* record) {
    if (record) {
        // A name longer than 127 characters is cut there.
        std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%.127s", record->m_Name);
        // OR keeps the flags the record already carries.
        record->m_Flags |= kZoneObjectFlags;
    }
    bool active = true;
    // When the read fails, m_Active keeps its earlier value; the local true is not stored.
    if (g_pEngine->GetPropBool("Active", &active) == RESULT_OK) m_Active = active ? 1 : 0;
}

void NoHostageZone::OnInitialUpdate(uint32_t /*precreateBits*/) {
    UTIL_GetObjectExtents(m_hObject, &m_BoxMin, &m_BoxMax);
    g_pEngine->SetDeactivationMode(m_hObject, 1);
}
