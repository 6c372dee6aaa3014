#include "object/class_registry.h"

#include <iterator>

#include "object/base_class.h"
#include "object/base_virtual.h"
#include "object/object_dll.h"

void DestroyGameObject(ObjectEntryPoints* object) {
    if (object) object->~ObjectEntryPoints();
}

namespace {

// Registration order of the module's classes. Each row is linked at the front
// of ClassList, so ObjectDLLSetup's array lists them last row first.
ClassDefinition* const kClassTable[] = {
    &g_ClassDef_BaseVirtual,
    &g_ClassDef_BaseClass,
};

ClassListNode g_ClassNodes[std::size(kClassTable)];

struct ClassRegistration {
    ClassRegistration() {
        for (size_t i = 0; i < std::size(kClassTable); ++i) {
            g_ClassNodes[i].m_pClass = kClassTable[i];
            g_ClassNodes[i].m_pNext = ClassList;
            ClassList = &g_ClassNodes[i];
        }
    }
} g_ClassRegistration;

}  // namespace
