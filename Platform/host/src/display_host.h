// The display host: the layer's top-level windows on a real X display.
#pragma once

namespace uihost::display {

// A display is named and the platform is not forced offscreen.
bool wanted();
// Starts the layer on the display (Qt's xcb platform): the virtual screen takes the X
// screen's size and work area; the handheld's keeps cx x cy and shows in one window,
// enlarged by a whole number. False when no display could be opened.
bool start(int cx, int cy);

} // namespace uihost::display
