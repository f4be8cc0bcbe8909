// How every certificate value and peer-supplied name is shown by both clients: the
// fingerprint in eight groups, the expiry as a local short date and time, a name field of a
// certificate record, and a peer's name made safe for marked-up text.
#pragma once

#include <afx.h>
#include <windows.h>

// Eight groups of four hexadecimal digits, each two bytes big-endian, joined by "-".
CString formatFingerprint(const unsigned char fingerprint[16]);
// A UTC time in local time: the short date, one blank, the time without seconds, both in the
// user's locale; empty for a record that names no valid time.
CString formatCertificateDate(const SYSTEMTIME &utc);
// A name field of 61 wide units (terminated or not), converted without splitting a character.
CString certificateFieldText(const WCHAR *field);
// A peer-supplied name as plain text (LUM_CPeerText): no controls, line separators or
// direction overrides, at most 64 characters.
CString peerPlainText(const CString &name);
// The same, ready for marked-up text: every '^' doubled, so the name draws no styles of its own.
CString peerMarkupText(const CString &name);
