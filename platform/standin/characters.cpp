// What the stand-in gives the characters: model animations, trackers, weight
// sets, skeleton nodes and the node hook, attachment queries, the standing-on
// query, acceleration and speed limits, and the geometry fixtures.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {
// Index of a name in a list, ignoring case; -1 when absent.
int32_t IndexOf(const std::vector<std::string>& names, const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (EqualsNoCase(names[i], name)) return static_cast<int32_t>(i);
    return -1;
}

bool AnimInRange(const ModelDef& def, HMODELANIM anim) {
    return anim >= 0 && static_cast<size_t>(anim) < def.anims.size();
}
}  // namespace

ModelDef& Core::Impl::ModelOf(ObjectSlot& slot) {
    if (!slot.modelDef) slot.modelDef = &Model(slot.model);  // map nodes never move
    return *slot.modelDef;
}

TrackerState* Core::Impl::Tracker(const AnimTracker* tracker) {
    if (!tracker) return nullptr;
    auto it = trackers.find(tracker);
    if (it == trackers.end() || !Resolve(it->second.object)) return nullptr;
    return &it->second;
}

void Core::Impl::DropTrackers(ObjectSlot& slot) {
    for (AnimTracker* tracker : slot.trackers) trackers.erase(tracker);
    slot.trackers.clear();
    slot.mainTracker.reset();
}

HMODELANIM Core::Impl::AnimIndex(HOBJECT object, const char* name) {
    ObjectSlot* slot = Resolve(object);
    if (!slot) return INVALID_MODEL_ANIM;
    return IndexOf(ModelOf(*slot).anims, name);
}

LTRESULT Core::Impl::NextModelNode(HOBJECT object, HMODELNODE previous, HMODELNODE* next) {
    if (next) *next = INVALID_MODEL_NODE;
    ObjectSlot* slot = Resolve(object);
    if (!slot) return LT_ERROR;
    if (!next) return LT_INVALIDPARAMS;
    const size_t count = ModelOf(*slot).nodes.size();
    if (previous != INVALID_MODEL_NODE && previous >= count) return LT_INVALIDPARAMS;
    const size_t candidate = previous == INVALID_MODEL_NODE ? 0 : size_t{previous} + 1;
    if (candidate >= count) return LT_FINISHED;
    *next = static_cast<HMODELNODE>(candidate);
    return LT_OK;
}

LTRESULT Core::Impl::ModelNodeName(HOBJECT object, HMODELNODE node, char* out, uint32_t capacity) {
    if (out && capacity) out[0] = '\0';
    ObjectSlot* slot = Resolve(object);
    if (!slot) return LT_ERROR;
    if (!out || capacity == 0) return LT_INVALIDPARAMS;
    const ModelDef& def = ModelOf(*slot);
    if (node >= def.nodes.size()) return LT_NOTFOUND;
    const std::string& name = def.nodes[node];
    const size_t length = std::min<size_t>(name.size(), capacity - 1);
    std::memcpy(out, name.data(), length);
    out[length] = '\0';
    return LT_OK;
}

LTRESULT Core::Impl::SetHook(HOBJECT object, ModelHookFn fn, void* userData) {
    ObjectSlot* slot = Resolve(object);
    if (!slot) return LT_ERROR;
    if (fn) ++slot->hookInstalls;
    else ++slot->hookRemovals;
    slot->hook = fn;
    slot->hookData = fn ? userData : nullptr;
    return LT_OK;
}

// ---------------------------------------------------------------------------
// Core controls

void Core::SetModelAnims(const std::string& modelFile, const std::vector<std::string>& names) {
    ModelDef& def = m_impl->Model(modelFile);
    def.anims = names;
    def.animDims.assign(names.size(), {false, Vector3()});
}

void Core::SetModelAnimDims(const std::string& modelFile, HMODELANIM anim, const Vector3& dims) {
    ModelDef& def = m_impl->Model(modelFile);
    if (AnimInRange(def, anim)) def.animDims[static_cast<size_t>(anim)] = {true, dims};
}

void Core::SetModelWeightSets(const std::string& modelFile, const std::vector<std::string>& names) {
    m_impl->Model(modelFile).weightSets = names;
}

void Core::SetModelNodes(const std::string& modelFile, const std::vector<std::string>& names) {
    m_impl->Model(modelFile).nodes = names;
}

std::vector<AnimTracker*> Core::Trackers(HOBJECT object) {
    ObjectSlot* slot = m_impl->Resolve(object);
    return slot ? slot->trackers : std::vector<AnimTracker*>();
}

bool Core::InspectTracker(const AnimTracker* tracker, TrackerInfo* info) {
    const TrackerState* state = m_impl->Tracker(tracker);
    if (!state || !info) return false;
    info->object = state->object;
    info->main = state->main;
    info->anim = state->anim;
    info->looping = state->looping;
    info->done = state->done;
    info->weightSet = state->weightSet;
    info->rate = state->rate;
    return true;
}

void Core::SetAnimDone(AnimTracker* tracker, bool done) {
    if (TrackerState* state = m_impl->Tracker(tracker)) state->done = done;
}

uint32_t Core::AnimLength(const AnimTracker* tracker, HMODELANIM anim) {
    const TrackerState* state = m_impl->Tracker(tracker);
    if (!state) return 0;
    auto it = state->lengths.find(anim);
    return it == state->lengths.end() ? 0 : it->second;
}

ModelHookFn Core::InstalledModelHook(HOBJECT object, void** userData) {
    const ObjectSlot* slot = m_impl->Resolve(object);
    if (userData) *userData = slot ? slot->hookData : nullptr;
    return slot ? slot->hook : nullptr;
}

int Core::ModelHookInstalls(HOBJECT object) {
    const ObjectSlot* slot = m_impl->Resolve(object);
    return slot ? slot->hookInstalls : 0;
}

int Core::ModelHookRemovals(HOBJECT object) {
    const ObjectSlot* slot = m_impl->Resolve(object);
    return slot ? slot->hookRemovals : 0;
}

bool Core::RunModelHook(HOBJECT object, HMODELNODE node, Matrix4* transform) {
    const ObjectSlot* slot = m_impl->Resolve(object);
    if (!slot || !slot->hook || !transform) return false;
    slot->hook(object, node, transform, slot->hookData);
    return true;
}

void Core::SetPolyObject(HPOLY poly, HOBJECT object) {
    if (poly >= 0 && static_cast<size_t>(poly) < m_impl->polys.size()) m_impl->polys[poly].owner = object;
}

namespace {
constexpr float kFixtureThickness = 16.0f;
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
}  // namespace

HPOLY Core::AddFloor(float height, uint32_t surfaceType) {
    return AddSlab(Vector3(0.0f, height, 0.0f), Vector3(0.0f, 1.0f, 0.0f), kFixtureThickness, surfaceType);
}

HPOLY Core::AddSlope(float degrees, uint32_t surfaceType) {
    const float angle = degrees * kDegreesToRadians;
    return AddSlab(Vector3(), Vector3(0.0f, std::cos(angle), -std::sin(angle)), kFixtureThickness, surfaceType);
}

HPOLY Core::AddWallAhead(float distance, uint32_t surfaceType) {
    return AddSlab(Vector3(0.0f, 0.0f, distance), Vector3(0.0f, 0.0f, -1.0f), kFixtureThickness, surfaceType);
}

HOBJECT Core::AddLadder(const Vector3& min, const Vector3& max) { return CreateVolume(kClimbableCode, min, max); }

// ---------------------------------------------------------------------------
// EngineModel: nodes, trackers and weight sets

LTRESULT ModelImpl::FindNode(HOBJECT object, const char* name, HMODELNODE* node) {
    if (node) *node = INVALID_MODEL_NODE;
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return LT_ERROR;
    if (!name || !node) return LT_INVALIDPARAMS;
    const int32_t index = IndexOf(m_core.ModelOf(*slot).nodes, name);
    if (index < 0) return LT_NOTFOUND;
    *node = static_cast<HMODELNODE>(index);
    return LT_OK;
}

LTRESULT ModelImpl::GetMainTracker(HOBJECT object, AnimTracker** tracker) {
    if (tracker) *tracker = nullptr;
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return LT_ERROR;
    if (!tracker) return LT_INVALIDPARAMS;
    if (!slot->mainTracker) {
        slot->mainTracker = std::make_unique<AnimTracker>();
        TrackerState state;
        state.object = object;
        state.main = true;
        m_core.trackers[slot->mainTracker.get()] = state;
        slot->trackers.insert(slot->trackers.begin(), slot->mainTracker.get());
    }
    *tracker = slot->mainTracker.get();
    return LT_OK;
}

// A record added again (to this or another model) starts over from its fields.
LTRESULT ModelImpl::AddTracker(HOBJECT object, AnimTracker* tracker) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return LT_ERROR;
    if (!tracker) return LT_INVALIDPARAMS;
    auto it = m_core.trackers.find(tracker);
    if (it != m_core.trackers.end()) {
        if (it->second.main) return LT_INVALIDPARAMS;
        if (ObjectSlot* owner = m_core.Resolve(it->second.object)) {
            auto& list = owner->trackers;
            list.erase(std::remove(list.begin(), list.end(), tracker), list.end());
        }
    }
    TrackerState state;
    state.object = object;
    state.rate = tracker->m_Rate;
    state.anim = AnimInRange(m_core.ModelOf(*slot), tracker->m_Anim) ? tracker->m_Anim : INVALID_MODEL_ANIM;
    m_core.trackers[tracker] = state;
    slot->trackers.push_back(tracker);
    return LT_OK;
}

LTRESULT ModelImpl::RemoveTracker(HOBJECT object, AnimTracker* tracker) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return LT_ERROR;
    auto it = m_core.trackers.find(tracker);
    if (!tracker || it == m_core.trackers.end() || it->second.object != object || it->second.main)
        return LT_NOTFOUND;
    m_core.trackers.erase(it);
    slot->trackers.erase(std::remove(slot->trackers.begin(), slot->trackers.end(), tracker), slot->trackers.end());
    return LT_OK;
}

LTRESULT ModelImpl::GetCurAnim(AnimTracker* tracker, HMODELANIM* anim) {
    if (anim) *anim = INVALID_MODEL_ANIM;
    const TrackerState* state = m_core.Tracker(tracker);
    if (!state) return LT_ERROR;
    if (!anim) return LT_INVALIDPARAMS;
    *anim = state->anim;
    return LT_OK;
}

// INVALID_MODEL_ANIM stops the tracker; other indices must be the model's.
LTRESULT ModelImpl::SetCurAnim(AnimTracker* tracker, HMODELANIM anim) {
    TrackerState* state = m_core.Tracker(tracker);
    if (!state) return LT_ERROR;
    if (anim != INVALID_MODEL_ANIM && !AnimInRange(m_core.ModelOf(*m_core.Resolve(state->object)), anim))
        return LT_INVALIDPARAMS;
    state->anim = anim;
    state->done = false;
    return LT_OK;
}

LTRESULT ModelImpl::SetLooping(AnimTracker* tracker, bool looping) {
    TrackerState* state = m_core.Tracker(tracker);
    if (!state) return LT_ERROR;
    state->looping = looping;
    return LT_OK;
}

bool ModelImpl::GetAnimDone(AnimTracker* tracker) {
    const TrackerState* state = m_core.Tracker(tracker);
    return state && state->done;
}

LTRESULT ModelImpl::GetWeightSet(AnimTracker* tracker, HMODELWEIGHTSET* set) {
    if (set) *set = INVALID_MODEL_WEIGHTSET;
    const TrackerState* state = m_core.Tracker(tracker);
    if (!state) return LT_ERROR;
    if (!set) return LT_INVALIDPARAMS;
    *set = state->weightSet;
    return LT_OK;
}

LTRESULT ModelImpl::SetWeightSet(AnimTracker* tracker, HMODELWEIGHTSET set) {
    TrackerState* state = m_core.Tracker(tracker);
    if (!state) return LT_ERROR;
    const ModelDef& def = m_core.ModelOf(*m_core.Resolve(state->object));
    if (set != INVALID_MODEL_WEIGHTSET && (set < 0 || static_cast<size_t>(set) >= def.weightSets.size()))
        return LT_INVALIDPARAMS;
    state->weightSet = set;
    return LT_OK;
}

LTRESULT ModelImpl::FindWeightSet(HOBJECT object, const char* name, HMODELWEIGHTSET* set) {
    if (set) *set = INVALID_MODEL_WEIGHTSET;
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return LT_ERROR;
    if (!name || !set) return LT_INVALIDPARAMS;
    const int32_t index = IndexOf(m_core.ModelOf(*slot).weightSets, name);
    if (index < 0) return LT_NOTFOUND;
    *set = index;
    return LT_OK;
}

LTRESULT ModelImpl::SetAnimLength(AnimTracker* tracker, uint32_t milliseconds, HMODELANIM anim) {
    TrackerState* state = m_core.Tracker(tracker);
    if (!state) return LT_ERROR;
    if (!AnimInRange(m_core.ModelOf(*m_core.Resolve(state->object)), anim)) return LT_INVALIDPARAMS;
    state->lengths[anim] = milliseconds;
    return LT_OK;
}

// ---------------------------------------------------------------------------
// EngineCommon: animation dimensions, attachments and polygon owners

LTRESULT CommonImpl::GetModelAnimUserDims(HOBJECT object, Vector3* dims, HMODELANIM anim) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return LT_ERROR;
    if (!dims) return LT_INVALIDPARAMS;
    const ModelDef& def = m_core.ModelOf(*slot);
    if (!AnimInRange(def, anim)) return LT_INVALIDPARAMS;
    const auto& declared = def.animDims[static_cast<size_t>(anim)];
    if (!declared.first) return LT_NOTFOUND;
    *dims = declared.second;
    return LT_OK;
}

LTRESULT CommonImpl::ObjectQuery(HOBJECT object, HOBJECT* out, uint32_t capacity, uint32_t* count,
                                 uint32_t* total) {
    if (count) *count = 0;
    if (total) *total = 0;
    if (!m_core.Resolve(object)) return LT_ERROR;
    if (!out && capacity) return LT_INVALIDPARAMS;
    uint32_t written = 0, all = 0;
    for (const AttachmentRecord& record : m_core.attachments) {
        if (record.removed || record.parent != object || !m_core.Resolve(record.child)) continue;
        ++all;
        if (written < capacity) out[written++] = record.child;
    }
    if (count) *count = written;
    if (total) *total = all;
    return LT_OK;
}

LTRESULT CommonImpl::GetPolyObject(HPOLY poly, HOBJECT* object) {
    if (!object) return LT_INVALIDPARAMS;
    *object = nullptr;
    if (poly == Core::kGroundPlanePoly) return m_core.groundEnabled ? LT_OK : LT_NOTFOUND;
    if (poly < 0 || static_cast<size_t>(poly) >= m_core.polys.size()) return LT_NOTFOUND;
    const HOBJECT owner = m_core.polys[poly].owner;
    *object = m_core.Resolve(owner) ? owner : nullptr;
    return LT_OK;
}

// ---------------------------------------------------------------------------
// EnginePhysics: acceleration, speed limit and the standing-on query

LTRESULT PhysicsImpl::SetAcceleration(HOBJECT object, const Vector3& acceleration) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return LT_ERROR;
    slot->acceleration = acceleration;
    return LT_OK;
}

LTRESULT PhysicsImpl::SetMaxSpeed(HOBJECT object, float speed) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return LT_ERROR;
    slot->maxSpeed = speed;
    return LT_OK;
}

namespace {
bool SkipObjects(HOBJECT, void*) { return false; }
}  // namespace

LTRESULT PhysicsImpl::GetStandingOn(HOBJECT object, StandingInfo* info) {
    if (info) *info = StandingInfo();
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return LT_ERROR;
    if (!info) return LT_INVALIDPARAMS;
    IntersectQuery query;
    query.m_From = slot->pos;
    query.m_To = slot->pos - Vector3(0.0f, std::fabs(slot->dims.y) + Core::kStandDistance, 0.0f);
    query.m_FilterFn = SkipObjects;
    IntersectInfo hit;
    if (!m_core.Intersect(query, &hit)) return LT_OK;
    info->m_bOnSurface = true;
    info->m_Normal = hit.m_PlaneNormal;
    info->m_hPoly = hit.m_hPoly;
    return LT_OK;
}

}  // namespace standin
