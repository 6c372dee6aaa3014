// The player's profile: the 70 profile variables (engine console variables
// saved to "kestrane/profile/<name>.cfg"), mirrors of those the frame code
// reads, and a console line for every change. Texts from the player (name,
// passwords, profile name) reach console lines cleaned, so that none can run
// a second command, and the profile name is one path component.
#pragma once

#include <cstdint>

class GameClientShell;
class EngineClient;

// One profile variable and its default.
struct ProfileVariable {
    const char* name;
    const char* defaultText;
};

class ProfileVariableTable {
public:
    static constexpr int kRowCount = 70;
    static const ProfileVariable& Row(int index);  // 0 <= index < kRowCount
};

constexpr uint32_t kProfileVarFlags = 0xA;  // marks a variable for the profile file

class GameSettings {
public:
    static constexpr int kNameLength = 30;
    static constexpr int kMaxPasswordLength = 244;  // what fits "password \"%s\"" in a console line
    static constexpr int kMaxRAdminPasswordLength = 238;  // and "radminpassword \"%s\""
    static constexpr int kPathLength = 260;

    GameSettings();

    void Init(GameClientShell* shell, EngineClient* engine);
    // Writes the marked variables to the profile file; the engine's result.
    uint32_t SaveProfile();

    bool IsBloodRezPresent() const { return m_BloodRezPresent != 0; }
    const char* GetPlayerName() const { return m_PlayerName; }
    const char* GetProfilePath() const { return m_ProfilePath; }

    void SetUseEAX(int32_t on);
    void SetMusicVolume(int32_t value);
    void SetSoundVolume(int32_t value);
    void Set2DVolume(int32_t value);
    void Set3DVolume(int32_t value);
    void SetVoiceVolume(int32_t value);
    // These keep their profile variable in step too, so that the profile
    // file holds them (nothing runs before Init).
    void SetAlwaysRun(int32_t on);
    void SetMouseSmoothing(int32_t on);
    void SetMouseLook(int32_t on);
    void SetLookSpring(int32_t on);
    void SetLookStrafe(int32_t on);
    // The WeaponKick setting: its low byte.
    void SetWeaponKick(int32_t value);
    void SetClientVoip(int32_t on);
    void SetMouseSensitivity(float value);
    void SetZoomScale(float value);
    void SetUpdateRate(uint32_t rate);
    void SetInvertMouse(int32_t on);
    void SetTurnRate(float value);
    void SetLookUpRate(float value);
    void SetPlayerName(const char* name);
    void SetScreenMode(int32_t width, int32_t height, int32_t depth);
    void Set32BitTextures(int32_t on);
    void SetTripleBuffering(int32_t on);
    void SetGroupOffset(int32_t group, int32_t value);
    void SetTrilinear(int32_t on);
    void SetDetailTextures(int32_t on);
    void SetEnvMapEnable(int32_t on);
    void SetPlayerShadows(int32_t on);
    void SetXHairAccuScale(int32_t value);
    void SetXHairDistScale(int32_t value);
    void SetXHairColour(uint32_t argb);
    void SetHudAlpha(uint32_t argb);
    void SetHud(int32_t on);
    void SetHitPlayerIndicator(int32_t on);
    void SetEjectShells(int32_t on);
    void SetBloodSpray(int32_t on);
    void SetUseModelDecals(int32_t on);
    void SetMaxNumWorldDecals(int32_t count);
    void SetViewModel(int32_t on);
    void SetClientLog(int32_t on);
    void SetSPLog(int32_t on);
    void SetPlayerBadge(int32_t index);
    void SetBadge(int32_t on);
    void SetAllowDownloads(int32_t on);
    void SetRAdminPassword(const char* password);
    // A password longer than kMaxPasswordLength is refused with a console line (false).
    bool SetPassword(const char* password);
    // The join password is one server's: kept for the server it was given
    // for (address and port), forgotten when the client joins any other.
    void KeepPasswordFor(const char* address, uint32_t port);
    void OnJoinServer(const char* address, uint32_t port);
    void SetHelpText(int32_t on);
    void SetSPDifficulty(int32_t value);

    int32_t GetMusicVolume() const;
    int32_t GetSoundVolume() const;
    int32_t Get2DVolume() const;
    int32_t Get3DVolume() const;
    int32_t GetVoiceVolume() const;
    int32_t GetUpdateRate() const;
    int32_t Get32BitTextures() const;
    int32_t GetTrilinear() const;
    int32_t GetDetailTextures() const;
    int32_t GetEnvMapEnable() const;
    int32_t GetPlayerShadows() const;
    int32_t GetUseModelDecals() const;
    int32_t GetMaxNumWorldDecals() const;
    int32_t GetViewModel() const;
    int32_t GetClientLog() const;
    int32_t GetSPLog() const;
    int32_t GetHud() const;
    int32_t GetXHairAccuScale() const;
    int32_t GetXHairDistScale() const;
    float GetMouseSensitivity() const;
    int32_t GetGroupOffset(int32_t group) const;
    bool GetTripleBuffering() const;
    uint32_t GetXHairColour() const;
    uint32_t GetHudAlpha() const;
    // Null when unset or not longer than 6 characters.
    const char* GetRAdminPassword() const;
    const char* GetPassword() const;  // null when unset
    int32_t GetHelpText();
    int32_t GetAlwaysRun() const { return m_AlwaysRun; }
    int32_t GetMouseLook() const { return m_MouseLook; }
    int32_t GetMouseSmoothing() const { return m_MouseSmoothing; }
    int32_t GetClientVoip() const { return m_ClientVoice; }
    int32_t GetInvertMouse() const { return m_InvertMouse; }
    int32_t GetLookStrafe() const { return m_LookStrafe; }
    int32_t GetLookSpring() const { return m_LookSpring; }
    float GetTurnRate() const { return m_TurnRate; }
    float GetLookUpRate() const { return m_LookUpRate; }

    // Fields in order.
    int32_t m_BloodRezPresent = 0;
    int32_t m_Badge = 0;
    int32_t m_PlayerBadge = 0;
    int32_t m_AllowDownloads = 0;
    int32_t m_HelpText = 0;
    uint32_t m_ScreenWidth = 640;
    uint32_t m_ScreenHeight = 480;
    uint32_t m_BitDepth = 16;
    int32_t m_Difficulty = 0;
    int32_t m_MouseSmoothing = 1;
    int32_t m_MouseLook = 1;
    int32_t m_InvertMouse = 0;
    int32_t m_LookSpring = 0;
    int32_t m_LookStrafe = 0;
    float m_TurnRate = 0.0f;
    float m_LookUpRate = 0.0f;
    int32_t m_UseEAX = 0;
    int32_t m_WeaponKick = 0;
    int32_t m_MuzzleFlashLight = 0;
    int32_t m_BloodSpray = 0;
    int32_t m_EjectShells = 0;
    int32_t m_HitPlayerIndicator = 0;
    int32_t m_ClientVoice = 0;
    int32_t m_AlwaysRun = 0;
    char m_PlayerName[kNameLength + 1] = {};
    char m_ProfilePath[kPathLength] = {};
    GameClientShell* m_pShell = nullptr;
    EngineClient* m_pEngine = nullptr;

private:
    void Run(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void StoreSwitch(int32_t* field, const char* line, int32_t value);
    int32_t ReadInt(const char* name) const;
    float ReadFloat(const char* name) const;
    float ReadRate(const char* name);
    void BuildProfilePath(const char* profileName);
    void SendDifficulty();

    char m_PasswordServer[100] = {};  // empty: the password is no known server's
    uint32_t m_PasswordPort = 0;
};
