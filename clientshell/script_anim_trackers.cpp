#include "clientshell/script_anim_trackers.h"

#include <cstdint>
#include <new>

#include "clientshell/seam_trace.h"
#include "common/engine_binding.h"

int32_t ScriptAnimTrackers::s_NextKey = 0;

namespace {
ScriptAnimTracker* RecordOf(LinkedListNode* node) { return static_cast<ScriptAnimTracker*>(node->m_pData); }
}  // namespace

// A record freed while bound takes its tracker off the model first: the
// engine must not keep a record that is gone.
ScriptAnimTracker::~ScriptAnimTracker() { Bind(nullptr); }

void ScriptAnimTracker::Bind(ObjectHandle model) {
    if (m_hModel && g_pEngineModel) g_pEngineModel->RemoveTracker(m_hModel, m_pTracker);
    m_hModel = nullptr;
    delete m_pTracker;
    m_pTracker = nullptr;
    if (!model) return;
    m_pTracker = new (std::nothrow) AnimTracker();  // rate 1, no animation
    if (!m_pTracker) return;
    g_pEngineModel->AddTracker(model, m_pTracker);
    m_hModel = model;
}

// The server names a record by one byte: a key past 255 can never be bound,
// so it takes no record (the count still runs on). The records kept over a
// session of many worlds stop at 256.
void ScriptAnimTrackers::Add() {
    ClientSeamTrace("ScriptAnimTrackers::Add");
    if (s_NextKey > kMaxBoundKey) {
        if (s_NextKey < INT32_MAX) ++s_NextKey;
        return;
    }
    auto* record = new (std::nothrow) ScriptAnimTracker();
    if (!record) return;
    record->m_Key = s_NextKey++;
    m_Records.InsertAfter(m_Records.m_pTail)->m_pData = record;
}

ScriptAnimTracker* ScriptAnimTrackers::Find(int32_t key) const {
    for (LinkedListNode* node = m_Records.m_pHead; node; node = node->m_pNext)
        if (RecordOf(node)->m_Key == key) return RecordOf(node);
    return nullptr;
}

void ScriptAnimTrackers::BindByKey(int32_t key, ObjectHandle object) {
    ClientSeamTracef("ScriptAnimTrackers::BindByKey %d %d", key, object ? 1 : 0);
    if (ScriptAnimTracker* record = Find(key)) record->Bind(object);
}

// Every record the server bound to the object lets go: none may keep an
// object that is gone.
void ScriptAnimTrackers::UnbindObject(ObjectHandle object) {
    ClientSeamTrace("ScriptAnimTrackers::UnbindObject");
    if (!object) return;
    for (LinkedListNode* node = m_Records.m_pHead; node; node = node->m_pNext)
        if (RecordOf(node)->m_hModel == object) RecordOf(node)->Bind(nullptr);
}

void ScriptAnimTrackers::Clear() {
    while (LinkedListNode* node = m_Records.m_pHead) {
        delete RecordOf(node);
        m_Records.Delete(node);
    }
}
