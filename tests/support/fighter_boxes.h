// The hit boxes of a fighter's model, for fights in the server's own tests
// and through the whole module: the stand-in's character boxes.
#pragma once

#include <vector>

#include "platform/standin/standin.h"

namespace kntest {

inline std::vector<standin::ModelNodeBox> FighterNodeBoxes() { return standin::CharacterNodeBoxes(); }

}  // namespace kntest
