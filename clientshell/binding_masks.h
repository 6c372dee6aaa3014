// Masking the commands bound to a device's keys, buttons and wheel.
#pragma once

#include <cstdint>

struct DeviceBinding;

// Masks or unmasks the command of every action of the device's bindings that
// pass the test; false when the engine gives no binding list.
bool ChangeBindingMasks(uint32_t device, bool mask, bool (*test)(const DeviceBinding&));
