/*
 * Cleans a name into a zero-filled 31-byte buffer and stores it only when the cleaned text differs
 * from the current name.
 */
#include "common/character_base.h"

#include <cstring>

void CharacterBase::KeptName(const char* text, char (&out)[kNameLength + 1]) {
    std::memset(out, 0, sizeof(out));
    for (int i = 0; text && i < kNameLength && text[i] != '\0'; ++i) {
        // Unsigned, so bytes from 0x80 up pass unchanged.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out[i] = (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
    }
}

int32_t CharacterBase::SetName(const char* text) {
    if (text == nullptr) return 0;
    char name[kNameLength + 1];
    KeptName(text, name);
    if (std::strcmp(name, m_Name) == 0) return 0;
    std::memcpy(m_Name, name, sizeof(m_Name));
    return 1;
}
