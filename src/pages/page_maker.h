#pragma once
// The program's real pages. The window asks for each page key in turn; a key whose page
// has not been built here yet gets the window's placeholder.

#include "window/daza_window.h"

namespace daza {

DazaWindow::PageMaker page_maker();

}  // namespace daza
