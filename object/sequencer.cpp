/*
 * Implements two trigger relays. The sequencer sorts its named targets by time at creation, starts
 * a clock when triggered, and lets each update fire the targets that are due and schedule the next
 * one. The counter counts its triggers and fires on reaching its limit. Both ask their
 * TriggerFilter before acting, and the filter must have read its properties at creation before the
 * initial update applies it. Targets are found by name when they fire, not in advance.
 */
#include "object/sequencer.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/engine_binding.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/server_utils.h"

namespace {

// Shortest delay asked for between updates. A delay of 0 is what a finished sequence sets to stop
// its updates, so a target due at once needs a little more than that.
constexpr float kSoonest = 0.001f;
constexpr uint32_t kInactiveMode = 1;
constexpr uint32_t kActiveMode = 0;

PropertyDefinition g_SequencerProps[] = {
    NoProperty(),
    RealProperty("Time1", 0.0f),      RealProperty("Time2", 0.0f),      RealProperty("Time3", 0.0f),
    RealProperty("Time4", 0.0f),      RealProperty("Time5", 0.0f),      RealProperty("Time6", 0.0f),
    RealProperty("Time7", 0.0f),      RealProperty("Time8", 0.0f),      RealProperty("Time9", 0.0f),
    RealProperty("Time10", 0.0f),     TextProperty("Target1", 0x2000),  TextProperty("Target2", 0x2000),
    TextProperty("Target3", 0x2000),  TextProperty("Target4", 0x2000),  TextProperty("Target5", 0x2000),
    TextProperty("Target6", 0x2000),  TextProperty("Target7", 0x2000),  TextProperty("Target8", 0x2000),
    TextProperty("Target9", 0x2000),  TextProperty("Target10", 0x2000),
};

PropertyDefinition g_CounterProps[] = {NoProperty(), RealProperty("Limit", 0.0f), TextProperty("Target", 0x2000)};

// A sender removed since it triggered is passed on as none.
ObjectHandle LiveOrNull(ObjectHandle object) {
    return object && g_pEngine->HandleToObject(object) ? object : nullptr;
}

}  // namespace

ClassDefinition g_ClassDef_Sequencer =
    MakeClassDefinition<Sequencer>("Sequencer", &g_ClassDef_BaseVirtual, 0x10, g_SequencerProps);
ClassDefinition g_ClassDef_Counter = MakeClassDefinition<Counter>("Counter", &g_ClassDef_BaseVirtual, 0, g_CounterProps);

// Entries without a target name are left out, so m_Order has no gaps. With only Target2 and
// Target5 set, it holds those two and then null.
void Sequencer::OnPrecreate(ObjectCreateRecord* record) {
    m_Filter.ReadProps(record);
    m_Next = -1;
    int used = 0;
    for (int i = 0; i < kEntries; ++i) {
        Entry& entry = m_Entries[i];
        // Clears what an earlier call left, as a property that cannot be read may leave its field
        // untouched.
        entry = Entry();
        char prop[16];
        std::snprintf(prop, sizeof(prop), "Target%d", i + 1);
        ReadTextProp(prop, entry.name);
        if (entry.name[0] == '\0') continue;
        std::snprintf(prop, sizeof(prop), "Time%d", i + 1);
        ReadRealProp(prop, &entry.time);
        // Written as a negated test so that a NaN becomes 0 as well as a negative time; a NaN
        // would break the sorting and the due test.
        if (!(entry.time > 0.0f)) entry.time = 0.0f;
        m_Order[used++] = &entry;
    }
    // The array has one slot more than there are entries, so the end mark fits even with all ten
    // in use. Times 5, 2, 2 for targets 1 to 3 sort to 2, 3, 1.
    m_Order[used] = nullptr;
    // Swaps only on a strictly greater time: equal times keep their numbering.
    for (int pass = 0; pass + 1 < used; ++pass)
        for (int j = 0; j + 1 < used - pass; ++j)
            if (m_Order[j]->time > m_Order[j + 1]->time) std::swap(m_Order[j], m_Order[j + 1]);
}

void Sequencer::OnInitialUpdate(uint32_t) {
    m_Filter.Apply(m_hObject);
    g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode);
}

// A trigger during a run is ignored and does not restart the clock. All times count from the
// trigger that started the run.
void Sequencer::OnTrigger(ObjectHandle sender) {
    if (!m_Filter.CanTrigger() || m_Next != -1) return;
    m_StartTime = g_pEngine->GetTime();
    m_Next = 0;
    if (m_Order[0]) {
        // Kept for the whole run, because the targets fire in later updates but are told who
        // started the sequence.
        m_hSender = sender;
        g_pEngine->SetNextUpdate(m_hObject, std::max(m_Order[0]->time, kSoonest));
    }
    g_pEngine->SetDeactivationMode(m_hObject, kActiveMode);
}

// Fires all targets sharing the due time in one update. With times 0, 0 and 3 and a start at 10,
// the update at about 10.001 fires two and then waits about 2.999.
void Sequencer::OnUpdate() {
    if (m_Next < 0 || m_Order[m_Next] == nullptr) return;
    const float due = m_Order[m_Next]->time;
    while (m_Order[m_Next] && m_Order[m_Next]->time <= due) {
        // Steps on before firing. If a target triggers this sequencer back, m_Next is not -1 and
        // OnTrigger refuses it.
        const Entry* entry = m_Order[m_Next++];
        UTIL_TriggerNamedObjects(LiveOrNull(m_hSender), entry->name);
    }
    if (m_Order[m_Next] == nullptr) {
        m_Next = -1;
        m_hSender = nullptr;
        g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode);
        g_pEngine->SetNextUpdate(m_hObject, 0.0f);
        return;
    }
    // Measured from the start and not from this update, so late updates do not add up over the
    // sequence.
    const float wait = m_StartTime + m_Order[m_Next]->time - g_pEngine->GetTime();
    g_pEngine->SetNextUpdate(m_hObject, std::max(wait, kSoonest));
}

int32_t Counter::LimitFrom(float value) {
    if (!(value > 0.0f)) return 0;
    // The largest int32 rounds up to 2147483648 as a float, so the test also catches values whose
    // cast would overflow. Below it, 2.9 becomes 2 and 0.5 becomes 0, which turns the counter off.
    if (value >= static_cast<float>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// Only the running counts go back to 0; limits and targets stay as read at creation.
void Counter::ResetAll() {
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next())
        if (auto* counter = dynamic_cast<Counter*>(g_pEngine->HandleToObject(object))) counter->m_Count = 0;
}

void Counter::OnPrecreate(ObjectCreateRecord* record) {
    m_Filter.ReadProps(record);
    m_Limit = 0;
    m_Count = 0;
    m_Target[0] = '\0';
    float limit = 0.0f;
    ReadRealProp("Limit", &limit);
    m_Limit = LimitFrom(limit);
    ReadTextProp("Target", m_Target);
    if (m_Limit == 0) {
        char name[ObjectCreateRecord::kNameSize] = {};
        if (record) std::snprintf(name, sizeof(name), "%s", record->m_Name);
        // The name comes from the creation record and is empty without one. The counter still
        // exists but ignores its triggers.
        g_pEngine->ConsolePrint("Counter \"%s\" has a limit of 0", name);
    }
}

void Counter::OnInitialUpdate(uint32_t) { m_Filter.Apply(m_hObject); }

// With a limit of 3, the third, sixth and ninth accepted triggers fire. The targets see the
// counter as the sender, not the object that triggered it.
void Counter::OnTrigger(ObjectHandle) {
    if (!m_Filter.CanTrigger() || m_Limit == 0) return;
    if (++m_Count != m_Limit) return;
    // Cleared before firing, so a target that triggers this counter back is counted towards the
    // next round.
    m_Count = 0;
    UTIL_TriggerNamedObjects(m_hObject, m_Target);
}
