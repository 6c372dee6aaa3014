#include "clientshell/gui_menu_pages.h"

#include "clientshell/seam_trace.h"

void ScenarioBriefPage::Refresh() { ClientSeamTrace("ScenarioBriefPage::Refresh"); }
void TeamBriefWidget::UpdateBriefing(int32_t team) { ClientSeamTracef("TeamBriefWidget::UpdateBriefing %d", team); }
