// Files of the membership service's stores as a test reads and writes them: the text store's
// form (UTF-16 little-endian after its mark, CR LF line ends, tabs for depth), below the
// device's application data folder.
#pragma once

#include "LUM_CApp.h"
#include "LUM_CString.h"
#include "com_types.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mmstest {

inline std::string appData() {
  LUM_CString dir;
  LUM_CApp::getInstance()->getAppDataDir(dir);
  return static_cast<const char *>(dir.mb_str());
}

// The file's text, or "<missing>"; "<no mark>" when it does not start with the UTF-16 mark.
inline std::string readStoreFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return "<missing>";
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 2 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xFE)
    return "<no mark>";
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
  return com::narrow(text.c_str());
}

inline void writeStoreFile(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.put(char(0xFF));
  out.put(char(0xFE));
  for (char16_t ch : com::widen(text)) {
    out.put(char(ch & 0xFF));
    out.put(char(ch >> 8));
  }
}

inline bool exists(const std::string &path) { return std::filesystem::exists(path); }

// Puts a folder with a file in it where a store's file is, so that removing it fails.
inline void makeUnremovable(const std::string &path) {
  std::filesystem::remove(path);
  std::filesystem::create_directories(path);
  std::ofstream(path + "/keep") << "x";
}

} // namespace mmstest
