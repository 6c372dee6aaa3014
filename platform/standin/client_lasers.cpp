// The client stand-in's beams, attached lights and node controls: lines go
// to the draw log, the rest is recorded for tests.
#include <map>

#include "platform/standin/standin_internal.h"

namespace standin {

// Made by Lasers() on the first call that has something to store. Attached lights and node control
// records live here, while DrawLine bypasses it and writes to the draw log. The lights are keyed
// by handle, and an entry outlives the detaching of its light.
struct ClientEngine::LaserState {
    std::vector<NodeControlRecord> nodeControls;
    std::map<ObjectHandle, AttachedLightInfo> lights;
};

ClientEngine::LaserState& ClientEngine::Lasers() {
    // The calls that modify the record come through here; the const readers use LasersIfAny and
    // cope with null instead.
    if (!m_lasers) m_lasers = std::make_shared<LaserState>();
    return *m_lasers;
}

EngineResult ClientEngine::DrawLine(TextureHandle texture, const Vector3& from, const Vector3& to, float u, float v,
                                    uint32_t colourFrom, uint32_t colourTo) {
    DrawCall call;
    call.op = "DrawLine";
    call.texture = texture;
    // The colours are kept here as well as on the vertices, from first and to second.
    call.values = {colourFrom, colourTo};
    call.vertices.resize(2);
    const Vector3* ends[2] = {&from, &to};
    const uint32_t colours[2] = {colourFrom, colourTo};
    for (int i = 0; i < 2; ++i) {
        DrawVertex& vertex = call.vertices[i];
        vertex.x = ends[i]->x;
        vertex.y = ends[i]->y;
        vertex.z = ends[i]->z;
        vertex.colour = colours[i];
        // Both ends get the same u and v, so the texture does not vary along the line.
        vertex.u = u;
        vertex.v = v;
    }
    LogDrawCall(std::move(call));
    return RESULT_OK;
}

EngineResult ClientEngine::CreateAttachedLight(ObjectHandle light, TextureHandle texture, const Vector3& direction) {
    if (!m_core.impl().Resolve(light)) return RESULT_ERROR;
    // Indexing makes the entry or reuses an earlier one, so attaching again keeps the old
    // directionSets count.
    AttachedLightInfo& info = Lasers().lights[light];
    info.attached = true;
    info.texture = texture;
    info.direction = direction;
    return RESULT_OK;
}

EngineResult ClientEngine::RemoveAttachedLight(ObjectHandle light) {
    if (!m_core.impl().Resolve(light)) return RESULT_ERROR;
    auto found = Lasers().lights.find(light);
    // An entry may exist without being attached, made by SetAttachedLightDir or left by an earlier
    // removal, so finding it is not enough.
    if (found == Lasers().lights.end() || !found->second.attached) return RESULT_NOT_FOUND;
    found->second.attached = false;
    found->second.texture = nullptr;
    return RESULT_OK;
}

EngineResult ClientEngine::SetAttachedLightDir(ObjectHandle light, const Vector3& direction) {
    if (!m_core.impl().Resolve(light)) return RESULT_ERROR;
    // A direction may come before the light is attached; the entry made here then has just its
    // direction and count.
    AttachedLightInfo& info = Lasers().lights[light];
    info.direction = direction;
    ++info.directionSets;
    return RESULT_OK;
}

EngineResult ClientEngine::SetNodeControl(ObjectHandle model, const char* node, int32_t index, float factor) {
    if (!node || !m_core.impl().Resolve(model)) return RESULT_ERROR;
    // With recording off the call still succeeds, but nothing is stored.
    if (m_core.impl().recording) Lasers().nodeControls.push_back({model, node, index, factor});
    return RESULT_OK;
}

const std::vector<ClientEngine::NodeControlRecord>& ClientEngine::NodeControls() const {
    // Returned by reference when there is no state yet, so it has to outlive the call.
    static const std::vector<NodeControlRecord> kNone;
    return LasersIfAny() ? LasersIfAny()->nodeControls : kNone;
}

void ClientEngine::ClearNodeControls() {
    if (m_lasers) m_lasers->nodeControls.clear();
}

bool ClientEngine::AttachedLight(ObjectHandle light, AttachedLightInfo* info) const {
    const LaserState* state = LasersIfAny();
    // IsLive looks in this engine's own slots, which avoids making a copy of a server object
    // during a query.
    if (!state || !const_cast<Core&>(m_core).impl().IsLive(light)) return false;
    auto found = state->lights.find(light);
    if (found == state->lights.end()) return false;
    if (info) *info = found->second;
    return true;
}

}  // namespace standin
