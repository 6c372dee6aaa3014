// Fuzzes the effects manager with what the server's effect messages carry:
// effect ids 0-65535 at any position and direction, attached to objects that
// exist, were removed or are none, impacts with any hit kind, surface and
// object, glass breaks, interleaved with frames, object removals, round
// clears and world clears. Nothing may crash or trip a sanitizer, and after
// every record each pool holds active plus free equal to its capacity and
// every pooled engine object is still alive.
//
// Input: records (the first 128). The tag's low three bits choose: 0 a frame
// of (tag >> 3) + 1 hundredths of a second (the first 24 frames only); 1 an
// effect request (id, flags, object, node, polygon, scale, position,
// direction); 2 the removal of a group by one of the handles made so far; 3
// an object removed; 4 a round reset; 5 an impact (hit kind, surface, object,
// polygon, strength, calibre, directions); 6 a pane cracked or broken; 7 the
// decal pool's size (0-56), countdown digits or a world clear. Fields past
// the end of the input read 0.
//
// Speed: the shell, its pools and the objects a run names are built once per
// process. After a run the world's effects are cleared, the shards it made
// are removed, the named objects are put back as they were (one the run
// removed is made again; the engine's object count must be back where it
// started), and so are the clock, both random sources, the shard check's
// timer and the decal pool's size (kept small, so that it fills within a run
// and is cheap to put back).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "clientshell/client_exports.h"
#include "clientshell/fx_manager.h"
#include "clientshell/game_client_shell.h"
#include "common/gun_base.h"
#include "common/engine_binding.h"
#include "common/sprite_fx_table.h"
#include "common/text_clean.h"
#include "common/util.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

constexpr int kObjects = 6;      // per run: model, hidden model, pane, breakable, no-decal object, removed
constexpr int kHandles = 8;      // the handles a run remembers
// A run's cost grows with its records and above all its frames; longer
// inputs mostly repeat the same steps.
constexpr int kMaxRecords = 128;
constexpr int kMaxFrames = 24;
constexpr const char* kModel = "models/fuzz.abc";
// The decal pool a run starts with, and the step of the sizes a run sets: a
// small pool fills (and reuses its oldest) within a run, and resizing it back
// after a run makes few sprites.
constexpr int32_t kDecalPool = 24;
constexpr int32_t kDecalStep = 8;

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "effects fuzz: %s\n", what);
    std::abort();
}

// The input, read field by field; past its end every field is 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t Word() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    float Signed(float unit) { return static_cast<int8_t>(Byte()) * unit; }
    Vector3 Vector(float unit) {
        const float x = Signed(unit), y = Signed(unit);
        return Vector3(x, y, Signed(unit));
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The stand-in with every object it makes for the game during a run noted
// (the shards of broken glass), so that the run can take them out again.
class NotingEngine : public standin::ClientEngine {
public:
    EngineResult BreakWorldModel(ObjectHandle model, const Vector3& pos, const Vector3& dir, ObjectHandle* shards,
                                 uint32_t count) override {
        const EngineResult result = ClientEngine::BreakWorldModel(model, pos, dir, shards, count);
        if (result == RESULT_OK && shards)
            for (uint32_t i = 0; i < count; ++i) made.push_back(shards[i]);
        return result;
    }
    std::vector<ObjectHandle> made;
};

class Fixture {
public:
    Fixture() {
        BindEngineInterfaces(&m_engine);
        m_engine.made.reserve(4096);
        std::error_code ec;
        std::filesystem::copy(KN_SOURCE_DATA, folder.folder, std::filesystem::copy_options::recursive, ec);
        Check(!ec, "sample data");
        standin::Core& core = engine().GetCore();
        core.SetDataRoot(folder.folder.string());
        core.SetWriteRoot(folder.folder.string());
        core.SetRecording(false);
        engine().SetDrawLogging(false);
        // A floor, a wall and a sky ceiling for the rays of decals and pieces.
        polys.push_back(core.AddSlab(Vector3(0, 0, 0), Vector3(0, 1, 0), 4.0f, 1));
        polys.push_back(core.AddSlab(Vector3(0, 0, 120), Vector3(0, 0, -1), 4.0f, 41));
        polys.push_back(core.AddSlab(Vector3(0, 400, 0), Vector3(0, -1, 0), 4.0f, 33));
        core.SetModelNodes(kModel, {"root", "muzzle"});
        Transform socket;
        socket.m_Pos = Vector3(0, 10, 5);
        core.SetModelSocket(kModel, "Flash", socket);
        engine().SetSpriteFrames("sprites/fuzz.spr", 4);
        folder.InFolder([this] {
            CreateClientShellFn create = nullptr;
            GetClientShellFunctions(&create, &destroy);
            shell = static_cast<GameClientShell*>(create(&engine()));
            RenderMode mode;
            GameIdentifier identifier;
            shell->OnEngineInitialized(&mode, &identifier);
        });
        Check(shell != nullptr && fx().m_pTable != nullptr, "effects manager not started");
        shell->m_FrameTime = 0.05f;
        fx().Update();  // builds the decal pool
        SetDecalPool(kDecalPool);
        Warm();
        objects[kObjects - 1] = MakeObject(OF_VISIBLE, 0, Vector3());
        engine().RemoveObject(objects[kObjects - 1]);
        engine().GetCore().FlushRemovals();
        RestoreObjects();
        objectsAtStart = engine().GetCore().LiveObjectCount();
        random = g_RandomState;
        for (int32_t row : {0, 1, 2}) guns[row].SetItem(static_cast<uint32_t>(kGunRows[row]), 0);
        // Start-up's own lines (the HUD's layout) are no run's.
        core.ClearConsoleLines();
        core.ClearErrors();
        Restart();
    }

    NotingEngine& engine() { return m_engine; }
    FXManager& fx() { return shell->GetFXManager(); }

    void Run(const uint8_t* data, size_t size);
    // What the run left, for the determinism check.
    void AddTo(knfuzz::Digest& digest);
    void Reset();

private:
    // Guns of calibre classes 0, 1 and 2 and a shotgun (rows of the gun table).
    static constexpr int32_t kGunRows[4] = {0, 5, 7, 9};

    ObjectHandle MakeObject(uint32_t flags0, uint32_t flags1, const Vector3& pos) {
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_MODEL;
        UTIL_CopyText(record.m_Filename, sizeof(record.m_Filename), kModel);
        record.m_Flags = flags0;
        record.m_Flags2 = flags1;
        record.m_Pos = pos;
        return engine().CreateObject(&record);
    }
    ObjectHandle Object(uint8_t selector) { return selector % (kObjects + 1) == 0 ? nullptr : objects[selector % (kObjects + 1) - 1]; }
    int32_t Poly(uint8_t selector) {
        const int32_t pick = selector % 6;
        return pick < 3 ? polys[static_cast<size_t>(pick)] : pick == 3 ? -1 : pick == 4 ? 0 : 977;
    }
    void Frame(float dt) {
        standin::Core& core = engine().GetCore();
        core.SetTime(core.Time() + dt);
        shell->m_FrameTime = dt;
        for (LinkedListNode* node = fx().m_Active.m_pHead; node; node = node->m_pNext) {
            const auto* instance = static_cast<const SpriteFXInstance*>(node->m_pData);
            if (instance->m_Kind == FX_PARTICLES) engine().StepParticlesOf(instance->m_hEngineObject, dt);
        }
        fx().Update();
        core.FlushRemovals();
    }
    bool Alive(ObjectHandle object) {
        Vector3 pos;
        return engine().GetObjectPos(object, &pos) == RESULT_OK;
    }
    // The objects a run may name: a visible and a hidden model, a glass pane,
    // a breakable that is not glass, one that takes no decals, and a removed one.
    struct ObjectDesc {
        uint32_t flags0, flags1, userFlags;
        Vector3 pos;
    };
    static constexpr ObjectDesc kObjectDescs[kObjects - 1] = {
        {OF_VISIBLE, 0, 0, Vector3(0, 20, 40)},
        {0, 0, 0, Vector3(10, 20, 40)},
        {OF_VISIBLE | OF_SOLID, 0x1000, 0, Vector3(0, 50, 100)},
        {OF_VISIBLE | OF_SOLID, 0, 0, Vector3(-30, 50, 100)},
        {OF_VISIBLE, 0, 0x200, Vector3(30, 10, 60)},
    };
    // Each object as the table says; one a run removed is made again.
    void RestoreObjects() {
        for (int i = 0; i < kObjects - 1; ++i) {
            const ObjectDesc& desc = kObjectDescs[i];
            if (!Alive(objects[i])) objects[i] = MakeObject(desc.flags0, desc.flags1, desc.pos);
            engine().Common()->SetObjectFlags(objects[i], 0, desc.flags0);
            engine().Common()->SetObjectFlags(objects[i], 1, desc.flags1);
            engine().SetObjectUserFlags(objects[i], desc.userFlags);
            engine().SetObjectClientFlagWord(objects[i], 0);
            engine().SetObjectPos(objects[i], desc.pos);
        }
    }
    void SetDecalPool(int32_t size) {
        std::string text = std::to_string(size);
        char* argv[] = {text.data()};
        fx().SetMaxWorldDecals(1, argv);
    }
    void CheckCounts();
    void CheckPools();
    void Warm();
    void Restart();

    knfuzz::TempFolder folder;
    NotingEngine m_engine;
    DeleteClientShellFn destroy = nullptr;
    GameClientShell* shell = nullptr;
    std::vector<PolyHandle> polys;
    size_t objectsAtStart = 0;  // the shell's own objects and the pools'
    RandomState random;
    GunBase guns[4];
    ObjectHandle objects[kObjects] = {};
    SpriteFXHandle handles[kHandles] = {};
};

// After every record: the instances in use and free add up to every pool's
// capacity, and so do the records of the other pools.
void Fixture::CheckCounts() {
    FXManager& m = fx();
    int32_t free = m.m_ObjectPool.m_nCount;
    for (const LinkedList& pool : m.m_Pool) free += pool.m_nCount;
    Check(m.m_Active.m_nCount + free == FXManager::kPoolObjectCount + FXManager::kObjectWrappers,
          "an instance was lost or made twice");
    Check(m.m_ModelDecals.m_nCount + m.m_FreeModelDecals.m_nCount == FXManager::kModelDecals, "model decals lost");
    Check(m.m_ShardGroups.m_nCount + m.m_FreeShardGroups.m_nCount == FXManager::kShardGroups, "shard groups lost");
    Check(m.m_ObjectFX.m_nCount + m.m_FreeObjectFX.m_nCount == FXManager::kObjectFXRecords, "object records lost");
    Check(m.m_MaxWorldDecals < 0 || m.m_WorldDecals.m_nCount + m.m_FreeWorldDecals.m_nCount == m.m_MaxWorldDecals,
          "world decals lost");
    Check(m.m_WorldDecals.m_nCount <= std::max(m.m_MaxWorldDecals, 0), "more decals in use than the pool's size");
}

// At the end of a run: each pool by kind, and every pooled object alive.
void Fixture::CheckPools() {
    CheckCounts();
    FXManager& m = fx();
    int32_t active[kFXKindCount] = {};
    int32_t wrappers = 0;
    for (LinkedListNode* node = m.m_Active.m_pHead; node; node = node->m_pNext) {
        const auto* instance = static_cast<const SpriteFXInstance*>(node->m_pData);
        Check(instance->m_Sfx >= 0 && instance->m_Sfx < m.m_RowCount, "active instance without a row");
        if (m.m_pTable[instance->m_Sfx].state & kSFXStateWrapsObject) {
            ++wrappers;
        } else {
            Check(instance->m_Kind >= 0 && instance->m_Kind < kFXKindCount, "active instance of no kind");
            ++active[instance->m_Kind];
            Check(Alive(instance->m_hEngineObject), "an active instance's object is gone");
        }
    }
    for (int32_t kind = 0; kind < kFXKindCount; ++kind) {
        Check(active[kind] + m.m_Pool[kind].m_nCount == FXManager::kPoolSizes[kind], "a pool lost an instance");
        for (LinkedListNode* node = m.m_Pool[kind].m_pHead; node; node = node->m_pNext)
            Check(Alive(static_cast<SpriteFXInstance*>(node->m_pData)->m_hEngineObject),
                  "a pooled object is gone");
    }
    Check(wrappers + m.m_ObjectPool.m_nCount == FXManager::kObjectWrappers, "the object pool lost an instance");
}

// The stand-in's stores at the size a run may need (particles of every
// pooled system, every pooled sprite's animation control), so that runs do
// not grow them: a run that ends with more allocations than frees makes
// libFuzzer search for leaks, which costs more than the run.
void Fixture::Warm() {
    for (LinkedListNode* node = fx().m_Pool[FX_PARTICLES].m_pHead; node; node = node->m_pNext) {
        const ObjectHandle system = static_cast<SpriteFXInstance*>(node->m_pData)->m_hEngineObject;
        engine().AddParticles(system, 1024, Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), 1.0f, 1.0f);
        engine().ClearParticles(system);
    }
    for (LinkedListNode* node = fx().m_Pool[FX_SPRITE].m_pHead; node; node = node->m_pNext)
        engine().GetSpriteControl(static_cast<SpriteFXInstance*>(node->m_pData)->m_hEngineObject);
}

void Fixture::Run(const uint8_t* data, size_t size) {
    Reader in(data, size);
    int frames = 0;
    for (int records = 0; in.More() && records < kMaxRecords; ++records) {
        const uint8_t tag = in.Byte();
        switch (tag & 7) {
            case 0:
                if (++frames <= kMaxFrames) Frame(((tag >> 3) + 1) * 0.01f);
                break;
            case 1: {
                SpriteFXRequest request;
                request.m_Sfx = in.Word();
                request.m_Flags = in.Byte();
                request.m_hObject = Object(in.Byte());
                request.m_Node = static_cast<int8_t>(in.Byte());
                request.m_Poly = Poly(in.Byte());
                request.m_Scale = in.Byte() / 64.0f;
                request.m_DecalType = tag >> 6;
                request.m_Pos = in.Vector(2.0f);
                request.m_Normal = in.Vector(1.0f / 64.0f);
                for (uint8_t& channel : request.m_LightColour) channel = static_cast<uint8_t>(tag * 37);
                handles[(tag >> 3) % kHandles] = fx().CreateSpriteFX(request);
                break;
            }
            case 2:
                fx().RemoveSpriteFXByNode(handles[(tag >> 3) % kHandles]);
                break;
            case 3:
                // The engine tells the shell, then the object goes.
                if (ObjectHandle object = Object(tag >> 3)) {
                    fx().RemoveFXOfObject(object);
                    engine().RemoveObject(object);
                    engine().GetCore().FlushRemovals();
                }
                break;
            case 4:
                fx().ClearRoundFX();
                fx().ClearWorldDecals();
                break;
            case 5: {
                ShotTrace shot;
                shot.m_State = in.Byte() % 10;
                shot.m_SurfaceType = in.Byte();
                shot.m_hObject = Object(in.Byte());
                shot.m_hPoly = Poly(in.Byte());
                shot.m_Damage = static_cast<float>(in.Byte());
                shot.m_Pos = in.Vector(2.0f);
                shot.m_Normal = in.Vector(1.0f / 64.0f);
                shot.m_Dir = in.Vector(1.0f / 64.0f);
                const uint8_t gun = tag >> 3;
                fx().CreateImpactFX(shot, gun % 5 == 4 ? nullptr : &guns[gun % 5]);
                break;
            }
            case 6: {
                const ObjectHandle glass = Object(in.Byte());
                const ObjectHandle other = Object(in.Byte());
                engine().SetBreakWorldModelResult((tag & 0x80) ? RESULT_ERROR : RESULT_OK);
                if (tag & 0x8) fx().BreakGlass(glass, other);
                else fx().ShatterGlassPane(glass, in.Vector(2.0f), in.Vector(1.0f / 64.0f));
                engine().SetBreakWorldModelResult(RESULT_OK);
                break;
            }
            case 7: {
                const uint8_t what = tag >> 3;
                if (what < 8) {
                    std::string text = std::to_string(what * kDecalStep);
                    char* argv[] = {text.data()};
                    fx().SetMaxWorldDecals((what & 1) ? 1 : -1, argv);
                } else if (what < 24) {
                    const ObjectHandle model = Object(in.Byte());
                    fx().AddLCDNumbersToModel(model, in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte() / 32.0f,
                                              in.Byte());
                } else {
                    fx().ClearAll();
                }
                break;
            }
        }
        CheckCounts();
    }
    CheckPools();
}

// Back to the fixture's start: no effect, no object of the run, the same
// clock, random source and decal pool.
void Fixture::Reset() {
    fx().ClearAll();
    for (ObjectHandle object : objects) fx().RemoveModelDecalsOf(object);
    for (SpriteFXHandle& handle : handles) handle = nullptr;
    if (fx().m_MaxWorldDecals != kDecalPool) SetDecalPool(kDecalPool);
    CheckPools();
    for (ObjectHandle shard : engine().made) engine().RemoveObject(shard);  // stale ones are refused
    engine().made.clear();
    engine().GetCore().FlushRemovals();
    RestoreObjects();
    Check(engine().GetCore().LiveObjectCount() == objectsAtStart, "a run left an object behind");
    engine().GetCore().ClearConsoleLines();
    engine().GetCore().ClearErrors();
    Restart();
}

// The clock, both random sources and the manager's own timer as every run
// finds them.
void Fixture::Restart() {
    engine().GetCore().SetTime(10.0f);
    engine().GetCore().Seed(23);
    g_RandomState = random;
    fx().m_NextShardCheckTime = 0.0f;
}

// Each effect still active (row, kind, flags, place of its object), the
// decals and shard groups in use, and the console's lines.
void Fixture::AddTo(knfuzz::Digest& digest) {
    FXManager& m = fx();
    for (LinkedListNode* node = m.m_Active.m_pHead; node; node = node->m_pNext) {
        const auto* instance = static_cast<const SpriteFXInstance*>(node->m_pData);
        digest.Add(instance->m_Sfx);
        digest.Add(instance->m_Kind);
        digest.Add(instance->m_Flags);
        Vector3 pos;
        if (instance->m_hEngineObject && engine().GetObjectPos(instance->m_hEngineObject, &pos) == RESULT_OK) {
            digest.Add(pos.x);
            digest.Add(pos.y);
            digest.Add(pos.z);
        }
    }
    for (LinkedListNode* node = m.m_WorldDecals.m_pHead; node; node = node->m_pNext)
        digest.Add(static_cast<const WorldDecal*>(node->m_pData)->m_Size);
    digest.Add(m.m_WorldDecals.m_nCount);
    digest.Add(m.m_ShardGroups.m_nCount);
    digest.Add(m.m_ModelDecals.m_nCount);
    for (const std::string& line : engine().GetCore().ConsoleLines()) digest.Add(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture();  // kept for the process's life
    fixture->Run(data, size);
    knfuzz::Digest digest;
    if (knfuzz::Digest::Enabled()) fixture->AddTo(digest);
    fixture->Reset();
    digest.Report(data, size);
    return 0;
}
