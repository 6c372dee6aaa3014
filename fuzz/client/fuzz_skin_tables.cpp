// The client's three skin files through the damage object's reader: byte 0
// picks the file (affiliation.txt's client lines, ViewArmTextures.txt,
// PlayerDamageDecals.txt), the rest is its text; the other two are the
// sample files. Checks: no crash, every count stays within what was read,
// and a wound painted with the tables read stays inside its skin.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "clientshell/other_player_client.h"
#include "common/client_services.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

// Runs each input against one long-lived fixture: the chosen file is overwritten, the attributes
// are reloaded into the same PlayerDamage, nine specialties are painted in turn on one model, and
// the sample file is copied back. Because the fixture outlives the call, each pass has to return
// its decals and each input has to restore its file, or later inputs would start from a different
// state. The order of this list is part of the input format, since the first byte modulo 3 indexes
// it.
const char* const kFiles[] = {"affiliation.txt", "ViewArmTextures.txt", "PlayerDamageDecals.txt"};

void Check(bool ok) {
    if (!ok) std::abort();
}

struct SkinFixture {
    knfuzz::FuzzFolder folder;
    // Held by pointer so that construction can wait until the sample files are in place and then
    // run inside the folder; a plain member would be built before the constructor body.
    PlayerDamage* damage = nullptr;
    OtherPlayerClient character;
    ObjectHandle model = nullptr;

    SkinFixture() {
        folder.engine.GetCore().SetDataRoot(folder.folder.string());
        for (const char* name : kFiles) {
            const std::filesystem::path to = folder.folder / "kestrane/attributes" / name;
            std::filesystem::create_directories(to.parent_path());
            std::filesystem::copy_file(std::filesystem::path(KN_SOURCE_DATA) / "kestrane/attributes" / name, to,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        folder.InFolder([&] { damage = new PlayerDamage(); });
        ObjectCreateRecord record;
        model = folder.engine.CreateObject(&record);
        folder.engine.SetModelDecalCapacity(model, 64);
        character.m_hModel = model;
        character.SetPlayerIndex(3);
        character.SetLifeState(3);
        // Drops whatever the setup printed or reported, so the first input's digest holds only its
        // own lines.
        folder.engine.GetCore().ClearConsoleLines();
        folder.engine.GetCore().ClearErrors();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static SkinFixture fixture;
    // A first byte of 7 gives 7 % 3 = 1, which is ViewArmTextures.txt.
    const int which = data[0] % 3;
    const std::string name = std::string("kestrane/attributes/") + kFiles[which];
    const std::filesystem::path sample = std::filesystem::path(KN_SOURCE_DATA) / name;
    fixture.folder.Write(name, data + 1, size - 1);
    knfuzz::Digest digest;
    digest.Add(which);
    PlayerDamage& damage = *fixture.damage;
    fixture.folder.InFolder([&] { damage.LoadAttributes(); });

    Check(damage.GetSkinCount() >= 0 && damage.GetSkinCount() <= 256);
    Check(damage.GetViewArmTextureCount() >= 0 && damage.GetViewArmTextureCount() <= 256);
    Check(damage.m_DamageAnimCount >= 0 && damage.m_DamageAnimCount <= 256);
    for (int32_t i = 0; i < damage.m_DamageAnimCount; ++i) {
        const PlayerDamageAnim* anim = damage.GetDamageAnim(i);
        // The frame pointer is null exactly when the frame count is zero, so the loop below never
        // reads through a null pointer.
        Check(anim != nullptr && (anim->m_FrameCount == 0) == (anim->m_pFrames == nullptr));
        digest.Add(anim->m_Type);
        for (int f = 0; f < anim->m_FrameCount; ++f) digest.Add(anim->m_pFrames[f], sizeof(anim->m_pFrames[f]));
    }
    // Each specialty paints eyes, a badge and a wound with whatever was read.
    const uint8_t spot = size > 1 ? data[size - 1] : 0;
    for (int32_t specialty = 0; specialty <= 8; ++specialty) {
        fixture.character.SetSpecialty(specialty);
        const char* arms = damage.ViewArmTextureOf(&fixture.character);
        if (arms) digest.Add(arms);
        digest.Add(damage.GetViewArmType(&fixture.character));
        digest.Add(damage.GetSkinLayout(&fixture.character));
        int32_t eyes[2] = {-1, -1};
        digest.Add(damage.ApplyEyes(&fixture.character, eyes));
        digest.Add(damage.ApplyCustomDecal(&fixture.character, "temp\\a.dtx"));
        if (PlayerDamage::DecalRecord* record = damage.GetFreeDecal(&fixture.character)) {
            // One input byte drives the whole wound: 200 gives animation 200 % 24 = 8, x 200, y
            // 400 and flags 200. The largest y is 510, which is why it needs 16 bits.
            record->m_Anim = static_cast<uint16_t>(spot % 24);
            record->m_X = spot;
            record->m_Y = static_cast<uint16_t>(spot * 2);
            record->m_Flags = static_cast<uint8_t>(spot);
            digest.Add(damage.ApplyDecalToActor(record, &fixture.character, nullptr));
        }
        standin::EffectObjectInfo info;
        fixture.folder.engine.InspectEffect(fixture.model, &info);
        for (const standin::ModelDecalInfo& decal : info.modelDecals) {
            // Edges are held to the range 0 to 1; a NaN edge fails too, since both comparisons are
            // then false.
            for (float edge : decal.target) Check(edge >= 0.0f && edge <= 1.0f);
        }
        // Clearing must come before the count: the eyes, badge and wound give their records back,
        // so the next specialty starts with the full pool.
        damage.ClearActor(&fixture.character);
        Check(damage.GetFreeCount() == PlayerDamage::kRecordCount);
    }
    for (const std::string& line : fixture.folder.engine.GetCore().ConsoleLines()) digest.Add(line);
    fixture.folder.engine.GetCore().ClearConsoleLines();
    fixture.folder.engine.GetCore().ClearErrors();
    // The error code overload keeps a failed copy from throwing out of the fuzz entry.
    std::error_code ignored;
    std::filesystem::copy_file(sample, fixture.folder.folder / name, std::filesystem::copy_options::overwrite_existing,
                               ignored);
    digest.Report(data, size);
    return 0;
}
