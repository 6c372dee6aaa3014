// The option names, types, defaults and mirrors; the default rotation and the
// bandwidth presets.
#include "common/server_options.h"

namespace {

using SO = ServerOptions;

// The default goes into the console line as it stands, so it must bring its own quotes. Text
// options have no mirrored field: they are read from the console variable when asked for.
constexpr ServerOption Text(const char* name, const char* defaultText) {
    return {name, SOT_TEXT, defaultText, 0.0f, nullptr, nullptr};
}
// Integers and booleans share this form because both mirror into an int32_t. A null field means no
// mirror, as for nummaps, whose count ReadMapCount() reads and limits itself.
constexpr ServerOption Int(const char* name, int32_t type, float defaultNumber, int32_t SO::*field) {
    return {name, type, "", defaultNumber, field, nullptr};
}
constexpr ServerOption Real(const char* name, float defaultNumber, float SO::*field) {
    return {name, SOT_REAL, "", defaultNumber, nullptr, field};
}

// The last two rows are filled by InitExtraRows.
ServerOption g_Rows[ServerOptionTable::kRowCount] = {
    Text("servername", "\"Kestrane Server\""),
    Text("adminname", "\" \""),
    Text("adminemail", "\" \""),
    Text("serverwebsite", "\" \""),
    Text("serverpassword", "\" \""),
    Text("remoteadminpassword", "\" \""),
    Int("timelimit", SOT_INTEGER, 30.0f, &SO::m_TimeLimit),
    Int("numrounds", SOT_INTEGER, 5.0f, &SO::m_NumRounds),
    Int("teamflip", SOT_BOOLEAN, 0.0f, &SO::m_TeamFlip),
    Int("flipround", SOT_INTEGER, 1.0f, &SO::m_FlipRound),
    Int("maxplayers", SOT_INTEGER, 16.0f, &SO::m_MaxPlayers),
    Real("ffteam", 0.5f, &SO::m_FFTeam),
    Real("ffallies", 0.5f, &SO::m_FFAllies),
    Int("mirrordamage", SOT_BOOLEAN, 1.0f, &SO::m_MirrorDamage),
    Real("mirrordamagepercent", 0.5f, &SO::m_MirrorDamagePercent),
    Int("tkpunish", SOT_BOOLEAN, 1.0f, &SO::m_TKPunish),
    Int("numtkstokick", SOT_INTEGER, 5.0f, &SO::m_NumTKsToKick),
    Int("numcivstokick", SOT_INTEGER, 5.0f, &SO::m_NumCivsToKick),
    Int("kickafktime", SOT_INTEGER, 8.0f, &SO::m_KickAfkTime),
    Int("voting", SOT_BOOLEAN, 1.0f, &SO::m_Voting),
    Real("playerkickvote", 0.6f, &SO::m_PlayerKickVote),
    Real("mapvote", 0.6f, &SO::m_MapVote),
    Int("autoteambalance", SOT_BOOLEAN, 1.0f, &SO::m_AutoTeamBalance),
    Int("logevents", SOT_INTEGER, 0.0f, &SO::m_LogEvents),
    Int("nummaps", SOT_INTEGER, 13.0f, nullptr),
    Real("katime", 30.0f, &SO::m_KATime),
    Int("allowuploads", SOT_BOOLEAN, 1.0f, &SO::m_AllowUploads),
    Real(ServerOptionTable::kMapRowName, 0.0f, nullptr),
    Int("dedicated", SOT_BOOLEAN, 0.0f, &SO::m_Dedicated),
    Int("IncapacitatedTime", SOT_INTEGER, 30.0f, &SO::m_IncapacitatedTime),
    Int("voip", SOT_INTEGER, 0.0f, &SO::m_Voip),
    Int("lan", SOT_BOOLEAN, 0.0f, &SO::m_Lan),
    Int("serverbandwidth", SOT_INTEGER, 2.0f, &SO::m_ServerBandwidth),
    Int("custombandwidth", SOT_INTEGER, 0.0f, &SO::m_CustomBandwidth),
};

// Positions in g_Rows counted from 0, so they must follow its order: custombandwidth is the 34th
// row, index 33. A row inserted above it shifts all three.
constexpr int kMirrorCashRow = 34;
constexpr int kForceTeamBalanceRow = 35;
constexpr int kCustomBandwidthRow = 33;

}  // namespace

// Until this has run, the last two rows have a null name, which the loops over the table skip. It
// also replaces the 0 written in the custombandwidth row with the custom preset's 32000, so that
// number is kept in one place. A repeated call writes the same values.
void ServerOptionTable::InitExtraRows() {
    g_Rows[kMirrorCashRow] = Int("mirrorcash", SOT_INTEGER, 50.0f, &SO::m_MirrorCash);
    g_Rows[kForceTeamBalanceRow] = Int("forceteambalance", SOT_BOOLEAN, 0.0f, &SO::m_ForceTeamBalance);
    g_Rows[kCustomBandwidthRow].defaultNumber = static_cast<float>(BandwidthPresets[kBandwidthCustom].bytesPerSecond);
}

// The index is not checked; it must lie in 0 to kRowCount - 1.
const ServerOption& ServerOptionTable::Row(int index) { return g_Rows[index]; }

// Entry i becomes the default of variable map<i>. The 13 entries match the nummaps default of 13,
// so the two have to change together.
const char* const DefaultMapList[kDefaultMapCount] = {
    "worlds/antarctica", "worlds/argentina", "worlds/chechnya", "worlds/colombia", "worlds/lima",
    "worlds/mexico",     "worlds/nafrica",   "worlds/quebec",   "worlds/schinasea", "worlds/srilanka",
    "worlds/tunnel",     "worlds/uganda",    "worlds/usa",
};

// The position is the value of serverbandwidth: its default of 2 picks DSL at 32000 bytes per
// second. Reordering the rows would change the meaning of saved settings files.
const BandwidthPreset BandwidthPresets[kBandwidthPresetCount] = {
    {"56k", 4000}, {"ISDN", 16000}, {"DSL", 32000}, {"T1", 1000000}, {"T3", 10000000}, {"CUSTOM", 32000},
};
