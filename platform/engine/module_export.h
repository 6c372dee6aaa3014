// Marks the few functions a game module exports; everything else in a module
// is hidden, and each module's version script lets only its exports leave it.
#pragma once

#define KN_EXPORT extern "C" __attribute__((visibility("default")))
