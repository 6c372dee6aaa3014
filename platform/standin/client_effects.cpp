// The client stand-in's effect operations: particle systems, sprite control,
// object colour and scale, light levels, polygon normals, model decals,
// breakable world models; node transforms and turns about an axis.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {

// The cast to unsigned char is needed because tolower is undefined for the negative values a plain
// char can hold.
char FoldChar(char c) {
    if (c == '\\') return '/';
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// File names compared without allocating: case and slash direction ignored.
bool SameFile(const char* a, size_t aLength, const std::string& b) {
    // Folding works character by character and does not change the length, so unequal lengths
    // settle the matter at once. The first name is bounded by its length and needs no terminator.
    if (aLength != b.size()) return false;
    for (size_t i = 0; i < aLength; ++i)
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

// The low 24 bits divided by 2 to the 24th give a fraction from 0 to just below 1, in steps a
// float holds exactly. Between 2 and 4, the bits 0x800000 give 0.5 and so 3.
float Between(Core::Impl& core, float low, float high) {
    const float f = static_cast<float>(core.random() & 0xFFFFFFu) / 16777216.0f;
    return low + (high - low) * f;
}

// Each component draws its own fraction, so the points fill the box between the corners instead of
// lying on its diagonal.
Vector3 Between(Core::Impl& core, const Vector3& low, const Vector3& high) {
    return Vector3(Between(core, low.x, high.x), Between(core, low.y, high.y), Between(core, low.z, high.z));
}

// A sprite's animation over its object's effect state.
class SpriteControlImpl final : public SpriteControl {
public:
    SpriteControlImpl(Core::Impl& core, ObjectHandle object) : m_core(core), m_object(object) {}
    EngineResult GetNumFrames(uint32_t* count) override {
        ObjectSlot* slot = m_core.Resolve(m_object);
        if (!slot || !count) return RESULT_ERROR;
        *count = 1;
        // The loop does not stop at a match, so of several entries for one file the latest one
        // counts. A sprite without an entry has 1 frame.
        for (const auto& entry : m_core.spriteFrames)
            if (SameFile(slot->model.data(), slot->model.size(), entry.first)) *count = entry.second;
        return RESULT_OK;
    }
    EngineResult SetCurFrame(uint32_t frame) override {
        ClientEffectState* state = m_core.EffectOf(m_object);
        if (!state) return RESULT_ERROR;
        // Stored as given, without a comparison with GetNumFrames.
        state->spriteFrame = frame;
        return RESULT_OK;
    }
    EngineResult GetFlags(uint32_t* flags) override {
        ClientEffectState* state = m_core.EffectOf(m_object);
        if (!state || !flags) return RESULT_ERROR;
        *flags = state->spriteFlags;
        return RESULT_OK;
    }
    EngineResult SetFlags(uint32_t flags) override {
        ClientEffectState* state = m_core.EffectOf(m_object);
        if (!state) return RESULT_ERROR;
        state->spriteFlags = flags;
        return RESULT_OK;
    }
    EngineResult SetAnimLength(uint32_t milliseconds) override {
        ClientEffectState* state = m_core.EffectOf(m_object);
        if (!state) return RESULT_ERROR;
        state->spriteAnimLength = milliseconds;
        return RESULT_OK;
    }

private:
    Core::Impl& m_core;
    // Kept as a handle and resolved on each call, not as a pointer to the slot.
    ObjectHandle m_object;
};

}  // namespace

// ---------------------------------------------------------------------------
// Effect state and particles

ClientEffectState::ClientEffectState() = default;
ClientEffectState::~ClientEffectState() = default;

// Particles move between two linked lists, the live one and the free one, and are not released
// singly. The arrays in particleStore own them, so a particle keeps its address when the store
// grows.
EngineParticle* ClientEffectState::TakeParticle() {
    if (!freeParticles) {
        constexpr size_t kGrowth = 64;
        particleStore.push_back(std::make_unique<EngineParticle[]>(kGrowth));
        EngineParticle* block = particleStore.back().get();
        for (size_t i = 0; i < kGrowth; ++i) {
            // Each particle is pushed in front of the last, so the block is handed out from its
            // end.
            block[i].m_pNext = freeParticles;
            freeParticles = &block[i];
        }
    }
    EngineParticle* particle = freeParticles;
    // The free list must move on before the particle is reset below, because the reset overwrites
    // m_pNext.
    freeParticles = particle->m_pNext;
    *particle = EngineParticle();
    particle->m_pNext = particles;  // the list runs newest first
    particles = particle;
    return particle;
}

void ClientEffectState::DropParticles() {
    while (EngineParticle* particle = particles) {
        // The next particle is read before m_pNext is reused as the free-list link. The memory
        // stays with the state for later TakeParticle calls.
        particles = particle->m_pNext;
        particle->m_pNext = freeParticles;
        freeParticles = particle;
    }
}

// Makes the state on first use, so null means that the object does not resolve and not that it has
// no effects yet. Calls that just read go through here too and find the defaults.
ClientEffectState* Core::Impl::EffectOf(ObjectHandle object) {
    ObjectSlot* slot = Resolve(object);
    if (!slot) return nullptr;
    if (!slot->effect) slot->effect = std::make_unique<ClientEffectState>();
    return slot->effect.get();
}

bool Core::Impl::FileFails(const char* name, size_t capacity) const {
    // The search for the terminator stops at the field's size, so a name that fills its field is
    // not read past the end.
    const size_t length = strnlen(name, capacity);
    // An empty name means that the field is unused, and it does not fail.
    if (length == 0) return false;
    for (const std::string& file : failingFiles)
        if (SameFile(name, length, file)) return true;
    return false;
}

bool Core::Impl::RecordFails(const ObjectCreateRecord& record) const {
    // Without failing files there is nothing to compare, so creating an object costs no name
    // checks.
    if (failingFiles.empty()) return false;
    if (FileFails(record.m_Filename, sizeof(record.m_Filename))) return true;
    // One failing skin is enough to fail the record, even when the model file itself is fine.
    for (const auto& skin : record.m_SkinNames)
        if (FileFails(skin, sizeof(skin))) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Controls

void ClientEngine::SetFileFails(const std::string& fileName, bool fails) {
    auto& files = m_core.impl().failingFiles;
    // Entries for the file are removed first in both cases, so setting it twice keeps one entry
    // and clearing it leaves none, whatever the case or slashes used.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const std::string& f) { return SameFile(fileName.data(), fileName.size(), f); }),
                files.end());
    if (fails) files.push_back(fileName);
}

void ClientEngine::SetSpriteFrames(const std::string& fileName, uint32_t frames) {
    // Added at the end without replacing an older entry; GetNumFrames takes the last match, so the
    // newest setting counts.
    m_core.impl().spriteFrames.emplace_back(fileName, frames);
}

void ClientEngine::SetLightLevel(const Vector3& colour) { m_core.impl().lightLevel = colour; }

void ClientEngine::SetModelDecalCapacity(ObjectHandle model, uint32_t capacity) {
    // Lowering the capacity does not remove decals already there; AddModelDecal refuses new ones
    // until their number is below it.
    if (ClientEffectState* state = m_core.impl().EffectOf(model)) state->decalCapacity = capacity;
}

void ClientEngine::SetModelTextureSize(ObjectHandle model, uint32_t width, uint32_t height) {
    if (ClientEffectState* state = m_core.impl().EffectOf(model)) {
        state->textureWidth = width;
        state->textureHeight = height;
        // The flag is set even for a size of 0 by 0, which lets a test make GetModelTextureSize
        // answer RESULT_NOT_FOUND although the model has a skin size.
        state->textureSizeSet = true;
    }
}

void ClientEngine::SetBreakWorldModelResult(EngineResult result) { m_core.impl().breakResult = result; }
int ClientEngine::BreakWorldModelCalls() { return m_core.impl().breakCalls; }

namespace {
void AgeParticles(ClientEffectState* state, float seconds) {
    // Objects that have had no effect call have no state and pass null.
    if (!state) return;
    // Points at the pointer that leads to the present particle, so the first particle is unlinked
    // in the same way as one further on.
    EngineParticle** link = &state->particles;
    while (EngineParticle* particle = *link) {
        particle->m_Lifetime -= seconds;
        // A particle with exactly 0 left is over, and it leaves the list without a last move.
        if (particle->m_Lifetime <= 0.0f) {
            *link = particle->m_pNext;
            particle->m_pNext = state->freeParticles;
            state->freeParticles = particle;
            // The link stays where it is, since after the unlinking it already leads to the next
            // particle.
            continue;
        }
        particle->m_Pos = particle->m_Pos + particle->m_Velocity * seconds;
        link = &particle->m_pNext;
    }
}
}  // namespace

void ClientEngine::StepParticles(float seconds) {
    // Reads slot.effect directly and not through EffectOf, which would give each live object a
    // state.
    m_core.impl().ForEachLive([&](uint32_t, ObjectSlot& slot) { AgeParticles(slot.effect.get(), seconds); });
}

void ClientEngine::StepParticlesOf(ObjectHandle system, float seconds) {
    if (ObjectSlot* slot = m_core.impl().Resolve(system)) AgeParticles(slot->effect.get(), seconds);
}

bool ClientEngine::InspectEffect(ObjectHandle object, EffectObjectInfo* info) {
    // A live object without effects is reported with default values; false means that it does not
    // resolve or info is null.
    ClientEffectState* state = m_core.impl().EffectOf(object);
    if (!state || !info) return false;
    *info = EffectObjectInfo();
    info->scale = state->scale;
    info->commits = state->commits;
    info->spritePoly = state->spritePoly;
    info->spriteFrame = state->spriteFrame;
    info->spriteFlags = state->spriteFlags;
    info->spriteAnimLength = state->spriteAnimLength;
    info->particleTexture = state->particleTexture;
    info->particleGravity = state->particleGravity;
    info->particleFlags = state->particleFlags;
    info->particleSize = state->particleSize;
    info->particleSetups = state->particleSetups;
    // The copies come out newest first, like the list. Their m_pNext still points into the live
    // list, so readers should go by the order in the vector.
    for (const EngineParticle* p = state->particles; p; p = p->m_pNext) info->particles.push_back(*p);
    for (const auto& decal : state->modelDecals) {
        ModelDecalInfo out;
        out.id = decal.id;
        out.texture = decal.texture;
        std::copy(decal.source, decal.source + 4, out.source);
        std::copy(decal.target, decal.target + 4, out.target);
        out.flags = decal.flags;
        info->modelDecals.push_back(out);
    }
    return true;
}

// ---------------------------------------------------------------------------
// EngineClient: particles

EngineResult ClientEngine::SetupParticleSystem(ObjectHandle system, const char* texture, float gravity,
                                               uint32_t flags, float particleSize) {
    Core::Impl& core = m_core.impl();
    ClientEffectState* state = core.EffectOf(system);
    if (!state) return RESULT_ERROR;
    if (!texture) return RESULT_BAD_PARAMS;
    // The added 1 leaves room for the terminator inside the bound. A failing texture returns
    // before anything is stored, so an earlier setup stays in force and the setup count does not
    // move.
    if (core.FileFails(texture, std::strlen(texture) + 1)) return RESULT_NOT_FOUND;
    state->particleTexture.assign(texture);
    state->particleGravity = gravity;
    state->particleFlags = flags;
    // Counts for particles added from now on; those already in the list keep the size they were
    // given.
    state->particleSize = particleSize;
    ++state->particleSetups;
    return RESULT_OK;
}

EngineParticle* ClientEngine::AddParticle(ObjectHandle system, const Vector3& pos, const Vector3& velocity,
                                          const Vector3& colour, float lifetime) {
    ClientEffectState* state = m_core.impl().EffectOf(system);
    if (!state) return nullptr;
    // The pointer handed back is good while the particle is in the list. Once it expires or is
    // removed, its memory waits on the free list and may come back as another particle.
    EngineParticle* particle = state->TakeParticle();
    particle->m_Pos = pos;
    particle->m_Velocity = velocity;
    particle->m_Colour = colour;
    particle->m_Size = state->particleSize;
    // AgeParticles lowers just m_Lifetime, so the pair tells the age: 0.5 left of 2 means that
    // three quarters have passed.
    particle->m_Lifetime = particle->m_TotalLifetime = lifetime;
    return particle;
}

EngineResult ClientEngine::AddParticles(ObjectHandle system, uint32_t count, const Vector3& minPos,
                                        const Vector3& maxPos, const Vector3& minVelocity,
                                        const Vector3& maxVelocity, const Vector3& minColour,
                                        const Vector3& maxColour, float minLifetime, float maxLifetime) {
    Core::Impl& core = m_core.impl();
    ClientEffectState* state = core.EffectOf(system);
    if (!state) return RESULT_ERROR;
    // A count of 0 succeeds and draws no random numbers.
    for (uint32_t i = 0; i < count; ++i) {
        EngineParticle* particle = state->TakeParticle();
        particle->m_Pos = Between(core, minPos, maxPos);
        particle->m_Velocity = Between(core, minVelocity, maxVelocity);
        particle->m_Colour = Between(core, minColour, maxColour);
        particle->m_Size = state->particleSize;
        // One draw sets both fields, so each particle starts with its full lifetime ahead.
        particle->m_Lifetime = particle->m_TotalLifetime = Between(core, minLifetime, maxLifetime);
    }
    return RESULT_OK;
}

EngineParticle* ClientEngine::GetParticles(ObjectHandle system) {
    ClientEffectState* state = m_core.impl().EffectOf(system);
    // The head of the live list, to be followed through m_pNext. Null can mean an empty list as
    // well as an object that does not resolve.
    return state ? state->particles : nullptr;
}

EngineResult ClientEngine::RemoveParticle(ObjectHandle system, EngineParticle* particle) {
    ClientEffectState* state = m_core.impl().EffectOf(system);
    if (!state || !particle) return RESULT_ERROR;
    // Searches by address in this system's list, so a particle of another system, or one already
    // removed, ends in RESULT_NOT_FOUND and neither list is touched.
    for (EngineParticle** link = &state->particles; *link; link = &(*link)->m_pNext) {
        if (*link != particle) continue;
        *link = particle->m_pNext;
        particle->m_pNext = state->freeParticles;
        state->freeParticles = particle;
        return RESULT_OK;
    }
    return RESULT_NOT_FOUND;
}

EngineResult ClientEngine::ClearParticles(ObjectHandle system) {
    ClientEffectState* state = m_core.impl().EffectOf(system);
    if (!state) return RESULT_ERROR;
    state->DropParticles();
    return RESULT_OK;
}

// ---------------------------------------------------------------------------
// EngineClient: colour, scale, light, polygons, sprites

EngineResult ClientEngine::GetObjectColour(ObjectHandle object, float* r, float* g, float* b, float* a) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    // Each output may be null, so a caller can ask for the alpha alone.
    if (r) *r = slot->color[0];
    if (g) *g = slot->color[1];
    if (b) *b = slot->color[2];
    if (a) *a = slot->color[3];
    return RESULT_OK;
}

EngineResult ClientEngine::SetObjectScaleVector(ObjectHandle object, const Vector3& scale) {
    ClientEffectState* state = m_core.impl().EffectOf(object);
    if (!state) return RESULT_ERROR;
    state->scale = scale;
    return RESULT_OK;
}

namespace {
bool KnownPoly(const Core::Impl& core, PolyHandle poly) {
    // The ground plane is not an entry in polys, so it is settled before the range test and is
    // known just while it is enabled.
    if (poly == Core::kGroundPlanePoly) return core.groundEnabled;
    return poly >= 0 && static_cast<size_t>(poly) < core.polys.size();
}
}  // namespace

EngineResult ClientEngine::GetPolyLight(PolyHandle poly, const Vector3&, Vector3* colour) {
    const Core::Impl& core = m_core.impl();
    if (!colour) return RESULT_BAD_PARAMS;
    // One light level serves the whole world, so the position is ignored; the polygon must exist
    // all the same.
    if (!KnownPoly(core, poly)) return RESULT_NOT_FOUND;
    *colour = core.lightLevel;
    return RESULT_OK;
}

EngineResult ClientEngine::GetObjectLighting(ObjectHandle object, Vector3* colour) {
    Core::Impl& core = m_core.impl();
    if (!colour) return RESULT_BAD_PARAMS;
    if (!core.Resolve(object)) return RESULT_ERROR;
    *colour = core.lightLevel;
    return RESULT_OK;
}

EngineResult ClientEngine::GetPolyNormal(PolyHandle poly, Vector3* normal) {
    const Core::Impl& core = m_core.impl();
    if (!normal) return RESULT_BAD_PARAMS;
    if (!KnownPoly(core, poly)) return RESULT_NOT_FOUND;
    // The ground plane has no entry to read a normal from, so it is answered before polys is
    // indexed.
    if (poly == Core::kGroundPlanePoly) {
        *normal = Vector3(0.0f, 1.0f, 0.0f);
        return RESULT_OK;
    }
    const GeometryPoly& geometry = core.polys[static_cast<size_t>(poly)];
    // Geometry without the face flag gives no normal and answers RESULT_NOT_FOUND, though its
    // number is valid.
    if (!geometry.face) return RESULT_NOT_FOUND;
    *normal = geometry.normal;
    return RESULT_OK;
}

EngineResult ClientEngine::SetSpritePoly(ObjectHandle sprite, PolyHandle poly) {
    ClientEffectState* state = m_core.impl().EffectOf(sprite);
    if (!state) return RESULT_ERROR;
    // Stored without checking that the polygon exists.
    state->spritePoly = poly;
    return RESULT_OK;
}

SpriteControl* ClientEngine::GetSpriteControl(ObjectHandle sprite) {
    Core::Impl& core = m_core.impl();
    ObjectSlot* slot = core.Resolve(sprite);
    if (!slot || slot->type != OBJTYPE_SPRITE) return nullptr;
    // Cannot be null here, because the slot was resolved just above.
    ClientEffectState* state = core.EffectOf(sprite);
    // Each sprite gets one control, kept in its effect state. Repeated calls return the same
    // pointer, which lasts as long as that state does.
    if (!state->spriteControl) state->spriteControl = std::make_unique<SpriteControlImpl>(core, sprite);
    return state->spriteControl.get();
}

EngineResult ClientEngine::CommitObject(ObjectHandle object) {
    ClientEffectState* state = m_core.impl().EffectOf(object);
    if (!state) return RESULT_ERROR;
    ++state->commits;
    return RESULT_OK;
}

EngineResult ClientEngine::RemoveClientObject(ObjectHandle object) { return RemoveObject(object); }

// ---------------------------------------------------------------------------
// EngineClient: model decals and breakable world models

uint32_t ClientEngine::AddModelDecal(const ModelDecalRecord& record) {
    ClientEffectState* state = m_core.impl().EffectOf(record.m_hModel);
    // A model that does not resolve and one that is full give the same answer, kNoModelDecal.
    if (!state || state->modelDecals.size() >= state->decalCapacity) return kNoModelDecal;
    ClientEffectState::Decal decal;
    // The remainder is below kNoModelDecal, so an id handed out cannot be mistaken for the failure
    // value.
    decal.id = state->nextDecalId++ % kNoModelDecal;
    decal.texture = record.m_pTexture ? record.m_pTexture : "";
    std::copy(record.m_Source, record.m_Source + 4, decal.source);
    std::copy(record.m_Target, record.m_Target + 4, decal.target);
    decal.flags = record.m_Flags;
    state->modelDecals.push_back(decal);
    return decal.id;
}

EngineResult ClientEngine::RemoveModelDecal(ObjectHandle model, uint32_t id) {
    ClientEffectState* state = m_core.impl().EffectOf(model);
    if (!state) return RESULT_ERROR;
    auto& decals = state->modelDecals;
    const auto found = std::find_if(decals.begin(), decals.end(), [&](const auto& d) { return d.id == id; });
    if (found == decals.end()) return RESULT_NOT_FOUND;
    // Makes room under the capacity again. The others keep their order and ids, and the next id
    // still comes from the counter.
    decals.erase(found);
    return RESULT_OK;
}

EngineResult ClientEngine::RemoveAllModelDecals(ObjectHandle model) {
    ClientEffectState* state = m_core.impl().EffectOf(model);
    if (!state) return RESULT_ERROR;
    // The id counter is left running, so decals added later do not start again with the ids just
    // cleared.
    state->modelDecals.clear();
    return RESULT_OK;
}

EngineResult ClientEngine::GetModelTextureSize(ObjectHandle model, uint32_t, uint32_t* width, uint32_t* height) {
    // Once this state exists the object is known to resolve, which the lookup of its model below
    // relies on.
    ClientEffectState* state = m_core.impl().EffectOf(model);
    if (!state || !width || !height) return RESULT_ERROR;
    *width = state->textureWidth;
    *height = state->textureHeight;
    // Unless a test set the object's size, its model's skin size counts.
    const ModelDef& def = m_core.impl().ModelOf(*m_core.impl().Resolve(model));
    // The skin size counts just when both sides are known. With no size set by a test and a 256 by
    // 128 skin, the result is 256 by 128.
    if (!state->textureSizeSet && def.skinWidth != 0 && def.skinHeight != 0) {
        *width = def.skinWidth;
        *height = def.skinHeight;
    }
    // One missing side is enough for RESULT_NOT_FOUND, and the outputs then still hold the values
    // written above.
    if (*width == 0 || *height == 0) return RESULT_NOT_FOUND;
    return RESULT_OK;
}

EngineResult ClientEngine::BreakWorldModel(ObjectHandle model, const Vector3& pos, const Vector3&,
                                           ObjectHandle* shards, uint32_t count) {
    Core::Impl& core = m_core.impl();
    // Counted before the checks, so refused and failed calls are counted too.
    ++core.breakCalls;
    if (!core.Resolve(model)) return RESULT_ERROR;
    if (!shards || count == 0) return RESULT_BAD_PARAMS;
    // A result set by SetBreakWorldModelResult is returned before any shard is made, and the
    // caller's array stays as it was.
    if (core.breakResult != RESULT_OK) return core.breakResult;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_MODEL;
        record.m_Flags = OF_VISIBLE;
        // Shards stand 4 apart in x from -14, so eight of them run from -14 to 14 around pos,
        // while the height repeats 0, 3, 6. Shard 4 lies at x + 2 and y + 3.
        record.m_Pos = pos + Vector3(static_cast<float>(i) * 4.0f - 14.0f, static_cast<float>(i % 3) * 3.0f, 0.0f);
        shards[i] = core.Create(record);
        ObjectSlot* slot = core.Resolve(shards[i]);
        // A shard that could not be made does not stop the others, and the call still ends with
        // RESULT_OK.
        if (!slot) continue;
        slot->dims = Vector3(2.0f, 3.0f, 1.0f);
        slot->color[3] = 0.8f;
        core.EffectOf(shards[i]);
    }
    return RESULT_OK;
}

// ---------------------------------------------------------------------------
// Node transforms and rotations about an axis

void Core::SetModelNodeTransform(const std::string& modelFile, const std::string& name, const Transform& local) {
    ModelDef& def = m_impl->Model(modelFile);
    size_t index = 0;
    while (index < def.nodes.size() && !EqualsNoCase(def.nodes[index], name)) ++index;
    // An unknown name becomes a new node at the end. NodeIndex takes in appended names at its next
    // lookup, so the index needs no reset here.
    if (index == def.nodes.size()) def.nodes.push_back(name);
    // The list just grows, so transforms set before keep their places.
    if (def.nodeTransforms.size() <= index) def.nodeTransforms.resize(index + 1);
    def.nodeTransforms[index] = local;
}

// A zero or non-finite axis leaves the rotation as it is.
void MathImpl::RotateAroundAxis(Rotation* rotation, const Vector3& axis, float angle) {
    if (!rotation) return;
    const float length = axis.Length();
    // The negated test also catches NaN, and a zero length must not reach the division below.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    // Dividing by the length here makes the axis a unit vector in the same step; the angle is in
    // radians. For the axis (0, 2, 0) and a quarter turn, s is about 0.354, so y and w both come
    // to about 0.707.
    const float s = std::sin(angle * 0.5f) / length;
    const Rotation turn{axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
    *rotation = MultiplyRotations(turn, *rotation);
}

}  // namespace standin
