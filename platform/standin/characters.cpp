// What the stand-in gives the characters: model animations, trackers, weight
// sets, skeleton nodes and the node hook, attachment queries, the standing-on
// query, acceleration and speed limits, and the geometry fixtures.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {
// Index of a name in a list, ignoring case; -1 when absent.
int32_t IndexOf(const std::vector<std::string>& names, const char* name) {
    // A null name counts as absent. The check must come first, because a string_view cannot be
    // built from null.
    if (!name) return -1;
    const std::string_view wanted(name);  // measured once: characters look nodes up every frame
    for (size_t i = 0; i < names.size(); ++i)
        if (EqualsNoCase(names[i], wanted)) return static_cast<int32_t>(i);
    return -1;
}

// Valid numbers run from 0 to anims.size() - 1, so a model without names accepts none. This looks
// at the model's present list alone; HasAnim also takes in the shared numbers.
bool AnimInRange(const ModelDef& def, ModelAnim anim) {
    return anim >= 0 && static_cast<size_t>(anim) < def.anims.size();
}
}  // namespace

// Characters look their nodes up by name when they bind their model: a map
// of the lowered names, brought up to date when nodes were added.
int32_t Core::Impl::NodeIndex(const ModelDef& def, const char* name) {
    if (!name) return -1;
    // Folds the ASCII letters A to Z and leaves other bytes as they are. The loop that fills the
    // stack buffer below must fold the same way, or stored keys and wanted keys would stop
    // matching.
    auto lower = [](std::string& key) {
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    };
    // More names indexed than the model has means the list was replaced by a shorter one, so the
    // stored positions are stale and the map starts over. A replacement of equal or greater length
    // does not show here, which is why SetModelNodes resets the index itself.
    if (def.nodeIndexSize > def.nodes.size()) {
        def.nodeIndex.clear();
        def.nodeIndexSize = 0;
    }
    // Takes in just the names past the indexed part. With 10 names indexed and an 11th appended by
    // SetModelNodeTransform, one pass adds position 10; with nothing new the loop does not run.
    for (; def.nodeIndexSize < def.nodes.size(); ++def.nodeIndexSize) {
        nodeKeyScratch.assign(def.nodes[def.nodeIndexSize]);
        lower(nodeKeyScratch);
        def.nodeIndex.emplace(nodeKeyScratch, static_cast<int32_t>(def.nodeIndexSize));  // the first one stays
    }
    // The key is lowered into a buffer on the stack (a kept string past its size).
    char buffer[64];
    const size_t length = std::strlen(name);
    std::string_view key;
    // A name of exactly 64 characters still fits, since the view carries its length and needs no
    // terminator.
    if (length <= sizeof(buffer)) {
        for (size_t i = 0; i < length; ++i)
            buffer[i] = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        key = std::string_view(buffer, length);
    } else {
        // The scratch string also served the loop above, which has finished by now. The key is a
        // view into it, so it must not be assigned again before the search.
        nodeKeyScratch.assign(name);
        lower(nodeKeyScratch);
        key = nodeKeyScratch;
    }
    const auto found = def.nodeIndex.find(key);
    return found == def.nodeIndex.end() ? -1 : found->second;
}

// The first call searches by file name and keeps the pointer in the slot; later calls skip the
// search. The pointer is not compared with slot.model again, so code that gives a slot another
// model must reset modelDef too.
ModelDef& Core::Impl::ModelOf(ObjectSlot& slot) {
    if (!slot.modelDef) slot.modelDef = &Model(slot.model);  // map nodes never move
    return *slot.modelDef;
}

// Looks the state up by the record's address without reading the record. An entry whose object no
// longer resolves counts as absent, so a caller that gets a state back may resolve state->object
// again in the same call and use the slot without a check.
TrackerState* Core::Impl::Tracker(const AnimTracker* tracker) {
    if (!tracker) return nullptr;
    auto it = trackers.find(tracker);
    if (it == trackers.end() || !Resolve(it->second.object)) return nullptr;
    return &it->second;
}

// The map entries go first, while the main tracker is still allocated: its address is a key, and a
// later tracker given the same address would otherwise find the old state. Trackers that were
// added by a caller are forgotten here, not deleted; the slot owns just the main one.
void Core::Impl::DropTrackers(ObjectSlot& slot) {
    for (AnimTracker* tracker : slot.trackers) trackers.erase(tracker);
    slot.trackers.clear();
    slot.mainTracker.reset();
}

namespace {
// Length in milliseconds that TakeSharedAnims gives each shared animation; the stow and deploy
// keys sit at half of it.
constexpr uint32_t kCharacterAnimMs = 400;

// The prefix must be in lower case, because just the name is folded. A name shorter than the
// prefix fails at its terminator, so nothing past its end is read: "st" against "stow" stops at
// the third character.
bool StartsWithNoCase(const char* name, const char* prefix) {
    for (; *prefix; ++name, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*name)) != *prefix) return false;
    return true;
}
}  // namespace

// The model's own names are searched first. A model that takes names as they are asked then gets a
// number from askedAnims, the list shared by such models, so an unknown name yields a new number
// instead of a failure.
ModelAnim Core::Impl::AnimIndex(ObjectHandle object, const char* name) {
    ObjectSlot* slot = Resolve(object);
    if (!slot) return NO_MODEL_ANIM;
    ModelDef& def = ModelOf(*slot);
    const int32_t found = IndexOf(def.anims, name);
    // A model with a fixed list returns -1 for an unknown name here. A null or empty name ends
    // here too and is not entered in the shared list.
    if (found >= 0 || !def.animsAsAsked || name == nullptr || name[0] == '\0') return found;
    // The shared number: the game looks the numbers up on one character model
    // and plays them on all. The model takes the names up to it.
    int32_t shared = IndexOf(askedAnims, name);
    // The number is the name's position in askedAnims. New names go at the end, so numbers handed
    // out before keep their meaning.
    if (shared < 0) {
        shared = static_cast<int32_t>(askedAnims.size());
        askedAnims.emplace_back(name);
    }
    TakeSharedAnims(def, shared);
    return shared;
}

// Copies names in order and without gaps, so that a position in def.anims means the same name as
// that position in askedAnims. The caller must make sure that upTo lies inside askedAnims; a
// number the model already has changes nothing.
void Core::Impl::TakeSharedAnims(ModelDef& def, ModelAnim upTo) {
    // With 3 names in the model and upTo at 5, the loop adds numbers 3, 4 and 5.
    while (def.anims.size() <= static_cast<size_t>(upTo)) {
        const auto index = static_cast<ModelAnim>(def.anims.size());
        const std::string& added = def.anims.emplace_back(askedAnims[static_cast<size_t>(index)]);
        // animDims runs parallel to anims, so each added name needs its entry. False marks the
        // dimensions as not declared, and GetModelAnimUserDims then answers RESULT_NOT_FOUND.
        def.animDims.emplace_back(false, Vector3());
        // GetAnimDone falls back on this length when the tracker has none of its own for the
        // animation.
        def.animLengths[index] = kCharacterAnimMs;
        // A name that begins with one of these words gets a key halfway through, at 400 / 2 = 200
        // ms, which DueModelKeys reports during play. Other names get no key.
        if (StartsWithNoCase(added.c_str(), "stow"))
            def.animKeys[index] = {kCharacterAnimMs / 2, "KEY_STOW_GUN"};
        else if (StartsWithNoCase(added.c_str(), "deploy"))
            def.animKeys[index] = {kCharacterAnimMs / 2, "KEY_DEPLOY_GUN"};
    }
}

// A character model has every shared number asked on any character model,
// whether or not its own names were ever asked for.
bool Core::Impl::HasAnim(ModelDef& def, ModelAnim anim) {
    // This is more than a test: when the number is a shared one the model has not taken yet, the
    // call lengthens anims and animDims. Code that indexes either by number calls it first.
    if (AnimInRange(def, anim)) return true;
    // The number must already have been handed out. With 7 names asked, 6 is accepted and 7 is
    // refused, which also keeps TakeSharedAnims inside askedAnims.
    if (!def.animsAsAsked || anim < 0 || static_cast<size_t>(anim) >= askedAnims.size()) return false;
    TakeSharedAnims(def, anim);
    return true;
}

// The list keeps its room from frame to frame, made once larger than a full
// match ever has due in a frame: a frame with more due keys than the frames
// before it allocates nothing.
void Core::Impl::DueModelKeys(std::vector<std::pair<ObjectHandle, const char*>>* keys) {
    // The entries appended below point at text held in the models' animKeys, so the list should be
    // read before those keys change; SetModelAnims, for one, clears them.
    keys->clear();
    keys->reserve(128);
    ForEachLive([&](uint32_t index, ObjectSlot& slot) {
        if (slot.removing || slot.trackers.empty()) return;
        const ModelDef& def = ModelOf(slot);
        if (def.animKeys.empty()) return;
        for (AnimTracker* tracker : slot.trackers) {
            TrackerState* state = Tracker(tracker);
            if (!state || state->anim == NO_MODEL_ANIM || !state->playing) continue;
            const auto key = def.animKeys.find(state->anim);
            if (key == def.animKeys.end()) continue;
            // The clock and the start time are in seconds, key positions in milliseconds.
            const double played = (time - state->startTime) * 1000.0;
            const double at = key->second.first;
            // A key is due when it lies after the last position looked at and not after the
            // present one, so one play reports it once. For a key at 200 and frames at 190, 210
            // and 230 ms, just the second frame reports it: by the third, keyedTo is 210.
            if (at > state->keyedTo && at <= played) keys->emplace_back(HandleOf(index), key->second.second.c_str());
            // Moves on even when no key was due, so that the next frame's span begins where this
            // one ended.
            state->keyedTo = played;
        }
    });
}

// Walks the nodes by number: the caller starts with NO_MODEL_NODE and passes each result back in
// until RESULT_FINISHED. The output is reset first, so it holds NO_MODEL_NODE at the end of the
// walk and after an error.
EngineResult Core::Impl::NextModelNode(ObjectHandle object, ModelNode previous, ModelNode* next) {
    if (next) *next = NO_MODEL_NODE;
    ObjectSlot* slot = Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!next) return RESULT_BAD_PARAMS;
    const size_t count = ModelOf(*slot).nodes.size();
    if (previous != NO_MODEL_NODE && previous >= count) return RESULT_BAD_PARAMS;
    const size_t candidate = previous == NO_MODEL_NODE ? 0 : size_t{previous} + 1;
    // A model with 3 nodes gives 0, 1, 2 and then RESULT_FINISHED; a model without nodes finishes
    // on the first call.
    if (candidate >= count) return RESULT_FINISHED;
    *next = static_cast<ModelNode>(candidate);
    return RESULT_OK;
}

EngineResult Core::Impl::ModelNodeName(ObjectHandle object, ModelNode node, char* out, uint32_t capacity) {
    // The buffer is emptied before the other checks, so a failed call leaves an empty string and
    // not old text.
    if (out && capacity) out[0] = '\0';
    ObjectSlot* slot = Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!out || capacity == 0) return RESULT_BAD_PARAMS;
    const ModelDef& def = ModelOf(*slot);
    if (node >= def.nodes.size()) return RESULT_NOT_FOUND;
    const std::string& name = def.nodes[node];
    // One byte is kept for the terminator. With a capacity of 8, an eight-letter name is cut to 7
    // letters and the result is still RESULT_OK. The zero capacity refused above would make the
    // subtraction wrap.
    const size_t length = std::min<size_t>(name.size(), capacity - 1);
    std::memcpy(out, name.data(), length);
    out[length] = '\0';
    return RESULT_OK;
}

EngineResult Core::Impl::SetHook(ObjectHandle object, ModelHookFn fn, void* userData) {
    ObjectSlot* slot = Resolve(object);
    if (!slot) return RESULT_ERROR;
    // Counts calls, not changes: installing the same function twice adds two, and a null function
    // counts as a removal even when no hook was set.
    if (fn) ++slot->hookInstalls;
    else ++slot->hookRemovals;
    slot->hook = fn;
    // User data is dropped together with the hook, so InstalledModelHook gives null for both after
    // a removal.
    slot->hookData = fn ? userData : nullptr;
    return RESULT_OK;
}

// ---------------------------------------------------------------------------
// Core controls

void Core::SetModelAnims(const std::string& modelFile, const std::vector<std::string>& names) {
    ModelDef& def = m_impl->Model(modelFile);
    // From here on the model has a fixed list: AnimIndex answers -1 for a name outside it, and
    // HasAnim refuses shared numbers beyond its end.
    def.animsAsAsked = false;
    // Keys are stored by animation number, and the numbers are about to stand for other names.
    def.animKeys.clear();
    def.anims = names;
    // One undeclared entry per name keeps animDims parallel to anims; dimensions set for the
    // former list are lost.
    def.animDims.assign(names.size(), {false, Vector3()});
}

void Core::SetModelAnimDims(const std::string& modelFile, ModelAnim anim, const Vector3& dims) {
    ModelDef& def = m_impl->Model(modelFile);
    // A number outside the list is ignored. The flag sets dimensions that were declared, even as
    // zero, apart from those not declared.
    if (AnimInRange(def, anim)) def.animDims[static_cast<size_t>(anim)] = {true, dims};
}

void Core::SetModelWeightSets(const std::string& modelFile, const std::vector<std::string>& names) {
    m_impl->Model(modelFile).weightSets = names;
}

void Core::SetModelNodes(const std::string& modelFile, const std::vector<std::string>& names) {
    ModelDef& def = m_impl->Model(modelFile);
    def.nodes = names;
    // The index is dropped by hand, because NodeIndex notices just a list that became shorter and
    // would go on using old positions after a swap of equal length.
    def.nodeIndex.clear();
    def.nodeIndexSize = 0;
}

// Returns a copy, so the caller may add or remove trackers while walking it. The main tracker,
// once asked for, comes first because GetMainTracker inserts it at the front.
std::vector<AnimTracker*> Core::Trackers(ObjectHandle object) {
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
    // The flag holds until SetCurAnim or ResetAnim clears it. Setting it to false does not hold a
    // play open: GetAnimDone still compares the time played with the length.
    if (TrackerState* state = m_impl->Tracker(tracker)) state->done = done;
}

uint32_t Core::AnimLength(const AnimTracker* tracker, ModelAnim anim) {
    const TrackerState* state = m_impl->Tracker(tracker);
    if (!state) return 0;
    // Just lengths set on this tracker are found; 0 means none was set, even where the model has a
    // length for the animation.
    auto it = state->lengths.find(anim);
    return it == state->lengths.end() ? 0 : it->second;
}

ModelHookFn Core::InstalledModelHook(ObjectHandle object, void** userData) {
    const ObjectSlot* slot = m_impl->Resolve(object);
    if (userData) *userData = slot ? slot->hookData : nullptr;
    return slot ? slot->hook : nullptr;
}

int Core::ModelHookInstalls(ObjectHandle object) {
    const ObjectSlot* slot = m_impl->Resolve(object);
    return slot ? slot->hookInstalls : 0;
}

int Core::ModelHookRemovals(ObjectHandle object) {
    const ObjectSlot* slot = m_impl->Resolve(object);
    return slot ? slot->hookRemovals : 0;
}

// Runs the installed hook as a caller would, with the transform changed in place. The node number
// is passed on without a check against the model's nodes. False means that no hook ran.
bool Core::RunModelHook(ObjectHandle object, ModelNode node, Matrix4* transform) {
    const ObjectSlot* slot = m_impl->Resolve(object);
    if (!slot || !slot->hook || !transform) return false;
    slot->hook(object, node, transform, slot->hookData);
    return true;
}

void Core::SetPolyObject(PolyHandle poly, ObjectHandle object) {
    // Numbers outside the list are ignored. The owner is stored as a handle and GetPolyObject
    // resolves it on each call, so a removed owner reads as none.
    if (poly >= 0 && static_cast<size_t>(poly) < m_impl->polys.size()) m_impl->polys[poly].owner = object;
}

namespace {
constexpr float kFixtureThickness = 16.0f;
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
}  // namespace

PolyHandle Core::AddFloor(float height, uint32_t surfaceType) {
    return AddSlab(Vector3(0.0f, height, 0.0f), Vector3(0.0f, 1.0f, 0.0f), kFixtureThickness, surfaceType);
}

PolyHandle Core::AddSlope(float degrees, uint32_t surfaceType) {
    const float angle = degrees * kDegreesToRadians;
    // The surface passes through the origin and rises towards +z for positive angles. At 0 degrees
    // the normal is (0, 1, 0), as for a floor; at 30 it is about (0, 0.87, -0.5); at 90 it is (0,
    // 0, -1), as for AddWallAhead.
    return AddSlab(Vector3(), Vector3(0.0f, std::cos(angle), -std::sin(angle)), kFixtureThickness, surfaceType);
}

PolyHandle Core::AddWallAhead(float distance, uint32_t surfaceType) {
    // The normal points back along -z, so with a positive distance the wall faces something that
    // stands at the origin and looks along +z.
    return AddSlab(Vector3(0.0f, 0.0f, distance), Vector3(0.0f, 0.0f, -1.0f), kFixtureThickness, surfaceType);
}

ObjectHandle Core::AddLadder(const Vector3& min, const Vector3& max) { return CreateVolume(kClimbableCode, min, max); }

// ---------------------------------------------------------------------------
// EngineModel: nodes, trackers and weight sets

const ModelDef& Core::Impl::NodesOf(ObjectSlot& slot) {
    // The model's own nodes win. Just when it has none is the other core asked, under the same
    // model name, so the result may belong to that core and may still have no nodes.
    const ModelDef& own = ModelOf(slot);
    if (!own.nodes.empty() || !foreign) return own;
    return foreign->Model(slot.model);
}

EngineResult ModelImpl::FindNode(ObjectHandle object, const char* name, ModelNode* node) {
    // The output is reset before the checks, so each failure leaves NO_MODEL_NODE. An object that
    // does not resolve is reported ahead of a bad argument, an order the other calls that take
    // both mostly share.
    if (node) *node = NO_MODEL_NODE;
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!name || !node) return RESULT_BAD_PARAMS;
    const int32_t index = m_core.NodeIndex(m_core.NodesOf(*slot), name);
    if (index < 0) return RESULT_NOT_FOUND;
    *node = static_cast<ModelNode>(index);
    return RESULT_OK;
}

EngineResult ModelImpl::GetMainTracker(ObjectHandle object, AnimTracker** tracker) {
    if (tracker) *tracker = nullptr;
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!tracker) return RESULT_BAD_PARAMS;
    // The main tracker is made on the first request and owned by the slot; later requests return
    // the same address.
    if (!slot->mainTracker) {
        slot->mainTracker = std::make_unique<AnimTracker>();
        TrackerState state;
        state.object = object;
        state.main = true;
        m_core.trackers[slot->mainTracker.get()] = state;
        slot->trackers.insert(slot->trackers.begin(), slot->mainTracker.get());
    }
    *tracker = slot->mainTracker.get();
    return RESULT_OK;
}

// A record added again (to this or another model) starts over from its fields.
EngineResult ModelImpl::AddTracker(ObjectHandle object, AnimTracker* tracker) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!tracker) return RESULT_BAD_PARAMS;
    // The search is by address, so a record still listed for another object is found as well.
    auto it = m_core.trackers.find(tracker);
    if (it != m_core.trackers.end()) {
        // A main tracker belongs to its slot and cannot be added to an object like a caller's
        // record.
        if (it->second.main) return RESULT_BAD_PARAMS;
        // Taken off the old owner's list, which may be this same object's; otherwise one tracker
        // would be listed twice. If the old owner is gone there is no list to mend.
        if (ObjectSlot* owner = m_core.Resolve(it->second.object)) {
            auto& list = owner->trackers;
            list.erase(std::remove(list.begin(), list.end(), tracker), list.end());
        }
    }
    TrackerState state;
    state.object = object;
    state.rate = tracker->m_Rate;
    // An animation the model does not have is no error: the tracker starts with none and waits for
    // SetCurAnim.
    state.anim = m_core.HasAnim(m_core.ModelOf(*slot), tracker->m_Anim) ? tracker->m_Anim : NO_MODEL_ANIM;
    state.startTime = m_core.time;
    // Replaces the whole state, so lengths, looping, the done flag and the weight set from an
    // earlier use are gone.
    m_core.trackers[tracker] = state;
    slot->trackers.push_back(tracker);
    return RESULT_OK;
}

EngineResult ModelImpl::RemoveTracker(ObjectHandle object, AnimTracker* tracker) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    auto it = m_core.trackers.find(tracker);
    // The tracker must belong to this very object and must not be its main one, which stays until
    // DropTrackers. These cases share one answer, RESULT_NOT_FOUND.
    if (!tracker || it == m_core.trackers.end() || it->second.object != object || it->second.main)
        return RESULT_NOT_FOUND;
    m_core.trackers.erase(it);
    slot->trackers.erase(std::remove(slot->trackers.begin(), slot->trackers.end(), tracker), slot->trackers.end());
    return RESULT_OK;
}

EngineResult ModelImpl::GetCurAnim(AnimTracker* tracker, ModelAnim* anim) {
    if (anim) *anim = NO_MODEL_ANIM;
    const TrackerState* state = m_core.Tracker(tracker);
    if (!state) return RESULT_ERROR;
    if (!anim) return RESULT_BAD_PARAMS;
    *anim = state->anim;
    return RESULT_OK;
}

// NO_MODEL_ANIM stops the tracker; other indices must be the model's.
EngineResult ModelImpl::SetCurAnim(AnimTracker* tracker, ModelAnim anim) {
    TrackerState* state = m_core.Tracker(tracker);
    if (!state) return RESULT_ERROR;
    // The resolved slot is used without a check because Tracker returns just states whose object
    // resolves. HasAnim lets a character model take over a shared number at this point.
    if (anim != NO_MODEL_ANIM && !m_core.HasAnim(m_core.ModelOf(*m_core.Resolve(state->object)), anim))
        return RESULT_BAD_PARAMS;
    state->anim = anim;
    // Setting the animation that already plays restarts it as well. The value -1 puts keyedTo
    // before the start, so that even a key at 0 ms would count as new.
    state->done = false;
    state->startTime = m_core.time;
    state->keyedTo = -1.0;
    return RESULT_OK;
}

EngineResult ModelImpl::SetLooping(AnimTracker* tracker, bool looping) {
    TrackerState* state = m_core.Tracker(tracker);
    if (!state) return RESULT_ERROR;
    // The start time stays. If looping is turned off one second into a 400 ms animation,
    // GetAnimDone answers true at the next call.
    state->looping = looping;
    return RESULT_OK;
}

// Done when a test said so, or once a non-looping play has lasted its length.
bool ModelImpl::GetAnimDone(AnimTracker* tracker) {
    const TrackerState* state = m_core.Tracker(tracker);
    if (!state) return false;
    // The flag wins over the rules below, even for a looping tracker or one without an animation.
    if (state->done) return true;
    if (state->looping || state->anim == NO_MODEL_ANIM) return false;
    uint32_t length = 0;
    // A length set on the tracker comes before the model's length for the same number.
    if (auto own = state->lengths.find(state->anim); own != state->lengths.end()) {
        length = own->second;
    } else {
        const ModelDef& def = m_core.ModelOf(*m_core.Resolve(state->object));
        if (auto it = def.animLengths.find(state->anim); it != def.animLengths.end()) length = it->second;
    }
    // A length of 0 means unknown, and such a play does not end by time. A 400 ms play begun at
    // 10.0 s is not done at 10.3 s (300 ms) but is at 10.5 s (500 ms).
    return length > 0 && (m_core.time - state->startTime) * 1000.0 >= static_cast<double>(length);
}

EngineResult ModelImpl::ResetAnim(AnimTracker* tracker) {
    TrackerState* state = m_core.Tracker(tracker);
    if (!state) return RESULT_ERROR;
    // The same restart as in SetCurAnim with the animation kept, so a key already reported can
    // come due again.
    state->done = false;
    state->startTime = m_core.time;
    state->keyedTo = -1.0;
    return RESULT_OK;
}

EngineResult ModelImpl::SetPlaying(AnimTracker* tracker, bool playing) {
    TrackerState* state = m_core.Tracker(tracker);
    if (!state) return RESULT_ERROR;
    // DueModelKeys passes over the tracker while this is false. The start time is left alone, so
    // switching play back on does not restart the animation.
    state->playing = playing;
    return RESULT_OK;
}

EngineResult ModelImpl::GetWeightSet(AnimTracker* tracker, WeightSet* set) {
    if (set) *set = NO_WEIGHT_SET;
    const TrackerState* state = m_core.Tracker(tracker);
    if (!state) return RESULT_ERROR;
    if (!set) return RESULT_BAD_PARAMS;
    *set = state->weightSet;
    return RESULT_OK;
}

EngineResult ModelImpl::SetWeightSet(AnimTracker* tracker, WeightSet set) {
    TrackerState* state = m_core.Tracker(tracker);
    if (!state) return RESULT_ERROR;
    const ModelDef& def = m_core.ModelOf(*m_core.Resolve(state->object));
    // NO_WEIGHT_SET is let through before the range test, as the way to take a weight set off
    // again.
    if (set != NO_WEIGHT_SET && (set < 0 || static_cast<size_t>(set) >= def.weightSets.size()))
        return RESULT_BAD_PARAMS;
    state->weightSet = set;
    return RESULT_OK;
}

EngineResult ModelImpl::FindWeightSet(ObjectHandle object, const char* name, WeightSet* set) {
    if (set) *set = NO_WEIGHT_SET;
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!name || !set) return RESULT_BAD_PARAMS;
    // Case is ignored, and of two equal names the first one counts.
    const int32_t index = IndexOf(m_core.ModelOf(*slot).weightSets, name);
    if (index < 0) return RESULT_NOT_FOUND;
    *set = index;
    return RESULT_OK;
}

EngineResult ModelImpl::SetAnimLength(AnimTracker* tracker, uint32_t milliseconds, ModelAnim anim) {
    TrackerState* state = m_core.Tracker(tracker);
    if (!state) return RESULT_ERROR;
    if (!m_core.HasAnim(m_core.ModelOf(*m_core.Resolve(state->object)), anim)) return RESULT_BAD_PARAMS;
    // Holds for this tracker alone and overrides the model's length in GetAnimDone. A length of 0
    // keeps the play from ending by time.
    state->lengths[anim] = milliseconds;
    return RESULT_OK;
}

// ---------------------------------------------------------------------------
// EngineCommon: animation dimensions, attachments and polygon owners

EngineResult CommonImpl::GetModelAnimUserDims(ObjectHandle object, Vector3* dims, ModelAnim anim) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!dims) return RESULT_BAD_PARAMS;
    ModelDef& def = m_core.ModelOf(*slot);
    // Must come before the index into animDims, since it may first lengthen that list for a shared
    // number.
    if (!m_core.HasAnim(def, anim)) return RESULT_BAD_PARAMS;
    const auto& declared = def.animDims[static_cast<size_t>(anim)];
    if (!declared.first) return RESULT_NOT_FOUND;
    *dims = declared.second;
    return RESULT_OK;
}

EngineResult CommonImpl::ObjectQuery(ObjectHandle object, ObjectHandle* out, uint32_t capacity, uint32_t* count,
                                 uint32_t* total) {
    if (count) *count = 0;
    if (total) *total = 0;
    if (!m_core.Resolve(object)) return RESULT_ERROR;
    // A null buffer is allowed with a capacity of 0, which lets a caller ask for the total alone.
    if (!out && capacity) return RESULT_BAD_PARAMS;
    uint32_t written = 0, all = 0;
    for (const AttachmentRecord& record : m_core.attachments) {
        if (record.removed || record.parent != object || !m_core.Resolve(record.child)) continue;
        ++all;
        // Goes on counting after the buffer is full: with 5 live children and room for 3, count is
        // 3 and total is 5, and the result is still RESULT_OK.
        if (written < capacity) out[written++] = record.child;
    }
    if (count) *count = written;
    if (total) *total = all;
    return RESULT_OK;
}

// A node set with SetModelNodeTransform has that transform; any other sits at
// the centre of its hit box (the model's origin without one).
EngineResult ModelImpl::GetNodeTransform(ObjectHandle object, ModelNode node, Transform* transform, bool world) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!transform) return RESULT_BAD_PARAMS;
    const ModelDef& def = m_core.NodesOf(*slot);
    if (node >= def.nodes.size()) return RESULT_NOT_FOUND;
    Transform local;
    // The list of transforms may be shorter than the list of nodes, so the number is tested
    // against it separately.
    if (node < def.nodeTransforms.size()) {
        local = def.nodeTransforms[node];
    } else {
        // The loop runs to the end, so the last of several boxes for one node decides. A box from
        // (-2, 0, -2) to (2, 8, 2) puts the node at (0, 4, 0).
        for (const ModelDef::NodeBox& box : def.nodeBoxes)
            if (box.node == node) local.m_Pos = (box.min + box.max) * 0.5f;
    }
    if (!world) {
        *transform = local;
        return RESULT_OK;
    }
    // The local position is turned before the object's position is added; otherwise the node would
    // keep its place in the world while the object turned.
    transform->m_Pos = slot->pos + RotateVector(slot->rot, local.m_Pos);
    transform->m_Rot = MultiplyRotations(slot->rot, local.m_Rot);
    return RESULT_OK;
}

EngineResult CommonImpl::GetAttachmentObject(ObjectHandle parent, ModelSocket socket, ModelNode node,
                                             ObjectHandle* out) {
    if (!out) return RESULT_BAD_PARAMS;
    *out = nullptr;
    ObjectSlot* slot = m_core.Resolve(parent);
    if (!slot) return RESULT_ERROR;
    // Attachment records hold names, so the socket or node number is first translated into its
    // name.
    std::string name;
    bool toNode = socket == NO_MODEL_SOCKET;
    if (toNode) {
        const ModelDef& def = m_core.NodesOf(*slot);
        if (node >= def.nodes.size()) return RESULT_NOT_FOUND;
        name = def.nodes[node];
    } else {
        const ModelDef& def = m_core.ModelOf(*slot);
        if (socket >= def.sockets.size()) return RESULT_NOT_FOUND;
        name = def.sockets[socket].first;
    }
    // This core's records come first, then those of the other core if there is one; the first
    // match ends the search. toNode must agree as well, so a socket and a node of the same name
    // are not confused.
    for (Core::Impl* core : {&m_core, m_core.foreign}) {
        if (!core) continue;
        for (const AttachmentRecord& record : core->attachments) {
            if (record.removed || record.parent != parent || record.toNode != toNode || !EqualsNoCase(record.socket, name))
                continue;
            // The child must resolve in this core even when the record comes from the other one,
            // since the handle is handed to a caller of this core.
            if (!m_core.Resolve(record.child)) continue;
            *out = record.child;
            return RESULT_OK;
        }
    }
    return RESULT_NOT_FOUND;
}

EngineResult CommonImpl::GetPolyObject(PolyHandle poly, ObjectHandle* object) {
    if (!object) return RESULT_BAD_PARAMS;
    *object = nullptr;
    // Answered before the list is indexed, because the ground plane has no entry in polys. It has
    // no owner, so success comes with a null object.
    if (poly == Core::kGroundPlanePoly) return m_core.groundEnabled ? RESULT_OK : RESULT_NOT_FOUND;
    if (poly < 0 || static_cast<size_t>(poly) >= m_core.polys.size()) return RESULT_NOT_FOUND;
    // A polygon whose owner is unset or gone is still a valid polygon: the result is RESULT_OK
    // with a null object.
    const ObjectHandle owner = m_core.polys[poly].owner;
    *object = m_core.Resolve(owner) ? owner : nullptr;
    return RESULT_OK;
}

// ---------------------------------------------------------------------------
// EnginePhysics: acceleration, speed limit and the standing-on query

EngineResult PhysicsImpl::SetAcceleration(ObjectHandle object, const Vector3& acceleration) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->acceleration = acceleration;
    return RESULT_OK;
}

EngineResult PhysicsImpl::SetMaxSpeed(ObjectHandle object, float speed) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    // UpdateMovement applies the limit just while the acceleration is not zero, and takes a
    // negative value as no limit.
    slot->maxSpeed = speed;
    return RESULT_OK;
}

namespace {
// Refuses each object, which leaves geometry as the thing a segment can meet.
bool SkipObjects(ObjectHandle, void*) { return false; }
}  // namespace

EngineResult PhysicsImpl::GetStandingOn(ObjectHandle object, StandingInfo* info) {
    if (info) *info = StandingInfo();
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!info) return RESULT_BAD_PARAMS;
    SegmentQuery query;
    query.m_From = slot->pos;
    // Starts at the object's position and reaches half its height plus kStandDistance down. The
    // absolute value keeps the segment pointing down even for a negative extent.
    query.m_To = slot->pos - Vector3(0.0f, std::fabs(slot->dims.y) + Core::kStandDistance, 0.0f);
    query.m_FilterFn = SkipObjects;
    SegmentHit hit;
    // Standing on nothing is a normal answer: RESULT_OK with the info as it was reset above.
    if (!m_core.Intersect(query, &hit)) return RESULT_OK;
    info->m_bOnSurface = true;
    info->m_Normal = hit.m_PlaneNormal;
    info->m_hPoly = hit.m_hPoly;
    return RESULT_OK;
}

namespace {
// How far a move from `from` may go before a segment from there, reaching
// `reach` beyond the move, meets geometry (objects are passed).
float AllowedMove(Core::Impl& core, const Vector3& from, const Vector3& move, float reach) {
    const float length = std::sqrt(move.x * move.x + move.y * move.y + move.z * move.z);
    // Written as a negation so that NaN is caught too. A zero move ends here, before the division
    // by its length.
    if (!(length > 0.0f) || !std::isfinite(length)) return 0.0f;
    const Vector3 dir = move * (1.0f / length);
    SegmentQuery query;
    query.m_From = from;
    // The position is the object's middle, so the segment runs on by reach to find what its edge
    // would meet.
    query.m_To = from + dir * (length + reach);
    query.m_FilterFn = SkipObjects;
    SegmentHit hit;
    if (!core.Intersect(query, &hit)) return length;
    const Vector3 d = hit.m_Point - from;
    const float along = d.x * dir.x + d.y * dir.y + d.z * dir.z;
    // The reach is taken off the distance to the hit. For a move of 10 with reach 16, a wall 20
    // away allows 4; a wall 12 away would give -4, which becomes 0, so an object already too close
    // is not pushed back.
    return std::max(0.0f, std::min(length, along - reach));
}
}  // namespace

// The frame's velocity as the server stand-in's movement takes it: the
// acceleration (its horizontal part within the speed limit) and, under the
// gravity flag, the fall. The move goes across, then up or down, each part cut
// where geometry is met within the half extent; a cut part of the velocity ends.
EngineResult PhysicsImpl::UpdateMovement(MoveInfo* info) {
    if (!info) return RESULT_BAD_PARAMS;
    info->m_Offset = Vector3();
    ObjectSlot* slot = m_core.Resolve(info->m_hObject);
    if (!slot) return RESULT_ERROR;
    const float dt = info->m_FrameTime;
    // A zero, negative or non-finite frame time moves nothing and leaves the stored velocity
    // alone.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return RESULT_OK;
    const bool gravityOn = (slot->flags0 & OF_GRAVITY) != 0;
    const Vector3 zero;
    Vector3 v = slot->velocity + slot->acceleration * dt;
    // The limit holds just while the object accelerates, so one that was set moving faster and has
    // no acceleration keeps its speed.
    if (!(slot->acceleration == zero) && slot->maxSpeed >= 0.0f) {
        // Under gravity the vertical part stays out of the limit, or the limit would brake the
        // fall. With a limit of 25, (30, -50, 40) has a horizontal speed of 50 and becomes (15,
        // -50, 20).
        Vector3 limited = gravityOn ? Vector3(v.x, 0.0f, v.z) : v;
        if (limited.Length() > slot->maxSpeed) {
            limited.SetLength(slot->maxSpeed);
            v = gravityOn ? Vector3(limited.x, v.y, limited.z) : limited;
        }
    }
    if (gravityOn) v.y -= m_core.gravity * Core::kFallScale * dt;
    // Returns before the velocity is stored, so a non-finite result does not replace the slot's
    // last value.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return RESULT_OK;

    const Vector3 across(v.x * dt, 0.0f, v.z * dt);
    const float acrossLength = across.Length();
    // The larger horizontal half extent serves as the reach whatever the direction of the move, so
    // a long, thin object stops early at its narrow side.
    const float acrossAllowed =
        AllowedMove(m_core, slot->pos, across, std::max(std::fabs(slot->dims.x), std::fabs(slot->dims.z)));
    Vector3 offset;
    if (acrossLength > 0.0f) offset = across * (acrossAllowed / acrossLength);
    // Both horizontal parts end even when the wall is met at a slant, so the object stops and does
    // not slide along it.
    if (acrossAllowed < acrossLength) v.x = v.z = 0.0f;
    const float rise = v.y * dt;
    // Measured from where the horizontal part ended, so the floor or ceiling at the new place
    // counts.
    const float riseAllowed = AllowedMove(m_core, slot->pos + offset, Vector3(0.0f, rise, 0.0f), std::fabs(slot->dims.y));
    // AllowedMove returns a distance without a sign, so the direction is put back here.
    offset.y = rise < 0.0f ? -riseAllowed : riseAllowed;
    if (riseAllowed < std::fabs(rise)) v.y = 0.0f;
    // The new velocity is stored but the position is not changed; the caller gets the move in
    // m_Offset.
    slot->velocity = v;
    info->m_Offset = offset;
    return RESULT_OK;
}

EngineResult PhysicsImpl::ObjectTouchA(ObjectHandle object, uint32_t value, ObjectHandle* list, uint32_t count) {
    // Keeps just the first entry of the list, or null when there is none, beside the full count.
    // The object is recorded without being resolved. The letter tells these records from those of
    // ObjectTouchB.
    m_core.touches.push_back({'A', object, value, list && count ? list[0] : nullptr, count});
    return RESULT_OK;
}

EngineResult PhysicsImpl::ObjectTouchB(ObjectHandle object, uint32_t value, ObjectHandle* list, uint32_t count) {
    m_core.touches.push_back({'B', object, value, list && count ? list[0] : nullptr, count});
    return RESULT_OK;
}

const std::vector<Core::TouchRecord>& Core::Touches() const { return m_impl->touches; }

EngineResult ModelImpl::GetAnimLength(AnimTracker* tracker, ModelAnim anim, uint32_t* milliseconds) {
    if (milliseconds) *milliseconds = 0;
    TrackerState* state = m_core.Tracker(tracker);
    if (!state) return RESULT_ERROR;
    if (!milliseconds) return RESULT_BAD_PARAMS;
    auto it = state->lengths.find(anim);
    // The model's own length is not consulted, so RESULT_NOT_FOUND can come back for an animation
    // that GetAnimDone still ends by time.
    if (it == state->lengths.end()) return RESULT_NOT_FOUND;
    *milliseconds = it->second;
    return RESULT_OK;
}

EngineResult ModelImpl::SetViewModelParams(ObjectHandle model, float first, float second) {
    if (!m_core.Resolve(model)) return RESULT_ERROR;
    m_core.viewModelParams[model] = {first, second};
    return RESULT_OK;
}

bool Core::ViewModelParams(ObjectHandle object, float* first, float* second) const {
    auto it = m_impl->viewModelParams.find(object);
    if (it == m_impl->viewModelParams.end()) return false;
    // Either output may be null when the caller wants just the other value.
    if (first) *first = it->second.first;
    if (second) *second = it->second.second;
    return true;
}

}  // namespace standin
