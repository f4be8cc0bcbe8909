// The registry-script runner behind DllRegisterServer and DllUnregisterServer.
#include "com_register.h"

#include "win32_registry.h"
#include "win32_registry_batch.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <vector>

namespace {

// Three verbs drive the script: key makes sure a key exists, replace deletes the key's whole tree
// first, and value sets a named value under a key. When unregistering, replace drops the tree, key
// drops the key once it has no subkeys, and value does nothing of its own.
enum class Verb { Key, Replace, Value };

// hasValue separates a line without "=" from one that assigns an empty text: only the latter
// writes a value. valueName is filled for value lines only.
struct ScriptLine {
  Verb verb;
  std::string path;
  std::string valueName;
  bool hasValue = false;
  std::string value;
};

// Reads a double-quoted text at pos; false when there is none or it is not closed.
bool readQuoted(const std::string &line, size_t &pos, std::string &text) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
    ++pos;
  if (pos >= line.size() || line[pos] != '"')
    return false;
  // There is no escape character, so a text ends at the next quote and can't contain one. From pos
  // 0, "ab" with its quotes has end 3, gives ab and leaves pos at 4, ready for the next part.
  size_t end = line.find('"', pos + 1);
  if (end == std::string::npos)
    return false;
  text = line.substr(pos + 1, end - pos - 1);
  pos = end + 1;
  return true;
}

bool atEnd(const std::string &line, size_t pos) { return line.find_first_not_of(" \t\r", pos) == std::string::npos; }

// A key path must name a key below the root: no empty parts.
bool validPath(const std::string &path) {
  if (path.empty() || path.front() == '\\' || path.back() == '\\')
    return false;
  return path.find("\\\\") == std::string::npos;
}

// Accepts verb "path", with an optional = "text", and for value a quoted name between path and
// "=". The caller has already dropped blank lines, so the first search finds a character.
bool parseLine(const std::string &line, ScriptLine &out) {
  size_t pos = line.find_first_not_of(" \t");
  size_t wordEnd = line.find_first_of(" \t", pos);
  if (wordEnd == std::string::npos)
    return false;
  std::string verb = line.substr(pos, wordEnd - pos);
  if (verb == "key")
    out.verb = Verb::Key;
  else if (verb == "replace")
    out.verb = Verb::Replace;
  else if (verb == "value")
    out.verb = Verb::Value;
  else
    return false;
  pos = wordEnd;
  if (!readQuoted(line, pos, out.path) || !validPath(out.path))
    return false;
  if (out.verb == Verb::Value && !readQuoted(line, pos, out.valueName))
    return false;
  // A line may stop after its path for key and replace, but value needs its "=" part. The carriage
  // return test lets scripts with CRLF line ends through, since lines are split at the newline
  // alone.
  size_t equals = line.find_first_not_of(" \t", pos);
  if (equals == std::string::npos || line[equals] == '\r')
    return out.verb != Verb::Value;
  if (line[equals] != '=')
    return false;
  pos = equals + 1;
  if (!readQuoted(line, pos, out.value) || !atEnd(line, pos))
    return false;
  out.hasValue = true;
  return true;
}

// Parses the whole script before anything is written, so one bad line rejects it with the registry
// untouched.
bool parseScript(const std::string &script, const std::string &modulePath, std::vector<ScriptLine> &lines) {
  size_t start = 0;
  while (start <= script.size()) {
    size_t end = script.find('\n', start);
    std::string line = script.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // One past the size ends the loop after the last line. For "a\nb", of size 3, start goes 0, 2,
    // 4. A script that ends in a newline yields one more, empty line, which is skipped.
    start = end == std::string::npos ? script.size() + 1 : end + 1;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#')
      continue;
    ScriptLine parsed;
    if (!parseLine(line, parsed))
      return false;
    // Substituting after the parse keeps a quote in the module path from ending a quoted text
    // early. The search resumes behind the inserted path, so a path that itself contains %MODULE%
    // can't loop forever.
    for (std::string *text : {&parsed.path, &parsed.value}) {
      for (size_t at = text->find("%MODULE%"); at != std::string::npos; at = text->find("%MODULE%", at + modulePath.size()))
        text->replace(at, 8, modulePath);
    }
    lines.push_back(std::move(parsed));
  }
  return true;
}

long setString(HKEY key, const char *name, const std::string &value) {
  // The stored size counts the terminating zero: "Free" is written as 5 bytes.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), DWORD(value.size() + 1));
}

long writeLine(const ScriptLine &line) {
  // Clearing the tree first removes subkeys left by an earlier registration. A replace line must
  // therefore stand before the lines that fill its subkeys, or it would wipe them out.
  if (line.verb == Verb::Replace) {
    if (long rc = com::deleteClassesRootTree(line.path))
      return rc;
  }
  HKEY key = nullptr;
  long rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, line.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr);
  if (rc != 0)
    return rc;
  // The empty name addresses the key's default value, which is what key and replace lines assign.
  if (line.hasValue)
    rc = setString(key, line.verb == Verb::Value ? line.valueName.c_str() : "", line.value);
  RegCloseKey(key);
  return rc;
}

DWORD subKeyCount(const std::string &path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != 0)
    return 0;
  DWORD count = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  return count;
}

long removeLine(const ScriptLine &line) {
  if (line.verb == Verb::Replace)
    return com::deleteClassesRootTree(line.path);
  // A value disappears with its key, so it needs no step here. A key that still has subkeys stays,
  // because something other than this line's own entry lives below it.
  if (line.verb == Verb::Value || subKeyCount(line.path) != 0)
    return 0;
  long rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, line.path.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? 0 : rc;
}

} // namespace

namespace com {

long deleteClassesRootTree(const std::string &subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != 0)
    return 0;
  // The names are gathered before any deletion, as removing subkeys during the enumeration would
  // shift the indexes and skip some.
  std::vector<std::string> children;
  char name[256];
  for (DWORD index = 0;; ++index) {
    // RegEnumKeyExA overwrites length with the size of the name it found, so the full buffer size
    // must be set again on each pass.
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != 0)
      break;
    children.emplace_back(name, length);
  }
  RegCloseKey(key);
  for (const std::string &child : children) {
    if (long rc = deleteClassesRootTree(subkey + "\\" + child))
      return rc;
  }
  // Reached only when every child listed above is gone, since RegDeleteKeyA refuses a key with
  // subkeys. A key that has vanished in the meantime counts as deleted.
  long rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, subkey.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? 0 : rc;
}

HRESULT runRegistryScript(const std::string &script, const std::string &modulePath, bool registering) {
  std::vector<ScriptLine> lines;
  if (!parseScript(script, modulePath, lines))
    return E_INVALIDARG;
  // Registrations replace whole trees: two at once (parallel build steps into one hive) take turns.
  // The script's writes reach the machine's hive together, at the batch's commit.
  win32::RegistryTreeTurn turn;
  if (turn.busy())
    return SELFREG_E_CLASS;
  // Declared after turn and so destroyed before it: the turn is still held while the batch is
  // committed and torn down.
  win32::RegistryBatch batch;
  if (registering) {
    for (const ScriptLine &line : lines) {
      // The first failing write returns without reaching commit, so a half-done registration isn't
      // committed.
      if (writeLine(line) != 0)
        return SELFREG_E_CLASS;
    }
    return batch.commit() == 0 ? S_OK : SELFREG_E_CLASS;
  }
  HRESULT result = S_OK;
  // Reverse order takes subkeys before their parents: a ProgID's CurVer and CLSID keys go first,
  // after which the ProgID key is empty and can go too. A failure is remembered, but the remaining
  // lines still run and the batch is still committed.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (removeLine(*it) != 0)
      result = SELFREG_E_CLASS;
  }
  return batch.commit() == 0 ? result : SELFREG_E_CLASS;
}

// Builds script text for runRegistryScript, leaving %MODULE% for it to fill in. Module "Lib" and
// class "Thing" give the ProgIDs Lib.Thing and Lib.Thing.1. The arguments go between quotes
// unescaped, so they must not contain a double quote or a newline.
std::string inprocServerScript(const std::string &module, const std::string &className, REFCLSID clsid,
                               REFGUID libid, const std::string &description) {
  std::string progId = module + "." + className;
  std::string versioned = progId + ".1";
  std::string classKey = "CLSID\\" + guidToString(clsid);
  std::string script;
  script += "key \"" + versioned + "\" = \"" + description + "\"\n";
  script += "key \"" + versioned + "\\CLSID\" = \"" + guidToString(clsid) + "\"\n";
  script += "key \"" + progId + "\" = \"" + description + "\"\n";
  script += "key \"" + progId + "\\CLSID\" = \"" + guidToString(clsid) + "\"\n";
  script += "key \"" + progId + "\\CurVer\" = \"" + versioned + "\"\n";
  // Comes before the other lines on the class key, because replace empties that tree.
  script += "replace \"" + classKey + "\" = \"" + description + "\"\n";
  script += "key \"" + classKey + "\\ProgID\" = \"" + versioned + "\"\n";
  script += "key \"" + classKey + "\\VersionIndependentProgID\" = \"" + progId + "\"\n";
  script += "key \"" + classKey + "\\InprocServer32\" = \"%MODULE%\"\n";
  script += "value \"" + classKey + "\\InprocServer32\" \"ThreadingModel\" = \"Free\"\n";
  if (!(libid == GUID_NULL))
    script += "key \"" + classKey + "\\TypeLib\" = \"" + guidToString(libid) + "\"\n";
  return script;
}

// Finds the library that contains address, so the caller passes something defined in its own
// module. The result is empty when no loaded module matches.
std::string modulePathOf(const void *address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname)
    return std::string();
  char resolved[PATH_MAX];
  // An absolute path keeps the registration independent of the current directory; if it can't be
  // resolved, the loader's own name for the module is used.
  if (realpath(info.dli_fname, resolved))
    return resolved;
  return info.dli_fname;
}

} // namespace com
