// Dated, numbered text log files with every line echoed on the engine
// console, and the fixed game-event lines written into them. In the server
// build some events also reach clients as MID_GAME_EVENT.
#pragma once

#include <cstdint>

#include "platform/engine/engine_interfaces.h"

class CharacterBase;

class Log {
public:
    static constexpr uint32_t kPathLength = 512;  // root and full path, with the terminator

    // The log starts closed; a longer root is cut to 511 characters.
    explicit Log(const char* root);
    virtual ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Starts the next numbered file of the day and writes "Log file started".
    void Open();
    // Writes "Log file closed" and closes the log.
    void Close();
    // One line: time prefix and the formatted text. Nothing while closed.
    void Print(const char* format, ...) KN_PRINTF(2, 3);

    bool IsOpen() const { return (m_Flags & kOpenFlag) != 0; }
    const char* GetRoot() const { return m_Root; }
    const char* GetFullPath() const { return m_FullPath; }

    // The three steps that name a new file.
    void GenerateFilePrefix();
    void GenerateFileSuffix();
    void GenerateFullPath();

    // Game events. Each writes nothing for a code it does not handle.
    void LogTextEvent(int32_t code, const char* text);
    void LogTeamCashEvent(int32_t code, const char* teamName, int32_t amount);
    void LogPlayerEvent(int32_t code, CharacterBase* player);
    void LogPlayerTextEvent(int32_t code, CharacterBase* player, const char* text);
    void LogCashEvent(int32_t code, CharacterBase* player, int32_t amount);
    void LogReviveEvent(int32_t code, CharacterBase* reviver, CharacterBase* revived);
    void LogKillEvent(int32_t code, CharacterBase* killer, CharacterBase* victim, int32_t itemId);
    void LogKillAssistEvent(int32_t code, CharacterBase* assistant, CharacterBase* killer, CharacterBase* victim);
    void LogHealEvent(int32_t code, CharacterBase* healer, CharacterBase* healed, float amount);
#if defined(KN_SERVER_BUILD)
    void LogShutdownEvent(int32_t code);
    // 0 minutes is a permanent ban; the address stands where a team would.
    void LogBanEvent(int32_t code, CharacterBase* player, const char* address, int32_t minutes);
#endif

private:
    static constexpr uint32_t kOpenFlag = 0x1;

    uint32_t m_Flags = 0;
    char m_Root[kPathLength] = {};
    char m_DatePrefix[9] = {};
    char m_NumberSuffix[5] = {};
    char m_FullPath[kPathLength] = {};
};
