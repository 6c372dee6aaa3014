#include "common/character_base.h"

#include <cstring>

int32_t CharacterBase::SetName(const char* text) {
    if (text == nullptr) return 0;
    char name[kNameLength + 1] = {};
    for (int i = 0; i < kNameLength && text[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        name[i] = (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
    }
    if (std::strcmp(name, m_Name) == 0) return 0;
    std::memcpy(m_Name, name, sizeof(m_Name));
    return 1;
}
