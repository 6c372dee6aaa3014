#include "object/base_virtual.h"

#include <bit>
#include <cmath>
#include <limits>

#include "common/engine_binding.h"
#include "common/user_flags.h"
#include "object/class_registry.h"
#include "object/object_dll.h"

namespace {

PropertyDefinition g_BaseVirtualProps[] = {NoProperty()};

// Truncation toward zero, kept inside the 32-bit range (NaN gives 0).
int32_t TruncateToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// The object messages being handled on the stack, and how many the outermost
// one has set off so far. A level can wire relays into loops or fan-outs that
// would otherwise nest without end or multiply past any frame.
struct MessageChain {
    int depth = 0;
    int handled = 0;
    bool reported = false;
};
MessageChain g_Chain;

// False when the message is to be dropped; the first drop of a chain prints
// its line.
bool EnterMessageChain(ObjectHandle receiver, uint8_t id) {
    if (g_Chain.depth == 0) {
        g_Chain.handled = 0;
        g_Chain.reported = false;
    }
    if (g_Chain.depth >= BaseVirtual::kMaxNestedMessages || g_Chain.handled >= BaseVirtual::kMaxChainMessages) {
        if (!g_Chain.reported) {
            g_Chain.reported = true;
            char name[128] = {};
            g_pEngine->GetObjectNameBuf(receiver, name, sizeof(name));
            name[sizeof(name) - 1] = '\0';
            g_pEngine->ConsolePrint(
                "Object message %u to \"%s\" dropped: the chain of messages it belongs to went over %d deep or %d "
                "in all",
                id, name, BaseVirtual::kMaxNestedMessages, BaseVirtual::kMaxChainMessages);
        }
        return false;
    }
    ++g_Chain.depth;
    ++g_Chain.handled;
    return true;
}

}  // namespace

constinit ClassDefinition g_ClassDef_BaseVirtual =
    MakeClassDefinition<BaseVirtual>("BaseVirtual", &g_ClassDef_BaseClass, 0x1, g_BaseVirtualProps);

// The object's parts see every notification before its own operation.
uint32_t BaseVirtual::OnEngineMessage(uint32_t type, void* data, float value) {
    const uint32_t result = BaseClass::OnEngineMessage(type, data, value);
    ObjectHandle object = static_cast<ObjectHandle>(data);
    switch (type) {
        case 0:
            OnPrecreate(static_cast<ObjectCreateRecord*>(data));
            m_PrecreateWord = 0;
            m_NextDamageTime = 0.0f;
            break;
        case 1: OnInitialUpdate(std::bit_cast<uint32_t>(value)); break;
        case 2: OnUpdate(); break;
        case 3: OnTouch(object, std::bit_cast<uint32_t>(value)); break;
        case 4: OnEngineNotify4(object); break;
        case 5: OnModelKey(data); break;
        case 6: OnCrush(object); break;
        case 7: OnEngineNotify7(data, TruncateToInt(value)); break;
        case 8: OnEngineNotify8(data, TruncateToInt(value)); break;
        case 9: OnEngineNotify9(data); break;
        case 10: OnEngineNotify10(); break;
        case 11: OnEngineNotify11(data); break;
        case 12: OnEngineNotify12(); break;
        case 13: OnEngineNotify13(); break;
        default: break;
    }
    return result;
}

uint32_t BaseVirtual::OnObjectMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    if (!EnterMessageChain(m_hObject, id)) return 1;
    const uint32_t result = Dispatch(sender, id, reader);
    --g_Chain.depth;
    return result;
}

uint32_t BaseVirtual::Dispatch(ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    const uint32_t result = BaseClass::OnObjectMessage(sender, id, reader);
    switch (id) {
        case MID_TRIGGER: OnTrigger(sender); break;
        case MID_ACTIVATE: OnActivate(sender); break;
        case MID_DEACTIVATE: OnDeactivate(sender); break;
        case MID_DAMAGE: {
            // The writer sends amount, extra, source; the operation takes amount, source, extra.
            const uint8_t kind = reader->ReadByte();
            const uint32_t first = reader->ReadDWord();
            const uint32_t second = reader->ReadDWord();
            const uint32_t third = reader->ReadDWord();
            if (reader->IsOverrun()) break;
            OnDamage(sender, kind, first, third, second);
            break;
        }
        case MID_VISIBILITY:
            if (HandleVisibility(reader)) OnMessage(sender, id, reader);
            break;
        default: OnMessage(sender, id, reader); break;
    }
    return result;
}

// Shows or hides the object and makes it solid or not; false drops an overrun
// message. Clearing solidity leaves the ray-hit bit as it was.
bool BaseVirtual::HandleVisibility(EngineMessage* reader) {
    const uint8_t visible = reader->ReadByte();
    const uint8_t solid = reader->ReadByte();
    if (reader->IsOverrun()) return false;

    EngineCommon* common = g_pObjectDLLEngine->Common();
    uint32_t flags = 0;
    common->GetObjectFlags(m_hObject, 0, &flags);
    flags = visible ? (flags | OF_VISIBLE) : (flags & ~OF_VISIBLE);
    common->SetObjectFlags(m_hObject, 0, flags);

    if (solid) {
        common->SetObjectFlags(m_hObject, 0, flags | OF_RAY_HIT | OF_SOLID);
        uint32_t objectType = 0;
        common->GetObjectType(m_hObject, &objectType);
        if (objectType == OBJTYPE_MODEL) {
            const uint32_t user = g_pObjectDLLEngine->GetObjectUserFlags(m_hObject);
            g_pObjectDLLEngine->SetObjectUserFlags(m_hObject, user | UF_SOLID_MODEL);
        }
    } else {
        common->SetObjectFlags(m_hObject, 0, flags & ~OF_SOLID);
        const uint32_t user = g_pObjectDLLEngine->GetObjectUserFlags(m_hObject);
        g_pObjectDLLEngine->SetObjectUserFlags(m_hObject, user & ~UF_SOLID_MODEL);
    }
    return true;
}
