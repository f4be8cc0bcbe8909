// The texts of the chat page: a peer's message made into transcript markup, the local user's
// text as it goes to the service, and a tapped transcript link as the address to open.
//
// A peer's text arrives in its HTML form: tags are dropped ("<br>" becomes a line break) and the
// four entities decoded, once, so that anything else a peer writes shows as text. Links are
// marked only in that text, as the marked-up text marks them in every peer's text: words from
// "http://", "https://", "www.", "ftp://" or "ftp." on, ending before punctuation that ends them.
#pragma once

#include "afxwin.h"

struct CEChatText {
  // The four characters of HTML text as entities, "&" first so nothing is escaped twice.
  static CString escapeHtml(const CString &text);
  // The four entities back to their characters, earliest first, never re-reading a result.
  static CString unescapeHtml(const CString &text);
  // A peer's HTML text as plain text.
  static CString plainText(const CString &html);
  // Plain text as transcript markup: every '^' doubled, links enclosed in "^h" codes.
  static CString markup(const CString &plain);
  // A tapped link's text as the transcript shows it, as the address to open, by the link rule
  // of every peer's text (GUI_LinkAddress.h); false for anything else.
  static bool linkTarget(const CString &shown, CString &target);
  // The picture number of a "[Image n]" link (1 for the first), 0 when the link is no such link,
  // -1 when it is one without a number of a picture.
  static int imageNumber(const CString &url, const CString &format);
};
