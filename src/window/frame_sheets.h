#pragma once
// The style sheets of the window's frame (top bar, sidebar, player bar) in a theme. The frame
// is made with them in the theme in use, and every application of a theme sets them again:
// at start-up that finds nothing to change, so the frame is not restyled before it appears.

#include "lang/themes.h"

#include <QString>

namespace daza {

QString mast_sheet(const DazaTheme& th);
QString account_sheet(const DazaTheme& th);
QString meter_sheet(const DazaTheme& th);
QString spine_sheet(const DazaTheme& th);
QString nav_scroll_sheet(const DazaTheme& th);
QString nav_host_sheet(const DazaTheme& th);
QString site_sheet(const DazaTheme& th);
QString player_sheet(const DazaTheme& th);
QString now_title_sheet(const DazaTheme& th);
// The credit, the version and the player's times.
QString small_muted(const DazaTheme& th);
// The previous and next buttons: quiet text that brightens under the pointer and fades when
// there is nowhere to go.
QString step_sheet(const DazaTheme& th);

}  // namespace daza
