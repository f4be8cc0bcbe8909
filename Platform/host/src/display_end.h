// The end of the X display under a running program.
#pragma once

namespace uihost::display {

// From now on, on the calling thread (the one that pumps the display): when the connection to
// the X server breaks, the session ends for this process as on a shutdown (every top-level
// window asked and told, with the display no longer pumped), one line says so on the standard
// error, and the process ends with 1 without running the libraries' static destructors.
void watchDisplayEnd();

} // namespace uihost::display
