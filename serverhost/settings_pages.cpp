/*
 * Walks an operator through the host's settings as four pages of text prompts and writes the
 * answers to a ServerOptions. Each page pairs a list of fields with an init step, which copies
 * options into field texts, and a store step, which parses the texts and calls the setters.
 * WalkSettings picks the page and initialises it on its first showing; WalkPage prompts for each
 * enabled field and reads words such as "next" or "cancel" as commands. A page must be initialised
 * before it is stored, because the store step writes every field it handles, including those the
 * operator never touched.
 */
#include "serverhost/settings_pages.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/text_clean.h"
#include "serverhost/host_view.h"

namespace {

// The text names the number 6 while the check uses kMinPasswordLength, so a change to that
// constant needs this sentence changed too.
constexpr const char* kPasswordRefusal = "Password must be at least 6 characters in length.";
// Nine digits make at most 999999999, which fits an int, so a rate typed at the prompt never
// reaches the clamp in SettingsPage::Int.
constexpr int kBandwidthEditChars = 9;

std::string IntText(int value) { return std::to_string(value); }
// A stored fraction as a position the slider can hold. Truncated after a
// thousandth: a fraction written as position / 100 lands just under some whole
// numbers (0.53, 1.17) and would lose a step at every showing.
void ShowFraction(PageField& slider, float fraction) {
    // The clamp keeps the text inside the slider's range. On a slider of 0 to 100, a stored 0.25
    // shows as "25" and a stored 1.5 as "100", and leaving the page then stores 1.0.
    slider.value = std::to_string(std::clamp(UTIL_ClampToInt(fraction * 100.0f + 0.001f), slider.low, slider.high));
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A decimal number, with any blanks around it.
bool WholeNumber(const std::string& text, long* out) {
    // Leaves *out untouched whenever it returns false, so callers set their own default first.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol skips leading blanks, accepts a sign and stops at the first character it can't use. "
    // 42 " gives 42; "12a" fails because the "a" is left over, and a line of blanks fails because
    // no digit was read.
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (*end != '\0') return false;
    *out = value;
    return true;
}

// --- Server page -----------------------------------------------------------
enum { kSrvName, kSrvAdmin, kSrvEmail, kSrvWebsite, kSrvPassword, kSrvAdminPassword };

// The indexes are the enum's values, so the enum and the field list in MakeSettingsPages must keep
// the same order. The same holds for the other pages.
void InitServer(SettingsPage& page, ServerOptions& options) {
    auto& f = page.Fields();
    f[kSrvName].value = options.GetWholeServerName();
    f[kSrvAdmin].value = options.GetWholeAdminName();
    f[kSrvEmail].value = options.GetWholeAdminEmail();
    f[kSrvWebsite].value = options.GetWholeServerWebsite();
    f[kSrvPassword].value = options.GetWholeServerPassword();
    f[kSrvAdminPassword].value = options.GetWholeRemoteAdminPassword();
}

// Counts what the store keeps: it drops quotes, ';' and line breaks, so ""
// clears a password and a quoted short one is still short.
bool ShortPassword(const std::string& password) {
    // One byte more than the password leaves room for the terminating zero even when nothing is
    // dropped.
    std::string kept(password.size() + 1, '\0');
    CleanValue(password.c_str(), kept.data(), kept.size());
    const size_t length = std::strlen(kept.c_str());
    // A length of 0 is accepted and means no password; only a password that is present but too
    // short counts as short.
    return length > 0 && length < static_cast<size_t>(kMinPasswordLength);
}

bool StoreServer(SettingsPage& page, ServerOptions& options, std::string* refusal) {
    auto& f = page.Fields();
    // Both passwords are checked before the first setter runs, so a refusal leaves all of the
    // page's options as they were instead of storing half of them.
    if (ShortPassword(f[kSrvPassword].value) || ShortPassword(f[kSrvAdminPassword].value)) {
        *refusal = kPasswordRefusal;
        return false;
    }
    options.SetServerName(f[kSrvName].value.c_str());
    options.SetAdminName(f[kSrvAdmin].value.c_str());
    options.SetAdminEmail(f[kSrvEmail].value.c_str());
    options.SetServerWebsite(f[kSrvWebsite].value.c_str());
    options.SetServerPassword(f[kSrvPassword].value.c_str());
    options.SetRemoteAdminPassword(f[kSrvAdminPassword].value.c_str());
    return true;
}

// --- Rules page --------------------------------------------------------------
enum { kRulTimeLimit, kRulRounds, kRulMaxPlayers, kRulTeamFlip, kRulFlipRound, kRulLan, kRulRotation };

void InitRules(SettingsPage& page, ServerOptions& options) {
    auto& f = page.Fields();
    f[kRulTimeLimit].value = IntText(options.m_TimeLimit);
    f[kRulRounds].value = IntText(options.m_NumRounds);
    // The same bounds as the slider on this page: a count of 40 shows as "24", and that is what
    // gets stored when the page is left.
    f[kRulMaxPlayers].value = IntText(std::clamp(options.m_MaxPlayers, 2, 24));
    // Any nonzero value shows as "1", which is the form SettingsPage::Set gives a check field.
    f[kRulTeamFlip].value = IntText(options.m_TeamFlip != 0);
    f[kRulFlipRound].value = IntText(options.m_FlipRound);
    f[kRulLan].value = IntText(options.IsLanOnly());
}

// The refusal argument is unnamed because this step always succeeds; the store-at-once path in
// WalkPage depends on that. The rotation field has no setter here, since its editing goes through
// the editRotation callback.
bool StoreRules(SettingsPage& page, ServerOptions& options, std::string*) {
    options.SetMaxPlayers(page.Int(kRulMaxPlayers));
    options.SetTeamFlip(page.Int(kRulTeamFlip));
    options.SetFlipRound(page.Int(kRulFlipRound));
    options.SetNumRounds(page.Int(kRulRounds));
    options.SetTimeLimit(page.Int(kRulTimeLimit));
    options.SetLan(page.Int(kRulLan));
    return true;
}

// --- Team Rules page ---------------------------------------------------------
enum { kTeamFF, kTeamFFAllies, kTeamMirror, kTeamMirrorPercent, kTeamCash, kTeamTKPunish, kTeamTKs, kTeamCivs };

void InitTeamRules(SettingsPage& page, ServerOptions& options) {
    auto& f = page.Fields();
    ShowFraction(f[kTeamFF], options.m_FFTeam);
    ShowFraction(f[kTeamFFAllies], options.m_FFAllies);
    f[kTeamMirror].value = IntText(options.m_MirrorDamage != 0);
    // This slider starts at 1, so a stored fraction of 0 shows as "1" and becomes 0.01 when the
    // page is stored.
    ShowFraction(f[kTeamMirrorPercent], options.m_MirrorDamagePercent);
    f[kTeamCash].value = IntText(options.m_MirrorCash);
    f[kTeamTKPunish].value = IntText(options.m_TKPunish != 0);
    f[kTeamTKs].value = IntText(options.m_NumTKsToKick);
    f[kTeamCivs].value = IntText(options.m_NumCivsToKick);
}

// Fields that are disabled at the prompt are stored as well, with the values they had: turning
// Team Kill Punish off hides the two kick counts but doesn't reset them.
bool StoreTeamRules(SettingsPage& page, ServerOptions& options, std::string*) {
    options.SetMirrorDamage(page.Int(kTeamMirror));
    options.SetMirrorDamagePercent(page.Fraction(kTeamMirrorPercent));
    options.SetTKPunish(page.Int(kTeamTKPunish));
    options.SetFFTeam(page.Fraction(kTeamFF));
    options.SetFFAllies(page.Fraction(kTeamFFAllies));
    options.SetNumTKsToKick(page.Int(kTeamTKs));
    options.SetNumCivsToKick(page.Int(kTeamCivs));
    options.SetMirrorCash(page.Int(kTeamCash));
    return true;
}

// --- Advanced page -----------------------------------------------------------
enum {
    // kAdvCustom must stay directly after kAdvBandwidth: Enabled finds the preset at the field
    // before the edit, and Set fills the edit at the field after the preset.
    kAdvAutoBalance, kAdvUploads, kAdvLogEvents, kAdvVoip, kAdvBandwidth, kAdvCustom, kAdvAfk, kAdvForceBalance,
    kAdvVoting, kAdvKickVote, kAdvMapVote
};

// The comparison is exact, case included. That works because Set and InitAdvanced both store the
// table's own spelling in the field; a text that matches no name gives the default preset.
int PresetIndex(const std::string& value) {
    for (int i = 0; i < kBandwidthPresetCount; ++i)
        if (value == BandwidthPresets[i].name) return i;
    return kDefaultBandwidthPreset;
}

void InitAdvanced(SettingsPage& page, ServerOptions& options) {
    auto& f = page.Fields();
    f[kAdvAutoBalance].value = IntText(options.m_AutoTeamBalance != 0);
    f[kAdvUploads].value = IntText(options.m_AllowUploads != 0);
    f[kAdvLogEvents].value = IntText(options.m_LogEvents != 0);
    f[kAdvVoip].value = IntText(options.m_Voip != 0);
    int preset = options.GetServerBandwidth();
    // The index is about to be used on the preset table, so one outside it is replaced by the
    // default first.
    if (preset < 0 || preset >= kBandwidthPresetCount) preset = kDefaultBandwidthPreset;
    f[kAdvBandwidth].value = BandwidthPresets[preset].name;
    f[kAdvCustom].value = IntText(preset == kBandwidthCustom ? options.GetCustomBandwidth()
                                                             : BandwidthPresets[preset].bytesPerSecond);
    // The custom rate is remembered even while a preset is active, so that choosing CUSTOM later
    // in the walk can bring it back into the edit.
    f[kAdvCustom].kept = options.GetCustomBandwidth();
    f[kAdvAfk].value = IntText(options.m_KickAfkTime);
    f[kAdvForceBalance].value = IntText(options.m_ForceTeamBalance != 0);
    f[kAdvVoting].value = IntText(options.m_Voting != 0);
    ShowFraction(f[kAdvKickVote], options.m_PlayerKickVote);
    ShowFraction(f[kAdvMapVote], options.m_MapVote);
}

bool StoreAdvanced(SettingsPage& page, ServerOptions& options, std::string*) {
    options.SetAllowUploads(page.Int(kAdvUploads));
    options.SetLogEvents(page.Int(kAdvLogEvents));
    options.SetVoting(page.Int(kAdvVoting));
    options.SetPlayerKickVote(page.Fraction(kAdvKickVote));
    options.SetMapVote(page.Fraction(kAdvMapVote));
    options.SetAutoTeamBalance(page.Int(kAdvAutoBalance));
    options.SetVoip(page.Int(kAdvVoip));
    options.SetKickAfkTime(page.Int(kAdvAfk));
    options.SetForceTeamBalance(page.Int(kAdvForceBalance));
    const int preset = PresetIndex(page.Field(kAdvBandwidth).value);
    options.SetServerBandwidth(preset);
    // With a preset chosen, the edit holds that preset's rate. Storing it then would overwrite the
    // operator's own custom rate, so it is written for CUSTOM only.
    if (preset == kBandwidthCustom) {
        options.SetCustomBandwidth(page.Int(kAdvCustom));
        // Takes the rate back from the options instead of the typed text, so the remembered value
        // is the one the store really holds.
        page.Fields()[kAdvCustom].kept = options.GetCustomBandwidth();
    }
    // Comes after the preset and the custom rate have both been set, so that what is sent doesn't
    // mix a new preset with an old rate.
    options.SendBandwidth();
    return true;
}

// For a text field the upper bound is a length: Set cuts the input to 254 characters. The -1 means
// that no other field switches this one on or off.
PageField Text(const char* label, bool masked = false) {
    return {label, FieldKind::kText, 0, 254, -1, FieldAction::kMark, masked, ""};
}
// The two zero bounds aren't a range, since Set doesn't check a number field against them.
// enabledBy is the index of a check field on the same page, -1 for none, or -2 for the bandwidth
// edit.
PageField Number(const char* label, FieldAction action, int enabledBy = -1) {
    return {label, FieldKind::kNumber, 0, 0, enabledBy, action, false, ""};
}
PageField Check(const char* label, FieldAction action) {
    return {label, FieldKind::kCheck, 0, 1, -1, action, false, ""};
}
PageField Slider(const char* label, int low, int high, int enabledBy = -1) {
    return {label, FieldKind::kSlider, low, high, enabledBy, FieldAction::kMark, false, ""};
}

}  // namespace

// Decides only whether WalkPage prompts for the field; Set and the store steps don't consult it.
// The answer follows the current texts, so ticking a check box brings up its dependent fields
// later in the same pass.
bool SettingsPage::Enabled(size_t field) const {
    const PageField& f = m_fields[field];
    if (f.enabledBy == -2)  // the bandwidth edit: only for CUSTOM
        return PresetIndex(m_fields[field - 1].value) == kBandwidthCustom;
    return f.enabledBy < 0 || Int(static_cast<size_t>(f.enabledBy)) != 0;
}

int SettingsPage::Int(size_t field) const {
    long value = 0;
    // Number fields accept any text, so this is where "abc" or an empty edit turns into 0.
    if (!WholeNumber(m_fields[field].value, &value)) return 0;
    // Clamping before the cast keeps a large number from wrapping: "5000000000" becomes
    // 2147483647.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The inverse of ShowFraction: a slider at "53" is stored as 0.53.
float SettingsPage::Fraction(size_t field) const { return static_cast<float>(Int(field)) / 100.0f; }

// Returns false for a text the field can't take, and then neither the value nor the modified flag
// has changed. Nothing reaches the options here; that is left to the page's store step.
bool SettingsPage::Set(size_t index, const std::string& text) {
    PageField& f = m_fields[index];
    long value = 0;
    switch (f.kind) {
        case FieldKind::kText:
            f.value = text.substr(0, static_cast<size_t>(f.high));
            break;
        case FieldKind::kNumber:
            // An edit takes any text; what is no number reads as 0. The rate's
            // edit holds 9 characters: a longer rate is refused, since cut it
            // would read as another number.
            if (f.enabledBy == -2) {
                const size_t first = text.find_first_not_of(" \t");
                std::string typed;
                // Blanks at both ends are removed before the length is measured, so they don't
                // count towards the nine characters. A line of blanks leaves the text empty, which
                // later reads as 0.
                if (first != std::string::npos) typed = text.substr(first, text.find_last_not_of(" \t") - first + 1);
                if (typed.size() > static_cast<size_t>(kBandwidthEditChars)) return false;
                f.value = typed;
            } else {
                f.value = text;
            }
            break;
        case FieldKind::kCheck: {
            const std::string word = Lower(text);
            if (word == "1" || word == "yes" || word == "on" || word == "y") f.value = "1";
            else if (word == "0" || word == "no" || word == "off" || word == "n") f.value = "0";
            else return false;
            break;
        }
        case FieldKind::kSlider:
            if (!WholeNumber(text, &value)) return false;
            // A number outside the range is moved to the nearest end instead of being refused: 250
            // on the 1 to 200 slider becomes "200".
            f.value = std::to_string(std::clamp<long>(value, f.low, f.high));
            break;
        case FieldKind::kBandwidth: {
            int preset = -1;
            for (int i = 0; i < kBandwidthPresetCount; ++i)
                if (Lower(text) == Lower(BandwidthPresets[i].name)) preset = i;
            if (preset < 0) return false;
            f.value = BandwidthPresets[preset].name;
            // The edit beside it shows the preset's rate, or keeps the custom one.
            m_fields[index + 1].value = std::to_string(preset == kBandwidthCustom ? m_fields[index + 1].kept
                                                                                  : BandwidthPresets[preset].bytesPerSecond);
            break;
        }
        case FieldKind::kRotation:
            // The rotation has no text value to set; WalkPage handles this kind before it would
            // call Set.
            return false;
    }
    m_modified = true;
    return true;
}

// The order of the pages is the order of the walk, and the order of the fields in each page must
// match that page's enum. The pages come back without values from the options, which arrive with
// Init.
std::vector<SettingsPage> MakeSettingsPages() {
    std::vector<SettingsPage> pages;
    pages.emplace_back("Server",
                       std::vector<PageField>{Text("Server Name"), Text("Admin Name"), Text("Admin Email"),
                                              Text("Server Website"), Text("Server Password", true),
                                              Text("Remote Admin Password", true)},
                       InitServer, StoreServer);
    pages.emplace_back(
        "Rules",
        std::vector<PageField>{Number("Time Limit (minutes)", FieldAction::kStoreAtOnce),
                               Number("Switch Map Every (rounds)", FieldAction::kStoreAtOnce),
                               Slider("Maximum Players", 2, 24), Check("Team Flip", FieldAction::kStoreAtOnce),
                               Number("Every Number of Rounds", FieldAction::kStoreAtOnce),
                               Check("Lan Only", FieldAction::kStoreAtOnce),
                               {"Map Rotation", FieldKind::kRotation, 0, 0, -1, FieldAction::kMark, false, ""}},
        InitRules, StoreRules);
    pages.emplace_back("Team Rules",
                       std::vector<PageField>{Slider("Friendly Fire Team (%)", 0, 100),
                                              Slider("Friendly Fire Allies/Civilians (%)", 0, 100),
                                              Check("Mirror Damage", FieldAction::kMark),
                                              Slider("Percentage of damage mirrored (%)", 1, 200, kTeamMirror),
                                              Number("Cash Penalty for shooting teammates", FieldAction::kMark),
                                              Check("Team Kill Punish", FieldAction::kMark),
                                              Number("Number Team Kills before Kick", FieldAction::kMark, kTeamTKPunish),
                                              Number("Number Civilian Kills before Kick", FieldAction::kMark,
                                                     kTeamTKPunish)},
                       InitTeamRules, StoreTeamRules);
    pages.emplace_back(
        "Advanced",
        std::vector<PageField>{Check("Auto Team Balance", FieldAction::kStoreAtOnce),
                               Check("Allow Badge Uploads", FieldAction::kStoreAtOnce),
                               Check("Log Server Events", FieldAction::kStoreAtOnce),
                               Check("Voice over IP", FieldAction::kStoreAtOnce),
                               {"Bandwidth (56k, ISDN, DSL, T1, T3, CUSTOM)", FieldKind::kBandwidth, 0, 0, -1,
                                FieldAction::kStoreAtOnce, false, ""},
                               Number("Custom bandwidth", FieldAction::kMark, -2),
                               Number("Kick Away From Keyboard User After (minutes)", FieldAction::kMark),
                               Check("Force Team Balance", FieldAction::kMark), Check("Voting", FieldAction::kMark),
                               Slider("Vote Player Kick Ratio (%)", 0, 100, kAdvVoting),
                               Slider("Vote Change Map Ratio (%)", 0, 100, kAdvVoting)},
        InitAdvanced, StoreAdvanced);
    return pages;
}

namespace {

enum class PageExit { kNext, kBack, kOk, kCancel };

bool RunStore(SettingsPage& page, ServerOptions& options, const StoreStep& runStep, std::string* refusal) {
    // The lambda captures by reference, so runStep has to run it before returning and must not
    // keep it. An empty runStep means the store step is called directly.
    const auto step = [&] { return page.Store(options, refusal); };
    return runStep ? runStep(step) : step();
}

// Runs the page's step; a refusal is shown and keeps the page.
bool LeavePage(HostView& view, SettingsPage& page, ServerOptions& options, const StoreStep& runStep) {
    std::string refusal;
    if (RunStore(page, options, runStep, &refusal)) return true;
    view.Note("Error: " + refusal);
    return false;
}

// Each turn of the outer loop is one pass over the fields; a refused store starts another pass
// with the typed values still in place. Running past the last field counts as "next". Cancelling
// leaves without storing, but what store-at-once fields or "apply" have already written stays in
// the options.
PageExit WalkPage(HostView& view, SettingsPage& page, ServerOptions& options,
                  const std::function<void()>& editRotation, const StoreStep& runStep) {
    for (;;) {
        view.Note(std::string("-- ") + page.Title() + " --");
        bool restart = false;
        for (size_t i = 0; i < page.Fields().size() && !restart; ++i) {
            if (!page.Enabled(i)) continue;
            const PageField& f = page.Field(i);
            const bool rotation = f.kind == FieldKind::kRotation;
            // Masking hides the characters of a password but still shows how many there are.
            const std::string shown = f.masked ? std::string(f.value.size(), '*') : f.value;
            const std::string prompt = rotation ? std::string(f.label) + " (edit: e) : " : std::string(f.label) + " [" + shown + "]: ";
            std::string line;
            // A failed read, such as the end of the input, is treated as a cancel, so the loop
            // can't spin on a closed input.
            if (!(f.masked ? view.ReadMaskedLine(prompt, &line) : view.ReadLine(prompt, &line)))
                return PageExit::kCancel;
            // An empty line keeps the value shown, so it can't be used to clear a text field.
            if (line.empty()) continue;
            if (line == "cancel") return PageExit::kCancel;
            // These words are recognised at every field before its value is looked at, so a text
            // field can't be set to exactly "ok" or "next".
            if (line == "next" || line == "back" || line == "ok" || line == "apply") {
                if (!LeavePage(view, page, options, runStep)) {
                    restart = true;
                    break;
                }
                page.SetModified(false);
                // "apply" stores the page and goes on to the next field instead of leaving. The
                // field it was typed at keeps its value.
                if (line == "apply") continue;
                return line == "next" ? PageExit::kNext : line == "back" ? PageExit::kBack : PageExit::kOk;
            }
            if (rotation) {
                if (line == "e" && editRotation) editRotation();
                page.SetModified(true);
                continue;
            }
            if (!page.Set(i, line)) {
                view.Note("Not a value of \"" + std::string(f.label) + "\": " + line);
                // Undoes the loop's increment so that the same field is asked again. At field 0
                // the unsigned index wraps round and the increment brings it back to 0.
                --i;
                continue;
            }
            // Stores the whole page, not just this field, so earlier edits on the page that were
            // only marked are written too. The refusal text isn't shown; the fields of this kind
            // are on the Rules and Advanced pages, whose store steps never refuse.
            if (f.action == FieldAction::kStoreAtOnce) {
                std::string refusal;
                RunStore(page, options, runStep, &refusal);
            }
        }
        if (restart) continue;
        if (LeavePage(view, page, options, runStep)) return PageExit::kNext;
    }
}

}  // namespace

// The result tells the caller how the walk ended. A cancel doesn't take back the pages already
// left, as their values are in the options by then.
WalkResult WalkSettings(HostView& view, ServerOptions& options, const std::function<void()>& editRotation,
                        const StoreStep& runStep) {
    options.ReadMapCount();
    std::vector<SettingsPage> pages = MakeSettingsPages();
    // Each page is initialised once, on its first showing. Going back to it shows the texts as the
    // operator left them, not a fresh reading of the options.
    std::vector<bool> initialised(pages.size(), false);
    bool mirrorsRead = false;
    size_t current = 0;
    for (;;) {
        SettingsPage& page = pages[current];
        if (!initialised[current]) {
            // The game's option commands set the variables, not this store's
            // fields, and may have done so while an earlier page was shown:
            // leaving this page writes back what it shows. A bad value is
            // said once a walk, not again for every page.
            options.ReadMirrors(!mirrorsRead);
            mirrorsRead = true;
            page.Init(options);
            initialised[current] = true;
        }
        switch (WalkPage(view, page, options, editRotation, runStep)) {
            case PageExit::kCancel:
                return WalkResult::kCancel;
            case PageExit::kOk:
                return WalkResult::kOk;
            case PageExit::kBack:
                // "back" on the first page has nowhere to go, so that page is stored and then
                // shown again.
                if (current > 0) --current;
                break;
            case PageExit::kNext:
                // Going on from the last page ends the walk with the same result as "ok".
                if (current + 1 == pages.size()) return WalkResult::kOk;
                ++current;
                break;
        }
    }
}
