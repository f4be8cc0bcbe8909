// The address a link in a peer's text opens, from the text the link shows: the one rule of both
// clients' chat transcripts and pagers, so that a link never opens anything but what it shows.
#pragma once

#include "afx.h"

namespace gui {

// Why a link's text opens nothing.
enum ELinkRefusal {
  ELinkRefusal_NONE = 0,         // it opens its address
  ELinkRefusal_NOT_AN_ADDRESS,   // no web, file-transfer or mail address (another scheme, no scheme)
  ELinkRefusal_USER_INFORMATION, // a user name (or password) before the host: it shows one site, opens another
  ELinkRefusal_UNREADABLE,       // its host or port cannot be read, or it holds blanks or control characters
  ELinkRefusal_HOST_CHARACTER,   // its host holds a character IDNA2008's lookup refuses or would map
  ELinkRefusal_ESCAPED_HOST,     // its host is written with %-escapes
  ELinkRefusal_NUMBER_HOST       // its host is a number other than four decimal parts: another address opens
};

// Something on both sides of one "@", a dot after it, and no ":" or "/".
bool isMailAddress(const CString &word);

// The address a shown link's text opens, read as a browser reads a web address: after "http:",
// "https:" or "ftp:" every "/" and "\" is skipped, the host (and port) runs up to the first "/",
// "\", "?" or "#", and user information before it is refused. The host opens only as the text
// shows it: ASCII letters, digits, "-" and ".", or labels of international letters that pass
// IDNA2008's lookup unmapped; four decimal numbers of an IPv4 address; an IPv6 address in
// brackets. A %-escape, any other character, or a number standing for an address in another form
// refuses the link. The address handed back is the one read, rebuilt as scheme "://" host
// [":" port] path..., so that what opens is what was checked.
// A "www." or "ftp." word is read with "http://" in front (one with an "@" before its host being a
// mail address); a mail address gets "mailto:". Characters are Unicode code points in both builds.
ELinkRefusal readLinkAddress(const CString &shown, CString &address);
// readLinkAddress, true when the link opens `address`.
bool linkAddress(const CString &shown, CString &address);

// The box that says a link was not opened, and why: its caption and text. With `markup` the text
// is the marked-up text of the handheld's boxes (the link's own '^' doubled).
CString linkRefusalCaption();
CString linkRefusalText(const CString &shown, ELinkRefusal why, bool markup);

} // namespace gui
