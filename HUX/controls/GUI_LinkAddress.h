// The address a transcript link opens, from the text the link shows, as both clients open it:
// a link never opens anything but what it shows.
#pragma once

#include "afx.h"

namespace gui {

// The shown text itself when it is an http, https, ftp or mailto address; a "www." word with
// "http://" in front. False for anything else (another scheme, a word without one).
bool linkAddress(const CString &shown, CString &address);

} // namespace gui
