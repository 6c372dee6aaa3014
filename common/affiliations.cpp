#include "common/affiliations.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "common/engine_binding.h"
#include "common/parse.h"

namespace {

constexpr float kAffiliationVersion = 1.5f;

#if defined(KN_SERVER_BUILD)
constexpr const char* kClassNames[kAffiliationClassCount] = {"COMMANDO", "RECON", "HEAVYGUNNER", "SNIPER",
                                                             "MEDIC", "DEMOMAN", "VIP"};

int32_t FindClass(const char* name) {
    for (int32_t i = 0; i < kAffiliationClassCount; ++i) {
        if (std::strcmp(name, kClassNames[i]) == 0) return i;
    }
    return -1;
}

// Reads the "Info" lines of one block. False after a class name outside the
// list, which ends the whole load.
bool ReadClassValues(Affiliation& record) {
    while (PARSE_FindKeyInBlock("Info")) {
        char className[32] = {};
        PARSE_ReadIdentifierInBlock(className, sizeof(className));
        const int32_t index = FindClass(className);
        if (index < 0) return false;
        int32_t value = 0;
        PARSE_ReadIntInBlock(&value);
        record.classValues[index] = static_cast<uint8_t>(value);
        // The last line's ';' may be missing: the skip ends with the block.
        PARSE_SkipToInBlock(';');
    }
    return true;
}
#endif

// The keys are looked for only inside the record's own block: a key it lacks
// (or a value missing at its end) leaves that field empty instead of taking
// the next record's, which moved every later affiliation up by one.
void ReadRecord(Affiliation& record) {
    PARSE_FindKey("KN_Affiliations");
    if (PARSE_FindKeyInBlock("ID")) PARSE_ReadIntInBlock(&record.id);
    if (PARSE_FindKeyInBlock("Name")) PARSE_ReadStringInBlock(record.name, sizeof(record.name));
    if (PARSE_FindKeyInBlock("ModelName")) PARSE_ReadPathInBlock(record.modelFolder, sizeof(record.modelFolder));
    if (PARSE_FindKeyInBlock("SkinName")) PARSE_ReadPathInBlock(record.skinFolder, sizeof(record.skinFolder));
    if (PARSE_FindKeyInBlock("Flag")) PARSE_ReadPathInBlock(record.flag, sizeof(record.flag));
    if (PARSE_FindKeyInBlock("GroupPhoto")) PARSE_ReadPathInBlock(record.groupPhoto, sizeof(record.groupPhoto));
}

}  // namespace

AffiliationTable::AffiliationTable() = default;

AffiliationTable::~AffiliationTable() = default;

void AffiliationTable::Load(const char* fileName) {
    if (m_records) return;
    if (!PARSE_OpenFile(fileName)) {
        if (g_pEngine) g_pEngine->ConsolePrint("ERROR: %s was not found!", fileName ? fileName : "");
        return;
    }

    PARSE_FindText("AFFILIATION_VERSION");
    if (PARSE_ReadFloat() != kAffiliationVersion) {
        if (g_pEngine) {
            g_pEngine->ConsolePrint(
                "ERROR: affiliation.txt is the wrong version for this code build! Please get the latest.");
        }
        PARSE_CloseFile();
        return;
    }

    // The count sizes an allocation: a negative or absurd one is refused.
    PARSE_FindKey("NUM_KN_AFFILIATIONS");
    const int32_t count = PARSE_ReadInt();
    if (count < 0 || count > kMaxAffiliations) {
        if (g_pEngine) {
            g_pEngine->ConsolePrint("ERROR: affiliation.txt lists %d affiliations; 0 to %d are allowed!", count,
                                    kMaxAffiliations);
        }
        PARSE_CloseFile();
        return;
    }
    if (count == 0) {
        PARSE_CloseFile();
        return;
    }

    // Value-initialised, so every record not read stays zero.
    m_records.reset(new (std::nothrow) Affiliation[count]());
    if (!m_records) {
        PARSE_CloseFile();
        return;
    }
    m_count = count;

    for (int32_t i = 0; i < count; ++i) {
        ReadRecord(m_records[i]);
#if defined(KN_SERVER_BUILD)
        if (!ReadClassValues(m_records[i])) {
            if (g_pEngine) {
                g_pEngine->ConsolePrint(
                    "ERROR: There is a CLIENT problem processing team %d in Affiliation.txt! Parse aborted!", i);
            }
            // Only the records read in full stay visible.
            m_records[i] = Affiliation{};
            m_count = i;
            if (m_count == 0) m_records.reset();
            break;
        }
#endif
    }
    PARSE_CloseFile();
}

void AffiliationTable::Free() {
    m_records.reset();
    m_count = 0;
}

// An empty name names none: records a short file left unread have an empty name.
const Affiliation* AffiliationTable::FindByName(const char* name) const {
    if (!name || name[0] == '\0') return nullptr;
    for (int32_t i = 0; i < m_count; ++i) {
        if (strcasecmp(m_records[i].name, name) == 0) return &m_records[i];
    }
    return nullptr;
}

const Affiliation* AffiliationTable::GetRecord(int32_t index) const {
    if (index < 0 || index >= m_count) return nullptr;
    return &m_records[index];
}
