// The View widget of the intelligence screen: a live picture driven by a
// ViewMode, whose kind picks a row of callbacks (empty, a player's eyes, a
// security camera, the tactical map).
#pragma once

#include <cstdint>

#include "clientshell/view_mode.h"
#include "clientshell/widgets.h"

class View;
class VolumeQuery;

struct ViewState {
    View* owner = nullptr;
    ObjectHandle camera = nullptr;
    VolumeQuery* volumeQuery = nullptr;
    ViewMode* mode = nullptr;
    const struct ViewModeCallbacks* row = nullptr;
    // Kinds 1 and 2: the horizontal field of view in radians.
    float fovX = 0.0f;
    // Kind 3: the tactical map's values.
    float panX = 0.0f, panY = 0.0f;  // blueprint pixels
    float blueprintW = 0.0f, blueprintH = 0.0f;
    float zoom = 1.0f;
    uint32_t dragFlags = 0;  // 0x2 dragging
    int32_t pressX = 0, pressY = 0;
    int32_t lastX = 0, lastY = 0;
};

// One row per view kind; a null entry does nothing, and a null mouse handler
// reports the input as not handled (0).
struct ViewModeCallbacks {
    void (*enter)(ViewState& state);
    void (*leave)(ViewState& state);
    void (*layout)(ViewState& state, const Rect& rect);
    void (*draw)(ViewState& state, const Rect& rect);
    int32_t (*lButtonDown)(ViewState& state, int32_t keys, int32_t x, int32_t y);
    int32_t (*lButtonUp)(ViewState& state, int32_t keys, int32_t x, int32_t y);
    int32_t (*rButtonDown)(ViewState& state, int32_t keys, int32_t x, int32_t y);
    int32_t (*rButtonUp)(ViewState& state, int32_t keys, int32_t x, int32_t y);
    int32_t (*wheel)(ViewState& state, int32_t keys, int32_t notches);
    int32_t (*mouseMove)(ViewState& state, int32_t keys, int32_t x, int32_t y);
    void (*mouseEnter)(ViewState& state);
    void (*mouseLeave)(ViewState& state);
};

// Sets the camera's screen rect to `rect` inset by 4 (the layout of kinds
// 1-3, and the enter of the tactical map).
void View_SetCameraRect(ViewState& state, const Rect& rect);

// The row of a view kind 0-3 (any other kind: the empty row).
const ViewModeCallbacks& View_GetRow(int32_t kind);

// Draws the no-signal picture over `rect`: a dark fill and the static noise,
// mirrored by the intelligence screen's noise counter.
void View_DrawNoSignal(const Rect& rect);

// A live picture of the intelligence screen. It owns an engine camera and
// shows one ViewMode at a time through the mode's callback row.
class View : public Widget {
public:
    static constexpr uint32_t kPressedInside = 0x1;
    static constexpr uint32_t kPressedHeld = 0x2;

    View(Widget* parent, int32_t index);
    ~View() override;

    // Null or an unused mode: the empty mode. Leaves the old, enters the new.
    void SetMode(ViewMode* mode);
    // Only stores the mode and its row (null: the empty row).
    void SetModeRaw(ViewMode* mode);
    void EnterMode();
    void LeaveMode();

    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnRButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnRButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseWheel(int32_t keys, int32_t notches, int32_t x, int32_t y) override;
    void OnMouseMove(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    void DrawFrame(const Rect& rect);

    ViewMode* GetMode() const { return m_State.mode; }
    ViewState& GetState() { return m_State; }
    int32_t GetIndex() const { return m_Index; }
    bool IsSelected() const { return m_Selected != 0; }
    uint32_t GetPressedBits() const { return m_Pressed; }

private:
    int32_t m_Selected = 0;
    int32_t m_Index = 0;
    uint32_t m_Pressed = 0;
    uint32_t m_Random = 0;
    ViewState m_State;
    // The viewpoint the mode named when it was set: the lists are rebuilt
    // under the views, so a slot may come to hold another viewpoint.
    int32_t m_ShownKind = 0;
    int32_t m_ShownId = -1;
};
