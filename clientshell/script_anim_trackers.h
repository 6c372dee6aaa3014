// The script animation trackers of destructible models: one record per
// DestructibleModel world object with "EnableScriptAnim", keyed in the order
// the client reads them (counted module-wide, never reset), and bound by the
// server to an object by its key. Keys past a byte get no record.
#pragma once

#include <cstdint>

#include "common/linked_list.h"
#include "platform/engine/engine_types.h"

struct ScriptAnimTracker {
    ScriptAnimTracker() = default;
    ~ScriptAnimTracker();
    ScriptAnimTracker(const ScriptAnimTracker&) = delete;
    ScriptAnimTracker& operator=(const ScriptAnimTracker&) = delete;

    // A model gets a fresh tracker (a bound record lets go of its old one
    // first); none unbinds.
    void Bind(ObjectHandle model);

    int32_t m_Key = 0;
    ObjectHandle m_hModel = nullptr;
    AnimTracker* m_pTracker = nullptr;  // owned
};

class ScriptAnimTrackers {
public:
    ScriptAnimTrackers() = default;
    ~ScriptAnimTrackers() { Clear(); }
    ScriptAnimTrackers(const ScriptAnimTrackers&) = delete;
    ScriptAnimTrackers& operator=(const ScriptAnimTrackers&) = delete;

    // The highest key a bind message can carry.
    static constexpr int32_t kMaxBoundKey = 255;

    void Add();
    // A null object unbinds; a key no record has is ignored.
    void BindByKey(int32_t key, ObjectHandle object);
    void UnbindObject(ObjectHandle object);
    void Clear();

    ScriptAnimTracker* Find(int32_t key) const;
    const LinkedList& Records() const { return m_Records; }
    // The key the next record gets.
    static int32_t NextKey() { return s_NextKey; }
    // Tests: the count back to the module's start.
    static void ResetKeysForTests() { s_NextKey = 0; }

private:
    LinkedList m_Records;
    static int32_t s_NextKey;
};
