/*
 * Drives the live pictures of the intelligence screen by passing layout, drawing and input to the
 * callback row that the kind of the view's mode selects. SetMode runs the old row's leave, stores
 * the new mode with its row, then runs enter, so the two stay paired. Draw first makes sure the
 * stored slot still holds the viewpoint last set, since the slots belong to lists shared with the
 * screen, and then lays frame and caption over the row's picture. The player and camera rows
 * render through one engine camera and one volume query, which each view creates in its
 * constructor and gives up in its destructor. When a player or camera cannot be watched, both rows
 * draw the same static.
 */
#include "clientshell/gui_view.h"

#include <cstdint>

#include "clientshell/draw_helper.h"
#include "clientshell/fog_settings.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_tacmap.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "clientshell/status_board.h"
#include "common/engine_binding.h"
#include "common/security_camera_base.h"
#include "common/util.h"
#include "common/world_volumes.h"

namespace {

constexpr const char* kSource = "clientshell\\gui_intelhud";
constexpr const char* kOwner = "client";
constexpr uint16_t kCameraType = 5;
constexpr float kViewFov = 1.3962634f;  // 80 degrees
constexpr float kAspect = 1.33333f;
constexpr uint32_t kEmptyFill = 0xff000c10u;
constexpr uint32_t kNoSignalFill = 0xff0c0c0cu;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kCaptionDim = 0xeca0a0a0u;
constexpr uint32_t kObjectVisible = 0x1;
constexpr uint32_t kMaxHidden = 5;  // the watched model and what is attached to it

// Takes the margin off all four sides: with by = 4, a 200x150 rect at (10, 20) becomes 192x142 at
// (14, 24).
Rect Inset(const Rect& rect, int32_t by) { return Rect{rect.x + by, rect.y + by, rect.w - 2 * by, rect.h - 2 * by}; }

ViewMode& EmptyMode() { return ViewpointList::EmptyMode(); }

// The listed slot of a team-mate or a camera; null when it is not listed.
ViewMode* FindViewpoint(int32_t kind, int32_t id) {
    // Other kinds have no list to search here, so a map view whose mode no longer matches gets
    // null.
    if (kind != kViewKindClient && kind != kViewKindCamera) return nullptr;
    ViewpointList* lists = g_pIntelHud ? g_pIntelHud->GetViewpointList() : nullptr;
    SlotList* list = lists ? lists->GetList(kind == kViewKindClient ? 0 : 1) : nullptr;
    for (int32_t i = 0; list && i < list->GetCount(); ++i) {
        ViewMode* slot = list->GetSlot(i);
        // The used bit is tested as well, so a slot given up does not match by the kind and id it
        // still carries.
        if ((slot->flags & kViewModeUsed) && slot->kind == kind && slot->id == id) return slot;
    }
    return nullptr;
}

// Kinds 1 and 2.
void EnterCamera(ViewState& state) {
    state.fovX = kViewFov;
    // A mode change brings no Layout call of its own, so the camera takes the owner's present rect
    // here.
    if (state.owner) View_SetCameraRect(state, state.owner->GetRect());
}

void LayoutCamera(ViewState& state, const Rect& rect) { View_SetCameraRect(state, rect); }

void DrawEmpty(ViewState&, const Rect& rect) { DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, 0, kEmptyFill); }

// Puts the view's camera at a point with a rotation, in the fog there, and
// gives it the field of view for the rect.
void PlaceCamera(ViewState& state, const Vector3& pos, const Rotation& rotation, const Rect& rect) {
    // Update has to come first, as GetFog then gives the fog of this point and not of the last one
    // queried.
    if (state.volumeQuery) {
        state.volumeQuery->Update(pos, nullptr, pos);
        ApplyFogSettings(state.volumeQuery->GetFog());
    }
    g_pEngine->SetObjectPos(state.camera, pos, 0);
    g_pEngine->SetObjectRotation(state.camera, rotation);
    // An empty rect would divide by zero. The vertical angle follows the shape of the rect:
    // 400x300 gives fovX * 300 * 1.33333 / 400, about 1.396, the same as the horizontal one, and
    // 400x150 gives half of that.
    if (rect.w > 0)
        g_pEngine->SetCameraFOV(state.camera, state.fovX,
                                state.fovX * static_cast<float>(rect.h) * kAspect / static_cast<float>(rect.w));
}

// Gives -1 without a shell or a local player; DrawSecurityCamera compares the result with the
// camera's team.
int32_t LocalTeam() {
    const PlayerClient* player = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
    return player ? player->GetTeam() : -1;
}

// The record is looked up anew on each draw, so a camera that is lost or changes team turns to
// static at the next frame without a change of mode.
void DrawSecurityCamera(ViewState& state, const Rect& rect) {
    if (!state.mode || state.mode->kind != kViewKindCamera) return;
    const SecurityCameraRecord* record = SecurityCameraBase::Get(state.mode->id);
    // Both are filled by the last two tests of the condition below, so they may be used only after
    // it has let the code through.
    Vector3 pos;
    Rotation rotation;
    // An enemy's camera, an unbound one, or no camera of our own: static.
    if (!state.camera || !record || !record->m_hObject || record->m_Team != LocalTeam() ||
        g_pEngine->GetObjectPos(record->m_hObject, &pos) != RESULT_OK ||
        g_pEngine->GetObjectRotation(record->m_hObject, &rotation) != RESULT_OK) {
        View_DrawNoSignal(rect);
        return;
    }
    PlaceCamera(state, pos, rotation, rect);
    g_pEngine->DrawCameraView(state.camera);
    g_pEngineDraw->EndPrimitives(1);
}

void DrawPlayerEye(ViewState& state, const Rect& rect) {
    if (!state.mode || state.mode->kind != kViewKindClient) return;
    const OtherPlayerClient* other = g_pClientShell ? g_pClientShell->GetOtherPlayer(state.mode->id) : nullptr;
    // A player entry with index -1 counts as absent, and its model is not used.
    const ObjectHandle model = other && other->GetPlayerIndex() != -1 ? other->GetEngineObject() : nullptr;
    Vector3 eye;
    if (!state.camera || !GetModelEyePoint(model, &eye)) {
        View_DrawNoSignal(rect);
        return;
    }
    Rotation rotation;
    g_pEngine->GetObjectRotation(model, &rotation);
    PlaceCamera(state, eye, rotation, rect);

    // His own model and what hangs on it would block the view: hidden for the render.
    ObjectHandle hidden[kMaxHidden] = {model};
    uint32_t attached = 0;
    g_pEngineCommon->ObjectQuery(model, hidden + 1, kMaxHidden - 1, &attached, nullptr);
    // Keeps the loops inside the array when the query reports more than it had room for: two
    // attached objects give 3, seven give 5.
    const uint32_t count = 1 + (attached < kMaxHidden - 1 ? attached : kMaxHidden - 1);
    uint32_t flags[kMaxHidden] = {};
    // The whole flag word is saved before the visible bit is cleared and written back after the
    // render, so an object that was already invisible stays so. Without the second loop the player
    // would vanish from the main picture too.
    for (uint32_t i = 0; i < count; ++i) {
        g_pEngineCommon->GetObjectFlags(hidden[i], 0, &flags[i]);
        g_pEngineCommon->SetObjectFlags(hidden[i], 0, flags[i] & ~kObjectVisible);
    }
    g_pEngine->DrawCameraView(state.camera);
    for (uint32_t i = 0; i < count; ++i) g_pEngineCommon->SetObjectFlags(hidden[i], 0, flags[i]);
    g_pEngineDraw->EndPrimitives(1);
}

// The entries stand in the member order of ViewModeCallbacks, so a member moved there must be
// moved in each row. This row never touches the camera and needs neither enter nor layout.
constexpr ViewModeCallbacks kEmptyRow = {nullptr, nullptr, nullptr, DrawEmpty, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr,   nullptr, nullptr};
// Differs from the camera row below in draw alone. With no button handlers, a click falls through
// to the view's own pressed bits.
constexpr ViewModeCallbacks kPlayerEyeRow = {EnterCamera, nullptr, LayoutCamera, DrawPlayerEye, nullptr, nullptr,
                                             nullptr,     nullptr, nullptr,      nullptr,       nullptr, nullptr};
constexpr ViewModeCallbacks kSecurityCameraRow = {EnterCamera, nullptr, LayoutCamera, DrawSecurityCamera,
                                                  nullptr,     nullptr, nullptr,      nullptr,
                                                  nullptr,     nullptr, nullptr,      nullptr};

}  // namespace

// SetModeRaw keeps the address of the result, so each case has to return a row that outlives the
// views.
const ViewModeCallbacks& View_GetRow(int32_t kind) {
    switch (kind) {
    case kViewKindClient:
        return kPlayerEyeRow;
    case kViewKindCamera:
        return kSecurityCameraRow;
    case kViewKindTacticalMap:
        return TacticalMapCallbacks();
    default:
        return kEmptyRow;
    }
}

// The engine is given corners, not a size: a 200x150 rect at (10, 20) gives (14, 24) and (206,
// 166). The margin is the one Draw takes off for the picture, so the two must change together.
void View_SetCameraRect(ViewState& state, const Rect& rect) {
    if (!state.camera) return;
    g_pEngine->SetCameraRectFull(state.camera, false, rect.x + 4, rect.y + 4, rect.x + rect.w - 4,
                                 rect.y + rect.h - 4);
}

void View_DrawNoSignal(const Rect& rect) {
    DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, 0, kNoSignalFill);
    TextureHandle noise = GetGuiTexture(GUITEX_STATIC);
    const int32_t counter = g_pIntelHud ? g_pIntelHud->GetNoiseCounter() : 0;
    // The two low bits serve as flip flags, so counter 7 mirrors both ways and counter 8 not at
    // all. As the counter moves on, the one noise texture appears to flicker.
    const int32_t flip = counter & 3;
    DrawHelper::BeginTexturedQuads(noise, 1);
    const float left = static_cast<float>(rect.x), top = static_cast<float>(rect.y);
    const float right = static_cast<float>(rect.x + rect.w - 1), bottom = static_cast<float>(rect.y + rect.h - 1);
    // An axis that starts at 1 ends at 1 - 1 = 0, which mirrors it while still covering the whole
    // texture.
    const float u0 = (flip & FLIP_HORIZONTAL) ? 1.0f : 0.0f, v0 = (flip & FLIP_VERTICAL) ? 1.0f : 0.0f;
    DrawQuad quad;
    EngineDraw::SetQuadCorners(&quad, left, top, left, bottom, right, bottom, right, top);
    EngineDraw::SetQuadUV(&quad, u0, v0, 1.0f - u0, 1.0f - v0);
    EngineDraw::SetQuadColour(&quad, kWhite);
    g_pEngineDraw->DrawPrimQuad(&quad, 1);
    g_pEngineDraw->SetColourOp(3);
    g_pEngineDraw->BeginPrimitives(nullptr);
}

// ---------------------------------------------------------------------------
// View

View::View(Widget* parent, int32_t index) : Widget(parent, WIDGET_VISIBLE, nullptr), m_Index(index) {
    m_Random = UTIL_Random();
    m_State.owner = this;
    ObjectCreateRecord record;
    record.m_ObjectType = kCameraType;
    record.m_Flags = 1;
    m_State.camera = g_pEngine->CreateObject(&record);
    // Not fatal: with a null camera View_SetCameraRect returns early, and the player and camera
    // rows show static.
    if (!m_State.camera) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kOwner, "View::View: Couldn't create camera\n");
    }
    m_State.volumeQuery = new VolumeQuery();
    // For the fog at the camera only: the listener is not where the camera is.
    m_State.volumeQuery->m_ReportsSoundEnv = false;
    m_State.mode = nullptr;
    // Until a mode is set the view draws the plain fill; the null mode makes Draw skip the slot
    // check and the caption.
    m_State.row = &kEmptyRow;
}

View::~View() {
    // The slot outlives the view, so its mark has to be taken off here. The row's leave comes
    // next, while the camera and the volume query it may reach through the state still exist.
    if (m_State.mode && (m_State.mode->flags & kViewModeUsed)) m_State.mode->flags &= ~kViewModeHighlighted;
    if (m_State.row && m_State.row->leave) m_State.row->leave(m_State);
    delete m_State.volumeQuery;
    m_State.volumeQuery = nullptr;
    if (m_State.camera) g_pEngine->RemoveObject(m_State.camera);
    m_State.camera = nullptr;
}

// Keeps kind and id beside the pointer, because the slot's content can be replaced later and Draw
// notices this by comparing. No leave, enter or highlight happens here; a caller that wants them
// has to pair the calls as SetMode does.
void View::SetModeRaw(ViewMode* mode) {
    m_State.mode = mode;
    m_ShownKind = mode ? mode->kind : kViewKindNone;
    m_ShownId = mode ? mode->id : -1;
    m_State.row = &View_GetRow(mode ? mode->kind : kViewKindNone);
}

// Works on the mode and row already stored, so SetModeRaw has to come before it.
void View::EnterMode() {
    if (m_State.mode && (m_State.mode->flags & kViewModeUsed)) m_State.mode->flags |= kViewModeHighlighted;
    if (m_State.row && m_State.row->enter) m_State.row->enter(m_State);
}

void View::LeaveMode() {
    if (m_State.mode) m_State.mode->flags &= ~kViewModeHighlighted;
    if (m_State.row && m_State.row->leave) m_State.row->leave(m_State);
}

void View::SetMode(ViewMode* mode) {
    // Replaced before anything else, so the steps below have a mode to work with. The store sits
    // between leave and enter: the old row still sees its own mode. Setting the same mode again
    // leaves and re-enters it.
    if (!mode || !(mode->flags & kViewModeUsed)) mode = &EmptyMode();
    LeaveMode();
    SetModeRaw(mode);
    EnterMode();
}

void View::Layout(const Rect& rect) {
    // The callbacks inset the camera's rect themselves (View_SetCameraRect).
    if (m_State.row && m_State.row->layout) m_State.row->layout(m_State, rect);
}

void View::Draw(ScreenSurface, const Rect& rect) {
    // The lists were rebuilt under the view (a team-mate came, went, changed
    // team or was listed anew): it keeps its viewpoint in the slot that now
    // holds it, marked again; a viewpoint no longer listed is no view.
    if (ViewMode* mode = m_State.mode) {
        // Kind and id are both compared, since a player and a camera can bear the same id.
        if (!(mode->flags & kViewModeUsed) || mode->kind != m_ShownKind || mode->id != m_ShownId) {
            mode = FindViewpoint(m_ShownKind, m_ShownId);
            if (mode) {
                // The row needs no change, as the slot found is of the same kind.
                m_State.mode = mode;
            } else {
                m_State.mode = &EmptyMode();
                m_ShownKind = EmptyMode().kind;
                m_ShownId = EmptyMode().id;
            }
        }
        // Set on each draw, because another view that leaves the same slot clears the mark for
        // both.
        if (m_State.mode->flags & kViewModeUsed) m_State.mode->flags |= kViewModeHighlighted;
    }
    if (m_State.row && m_State.row->draw) m_State.row->draw(m_State, Inset(rect, 4));
    const IntelViewPanel* panel = dynamic_cast<const IntelViewPanel*>(GetParent());
    // Has to precede DrawFrame and the caption, which take their look from it. A parent that is no
    // IntelViewPanel leaves the view unselected.
    m_Selected = panel && panel->GetSelectedView() == this ? 1 : 0;
    DrawFrame(rect);
    if (m_State.mode) {
        const Rect caption{rect.x + 6, rect.y + 6, rect.w - 12, DrawHelper::IsHighRes() ? 17 : 14};
        SlotList::DrawSlot(*m_State.mode, caption, m_Selected ? kWhite : kCaptionDim);
    }
}

// Half the artwork makes the whole border: the left pieces are drawn as they are and again flipped
// for the right. In a view 200 wide with corners 16 wide, the top bar is stretched over 200 - 32 =
// 168 pixels.
void View::DrawFrame(const Rect& rect) {
    const bool on = m_Selected != 0;
    const Subtexture& top = GetSubtexture(on ? SUB_IO_FT_DEPRESSED : SUB_IO_FT_NEUTRAL);
    const Subtexture& bottom = GetSubtexture(on ? SUB_IO_FB_DEPRESSED : SUB_IO_FB_NEUTRAL);
    const Subtexture& topBar = GetSubtexture(on ? SUB_IO_FHT_DEPRESSED : SUB_IO_FHT_NEUTRAL);
    const Subtexture& bottomBar = GetSubtexture(on ? SUB_IO_FHB_DEPRESSED : SUB_IO_FHB_NEUTRAL);
    const Subtexture& side = GetSubtexture(on ? SUB_IO_FV_DEPRESSED : SUB_IO_FV_NEUTRAL);
    const int32_t x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    DrawHelper::DrawSubtexture(top, 0, kWhite, x, y);
    DrawHelper::DrawSubtextureScaled(topBar, 0, kWhite, x + top.w, y, w - 2 * top.w, topBar.h);
    DrawHelper::DrawSubtexture(top, FLIP_HORIZONTAL, kWhite, x + w - top.w, y);
    // Top and bottom corners may differ in height, so both are taken off: 150 high with corners of
    // 16 and 20 leaves 114.
    const int32_t sideH = h - top.h - bottom.h;
    DrawHelper::DrawSubtextureScaled(side, 0, kWhite, x, y + top.h, side.w, sideH);
    DrawHelper::DrawSubtextureScaled(side, FLIP_HORIZONTAL, kWhite, x + w - side.w, y + top.h, side.w, sideH);
    DrawHelper::DrawSubtexture(bottom, 0, kWhite, x, y + h - bottom.h);
    DrawHelper::DrawSubtextureScaled(bottomBar, 0, kWhite, x + bottom.w, y + h - bottomBar.h, w - 2 * bottom.w,
                                     bottomBar.h);
    DrawHelper::DrawSubtexture(bottom, FLIP_HORIZONTAL, kWhite, x + w - bottom.w, y + h - bottom.h);
}

void View::OnLButtonDown(int32_t keys, int32_t x, int32_t y) {
    // The parent hears of the press first and the row is read afterwards, so if the parent sets
    // another mode in response, that mode's row gets the click.
    NotifyParent(m_Index, 0);
    const ViewModeCallbacks* row = m_State.row;
    const int32_t handled = row && row->lButtonDown ? row->lButtonDown(m_State, keys, x, y) : 0;
    if (!handled) m_Pressed |= kPressedInside | kPressedHeld;
}

// The bits fall whatever the row answers, so a press does not outlast the button.
void View::OnLButtonUp(int32_t keys, int32_t x, int32_t y) {
    if (m_State.row && m_State.row->lButtonUp) m_State.row->lButtonUp(m_State, keys, x, y);
    m_Pressed &= ~(kPressedInside | kPressedHeld);
}

void View::OnRButtonDown(int32_t keys, int32_t x, int32_t y) {
    if (m_State.row && m_State.row->rButtonDown) m_State.row->rButtonDown(m_State, keys, x, y);
}

void View::OnRButtonUp(int32_t keys, int32_t x, int32_t y) {
    if (m_State.row && m_State.row->rButtonUp) m_State.row->rButtonUp(m_State, keys, x, y);
}

void View::OnMouseWheel(int32_t keys, int32_t notches, int32_t, int32_t) {
    if (m_State.row && m_State.row->wheel) m_State.row->wheel(m_State, keys, notches);
}

void View::OnMouseMove(int32_t keys, int32_t x, int32_t y) {
    if (m_State.row && m_State.row->mouseMove) m_State.row->mouseMove(m_State, keys, x, y);
}

// The held bit lasts while the cursor is away and the inside bit follows it: a press gives 3,
// leaving 2, coming back 3. Entering with a button pressed elsewhere sets neither.
void View::OnMouseEnter() {
    if (m_State.row && m_State.row->mouseEnter) m_State.row->mouseEnter(m_State);
    if (m_Pressed & kPressedHeld) m_Pressed |= kPressedInside;
}

void View::OnMouseLeave() {
    if (m_State.row && m_State.row->mouseLeave) m_State.row->mouseLeave(m_State);
    if (m_Pressed & kPressedHeld) m_Pressed &= ~kPressedInside;
}
