// The address a link in a peer's text opens, from the text the link shows: the one rule of both
// clients' chat transcripts and pagers, so that a link never opens anything but what it shows.
#pragma once

#include "afx.h"

namespace gui {

// Something on both sides of one "@", a dot after it, and no ":" or "/".
bool isMailAddress(const CString &word);

// The shown text itself when it is an http, https or ftp address without user information
// before its host, or "mailto:" and a mail address; a "www." word with "http://" in front and an
// "ftp." word with "ftp://", one with an "@" before its host being a mail address; a mail address
// with "mailto:" in front. False for anything else (another scheme, a word without one, a text
// with blanks, a scheme with nothing after it).
bool linkAddress(const CString &shown, CString &address);

} // namespace gui
