// Dialog templates built in memory, in dialog units, for the shell's own dialogs.
#pragma once

#include "win32_dlg.h"

#include <string>
#include <vector>

namespace shellimpl {

class DlgTemplate {
public:
  DlgTemplate(DWORD style, short cx, short cy, const std::u16string &title) {
    put32(style | DS_SETFONT);
    put32(0);
    countAt_ = words_.size();
    words_.push_back(0);
    words_.push_back(0);
    words_.push_back(0);
    words_.push_back(WORD(cx));
    words_.push_back(WORD(cy));
    words_.push_back(0); // no menu
    words_.push_back(0); // the dialog class
    text(title);
    words_.push_back(8);
    text(u"MS Shell Dlg");
  }
  // A control of a predefined class (0x80 button, 0x81 edit, 0x82 static, 0x85 combo box) or
  // of a class named by its name.
  void item(WORD atom, const std::u16string &className, DWORD style, short x, short y, short cx, short cy, WORD id,
            const std::u16string &title = std::u16string()) {
    while (words_.size() % 2) words_.push_back(0);
    put32(style | WS_CHILD);
    put32(0);
    for (short v : {x, y, cx, cy}) words_.push_back(WORD(v));
    words_.push_back(id);
    if (atom) {
      words_.push_back(0xFFFF);
      words_.push_back(atom);
    } else {
      text(className);
    }
    text(title);
    words_.push_back(0);
    ++words_[countAt_];
  }
  const DLGTEMPLATE *get() const { return reinterpret_cast<const DLGTEMPLATE *>(words_.data()); }

private:
  void put32(DWORD v) {
    words_.push_back(WORD(v & 0xFFFF));
    words_.push_back(WORD(v >> 16));
  }
  void text(const std::u16string &s) {
    for (char16_t c : s) words_.push_back(WORD(c));
    words_.push_back(0);
  }
  std::vector<WORD> words_;
  size_t countAt_ = 0;
};

} // namespace shellimpl
