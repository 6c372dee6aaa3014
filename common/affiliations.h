// The factions a team can play as, read from "kestrane\attributes\affiliation.txt"
// once per module. Teams refer to an affiliation by its Name.
#pragma once

#include <cstdint>
#include <memory>

constexpr int32_t kAffiliationNameSize = 48;
constexpr int32_t kAffiliationFolderSize = 64;
constexpr int32_t kAffiliationPictureSize = 256;
constexpr int32_t kAffiliationClassCount = 7;  // player classes 0-6 of the "Info" lines
// More records than any real file holds; a larger count is refused.
constexpr int32_t kMaxAffiliations = 256;

constexpr const char* kAffiliationFile = "kestrane\\attributes\\affiliation.txt";

struct Affiliation {
    int32_t id;
    char name[kAffiliationNameSize];
    char modelFolder[kAffiliationFolderSize];
    char skinFolder[kAffiliationFolderSize];
    char flag[kAffiliationPictureSize];
    char groupPhoto[kAffiliationPictureSize];
#if defined(KN_SERVER_BUILD)
    // One value per player class; 1 selects the second gas-mask model.
    uint8_t classValues[kAffiliationClassCount];
#endif
};

class AffiliationTable {
public:
    AffiliationTable();
    ~AffiliationTable();
    AffiliationTable(const AffiliationTable&) = delete;
    AffiliationTable& operator=(const AffiliationTable&) = delete;

    // Reads the file unless records are already loaded. A missing file, a
    // wrong version or a refused count leave the table empty.
    void Load(const char* fileName);
    void Free();

    // The first record whose Name equals `name` ignoring case, or null (also for an empty name).
    const Affiliation* FindByName(const char* name) const;

    int32_t GetCount() const { return m_count; }
    // The record at `index`, or null outside 0 to count - 1.
    const Affiliation* GetRecord(int32_t index) const;

private:
    int32_t m_count = 0;
    std::unique_ptr<Affiliation[]> m_records;
};
