// A started client shell whose effects manager the tests drive on a stepped
// clock. Every test starts from the compiled effect rows, converted by its
// own Init; rows a test writes are put back afterwards.
#pragma once

#include <cstring>
#include <string>

#include "clientshell/fx_manager.h"
#include "common/sprite_fx_table.h"
#include "common/util.h"
#include "tests/clientshell/client_fixture.h"

namespace kntest {

// The effects' sound calls, recorded in the trace with their sound.
inline void RecordFXSound(const char* call, const std::string& value) {
    RecordClientTrace((std::string(call) + " " + value).c_str());
}
inline const FXSoundCalls kRecordedSounds = {
    [](int32_t id, const Vector3*) {
        RecordFXSound("KnSound_PlayGameSound", std::to_string(id));
        return 0;
    },
    [](const Vector3&, int32_t, int32_t surface) { RecordFXSound("KnSound_PlayImpactSound", std::to_string(surface)); },
    [](int32_t surface, const Vector3&) { RecordFXSound("KnSound_PlayShellSound", std::to_string(surface)); },
    [](const char* name, const Vector3&, int32_t, float, float) { RecordFXSound("KnSound_PlaySoundFile", name); },
    [](SpeakerSound*) { RecordClientTrace("KnSound_DestroyLoop"); },
};

class FXTest : public ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        ConvertSpriteFXTable();  // keeps the compiled rows for the reset before a test may write one
        FXManager::ResetTableForTests();
        g_RandomState = RandomState();
        core().SetTime(10.0f);
        g_FXSound = kRecordedSounds;
    }
    void TearDown() override {
        g_FXSound = kFXSoundLayer;
        ClientShellTest::TearDown();
        FXManager::ResetTableForTests();
    }

    FXManager& fx() { return shell->GetFXManager(); }

    // One frame of `dt` seconds: the clocks move, then the effects' update.
    void Frame(float dt = 0.05f) {
        core().SetTime(core().Time() + dt);
        shell->m_FrameTime = dt;
        fx().Update();
    }
    void Frames(int count, float dt = 0.05f) {
        for (int i = 0; i < count; ++i) Frame(dt);
    }

    static SpriteFXRequest Request(int32_t sfx, const Vector3& pos = Vector3(), const Vector3& normal = Vector3(0, 1, 0),
                                   uint32_t flags = kFXPrimary) {
        SpriteFXRequest request;
        request.m_Flags = flags;
        request.m_Sfx = sfx;
        request.m_Pos = pos;
        request.m_Normal = normal;
        return request;
    }
    static SpriteFXInstance* Of(SpriteFXHandle handle) {
        return handle ? static_cast<SpriteFXInstance*>(handle->m_pData) : nullptr;
    }
    int32_t ActiveCount() { return fx().m_Active.m_nCount; }
    int32_t ActiveOf(int32_t sfx) {
        int32_t count = 0;
        for (LinkedListNode* node = fx().m_Active.m_pHead; node; node = node->m_pNext)
            count += static_cast<SpriteFXInstance*>(node->m_pData)->m_Sfx == sfx ? 1 : 0;
        return count;
    }
    SpriteFXInstance* Newest() {
        return fx().m_Active.m_pTail ? static_cast<SpriteFXInstance*>(fx().m_Active.m_pTail->m_pData) : nullptr;
    }

    // A row written in the units the conversion leaves: a repeating one that
    // never ends unless the test changes it. Kinds: flags 0x20 a model, 0x1000
    // a light, state 8 a sprite, state 0x10 an object wrapper, else particles.
    static SpriteFXInfo& TestRow(int32_t id, uint32_t flags = 0, uint32_t state = 0) {
        SpriteFXInfo& row = SpriteFXTable[id];
        std::memset(&row, 0, sizeof(row));
        row.id = id;
        row.flags = flags;
        row.state = state;
        std::strcpy(row.file, "sprites/test.spr");
        std::strcpy(row.file2, "sprites/decals/test.spr");
        row.scale = 2.0f;
        row.size2 = 10.0f;
        std::memset(row.colour, 255, sizeof(row.colour));
        row.count = 1;
        for (int16_t& child : row.children) child = -1;
        return row;
    }

    ObjectHandle MakeObject(uint32_t flags0 = OF_VISIBLE, const Vector3& pos = Vector3(), uint32_t flags1 = 0) {
        ObjectCreateRecord record;
        record.m_Flags = flags0;
        record.m_Flags2 = flags1;
        record.m_Pos = pos;
        return engine.CreateObject(&record);
    }
    standin::EffectObjectInfo EffectOf(ObjectHandle object) {
        standin::EffectObjectInfo info;
        engine.InspectEffect(object, &info);
        return info;
    }
    float Alpha(ObjectHandle object) {
        float a = -1.0f;
        engine.GetObjectColour(object, nullptr, nullptr, nullptr, &a);
        return a;
    }
    uint32_t Flags0(ObjectHandle object) {
        uint32_t flags = 0;
        engine.Common()->GetObjectFlags(object, 0, &flags);
        return flags;
    }
};

}  // namespace kntest
