#pragma once
// The high-DPI step of start-up. It must run before the application object exists.

namespace daza {

// Tells the system that the program scales itself, lets Qt scale the interface and its
// pixmaps by the screen's factor, and keeps a fractional factor as it is: at 150% the
// window is one and a half times its size, not rounded up to twice.
void high_dpi_setup();

}  // namespace daza
