// The server message dispatch's own parts: the handler rows of each family
// of ids, and the helpers the handlers share. Each handler reads its fields
// first and drops a message that ran past its end before it acts.
#pragma once

#include <cmath>
#include <cstdint>

#include "clientshell/fx_manager.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/string_holder.h"
#include "common/engine_binding.h"

namespace server_messages {

using Handler = void (*)(GameClientShell& shell, EngineMessage* m);

struct Row {
    uint8_t id;
    bool rewinds;  // reads the payload from its start
    Handler handler;
};

// A string read from a message, freed on every path.
using OwnedString = StringHolder;

// The remote character of a client index 0-35; none for any other index.
inline OtherPlayerClient* Character(GameClientShell& shell, int32_t index) { return shell.GetOtherPlayer(index); }
// The same when the character's model exists.
inline OtherPlayerClient* CharacterWithModel(GameClientShell& shell, int32_t index) {
    OtherPlayerClient* character = shell.GetOtherPlayer(index);
    return character && character->GetEngineObject() ? character : nullptr;
}
inline bool IsFinite(float value) { return std::isfinite(value); }
inline bool IsFinite(const Vector3& v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }
// A team of a message: below 0 none, 0-3 a team; anything else names no team's row.
inline bool IsTeamValue(int32_t team) { return team < 4; }
inline bool IsSpecialty(int32_t specialty) { return specialty >= 0 && specialty <= 8; }
// A life state the characters know: 0-11 but 9.
inline bool IsLifeState(uint32_t state) { return state <= 11 && state != 9; }
// An effect request at a place (primary, scale 1, no object).
SpriteFXRequest EffectAt(int32_t sfx, const Vector3& position, const Vector3& direction);
// The blood-spray setting's substitute for effects of 8-11.
int32_t BloodSprayEffect(GameClientShell& shell, int32_t sfx);
Vector3 ObjectForward(ObjectHandle object);

// Handler families, each a table of its rows.
extern const Row kEffectRows[];
extern const size_t kEffectRowCount;
extern const Row kGameRows[];
extern const size_t kGameRowCount;
extern const Row kPlayerRows[];
extern const size_t kPlayerRowCount;

// Round resets (61, 190) and the world reset (65), shared by the families.
void RoundReset(GameClientShell& shell, bool roundStart);
// A remote character's model just bound (by the server's message or the
// model's own, sent again whenever the engine makes the model anew): under
// thermal vision it takes its infra-red skins.
void SkinNewModel(GameClientShell& shell, OtherPlayerClient* character, ObjectHandle model);

}  // namespace server_messages
