// The intelligence screen (built later): what the tactical map reads of it.
#include "clientshell/gui_tacmap.h"
#include "clientshell/gui_view.h"
#include "common/engine_binding.h"

void View_SetCameraRect(ViewState& state, const Rect& rect) {
    if (!state.camera) return;
    g_pEngine->SetCameraRectFull(state.camera, false, rect.x + 4, rect.y + 4, rect.x + rect.w - 4,
                                 rect.y + rect.h - 4);
}

bool IntelHud_IsObserverMode() { return false; }
PopupMenu* IntelHud_GetPopup() { return nullptr; }
