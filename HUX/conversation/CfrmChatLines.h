// The HTML of the chat window's transcript lines, and the escaping and link recognition they
// go through, apart from the window so that every case is checked without one.
//
// Received text is shown as text: a peer keeping the wire rule sends it escaped, and decoding
// the four entities before escaping again gives the same bytes; markup from any other peer
// then shows literally instead of acting on the transcript.
#pragma once

#include <afxwin.h>

struct CfrmChatLines {
  // The four characters of HTML text as entities, "&" first so nothing is escaped twice.
  static CString escapeHtml(const CString &text);
  // The four entities back to their characters, earliest first, never re-reading a result.
  static CString unescapeHtml(const CString &text);
  // A peer's message or status text as it is shown: decoded once, then escaped.
  static CString receivedText(const CString &text);

  // One link pass over plain text (no tags): "http:", "https:", "ftp:", "www." or "@".
  static CString linkKeyword(const CString &text, const char *keyword);
  // All five passes over a line, each only on its text outside tags and outside links.
  static CString linkLine(const CString &line);

  // "[hh:mm:ss] " of the local time, or empty when stamps are off.
  static CString timeStamp(bool enabled, const SYSTEMTIME &now);
  // name: the display name as it is (escaped here); text: HTML-safe text.
  static CString messageLine(const CString &stamp, const CString &name, const CString &text, bool unauthenticated,
                             const CString &unauthenticatedLabel);
  static CString statusLine(const CString &stamp, const CString &text, bool noBreak);
  // The file name of an image in the transcript's folder as an attribute value: percent-encoded
  // so that any name refers to exactly its file, and nothing in it leaves the attribute.
  static CString imageReference(const CString &path);
  static CString imageLine(const CString &messageLine, const CString &path);

  // A clicked transcript link (the view's escaped value) as the address to open, by the link rule
  // of every peer's text (GUI_LinkAddress.h); false for anything else.
  static bool linkTarget(const CString &href, CString &target);
};
