// Texts of the chat window's saving, image, ink, file and tool commands (ChatTools.rc).
#pragma once

#include <afx.h>

#include <string>

enum {
  IDS_CHAT_HTML_FILTER = 7540,
  IDS_CHAT_SAVE_DISK,
  IDS_CHAT_SAVE_IN_USE,
  IDS_CHAT_COPY_FAILED,
  IDS_CHAT_NO_BITMAP,
  IDS_CHAT_IMAGE_FILTER,
  IDS_CHAT_SEND_IMAGE,
  IDS_CHAT_ALL_FILTER,
  IDS_CHAT_SEND_FILES,
  IDS_CHAT_TOO_MANY_FILES,
  IDS_CHAT_AND,
  IDS_CHAT_REQUESTS_TO_SEND,
  IDS_CHAT_IMAGE_EXTENSIONS,
  IDS_CHAT_DRAW_TITLE,
  IDS_CHAT_DRAW_SEND,
  IDS_CHAT_TOOLS,
  IDS_CHAT_NO_RECOGNIZER
};

inline CString chatText(UINT id) {
  CString out;
  out.LoadString(id);
  return out;
}

// A text with "%1!s!" and "%2!s!" filled in one pass: an argument's own text is never read as
// another argument.
inline CString chatFilled(UINT id, const CString &first, const CString &second = CString()) {
  const std::string format = static_cast<LPCTSTR>(chatText(id));
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    const size_t close = format[i] == '%' && i + 2 < format.size() ? format.find('!', i + 3) : std::string::npos;
    if (close != std::string::npos && format[i + 2] == '!' && (format[i + 1] == '1' || format[i + 1] == '2')) {
      out += static_cast<LPCTSTR>(format[i + 1] == '1' ? first : second);
      i = close;
      continue;
    }
    out += format[i];
  }
  return out.c_str();
}
