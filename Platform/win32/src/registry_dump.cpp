// Text form of a saved key. One record a line:
//   MARVANE-REGISTRY-DUMP 1          first line
//   K <path>                         a key, path below the saved key ("" for the key itself)
//   V <name> <type> <data>           a value of the key named last; data in hexadecimal, "-" if empty
// Names and paths are UTF-8 with '%', blanks, control bytes and DEL written as %XX, and are
// prefixed by ':' so that an empty name stays visible. String data is the stored UTF-16LE.
#include "registry_store.h"

#include <cstdlib>

namespace win32reg {

namespace {

// Turns a tree of keys and their values into lines of text and reads such text back. The order of
// the lines carries the structure: formatDump writes each key followed by its values, and
// parseDump hangs each value on the key read last. Escaping leaves no blank inside a name or path,
// which is what lets fields() cut a line at single blanks.
const char kHeader[] = "MARVANE-REGISTRY-DUMP 1";
const char kHex[] = "0123456789abcdef";

// Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole. The text "a b%" becomes
// ":a%20b%25".
std::string escape(const std::string &text) {
  std::string out = ":";
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += char(c);
    }
  }
  return out;
}

// Takes capitals too, although formatDump writes small letters; -1 marks a character that is no
// digit.
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool unescape(const std::string &field, std::string &out) {
  if (field.empty() || field[0] != ':')
    return false;
  out.clear();
  for (size_t i = 1; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // The bounds checks turn an escape cut off by the end of the field into -1, so ":a%2" is
    // refused instead of read past its end.
    int high = i + 1 < field.size() ? hexDigit(field[i + 1]) : -1;
    int low = i + 2 < field.size() ? hexDigit(field[i + 2]) : -1;
    if (high < 0 || low < 0)
      return false;
    out += char(high * 16 + low);
    i += 2;
  }
  return true;
}

bool unhex(const std::string &field, std::string &out) {
  out.clear();
  if (field == "-")
    return true;
  // Empty data has its own mark, so a field with nothing in it is an error, as is half a byte.
  if (field.empty() || field.size() % 2 != 0)
    return false;
  for (size_t i = 0; i < field.size(); i += 2) {
    int high = hexDigit(field[i]);
    int low = hexDigit(field[i + 1]);
    if (high < 0 || low < 0)
      return false;
    out += char(high * 16 + low);
  }
  return true;
}

std::vector<std::string> fields(const std::string &line) {
  std::vector<std::string> parts;
  size_t start = 0;
  // With "<=" an empty line still gives one empty field and a trailing blank gives a last empty
  // one, so parseDump may read parts[0] unchecked and its field counts catch stray blanks.
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos)
      end = line.size();
    parts.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

} // namespace

std::string formatDump(const std::vector<DumpKey> &tree) {
  std::string out = std::string(kHeader) + "\n";
  for (const DumpKey &key : tree) {
    out += "K " + escape(key.path) + "\n";
    for (const ValueRow &value : key.values) {
      out += "V " + escape(value.name) + " " + std::to_string(value.type) + " ";
      if (value.data.empty())
        out += "-";
      for (unsigned char c : value.data) {
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
      out += "\n";
    }
  }
  return out;
}

// On failure the tree keeps the keys read up to the bad line, so a caller must go by the result.
LONG parseDump(const std::string &text, std::vector<DumpKey> &tree) {
  tree.clear();
  size_t start = 0;
  bool headerSeen = false;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Lines ending in CR LF are accepted as well.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!headerSeen) {
      if (line != kHeader)
        return ERROR_REGISTRY_CORRUPT;
      headerSeen = true;
      continue;
    }
    if (line.empty())
      continue;
    std::vector<std::string> parts = fields(line);
    if (parts[0] == "K" && parts.size() == 2) {
      DumpKey key;
      if (!unescape(parts[1], key.path))
        return ERROR_REGISTRY_CORRUPT;
      tree.push_back(std::move(key));
    } else if (parts[0] == "V" && parts.size() == 4 && !tree.empty()) {
      // A value line before the first key line has no key to belong to and ends in the corrupt
      // branch below.
      ValueRow value;
      char *rest = nullptr;
      unsigned long type = strtoul(parts[2].c_str(), &rest, 10);
      // The check of *rest refuses a type such as "1x", and the upper limit keeps the cast to
      // DWORD from dropping bits.
      if (parts[2].empty() || *rest != '\0' || type > 0xFFFFFFFFul || !unescape(parts[1], value.name) ||
          !unhex(parts[3], value.data))
        return ERROR_REGISTRY_CORRUPT;
      value.type = DWORD(type);
      tree.back().values.push_back(std::move(value));
    } else {
      return ERROR_REGISTRY_CORRUPT;
    }
  }
  // Empty text never enters the loop; it counts as corrupt, not as an empty tree.
  if (!headerSeen)
    return ERROR_REGISTRY_CORRUPT;
  return ERROR_SUCCESS;
}

} // namespace win32reg
