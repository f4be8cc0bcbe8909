// Dialog templates in memory, built as the classic layout has them.
#pragma once

#include "win32_dlg.h"

#include <cstring>
#include <string>
#include <vector>

// Writes a dialog template into a byte vector field by field: the constructor lays down the
// header, each item call appends one control and updates the count, and get copies the result into
// aligned storage.
struct DlgBuilder {
  std::vector<uint8_t> bytes;
  size_t countAt = 0;
  WORD count = 0;

  void word(WORD w) {
    bytes.push_back(uint8_t(w));
    bytes.push_back(uint8_t(w >> 8));
  }
  void dword(DWORD d) {
    word(WORD(d));
    word(WORD(d >> 16));
  }
  // Low byte first with a closing zero, so an empty string is a single zero word.
  void text(const std::u16string &s) {
    for (char16_t c : s) word(WORD(c));
    word(0);
  }
  void align() {
    while (bytes.size() % 4) bytes.push_back(0);
  }
  DlgBuilder(DWORD style, DWORD exStyle, short x, short y, short cx, short cy, const std::u16string &title,
             WORD points = 0, const std::u16string &face = u"", const std::u16string &cls = u"") {
    // The flag and the font fields at the end of the header both depend on points; a reader
    // expects the fields exactly when the flag is set.
    dword(style | (points ? DS_SETFONT : 0));
    dword(exStyle);
    countAt = bytes.size();
    // Placeholder that item overwrites through countAt.
    word(0);
    word(WORD(x));
    word(WORD(y));
    word(WORD(cx));
    word(WORD(cy));
    word(0); // no menu
    if (cls.empty()) word(0);
    else text(cls);
    text(title);
    if (points) {
      word(points);
      text(face);
    }
  }
  DlgBuilder &item(DWORD style, short x, short y, short cx, short cy, WORD id, const std::u16string &cls,
                   const std::u16string &title, DWORD exStyle = 0) {
    // Every item starts on a DWORD boundary.
    align();
    dword(style);
    dword(exStyle);
    word(WORD(x));
    word(WORD(y));
    word(WORD(cx));
    word(WORD(cy));
    word(id);
    text(cls);
    text(title);
    word(0); // no creation data
    ++count;
    bytes[countAt] = uint8_t(count);
    bytes[countAt + 1] = uint8_t(count >> 8);
    return *this;
  }
  // The pointer is into storage, so it lasts only until the next get or the builder's end.
  const DLGTEMPLATE *get() {
    // the layer reads templates from DWORD-aligned memory
    storage.assign((bytes.size() + 3) / 4, 0);
    memcpy(storage.data(), bytes.data(), bytes.size());
    return reinterpret_cast<const DLGTEMPLATE *>(storage.data());
  }
  std::vector<uint32_t> storage;
};
