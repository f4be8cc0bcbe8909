// Text between the client's narrow strings (UTF-8) and the services' wide strings (UTF-16).
// Broken UTF-16 (a lone surrogate) and broken UTF-8 become U+FFFD; fixed buffers are never
// overrun: a name that does not fit is refused, a shown text is cut between characters.
#pragma once

#include <afx.h>

#include "com_types.h"

#include <string>

// Null gives an empty text.
CString GSI_narrow(const WCHAR *text);
std::u16string GSI_wide(const CString &text);

// A wide copy of `text` that lives until the object goes; what an [in] LPWSTR argument needs.
class GSI_CWideText {
public:
  explicit GSI_CWideText(const CString &text) : m_text(GSI_wide(text)) {}
  LPWSTR get() { return m_text.data(); }
  size_t length() const { return m_text.size(); }

private:
  std::u16string m_text;
};

// Copies `text` with its terminator into a buffer of `chars` wide characters; false (the
// buffer left empty) when it does not fit whole.
bool GSI_copyName(const CString &text, WCHAR *buffer, size_t chars);
// Copies a wide text into a buffer of `chars`, cut before the first character that no longer
// fits (a surrogate pair is never split); always terminated.
void GSI_copyShown(const WCHAR *text, WCHAR *buffer, size_t chars);
