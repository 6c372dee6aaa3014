/*
 * Loads a player's settings from the engine console into member fields at start-up, changes them
 * through console lines, and writes them back to the profile file. The engine's console variables
 * are the main store; a part of them is mirrored in fields, and the others are read from the
 * console at each call. Init has to run first, since it supplies the engine pointer that nearly
 * every method uses; it runs the config files, marks the table's variables for saving and then
 * fills the mirrors. Setters format a line through Run and, where a mirror or the sound layer
 * exists, update that as well. SaveProfile has the engine write the marked variables out.
 */
#include "clientshell/game_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "clientshell/game_client_shell.h"
#include "clientshell/kn_sound.h"
#include "clientshell/player_client.h"
#include "clientshell/vision_mode.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/text_clean.h"
#include "platform/os/os_windows.h"

namespace {

constexpr const char* kOwner = "client";
// Run formats into a buffer of this size, so a console line holds at most 255 characters. The two
// password limits in the header are worked out from it: raising or lowering it means changing them
// too.
constexpr size_t kLineSize = 256;
constexpr float kDefaultRate = 100.0f;  // the profile's turn and look-up rate

// The array has a fixed size, so a row added or removed must go with a change of kRowCount: with
// too few rows the rest would have null names. Spelling differs in case from place to place
// (screenwidth here, ScreenWidth in Init), so the code relies on the console matching names
// without regard to case.
constexpr ProfileVariable kProfileVariables[ProfileVariableTable::kRowCount] = {
    {"clientvoip", "0"},       {"clientlog", "0"},         {"splog", "0"},
    {"InvertMouse", "0"},      {"turnrate", "100"},        {"lookuprate", "100"},
    {"MouseSensitivity", "10"}, {"mousesmoothing", "1"},   {"alwaysrun", "1"},
    {"mouselook", "1"},        {"lookspring", "0"},        {"lookstrafe", "1"},
    {"windowed", "0"},         {"groupoffset0", "0"},      {"groupoffset1", "0"},
    {"groupoffset2", "2"},     {"groupoffset3", "1"},      {"groupoffset4", "1"},
    {"groupoffset5", "1"},     {"groupoffset6", "0"},      {"groupoffset7", "0"},
    {"groupoffset8", "0"},     {"groupoffset9", "0"},      {"screenwidth", "640"},
    {"screenheight", "480"},   {"bitdepth", "16"},         {"zbitdepth", "16"},
    {"backbuffercount", "1"},  {"name", "Player"},         {"inputrate", "12"},
    {"updaterate", "30"},      {"32bittextures", "0"},     {"hardwarecursor", "1"},
    {"UseModelDecals", "1"},   {"UseEAX", "0"},            {"musicvolume", "100"},
    {"soundvolume", "100"},    {"2dvolume", "100"},        {"3dvolume", "100"},
    {"voicevolume", "100"},    {"ModelLodBlendEnable", "0"}, {"trilinear", "0"},
    {"lightmap", "1"},         {"detailtextures", "0"},    {"envmapenable", "1"},
    {"MaxNumWorldDecals", "300"}, {"viewmodel", "1"},      {"WeaponKick", "0"},
    {"hud", "1"},              {"HudAlpha", "255"},        {"XHairRed", "255"},
    {"XHairGreen", "0"},       {"XHairBlue", "0"},         {"XHairAlpha", "200"},
    {"XHairDistScale", "1"},   {"XHairAccuScale", "1"},    {"PlayerBadge", "0"},
    {"AllowDownloads", "0"},   {"Badge", "0"},             {"helptext", "1"},
    {"bloodspray", "1"},       {"ejectshells", "1"},       {"hitplayerindicator", "1"},
    {"password", " "},         {"numconsolelines", "0"},   {"ConcUpdates", "30"},
    {"sp_completed", "-1"},    {"playershadows", "1"},     {"spdifficulty", "1"},
    {"MuzzelFlashDLight", "1"},
};

// The volume variables, their lines and sound-layer channels in order.
constexpr const char* kVolumeNames[5] = {"musicvolume", "soundvolume", "2dvolume", "3dvolume", "voicevolume"};

// The destination must have room for kNameLength + 1 = 31 bytes, as that size is passed on
// whatever the caller's buffer is.
void CopyName(char* out, const char* text) { UTIL_CopyText(out, GameSettings::kNameLength + 1, text); }

// Server addresses match without regard to case.
bool SameAddress(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// Holds the value to 0-2, which also lets SendDifficulty put it in one byte: 7 becomes 2, -1
// becomes 0.
int32_t ClampDifficulty(int32_t value) { return std::clamp(value, 0, 2); }

}  // namespace

// The index is not checked here; the caller keeps it within the range given in the header, as the
// loop in Init does.
const ProfileVariable& ProfileVariableTable::Row(int index) { return kProfileVariables[index]; }

// The blood archive's presence decides for the life of the shell.
GameSettings::GameSettings() {
    // The file is opened just to learn whether it exists, and the handle is closed at once. No
    // engine is needed, so this can run before Init, which depends on the answer when it sets
    // bloodspray.
    os::Windows& windows = os::CurrentWindows();
    if (os::FileHandle file = windows.CreateFileA("blood.rez", os::GENERIC_READ, os::OPEN_EXISTING)) {
        m_BloodRezPresent = 1;
        windows.CloseHandle(file);
    }
}

// Formats one console line and runs it. Needs m_pEngine, so callers that may come before Init test
// it first. A longer text is cut at 255 characters, which could lose a closing quote; hence the
// length limits on passwords. Text from the player must go through CleanValue before it gets here.
void GameSettings::Run(const char* format, ...) {
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    m_pEngine->RunConsoleString(line);
}

// Goes through float, so whole numbers beyond 16777216 may come back rounded; the clamp keeps a
// value too large for an int32_t from overflowing in the conversion.
int32_t GameSettings::ReadInt(const char* name) const { return UTIL_ClampToInt(ReadFloat(name)); }

// A variable that does not exist reads as 0, the same as one set to 0. Callers that must tell the
// two apart ask GetConsoleVar first, as GetHelpText does.
float GameSettings::ReadFloat(const char* name) const {
    ConsoleVarHandle var = m_pEngine->GetConsoleVar(name);
    return var ? m_pEngine->GetVarFloat(var) : 0.0f;
}

// A rate that is no number (a damaged profile) would turn the view angles into
// none, and one below 0 would turn the keys round and spring the view away
// from level to its limit: it reads as the default and is written back.
float GameSettings::ReadRate(const char* name) {
    const float value = ReadFloat(name);
    // Zero is accepted. A NaN already fails the comparison, but positive infinity would pass it,
    // so isfinite is needed as well.
    if (std::isfinite(value) && value >= 0.0f) return value;
    m_pEngine->ConsolePrint("GameSettings::Init: %s is no rate of 0 or more; it is %g again", name, kDefaultRate);
    // Writing the default back keeps the console variable equal to the mirror, so the next save
    // does not store the bad value again.
    Run("%s %f", name, kDefaultRate);
    return kDefaultRate;
}

// The profile name stays one path component: it can name no file outside the profile folder.
void GameSettings::BuildProfilePath(const char* profileName) {
    // The sizes fit exactly: the component buffer has 260 - 17 - 4 = 239 bytes, thus at most 238
    // characters, and 17 + 238 + 5 bytes for ".cfg" with its terminator make 260. A component of
    // "Player" gives "kestrane/profile/Player.cfg".
    constexpr const char* kFolder = "kestrane/profile/";
    constexpr size_t kFolderLength = 17;
    static_assert(std::char_traits<char>::length(kFolder) == kFolderLength);
    char component[kPathLength - kFolderLength - 4];
    UTIL_MakePathComponent(profileName, component, sizeof(component));
    std::memcpy(m_ProfilePath, kFolder, kFolderLength);
    const size_t length = std::strlen(component);
    std::memcpy(m_ProfilePath + kFolderLength, component, length);
    // Five bytes, not four: the copy includes the terminator that ends the whole path.
    std::memcpy(m_ProfilePath + kFolderLength + length, ".cfg", 5);
}

// Sends m_Difficulty as one byte, so callers settle the clamped value first. If the engine gives
// no message to fill, nothing is sent and the setting stays as it is locally.
void GameSettings::SendDifficulty() {
    if (EngineMessage* message = m_pEngine->StartMessage(MID_SP_DIFFICULTY)) {
        message->WriteByte(static_cast<uint8_t>(m_Difficulty));
        m_pEngine->SendMessage(message);
    }
}

// The order of the numbered steps matters. Config files run before missing variables are created,
// so a default fills in just what no file has set; mirrors are read after that, because a variable
// that does not exist would read as 0.
void GameSettings::Init(GameClientShell* shell, EngineClient* engine) {
    // Both pointers are stored before anything else because Run and the Read methods work through
    // m_pEngine.
    m_pShell = shell;
    m_pEngine = engine;
    // The profile run below may set a password of its own, for no server known.
    m_PasswordServer[0] = '\0';

    // 1-3: the profile over the default actions, or the default files for a new one.
    ConsoleVarHandle profileVar = engine->GetConsoleVar("ProfileName");
    char profileName[kLineSize];
    CleanValue(profileVar ? engine->GetVarString(profileVar) : "Player", profileName, sizeof(profileName));
    // A name with nothing to show (an empty value on the command line) would
    // be a nameless file that no one can choose: it is the default profile.
    if (std::all_of(profileName, profileName + std::strlen(profileName),
                    [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }))
        UTIL_CopyText(profileName, sizeof(profileName), "Player");
    Run("+profilename %s", profileName);
    // Runs before the profile so that the player's own lines, which come later, override the
    // default actions.
    engine->RunConfigFile("kestrane/defaultactions.cfg");
    // The path from the name as the console keeps it (its blanks folded), as
    // the save builds it: a profile is written where it was read.
    ConsoleVarHandle keptName = engine->GetConsoleVar("profilename");
    BuildProfilePath(keptName ? engine->GetVarString(keptName) : profileName);
    // RESULT_ERROR is taken to mean that there is no profile to read. The two default files are
    // then tried separately: failing to load one prints a line and does not stop the other.
    if (engine->RunConfigFile(m_ProfilePath) == RESULT_ERROR) {
        if (engine->RunConfigFile("kestrane/default.cfg") == RESULT_ERROR) engine->ConsolePrint("Couldn't load default.cfg");
        if (engine->RunConfigFile("kestrane/defaultcontrols.cfg") == RESULT_ERROR)
            engine->ConsolePrint("Couldn't load defaultcontrols.cfg");
        // A new profile has no player name yet, so it takes the profile's name, held to
        // kNameLength characters. Step 5 then reads it back into m_PlayerName.
        char name[kNameLength + 1];
        CopyName(name, profileName);
        Run("name %s", name);
    }

    // 4: every profile variable exists and is marked for the profile.
    for (int i = 0; i < ProfileVariableTable::kRowCount; ++i) {
        const ProfileVariable& row = ProfileVariableTable::Row(i);
        uint32_t flags = 0;
        // The call serves as the existence test and also fetches the present flags, which are
        // needed for the update below.
        if (engine->GetConsoleVarValue(row.name, &flags) != RESULT_OK) {
            engine->SetErrorLocation(__FILE__, __LINE__);
            engine->ReportError(kOwner, "GameSettings::Init: Profile variable \"%s\" does not exist. Creating the variable\n",
                                row.name);
            // The '+' form creates the variable with the table's text, for example "+groupoffset2
            // 2". The flags are then fetched again; if that still fails, the row is skipped and
            // start-up goes on with the next one.
            Run("+%s %s", row.name, row.defaultText);
            if (engine->GetConsoleVarValue(row.name, &flags) != RESULT_OK) continue;
        }
        // The marking is OR-ed in so that flags the variable already has are kept. Without it
        // SaveProfile, which asks for kProfileVarFlags, would have no reason to pick the variable.
        engine->SetConsoleVarFlags(row.name, flags | kProfileVarFlags);
    }

    // 5: the mirrors.
    m_ScreenWidth = static_cast<uint32_t>(std::max(ReadInt("ScreenWidth"), 0));
    m_ScreenHeight = static_cast<uint32_t>(std::max(ReadInt("ScreenHeight"), 0));
    m_BitDepth = static_cast<uint32_t>(std::max(ReadInt("BitDepth"), 0));
    m_MouseSmoothing = ReadInt("mousesmoothing");
    m_InvertMouse = ReadInt("InvertMouse");
    m_AlwaysRun = ReadInt("AlwaysRun");
    m_MouseLook = ReadInt("MouseLook");
    m_LookSpring = ReadInt("LookSpring");
    m_LookStrafe = ReadInt("LookStrafe");
    // The two rates go through ReadRate, not ReadFloat, so an unusable value is replaced in the
    // console as well as here.
    m_TurnRate = ReadRate("turnrate");
    m_LookUpRate = ReadRate("lookuprate");
    m_UseEAX = ReadInt("UseEAX");
    ConsoleVarHandle nameVar = engine->GetConsoleVar("name");
    // The mirror holds at most kNameLength characters, and is empty if the variable does not
    // exist.
    CopyName(m_PlayerName, nameVar ? engine->GetVarString(nameVar) : "");

    // 6-8.
    if (engine->GetConsoleVar("weaponkick")) m_WeaponKick = ReadInt("weaponkick");
    else Run("+WeaponKick %d", m_WeaponKick);
    if (!engine->GetConsoleVar("sp_completed")) Run("+sp_completed -1");
    if (!engine->GetConsoleVar("spdifficulty")) {
        Run("+spdifficulty 1");
        m_Difficulty = 1;
        Run("spdifficulty 1");
    } else {
        // The clamped value is written back, so the console, the mirror and the message below
        // agree: a profile with 9 gives 2 in all three.
        m_Difficulty = ClampDifficulty(ReadInt("spdifficulty"));
        Run("spdifficulty %d", m_Difficulty);
    }
    SendDifficulty();

    // 9-10.
    m_PlayerBadge = ReadInt("playerBadge");
    // Writing the value back as a whole number leaves the variable with the same integer as the
    // mirror; the badge and download settings below are treated alike.
    Run("playerBadge %d", m_PlayerBadge);
    m_Badge = ReadInt("Badge");
    Run("Badge %d", m_Badge);
    m_AllowDownloads = ReadInt("AllowDownloads");
    Run("allowdownloads %d", m_AllowDownloads);
    m_HitPlayerIndicator = ReadInt("hitplayerindicator");
    // With the archive present the variable is set to 0 before it is read below, so whatever the
    // profile says, both the mirror and the next save get 0.
    if (m_BloodRezPresent) {
        m_BloodSpray = 0;
        Run("bloodspray %d", 0);
    }
    m_BloodSpray = ReadInt("bloodspray");
    m_EjectShells = ReadInt("ejectshells");
    m_ClientVoice = ReadInt("clientvoip");
    // The talk key sends to team-mates only when this profile says so.
    KnSound_SetVoiceChatEnabled(m_ClientVoice != 0);
    // The variable's odd spelling is the one in the table and in saved profiles; changing it here
    // alone would make this read 0.
    m_MuzzleFlashLight = ReadInt("MuzzelFlashDLight");

    // 11: a volume outside 0-100 (a hand-edited profile) plays at the nearest
    // one; the sound layer would keep the level the last profile left.
    for (int32_t channel = 0; channel < 5; ++channel) {
        // The channel number is the index into kVolumeNames, and the volume setters use the same
        // numbers 0-4. A stored 150 is written back and played as 100, a -5 as 0.
        const int32_t value = std::clamp(ReadInt(kVolumeNames[channel]), 0, 100);
        Run("%s %d", kVolumeNames[channel], value);
        KnSound_SetVolume(channel, value);
    }
}

// A shell deleted before its start-up ran has no profile to write.
uint32_t GameSettings::SaveProfile() {
    if (!m_pEngine) return RESULT_ERROR;
    // The path is built again from the present name, so a profile name changed since Init is saved
    // under the new file. If the variable does not exist, the path from Init is used.
    if (ConsoleVarHandle var = m_pEngine->GetConsoleVar("profilename")) BuildProfilePath(m_pEngine->GetVarString(var));
    // Night or thermal vision turns the player's shadows off only while it is
    // on: the profile gets them as its switch-off leaves them, not the 0.
    const VisionMode* vision = m_pShell ? m_pShell->GetVisionMode() : nullptr;
    const bool shadowsHeld = vision && vision->HoldsPlayerShadows();
    char shadowsNow[kLineSize] = {};
    if (shadowsHeld) {
        ConsoleVarHandle var = m_pEngine->GetConsoleVar("PlayerShadows");
        // The text is kept short by 32 bytes to leave room for the 16 characters that the
        // restoring line puts around it, so that Run cannot cut off its closing quote.
        CleanValue(var ? m_pEngine->GetVarString(var) : "0", shadowsNow, sizeof(shadowsNow) - 32);
        // Puts 1 in the console just for the time of the write, since the engine saves what the
        // variable holds at that moment.
        Run("PlayerShadows 1");
    }
    const EngineResult result = m_pEngine->WriteConfigFile(m_ProfilePath, kProfileVarFlags);
    // Put back before the result is looked at, so a failed write does not leave shadows on while
    // the vision mode is holding them off.
    if (shadowsHeld) Run("PlayerShadows \"%s\"", shadowsNow);
    // The player's changes are not kept: he is told so.
    if (result != RESULT_OK)
        m_pEngine->ConsolePrint("GameSettings::SaveProfile: Couldn't write \"%s\"; the settings were not saved\n",
                                m_ProfilePath);
    return result;
}

// ---------------------------------------------------------------------------
// Setters

void GameSettings::SetUseEAX(int32_t on) {
    Run("useeax %d", on);
    m_UseEAX = on;
}

// The four setters below work in the same way, each with its own channel. The level is passed on
// as given, so the caller keeps it within 0-100; Init does the clamping for values from a profile.
// No mirror is kept: the getters ask the console.
void GameSettings::SetMusicVolume(int32_t value) {
    Run("musicvolume %d", value);
    KnSound_SetVolume(0, value);
}
void GameSettings::SetSoundVolume(int32_t value) {
    Run("soundvolume %d", value);
    KnSound_SetVolume(1, value);
}
void GameSettings::Set2DVolume(int32_t value) {
    Run("2dvolume %d", value);
    KnSound_SetVolume(2, value);
}
void GameSettings::Set3DVolume(int32_t value) {
    Run("3dvolume %d", value);
    KnSound_SetVolume(3, value);
}
void GameSettings::SetVoiceVolume(int32_t value) {
    Run("voicevolume %d", value);
    KnSound_SetVolume(4, value);
}

// Keeps the switch here and in its profile variable (nothing runs before Init).
void GameSettings::StoreSwitch(int32_t* field, const char* line, int32_t value) {
    *field = value;
    // The line must contain exactly one %d. Before Init just the field changes, and Init later
    // replaces it with the profile's value where the variable exists.
    if (m_pEngine) Run(line, value);
}

// "AlwaysRun" and "WeaponKick" are console programs as well: the '+' form
// sets the variable without running the program (which calls back here).
void GameSettings::SetAlwaysRun(int32_t on) { StoreSwitch(&m_AlwaysRun, "+alwaysrun %d", on); }
void GameSettings::SetMouseSmoothing(int32_t on) { StoreSwitch(&m_MouseSmoothing, "mousesmoothing %d", on); }
void GameSettings::SetMouseLook(int32_t on) { StoreSwitch(&m_MouseLook, "mouselook %d", on); }
void GameSettings::SetLookSpring(int32_t on) { StoreSwitch(&m_LookSpring, "lookspring %d", on); }
void GameSettings::SetLookStrafe(int32_t on) { StoreSwitch(&m_LookStrafe, "lookstrafe %d", on); }
// Only the low byte is kept: 256 becomes 0, 257 becomes 1 and -1 becomes 255.
void GameSettings::SetWeaponKick(int32_t value) { StoreSwitch(&m_WeaponKick, "+WeaponKick %d", value & 0xff); }

void GameSettings::SetClientVoip(int32_t on) {
    Run("clientvoip %d", on);
    m_ClientVoice = on;
    // The sound layer is told here as in Init; setting the variable and the mirror alone would not
    // change whether the talk key sends.
    KnSound_SetVoiceChatEnabled(on != 0);
}

// %f writes six decimals, so a smaller fraction is lost on the way to the console;
// GetMouseSensitivity returns what the console kept.
void GameSettings::SetMouseSensitivity(float value) { Run("MouseSensitivity %f", value); }
// zoomscale has no row in the profile table, so Init neither creates it nor marks it for saving.
void GameSettings::SetZoomScale(float value) { Run("zoomscale %f", value); }
void GameSettings::SetUpdateRate(uint32_t rate) { Run("updaterate %u", rate); }

void GameSettings::SetInvertMouse(int32_t on) {
    Run("invertmouse %d", on);
    m_InvertMouse = on;
}

void GameSettings::SetTurnRate(float value) {
    // The value is not checked as ReadRate checks it, so the caller supplies a finite rate of 0 or
    // more. The mirror keeps the float as given, while the console gets six decimals.
    // SetLookUpRate does the same.
    Run("turnrate %f", value);
    m_TurnRate = value;
}

void GameSettings::SetLookUpRate(float value) {
    Run("lookuprate %f", value);
    m_LookUpRate = value;
}

void GameSettings::SetPlayerName(const char* name) {
    char clean[kLineSize];
    CleanValue(name, clean, sizeof(clean));
    Run("name \"%s\"", clean);
    // The console gets the cleaned name, the mirror at most 30 characters of it, and the player
    // client is given the mirror's form.
    CopyName(m_PlayerName, clean);
    PlayerClient* player = m_pShell ? m_pShell->GetPlayerClient() : nullptr;
    // SendName follows only if SetName returns true. With no shell or no player client yet, the
    // name just waits in the console and the mirror.
    if (player && player->SetName(m_PlayerName)) player->SendName();
}

// Records the mode in the variables and mirrors; no display change is made here. Negative numbers
// are held to 0 in the unsigned mirrors, as in Init.
void GameSettings::SetScreenMode(int32_t width, int32_t height, int32_t depth) {
    Run("bitdepth %d", depth);
    Run("screenwidth %d", width);
    Run("screenheight %d", height);
    m_BitDepth = static_cast<uint32_t>(std::max(depth, 0));
    m_ScreenWidth = static_cast<uint32_t>(std::max(width, 0));
    m_ScreenHeight = static_cast<uint32_t>(std::max(height, 0));
}

void GameSettings::Set32BitTextures(int32_t on) { Run("32bittextures %d", on ? 1 : 0); }
// Counts back buffers: with the front buffer, 2 make three and 1 makes two. GetTripleBuffering
// tests for this same 2.
void GameSettings::SetTripleBuffering(int32_t on) { Run("BackBufferCount %d", on ? 2 : 1); }
// The variable name is put together from the number, so group 3 with value 1 runs "groupoffset3
// 1". The profile table has rows for groups 0-9.
void GameSettings::SetGroupOffset(int32_t group, int32_t value) { Run("groupoffset%i %d", group, value); }
void GameSettings::SetTrilinear(int32_t on) { Run("trilinear %d", on); }
void GameSettings::SetDetailTextures(int32_t on) { Run("detailtextures %d", on); }
void GameSettings::SetEnvMapEnable(int32_t on) { Run("envmapenable %d", on); }
void GameSettings::SetPlayerShadows(int32_t on) { Run("playershadows %d", on); }
void GameSettings::SetXHairAccuScale(int32_t value) { Run("xhairaccuscale %d", value); }
void GameSettings::SetXHairDistScale(int32_t value) { Run("xhairdistscale %d", value); }

void GameSettings::SetXHairColour(uint32_t argb) {
    // Four commands in one line, parted by semicolons. 0xC8FF0000 gives red 255, green 0, blue 0
    // and alpha 200, which are the table's defaults.
    Run("xhairred %d;xhairgreen %d;xhairblue %d;xhairalpha %d", static_cast<int>((argb >> 16) & 0xff),
        static_cast<int>((argb >> 8) & 0xff), static_cast<int>(argb & 0xff), static_cast<int>(argb >> 24));
}

// Takes the alpha from the top byte and ignores the colour bits: 0x80FFFFFF sets 128.
void GameSettings::SetHudAlpha(uint32_t argb) { Run("hudalpha %d", static_cast<int>(argb >> 24)); }
void GameSettings::SetHud(int32_t on) { Run("hud %d", on); }

void GameSettings::SetHitPlayerIndicator(int32_t on) {
    Run("hitplayerindicator %d", on);
    m_HitPlayerIndicator = on;
}

void GameSettings::SetEjectShells(int32_t on) {
    Run("ejectshells %d", on);
    m_EjectShells = on;
}

void GameSettings::SetBloodSpray(int32_t on) {
    // Keeps the rule set in Init: while the blood archive is present, neither the console nor the
    // mirror can be given anything but 0.
    if (m_BloodRezPresent) on = 0;
    Run("bloodspray %d", on);
    m_BloodSpray = on;
}

void GameSettings::SetUseModelDecals(int32_t on) { Run("UseModelDecals %d", on); }
void GameSettings::SetMaxNumWorldDecals(int32_t count) { Run("MaxNumWorldDecals %d", count); }
void GameSettings::SetViewModel(int32_t on) { Run("viewmodel %d", on); }
void GameSettings::SetClientLog(int32_t on) { Run("clientlog %d", on); }
void GameSettings::SetSPLog(int32_t on) { Run("splog %d", on); }

void GameSettings::SetPlayerBadge(int32_t index) {
    Run("playerBadge %d", index);
    m_PlayerBadge = index;
}

void GameSettings::SetBadge(int32_t on) {
    Run("Badge %d", on);
    m_Badge = on;
}

void GameSettings::SetAllowDownloads(int32_t on) {
    Run("allowdownloads %d", on);
    m_AllowDownloads = on;
}

void GameSettings::SetRAdminPassword(const char* password) {
    char clean[kLineSize];
    CleanValue(password, clean, sizeof(clean));
    // The raw text is measured, so a password that is too long is refused instead of being cut to
    // a different one. The limit comes from the line: 17 characters of command and quotes + 238 +
    // the terminator = 256. On refusal the former password stays in force.
    if (std::strlen(password ? password : "") > static_cast<size_t>(kMaxRAdminPasswordLength)) {
        m_pEngine->ConsolePrint("GameSettings::SetRAdminPassword: a password of more than %d characters is refused\n",
                                kMaxRAdminPasswordLength);
        return;
    }
    // Quoted: the console keeps the blanks, as the server keeps them in its own.
    Run("radminpassword \"%s\"", clean);
}

bool GameSettings::SetPassword(const char* password) {
    char clean[kLineSize];
    CleanValue(password, clean, sizeof(clean));
    // Measured on the raw text as above; here the command and quotes take 11 characters, and 11 +
    // 244 + 1 = 256.
    if (std::strlen(password ? password : "") > static_cast<size_t>(kMaxPasswordLength)) {
        m_pEngine->ConsolePrint("GameSettings::SetPassword: a password of more than %d characters is refused\n",
                                kMaxPasswordLength);
        return false;
    }
    // This does not say whose password it is. Unless KeepPasswordFor names the server before
    // OnJoinServer runs, the password is cleared on joining.
    Run("password \"%s\"", clean);
    return true;
}

// A null address is kept as empty, which OnJoinServer reads as no known server, and so it clears
// the password.
void GameSettings::KeepPasswordFor(const char* address, uint32_t port) {
    UTIL_CopyText(m_PasswordServer, sizeof(m_PasswordServer), address ? address : "", sizeof(m_PasswordServer) - 1);
    m_PasswordPort = port;
}

// Any server may ask for the password: one given for another server (or for
// none known, as one read from the profile) is not handed to it.
void GameSettings::OnJoinServer(const char* address, uint32_t port) {
    // Both the port and the address text must match; the same machine written once as a host name
    // and once as a number counts as two servers.
    if (m_PasswordServer[0] != '\0' && port == m_PasswordPort && SameAddress(m_PasswordServer, address)) return;
    // Forgetting the server makes the loss lasting: going back to the first server later needs the
    // password to be given again.
    m_PasswordServer[0] = '\0';
    const char* password = m_pEngine ? GetPassword() : nullptr;
    // A single blank is the table's default for no password, so it is left alone like an empty
    // one. The engine test above it covers a call before Init, where GetPassword could not run.
    if (password && password[0] != '\0' && std::strcmp(password, " ") != 0) Run("password \"\"");
}

void GameSettings::SetHelpText(int32_t on) {
    Run("helptext %d", on);
    m_HelpText = on;
}

void GameSettings::SetSPDifficulty(int32_t value) {
    // Clamped first, so the mirror, the console and the message carry the same value: 5 is stored,
    // written and sent as 2.
    m_Difficulty = ClampDifficulty(value);
    Run("spdifficulty %d", m_Difficulty);
    SendDifficulty();
}

// ---------------------------------------------------------------------------
// Getters

int32_t GameSettings::GetMusicVolume() const { return ReadInt("musicvolume"); }
// These getters ask the console at each call, so they also see changes made there without a
// setter. They need Init to have run, and give 0 for a variable that does not exist.
int32_t GameSettings::GetSoundVolume() const { return ReadInt("soundvolume"); }
int32_t GameSettings::Get2DVolume() const { return ReadInt("2dvolume"); }
int32_t GameSettings::Get3DVolume() const { return ReadInt("3dvolume"); }
int32_t GameSettings::GetVoiceVolume() const { return ReadInt("voicevolume"); }
int32_t GameSettings::GetUpdateRate() const { return ReadInt("updaterate"); }
int32_t GameSettings::Get32BitTextures() const { return ReadInt("32bittextures"); }
int32_t GameSettings::GetTrilinear() const { return ReadInt("trilinear"); }
int32_t GameSettings::GetDetailTextures() const { return ReadInt("detailtextures"); }
int32_t GameSettings::GetEnvMapEnable() const { return ReadInt("envmapenable"); }
int32_t GameSettings::GetPlayerShadows() const { return ReadInt("playershadows"); }
int32_t GameSettings::GetUseModelDecals() const { return ReadInt("UseModelDecals"); }
int32_t GameSettings::GetMaxNumWorldDecals() const { return ReadInt("MaxNumWorldDecals"); }
int32_t GameSettings::GetViewModel() const { return ReadInt("viewmodel"); }
int32_t GameSettings::GetClientLog() const { return ReadInt("clientlog"); }
int32_t GameSettings::GetSPLog() const { return ReadInt("splog"); }
int32_t GameSettings::GetHud() const { return ReadInt("hud"); }
int32_t GameSettings::GetXHairAccuScale() const { return ReadInt("XHairAccuScale"); }
int32_t GameSettings::GetXHairDistScale() const { return ReadInt("XHairDistScale"); }
float GameSettings::GetMouseSensitivity() const { return ReadFloat("MouseSensitivity"); }

int32_t GameSettings::GetGroupOffset(int32_t group) const {
    // Large enough for any int32_t: 11 letters, up to 11 characters of number and the terminator
    // make 23 bytes.
    char name[32];
    std::snprintf(name, sizeof(name), "groupoffset%i", group);
    return ReadInt(name);
}

// Exactly 2 counts; a profile with 3 back buffers reads as false.
bool GameSettings::GetTripleBuffering() const { return ReadInt("BackBufferCount") == 2; }

namespace {
// A colour value from the profile, held to a byte.
uint32_t Byte(int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }
}  // namespace

uint32_t GameSettings::GetXHairColour() const {
    // The reverse of SetXHairColour. Byte holds each part to 0-255 so that a stray value cannot
    // spill into its neighbour: 300 becomes 255 and -1 becomes 0. The defaults give 0xC8FF0000.
    return (Byte(ReadInt("XHairAlpha")) << 24) | (Byte(ReadInt("XHairRed")) << 16) |
           (Byte(ReadInt("XHairGreen")) << 8) | Byte(ReadInt("XHairBlue"));
}

// The colour bits are 0 and the alpha is in the top byte, as SetHudAlpha expects it: 255 gives
// 0xFF000000.
uint32_t GameSettings::GetHudAlpha() const { return Byte(ReadInt("HudAlpha")) << 24; }

const char* GameSettings::GetRAdminPassword() const {
    ConsoleVarHandle var = m_pEngine->GetConsoleVar("radminpassword");
    if (!var) return nullptr;
    const char* text = m_pEngine->GetVarString(var);
    // Seven characters or more are needed; a shorter text gives null just as an unset variable
    // does. The engine's pointer is handed on without a copy.
    return std::strlen(text) > 6 ? text : nullptr;
}

const char* GameSettings::GetPassword() const {
    ConsoleVarHandle var = m_pEngine->GetConsoleVar("password");
    // Null means that the variable does not exist. A caller may also get the single blank of the
    // table's default, which stands for no password.
    return var ? m_pEngine->GetVarString(var) : nullptr;
}

int32_t GameSettings::GetHelpText() {
    // Not const, because a variable that does not exist is created here with 1; ReadInt alone
    // would report it as 0. Init does not fill m_HelpText, so the field stays 0 until this method
    // or SetHelpText has run.
    if (!m_pEngine->GetConsoleVar("helptext")) {
        Run("+%s %d", "helptext", 1);
        m_HelpText = 1;
        return 1;
    }
    m_HelpText = ReadInt("helptext");
    return m_HelpText;
}
