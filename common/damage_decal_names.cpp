#include "common/damage_decal_names.h"

#include <cstring>
#include <iterator>

#include "common/engine_binding.h"
#include "common/parse.h"

namespace {

constexpr const char* kShortFileName = "PlayerDamageDecals.txt";
constexpr float kFileVersion = 1.2f;

// Indexed by decal kind.
const char* const kTypeNames[] = {
    "PDT_ENTER",        "PDT_EXIT",     "PDT_KEVELAR",   "PDT_SHOT",        "PDT_KEV_SHOT", "PDT_GRAZE",
    "PDT_KEV_GRAZE",    "PDT_CUT",      "PDT_KEV_CUT",   "PDT_STAB",        "PDT_KEV_STAB", "PDT_SHRAPNEL",
    "PDT_KEV_SHRAPNEL", "PDT_EYEBALL",  "PDT_COUNTDOWN", "PDT_CUSTOMDECAL",
};
static_assert(std::size(kTypeNames) == PDT_CUSTOMDECAL + 1);

struct RegionName {
    const char* name;
    uint32_t flag;
};
const RegionName kRegionNames[] = {
    {"PDTFLAGS_HEAD", PDTFLAGS_HEAD},
    {"PDTFLAGS_TORSO", PDTFLAGS_TORSO},
    {"PDTFLAGS_LOWER_ARMSLEGS", PDTFLAGS_LOWER_ARMSLEGS},
    {"PDTFLAGS_UPPER_ARMSLEGS", PDTFLAGS_UPPER_ARMSLEGS},
};

int32_t TypeOfName(const char* name) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTypeNames)); ++i) {
        if (std::strcmp(name, kTypeNames[i]) == 0) return i;
    }
    return PDT_UNKNOWN;
}

}  // namespace

bool DamageDecalFileOpen(const char* path, int32_t* count) {
    *count = 0;
    if (!PARSE_OpenFile(path)) {
        g_pEngine->ConsolePrint("ERROR: %s was not found!", kShortFileName);
        return false;
    }
    if (!PARSE_CheckVersion("VERSION", kFileVersion, kShortFileName)) return false;
    PARSE_FindKey("NUM_DECAL_ANIMS");
    *count = PARSE_ReadInt();
    return true;
}

// A key the record lacks must not be taken from the next record's section:
// that would shift every later animation by one, and the server picks the
// animations by the index the clients paint.
DamageDecalHead DamageDecalReadHead() {
    DamageDecalHead head;
    char text[64];
    if (PARSE_FindKeyInBlock("Type") && PARSE_NextKeyInBlock(text, sizeof(text))) head.m_Type = TypeOfName(text);
    // The flag list has braces of its own: its closing one does not end the record.
    if (PARSE_FindKeyInBlock("Flags") && PARSE_FindKeyInBlock("{")) {
        while (PARSE_NextKeyInBlock(text, sizeof(text))) {
            for (const RegionName& region : kRegionNames) {
                if (std::strcmp(text, region.name) == 0) head.m_Regions |= region.flag;
            }
        }
        PARSE_SkipTo('}');
    }
    // A value missing at the record's end is not the next record's number.
    if (PARSE_FindKeyInBlock("NumFrames")) PARSE_ReadIntInBlock(&head.m_FrameCount);
    if (PARSE_FindKeyInBlock("Delay")) PARSE_ReadFloatInBlock(&head.m_Delay);
    return head;
}
