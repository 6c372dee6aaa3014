// The user-flag word of an engine object (EngineBase::GetObjectUserFlags):
// the game's own marks, one meaning per bit. The other word, the object flags
// (flag set 0 of EngineCommon::GetObjectFlags: visible, solid, ray hit...),
// is the engine's.
#pragma once

#include <cstdint>

// Activation reaches the object. Attached items share this bit with their
// owner as their shown bit, so a hidden item cannot be used either.
constexpr uint32_t UF_USABLE = 0x1;
// Object damage reaches the object.
constexpr uint32_t UF_DAMAGEABLE = 0x2;
// A character; it carries UF_SOLID_MODEL too.
constexpr uint32_t UF_CHARACTER = 0x4;
// A model that shots and item rays meet: characters, item models, solid models.
constexpr uint32_t UF_SOLID_MODEL = 0x10;
// A collision box that stands for its parent model.
constexpr uint32_t UF_COLLISION_BOX = 0x40;
// Shots pass through (a character that is down).
constexpr uint32_t UF_SHOTS_PASS = 0x80;
// An object with a destructible part.
constexpr uint32_t UF_DESTRUCTIBLE = 0x800;

// What every character carries.
constexpr uint32_t UF_CHARACTER_MARKS = UF_CHARACTER | UF_SOLID_MODEL;
