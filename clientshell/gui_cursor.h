// The GUI's mouse cursor: whether the GUI owns the mouse (pointer) or the
// game does (mouse-look), and where the pointer is.
#pragma once

#include <cstdint>

class GuiCursor {
public:
    static int Init();
    // Each frame: keeps the engine's (hardware) cursor in use.
    static void Draw();
    // On: the GUI takes the mouse, its bound commands held back and the
    // engine's cursor shown; off: back to the game.
    static void SetActive(bool on);
    // Whether the mouse steers the pointer rather than the view.
    static bool IsActive() { return s_Active; }
    // A position from the window procedure (client pixels); a locked axis stays.
    static void OnMouseMove(int32_t x, int32_t y);
    // Moves the pointer to a place of the window's client area.
    static void SetPosition(int32_t x, int32_t y);
    static int32_t GetX() { return s_X; }
    static int32_t GetY() { return s_Y; }
    static void LockX(bool on) { s_LockX = on; }
    static void LockY(bool on) { s_LockY = on; }
    static bool UsesHardwareCursor() { return s_HardwareCursor; }
    static void Reset();  // module state back to its start

private:
    static inline int32_t s_X = 0, s_Y = 0, s_PrevX = 0, s_PrevY = 0;
    static inline bool s_LockX = false, s_LockY = false;
    static inline bool s_Active = false;
    static inline bool s_HardwareCursor = true;
};
