// What the shared core asks of the client shell. Null until the client shell
// exists, so no character is found before then.
#pragma once

#if defined(KN_CLIENT_BUILD)

class CharacterBase;

constexpr int kMaxClientIndices = 36;

class ClientShellCharacters {
public:
    virtual ~ClientShellCharacters() = default;
    // `GameClientShell::GetOtherPlayer`: the character of client index 0-35, or null.
    virtual CharacterBase* GetOtherPlayer(int index) = 0;
};

extern ClientShellCharacters* g_pClientShellCharacters;

#endif
