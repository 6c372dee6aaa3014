// The most members one team seats, on the server and as the client shows it:
// member slots never exceed the human and bot client indices.
#pragma once

#include <cstdint>

constexpr int32_t kTeamMostMembers = 24;
