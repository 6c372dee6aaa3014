// The EngineBase half of both stand-in engines: every call forwards to the core.
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/os_services.h"
#include "platform/standin/standin_internal.h"

namespace standin {

namespace {

// An object's box, corner by corner in plain floats, as the point grid
// places it.
struct SlotBox {
    // dims holds half sizes measured from the centre, so an object at x = 10 with dims.x = 2 spans
    // 8 to 12. Rotation plays no part: the box stays aligned with the axes.
    explicit SlotBox(const ObjectSlot& slot)
        : mn{slot.pos.x - slot.dims.x, slot.pos.y - slot.dims.y, slot.pos.z - slot.dims.z},
          mx{slot.pos.x + slot.dims.x, slot.pos.y + slot.dims.y, slot.pos.z + slot.dims.z} {}
    Vector3 mn, mx;
};

}  // namespace

// The service pointers the interface declares are aimed at objects inside the core's Impl, so they
// are good only as long as that Impl is.
template <class Iface>
BaseEngine<Iface>::BaseEngine() {
    Core::Impl& core = m_core.impl();
    this->m_pMath = &core.math;
    this->m_pCommon = &core.common;
    this->m_pPhysics = &core.physics;
    this->m_pModel = &core.model;
}

template <class Iface>
BaseEngine<Iface>::~BaseEngine() = default;

// Null text makes an empty string, so the core is never handed a null pointer here.
template <class Iface>
StringHandle BaseEngine<Iface>::CreateHString(const char* text) {
    return m_core.impl().NewString(text ? text : "");
}

template <class Iface>
void BaseEngine<Iface>::FreeHString(StringHandle handle) {
    m_core.impl().FreeString(handle);
}

template <class Iface>
const char* BaseEngine<Iface>::GetHStringText(StringHandle handle) {
    return m_core.impl().StringText(handle);
}

// Makes a second, separate string with the same text. The handle's numeric value is the key in the
// string table, and a handle that is not in the table gives null rather than an empty string.
template <class Iface>
StringHandle BaseEngine<Iface>::CopyHString(StringHandle handle) {
    Core::Impl& core = m_core.impl();
    std::string text;
    {
        // Held for the lookup and the copy only. NewString runs after the release, because a
        // std::mutex must not be locked twice by the same thread.
        std::lock_guard<std::mutex> lock(core.stringsLock);
        auto it = core.strings.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
        if (it == core.strings.end()) return nullptr;
        text = it->second;  // NewString may rehash the map
    }
    return core.NewString(text);
}

// Compares the texts and not the handles, so two separate strings with the same characters are
// equal. Case counts.
template <class Iface>
bool BaseEngine<Iface>::CompareHStrings(StringHandle a, StringHandle b) {
    return std::strcmp(m_core.impl().StringText(a), m_core.impl().StringText(b)) == 0;
}

template <class Iface>
StringHandle BaseEngine<Iface>::LoadStringId(int32_t id) {
    // Recorded before the lookup, so ids without a resource are listed too.
    m_core.impl().askedStrings.push_back(id);
    auto& resources = m_core.impl().stringResources;
    auto it = resources.find(id);
    // This overload returns the resource text as stored: directives such as "%s" are not filled
    // in, and "%%" stays doubled.
    return it == resources.end() ? nullptr : m_core.impl().NewString(it->second);
}

namespace {
// Fills a text's directives in order with the given pieces when they are
// exactly the expected conversions ("%%" stands for "%"); otherwise false.
bool FillDirectives(const std::string& text, const std::string& kinds, const std::vector<std::string>& pieces,
                    std::string* out) {
    // Built aside and moved to out only on success, so a false result leaves the caller's text as
    // it was. With kinds "ds" and pieces "3" and "gate", "Level %d: %s" becomes "Level 3: gate".
    std::string filled;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' that ends the text has no conversion after it and is copied as an ordinary
        // character.
        if (text[i] != '%' || i + 1 >= text.size()) {
            filled += text[i];
            continue;
        }
        // Only the single character after '%' is read. A width or precision therefore fails the
        // match: in "%5d" the kind is '5', which is no number conversion.
        const char kind = text[++i];
        if (kind == '%') {
            filled += '%';
            continue;
        }
        // More directives than expected. The check also keeps next inside pieces, provided the
        // caller passes one piece for each letter of kinds.
        if (next >= kinds.size()) return false;
        const bool number = kinds[next] == 'd';
        // A 'd' in kinds accepts "%d" or "%i"; any other letter there asks for "%s".
        if (number ? (kind != 'd' && kind != 'i') : kind != 's') return false;
        filled += pieces[next++];
    }
    // Too few directives fail as well, so an argument is never dropped silently.
    if (next != kinds.size()) return false;
    *out = std::move(filled);
    return true;
}
}  // namespace

template <class Iface>
StringHandle BaseEngine<Iface>::LoadStringId(int32_t id, const char* argument) {
    m_core.impl().askedStrings.push_back(id);
    auto& resources = m_core.impl().stringResources;
    auto it = resources.find(id);
    if (it == resources.end()) return nullptr;
    std::string filled;
    // A text that does not hold exactly one "%s" is returned unfilled instead of failing, and a
    // "%%" in it then stays doubled.
    if (!FillDirectives(it->second, "s", {argument ? argument : ""}, &filled)) filled = it->second;
    return m_core.impl().NewString(filled);
}

template <class Iface>
StringHandle BaseEngine<Iface>::LoadStringId(int32_t id, int32_t number, const char* argument) {
    m_core.impl().askedStrings.push_back(id);
    auto& resources = m_core.impl().stringResources;
    auto it = resources.find(id);
    if (it == resources.end()) return nullptr;
    std::string filled;
    // The order is fixed, number first. A text such as "%s: %d" does not match "ds" and comes back
    // unfilled.
    if (!FillDirectives(it->second, "ds", {std::to_string(number), argument ? argument : ""}, &filled))
        filled = it->second;
    return m_core.impl().NewString(filled);
}

template <class Iface>
StringHandle BaseEngine<Iface>::LoadStringId(int32_t id, int32_t first, int32_t second) {
    m_core.impl().askedStrings.push_back(id);
    auto& resources = m_core.impl().stringResources;
    auto it = resources.find(id);
    if (it == resources.end()) return nullptr;
    std::string filled;
    // Both numbers go in as decimal text, first before second; a text with only one "%d" is
    // returned unfilled.
    if (!FillDirectives(it->second, "dd", {std::to_string(first), std::to_string(second)}, &filled))
        filled = it->second;
    return m_core.impl().NewString(filled);
}

template <class Iface>
void BaseEngine<Iface>::ConsolePrintText(const char* text) {
    m_core.impl().Print(text ? text : "");
}

template <class Iface>
void BaseEngine<Iface>::DebugOutputText(const char* text) {
    if (m_core.impl().printSink) return;  // a host keeps no debug lines
    // Lines are kept only while recording, but the system debug output below gets them either way.
    if (m_core.impl().recording) m_core.impl().debugLines.push_back(text ? text : "");
    os::OutputDebugStringA(text ? text : "");
}

// The place is remembered for the reports that follow. Call this before reporting: Report reads
// the file and line but does not clear them, so a later report without a new call repeats the old
// place.
template <class Iface>
void BaseEngine<Iface>::SetErrorLocation(const char* file, int line) {
    m_core.impl().errorFile = file ? file : "";
    m_core.impl().errorLine = line;
}

template <class Iface>
void BaseEngine<Iface>::ReportErrorText(const char* owner, const char* text) {
    m_core.impl().Report(owner, text, 1);
}

// Takes the same path as ReportErrorText and differs only in the severity, 2 instead of 1. Report
// itself does not end the program.
template <class Iface>
void BaseEngine<Iface>::ReportFatalText(const char* owner, const char* text) {
    m_core.impl().Report(owner, text, 2);
}

// Turns about the rotation's own axes: the turn is applied first, then the rotation.
template <class Iface>
void BaseEngine<Iface>::RotateYaw(Rotation* rotation, float angle) {
    // The order of the operands matters, since rotation products do not commute. EulerToRotation
    // takes pitch, yaw and roll in that order, so the angle goes in the middle.
    if (rotation) *rotation = MultiplyRotations(*rotation, EulerToRotation(0.0f, angle, 0.0f));
}

template <class Iface>
void BaseEngine<Iface>::RotatePitch(Rotation* rotation, float angle) {
    if (rotation) *rotation = MultiplyRotations(*rotation, EulerToRotation(angle, 0.0f, 0.0f));
}

template <class Iface>
void BaseEngine<Iface>::BuildRotation(Rotation* rotation, float pitch, float yaw, float roll) {
    if (rotation) *rotation = EulerToRotation(pitch, yaw, roll);
}

// Delivers an error to one place: the sink when a host has set one, otherwise the errors list.
// With a sink, nothing is stored or echoed here.
void Core::Impl::Report(const char* owner, const char* text, int severity) {
    Core::Impl& core = *this;
    if (core.errorSink) {
        core.errorSink({core.errorFile, core.errorLine, owner ? owner : "", text ? text : "", severity});
        return;
    }
    core.errors.push_back({core.errorFile, core.errorLine, owner ? owner : "", text ? text : "", severity});
    // Prints from the stored entry because owner and text may be null, which "%s" must not be
    // given; the stored strings are empty in that case.
    if (core.echo)
        std::printf("Error (%s) at %s:%d: %s\n", core.errors.back().owner.c_str(), core.errorFile.c_str(),
                    core.errorLine, core.errors.back().text.c_str());
}

template <class Iface>
EngineResult BaseEngine<Iface>::GetWorldBox(Vector3* min, Vector3* max) {
    // Both corners are required; with one missing, neither is written.
    if (!min || !max) return RESULT_BAD_PARAMS;
    *min = m_core.impl().worldMin;
    *max = m_core.impl().worldMax;
    return RESULT_OK;
}

template <class Iface>
void BaseEngine<Iface>::RunConsoleString(const char* line) {
    m_core.impl().RunConsole(line);
}

template <class Iface>
ConsoleVarHandle BaseEngine<Iface>::GetConsoleVar(const char* name) {
    if (!name) return nullptr;
    // The handle is the variable's own address in disguise, and GetVarFloat and GetVarString cast
    // it back. Null means the name was not found.
    return reinterpret_cast<ConsoleVarHandle>(m_core.impl().FindVar(name));
}

template <class Iface>
float BaseEngine<Iface>::GetVarFloat(ConsoleVarHandle var) {
    auto* v = reinterpret_cast<ConsoleVar*>(var);
    // An entry can exist without being defined, and then reads as 0, like a null handle. Text that
    // does not start with a number also gives 0 through atof.
    return v && v->defined ? static_cast<float>(std::atof(v->value.c_str())) : 0.0f;
}

template <class Iface>
const char* BaseEngine<Iface>::GetVarString(ConsoleVarHandle var) {
    auto* v = reinterpret_cast<ConsoleVar*>(var);
    // The pointer leads into the variable's own string, so it must not be kept across a change of
    // the value.
    return v && v->defined ? v->value.c_str() : "";
}

template <class Iface>
EngineResult BaseEngine<Iface>::RegisterConsoleProgram(const char* name, EngineBase::ConsoleProgramFn fn) {
    if (!name || !*name || !fn) return RESULT_BAD_PARAMS;
    // Names that LowerAscii makes equal share one entry, so registering again replaces the earlier
    // function.
    m_core.impl().programs[LowerAscii(name)] = fn;
    return RESULT_OK;
}

// Tells whether the variable exists and what its flags are; its text is not returned. flags may be
// null when only existence matters.
template <class Iface>
EngineResult BaseEngine<Iface>::GetConsoleVarValue(const char* name, uint32_t* flags) {
    if (!name) return RESULT_BAD_PARAMS;
    const ConsoleVar* var = m_core.impl().FindVar(name);
    if (!var) return RESULT_NOT_FOUND;
    if (flags) *flags = var->flags;
    return RESULT_OK;
}

template <class Iface>
EngineResult BaseEngine<Iface>::SetConsoleVarFlags(const char* name, uint32_t flags) {
    if (!name || !*name) return RESULT_BAD_PARAMS;
    ConsoleVar& var = m_core.impl().VarEntry(name);
    var.flags = flags;
    // The flags are stored in both cases. RESULT_NOT_FOUND only says that the entry has no defined
    // value, not that the call had no effect.
    return var.defined ? RESULT_OK : RESULT_NOT_FOUND;
}

template <class Iface>
EngineResult BaseEngine<Iface>::RunConfigFile(const char* fileName) {
    return m_core.impl().RunConfig(fileName);
}

template <class Iface>
EngineResult BaseEngine<Iface>::WriteConfigFile(const char* fileName, uint32_t flags) {
    return m_core.impl().WriteConfig(fileName, flags);
}

template <class Iface>
float BaseEngine<Iface>::GetTime() {
    return static_cast<float>(m_core.impl().time);
}

template <class Iface>
float BaseEngine<Iface>::GetFrameTime() {
    return static_cast<float>(m_core.impl().frameTime);
}

template <class Iface>
EngineResult BaseEngine<Iface>::RemoveObject(ObjectHandle object) {
    return m_core.impl().Remove(object);
}

template <class Iface>
EngineResult BaseEngine<Iface>::GetObjectPos(ObjectHandle object, Vector3* pos) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    // A handle that does not resolve and a null output give the same error, so the caller cannot
    // tell them apart.
    if (!slot || !pos) return RESULT_ERROR;
    *pos = slot->pos;
    return RESULT_OK;
}

template <class Iface>
EngineResult BaseEngine<Iface>::SetObjectPos(ObjectHandle object, const Vector3& pos) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    // Must be asked before the position changes: ObjectChanged runs after the move and is given
    // the answer for the old state.
    const bool hitRays = m_core.impl().HitsRays(*slot);
    slot->pos = pos;
    m_core.impl().ObjectChanged(*slot, hitRays);
    return RESULT_OK;
}

template <class Iface>
EngineResult BaseEngine<Iface>::GetObjectRotation(ObjectHandle object, Rotation* rotation) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot || !rotation) return RESULT_ERROR;
    *rotation = slot->rot;
    return RESULT_OK;
}

template <class Iface>
EngineResult BaseEngine<Iface>::SetObjectRotation(ObjectHandle object, const Rotation& rotation) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    // The boxes tested by the Find calls come from pos and dims alone, so a turn does not move
    // them, and ObjectChanged is not called as it is for a move.
    slot->rot = rotation;
    return RESULT_OK;
}

template <class Iface>
uint32_t BaseEngine<Iface>::GetObjectUserFlags(ObjectHandle object) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    // A handle that does not resolve reads as 0, the same as an object with no flags set.
    return slot ? slot->userFlags : 0;
}

template <class Iface>
EngineResult BaseEngine<Iface>::SetObjectUserFlags(ObjectHandle object, uint32_t flags) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->userFlags = flags;
    return RESULT_OK;
}

template <class Iface>
EngineResult BaseEngine<Iface>::SetObjectColour(ObjectHandle object, float r, float g, float b, float a) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->color[0] = r;
    slot->color[1] = g;
    slot->color[2] = b;
    slot->color[3] = a;
    return RESULT_OK;
}

template <class Iface>
EngineResult BaseEngine<Iface>::GetObjectColour(ObjectHandle object, float* r, float* g, float* b, float* a) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    // Each output may be null, so a caller can ask for the alpha alone, for example.
    float* outputs[] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
        if (outputs[i]) *outputs[i] = slot->color[i];
    return RESULT_OK;
}

template <class Iface>
uint32_t BaseEngine<Iface>::FindObjectsAtPoint(const Vector3& point, ObjectHandle* out, uint32_t capacity) {
    uint32_t count = 0;
    if (!out || capacity == 0) return 0;
    Core::Impl& core = m_core.impl();
    // Returns false once out is full, which ends the walk. Since a capacity of 0 was turned away
    // above, out[count] is in range at each call.
    auto test = [&](uint32_t index, const ObjectSlot& slot) {
        const SlotBox box(slot);
        // Faces belong to the box: a point at x = 12 is inside a box from 8 to 12.
        if (point.x >= box.mn.x && point.x <= box.mx.x && point.y >= box.mn.y && point.y <= box.mx.y &&
            point.z >= box.mn.z && point.z <= box.mx.z)
            out[count++] = core.HandleOf(index);
        return count < capacity;
    };
    // Objects near the point, in slot order as by a walk over all of them.
    auto near = [&](uint32_t index) { return !core.slotTable[index]->alive || test(index, *core.slotTable[index]); };
    // The point is passed as a box of no size. When Visit answers false, all live objects are
    // walked instead; count carries over, so that answer must mean that nothing was added yet, or
    // objects would be listed twice.
    if (!core.PointIndex().Visit(point, point, &core.pointCandidates, near)) core.ForEachLiveWhile(test);
    return count;
}

template <class Iface>
uint32_t BaseEngine<Iface>::FindObjectsInSphere(const Vector3& point, float radius, ObjectHandle* out,
                                                uint32_t capacity) {
    uint32_t count = 0;
    // Written as a negated comparison so that a NaN radius is turned away together with negative
    // ones.
    if (!out || capacity == 0 || !(radius >= 0.0f)) return 0;
    Core::Impl& core = m_core.impl();
    // Unlike the point and box searches, this one does not use the point index and tests each live
    // object until out is full.
    core.ForEachLiveWhile([&](uint32_t index, ObjectSlot& slot) {
        // Distance from the point to the nearest point of the box.
        const SlotBox box(slot);
        const Vector3 &mn = box.mn, &mx = box.mx;
        // Distance along one axis, 0 inside the range. For a box from 8 to 12, p = 5 gives 3, p =
        // 14 gives 2 and p = 9 gives 0.
        auto gap = [](float p, float lo, float hi) { return p < lo ? lo - p : (p > hi ? p - hi : 0.0f); };
        const Vector3 d(gap(point.x, mn.x, mx.x), gap(point.y, mn.y, mx.y), gap(point.z, mn.z, mx.z));
        // Compares squares to spare the root, and a touch counts: gaps of 3, 4 and 0 give 25,
        // which a radius of 5 still reaches.
        if (d.Dot(d) <= radius * radius) out[count++] = core.HandleOf(index);
        return count < capacity;
    });
    return count;
}

template <class Iface>
uint32_t BaseEngine<Iface>::FindObjectsInBox(const Vector3& min, const Vector3& max, ObjectHandle* out,
                                             uint32_t capacity) {
    uint32_t count = 0;
    if (!out || capacity == 0) return 0;
    Core::Impl& core = m_core.impl();
    auto test = [&](uint32_t index, const ObjectSlot& slot) {
        const SlotBox box(slot);
        const Vector3 &mn = box.mn, &mx = box.mx;
        // Two boxes meet when their ranges overlap on all three axes, and shared faces count: 0 to
        // 4 meets 4 to 6. min must not exceed max on an axis, as the corners are not sorted here.
        if (mn.x <= max.x && mx.x >= min.x && mn.y <= max.y && mx.y >= min.y && mn.z <= max.z && mx.z >= min.z)
            out[count++] = core.HandleOf(index);
        return count < capacity;
    };
    // A slot from the index that is no longer alive is passed over with true, so the visit goes on
    // to the next one.
    auto near = [&](uint32_t index) { return !core.slotTable[index]->alive || test(index, *core.slotTable[index]); };
    if (!core.PointIndex().Visit(min, max, &core.pointCandidates, near))
        core.ForEachLiveWhile(test);  // a box over many cells: every object
    return count;
}

template <class Iface>
EngineResult BaseEngine<Iface>::GetObjectTypeCode(ObjectHandle object, uint16_t* code) {
    // Cleared first, so the caller finds 0 and no stale code on the failing paths.
    if (code) *code = 0;
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    // Separates an existing object of another type from a handle that does not resolve, which
    // gives RESULT_ERROR.
    if (slot->type != OBJTYPE_CONTAINER) return RESULT_NOT_FOUND;
    if (code) *code = slot->containerCode;
    return RESULT_OK;
}

template <class Iface>
bool BaseEngine<Iface>::IntersectSegment(const SegmentQuery& query, SegmentHit* info) {
    return m_core.impl().Intersect(query, info);
}

template <class Iface>
uint32_t BaseEngine<Iface>::GetSurfaceFlags(PolyHandle poly) {
    return m_core.impl().SurfaceFlags(poly);
}

template <class Iface>
EngineResult BaseEngine<Iface>::OpenFile(const char* name, EngineStream** out) {
    if (!out) return RESULT_BAD_PARAMS;
    *out = nullptr;
    // The reason for a failure is not passed on: any false from OpenDataStream becomes
    // RESULT_ERROR.
    return OpenDataStream(m_core.impl(), name, out) ? RESULT_OK : RESULT_ERROR;
}

template <class Iface>
ModelAnim BaseEngine<Iface>::GetAnimIndex(ObjectHandle object, const char* name) {
    return m_core.impl().AnimIndex(object, name);
}

template <class Iface>
EngineResult BaseEngine<Iface>::GetNextModelNode(ObjectHandle object, ModelNode previous, ModelNode* next) {
    return m_core.impl().NextModelNode(object, previous, next);
}

template <class Iface>
EngineResult BaseEngine<Iface>::GetModelNodeName(ObjectHandle object, ModelNode node, char* out, uint32_t capacity) {
    return m_core.impl().ModelNodeName(object, node, out, capacity);
}

template <class Iface>
EngineResult BaseEngine<Iface>::SetModelHook(ObjectHandle object, ModelHookFn fn, void* userData) {
    return m_core.impl().SetHook(object, fn, userData);
}

// The method bodies are in this .cpp, so other sources can link only to the engines instantiated
// here. These lines must stay below the definitions, since an explicit instantiation covers only
// members defined before it.
template class BaseEngine<EngineServer>;
template class BaseEngine<EngineClient>;

}  // namespace standin
