// The Reg... calls over the SQLite hives. One template body serves the narrow (char, UTF-8)
// and the wide (char16_t, UTF-16) forms.
#include "registry_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

using namespace win32reg;

namespace {

// Implements the registry calls on top of Hive objects, with a table that maps handle numbers to
// open keys. The exported A and W functions pass straight into templates, whose character type
// decides how names and string data are converted. Most calls go through resolve(), which looks up
// the handle, checks its access and yields the layers, meaning the hive keys behind it. An
// ordinary key has one layer; a classes key has up to two, the user's before the machine's, and
// reads merge them while writes go to the first. Read failures are collected beside the results,
// so they are checked before an empty result is taken as "not there".
constexpr size_t kMaxKeyNameLength = 255;
// Rights that make createOrOpen refuse a hive that cannot be written when the key is opened, not
// at the first write.
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | 0x00040000L /* WRITE_DAC */ |
                                0x00080000L /* WRITE_OWNER */;

// An open key: one key of one hive, or a key of the classes root, which is looked up by its
// path in the user's and then the machine's Software\Classes on every call.
struct KeyHandle {
  bool classes = false;
  bool user = false;    // a key of the current user's hive
  std::string userPath; // its path there, for the keys the desktop mirrors
  std::shared_ptr<Hive> hive;
  int64_t id = 0;
  // Path below Software\Classes, empty for the classes root itself. hive and id stay unset for
  // such a key, since layersOf finds them anew.
  std::string classPath;
  // The access asked for at opening; resolve() holds every later call to it.
  REGSAM access = 0;
};

// One key in one hive that stands behind a handle.
struct Layer {
  std::shared_ptr<Hive> hive;
  int64_t id;
};

// Guards both the table and the next number. It is held only for table operations, never during
// hive work.
std::mutex g_handlesLock;
// An HKEY is a number looked up here, never a pointer that is followed, so a closed or made-up
// handle simply is not found.
std::unordered_map<uintptr_t, KeyHandle> g_handles;
uintptr_t g_nextHandle = 0x1000;

bool isPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// Copies the entry out, so another thread may close the handle while the caller goes on with its
// copy, whose shared_ptr keeps the hive alive. The predefined keys have no entry and get full
// access.
bool lookup(HKEY key, KeyHandle &out) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    out.hive = currentHive(key == HKEY_LOCAL_MACHINE ? HiveKind::Machine : HiveKind::User);
    out.id = Hive::kRootId;
    out.access = KEY_ALL_ACCESS;
    out.user = key == HKEY_CURRENT_USER;
    return true;
  }
  if (key == HKEY_CLASSES_ROOT) {
    out.classes = true;
    out.access = KEY_ALL_ACCESS;
    return true;
  }
  std::lock_guard guard(g_handlesLock);
  auto found = g_handles.find(reinterpret_cast<uintptr_t>(key));
  if (found == g_handles.end())
    return false;
  out = found->second;
  return true;
}

HKEY registerHandle(KeyHandle handle) {
  std::lock_guard guard(g_handlesLock);
  uintptr_t value = g_nextHandle;
  g_nextHandle += 4;
  g_handles.emplace(value, std::move(handle));
  return reinterpret_cast<HKEY>(value);
}

// An empty path gives Software, Classes; the path .txt\shell gives Software, Classes, .txt, shell.
std::vector<std::string> classesParts(const std::string &classPath) {
  std::vector<std::string> parts{"Software", "Classes"};
  for (std::string &part : splitPath(classPath))
    parts.push_back(std::move(part));
  return parts;
}

// Puts no separator before the first part when base is empty, so the result never gains a leading
// backslash from an empty base.
std::string joinPath(const std::string &base, const std::vector<std::string> &parts) {
  std::string path = base;
  for (const std::string &part : parts)
    path += (path.empty() ? "" : "\\") + part;
  return path;
}

// A hive's damage, or what kept the last lookups from being read: a read that failed never
// reads as a key or value that is not there.
LONG failureOf(const std::shared_ptr<Hive> &hive) {
  // The pending failure is taken even when damage is reported instead, so it does not linger for a
  // later call.
  const LONG failure = Hive::takeReadFailure();
  if (const LONG damage = hive->damage())
    return damage;
  return failure;
}

// The hive of a handle outside the classes root, opened again, and whether its key still stands:
// the hive's damage, a read that failed, or ERROR_KEY_DELETED where another handle deleted it.
LONG standingKey(const KeyHandle &key, std::shared_ptr<Hive> &hive) {
  hive = reopenHive(key.hive);
  if (LONG damage = hive->damage())
    return damage;
  // Drops a failure left by earlier reads, so that only the lookup below can be blamed.
  Hive::takeReadFailure();
  // The root is not looked up; any other id may have been deleted through another handle since
  // this one was opened.
  if (key.id != Hive::kRootId && !hive->keyExists(key.id)) {
    const LONG failure = failureOf(hive);
    return failure != ERROR_SUCCESS ? failure : ERROR_KEY_DELETED;
  }
  return ERROR_SUCCESS;
}

// The keys that stand behind a handle, the one that takes writes first.
LONG layersOf(const KeyHandle &key, std::vector<Layer> &layers) {
  Hive::takeReadFailure();
  if (!key.classes) {
    std::shared_ptr<Hive> hive;
    if (LONG failure = standingKey(key, hive))
      return failure;
    layers.push_back(Layer{hive, key.id});
    return ERROR_SUCCESS;
  }
  // The path is looked up on every call, so a classes handle follows keys that appear in or vanish
  // from either hive after it was opened.
  std::vector<std::string> parts = classesParts(key.classPath);
  for (HiveKind kind : {HiveKind::User, HiveKind::Machine}) {
    if (kind == HiveKind::User && !hiveExists(kind))
      continue; // no hive, no classes of the user's
    std::shared_ptr<Hive> hive = currentHive(kind);
    if (LONG damage = hive->damage())
      return damage;
    if (int64_t id = hive->findPath(Hive::kRootId, parts))
      layers.push_back(Layer{hive, id});
    else if (const LONG failure = failureOf(hive))
      return failure;
  }
  // The classes root itself exists even when neither hive has Software\Classes. Callers therefore
  // have to expect success with no layers, and must not use layers.front() unchecked.
  if (layers.empty() && !key.classPath.empty())
    return ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

// The limit counts UTF-16 units, not UTF-8 bytes: 200 letters of two bytes each pass, while 128
// characters that need surrogate pairs make 256 units and fail.
bool validNames(const std::vector<std::string> &parts) {
  for (const std::string &part : parts) {
    if (toUtf16(part.data(), part.size()).size() > kMaxKeyNameLength)
      return false;
  }
  return true;
}

// ---- narrow / wide conversions ----

template <class C> std::string nameIn(const C *text) {
  // A null name and an empty one are the same from here on.
  if (!text)
    return std::string();
  if constexpr (sizeof(C) == 1) {
    return std::string(text);
  } else {
    return toUtf8(text, std::char_traits<C>::length(text));
  }
}

template <class C> std::basic_string<C> nameOut(const std::string &utf8) {
  if constexpr (sizeof(C) == 1)
    return utf8;
  else
    return toUtf16(utf8.data(), utf8.size());
}

// String data is stored as UTF-16; the narrow forms hand over and receive UTF-8.
template <class C> std::string dataIn(DWORD type, const BYTE *data, DWORD size) {
  if (!data)
    return std::string();
  if constexpr (sizeof(C) == 1) {
    if (isStringType(type)) {
      // The size in bytes doubles for ASCII text: "ab" with its zero comes in as 3 bytes and is
      // stored as 6. The terminator is converted along with the text if the caller counted it.
      std::u16string wide = toUtf16(reinterpret_cast<const char *>(data), size);
      return std::string(reinterpret_cast<const char *>(wide.data()), wide.size() * 2);
    }
  }
  return std::string(reinterpret_cast<const char *>(data), size);
}

template <class C> std::string dataOut(DWORD type, const std::string &stored) {
  if constexpr (sizeof(C) == 1) {
    if (isStringType(type)) {
      // Stored strings are whole UTF-16 units, so an odd last byte is dropped. The bytes are
      // copied into a u16string to be read as properly aligned units.
      std::u16string wide(stored.size() / 2, u'\0');
      memcpy(wide.data(), stored.data(), wide.size() * 2);
      return toUtf8(wide.data(), wide.size());
    }
  }
  return stored;
}

// Copies value data the Windows way: sizes in bytes, ERROR_MORE_DATA with the size needed.
// String data that was stored without its terminating zero gets one when there is room.
template <class C> LONG copyData(DWORD type, const std::string &bytes, LPBYTE data, LPDWORD size) {
  // Without a size there is nowhere to put data, but asking for neither is allowed, so a caller
  // can test for a value or read only its type.
  if (!size)
    return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD needed = DWORD(bytes.size());
  if (!data) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  memcpy(data, bytes.data(), needed);
  // Looks at the last character only, in the caller's width. For narrow "ab" stored without a zero
  // and a buffer of 3, a zero goes into the third byte, yet the size reported stays 2.
  bool terminated = bytes.size() >= sizeof(C) &&
                    std::all_of(bytes.end() - sizeof(C), bytes.end(), [](char c) { return c == 0; });
  if (isStringType(type) && !terminated && *size >= needed + sizeof(C))
    memset(data + needed, 0, sizeof(C));
  *size = needed;
  return ERROR_SUCCESS;
}

// The length counts characters of the caller's width: going in, the room including the terminating
// zero; coming out, the name without it. "Run" needs 4 and reports 3. When the room is too small,
// the length is left as it was.
template <class C> LONG copyName(const std::string &utf8, C *buffer, LPDWORD length) {
  if (!buffer || !length)
    return ERROR_INVALID_PARAMETER;
  std::basic_string<C> name = nameOut<C>(utf8);
  if (name.size() + 1 > *length)
    return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *length = DWORD(name.size());
  return ERROR_SUCCESS;
}

// Length in the caller's units: "é" counts 2 for the narrow form and 1 for the wide one.
template <class C> DWORD unitsOf(const std::string &utf8) { return DWORD(nameOut<C>(utf8).size()); }

// ---- merged views (the classes root has two layers) ----

std::vector<KeyRow> mergedSubKeys(const std::vector<Layer> &layers) {
  // For names that fold alike the first layer wins, so a user's key hides the machine's. Sorting
  // by the folded name gives both layers one common order, which the indexes of enumKey count
  // through.
  std::vector<std::pair<std::string, KeyRow>> merged;
  std::set<std::string> seen;
  for (const Layer &layer : layers) {
    for (KeyRow &row : layer.hive->subKeys(layer.id)) {
      std::string fold = foldName(row.name);
      if (seen.insert(fold).second)
        merged.emplace_back(fold, std::move(row));
    }
  }
  std::stable_sort(merged.begin(), merged.end(), [](auto &a, auto &b) { return a.first < b.first; });
  std::vector<KeyRow> rows;
  for (auto &entry : merged)
    rows.push_back(std::move(entry.second));
  return rows;
}

// The earlier layer wins here too, but the rows are not sorted: the user's come first, then those
// only the machine has.
std::vector<ValueRow> mergedValues(const std::vector<Layer> &layers) {
  std::vector<ValueRow> merged;
  std::set<std::string> seen;
  for (const Layer &layer : layers) {
    for (ValueRow &row : layer.hive->values(layer.id)) {
      if (seen.insert(foldName(row.name)).second)
        merged.push_back(std::move(row));
    }
  }
  return merged;
}

// What kept the reads of these layers from being read whole (see failureOf).
LONG readFailureOf(const std::vector<Layer> &layers) {
  const LONG failure = Hive::takeReadFailure();
  for (const Layer &layer : layers)
    if (const LONG damage = layer.hive->damage())
      return damage;
  return failure;
}

// Shifts a count from 1970 to the FILETIME epoch: 0 becomes 116444736000000000 ticks, which is 1
// January 1970. The ticks are then split into the low and the high 32 bits.
FILETIME fileTimeOf(int64_t nanoseconds) {
  // 100 ns intervals since 1601
  uint64_t ticks = uint64_t(nanoseconds / 100) + 116444736000000000ULL;
  return FILETIME{DWORD(ticks & 0xFFFFFFFF), DWORD(ticks >> 32)};
}

// ---- the calls, written once for both widths ----

template <class C>
LONG createOrOpen(HKEY parent, const C *subKey, REGSAM access, bool create, PHKEY result, LPDWORD disposition) {
  // Shared body of the open and create calls. The outputs are written only at the end, so a failed
  // call leaves result and disposition untouched and no handle to close.
  if (!result)
    return ERROR_INVALID_PARAMETER;
  // Opening a key of a user who has no hive finds nothing and makes no hive (a program running
  // as root, such as the installer, reads the user's preferences before the machine's).
  std::vector<std::string> parts = splitPath(nameIn(subKey));
  if (!validNames(parts))
    return ERROR_INVALID_PARAMETER;
  // Only a subkey takes this exit; opening HKEY_CURRENT_USER itself, with no parts, goes on.
  if (parent == HKEY_CURRENT_USER && !create && !parts.empty() && !hiveExists(HiveKind::User))
    return ERROR_FILE_NOT_FOUND;
  KeyHandle base;
  if (!lookup(parent, base))
    return ERROR_INVALID_HANDLE;
  bool wantsWrite = (access & kWriteAccess) != 0;

  KeyHandle key;
  key.access = access;
  bool created = false;
  if (base.classes) {
    key.classes = true;
    key.classPath = joinPath(base.classPath, parts);
    std::vector<Layer> layers;
    LONG found = layersOf(key, layers);
    // ERROR_KEY_DELETED only means here that neither hive has the path, which is the normal case
    // for a key about to be created.
    if (found != ERROR_SUCCESS && found != ERROR_KEY_DELETED)
      return found;
    // Success without layers is the bare classes root. Opening it is fine as it is, while creating
    // it goes on below to make Software\Classes.
    if (found == ERROR_SUCCESS && (!layers.empty() || !create)) {
      // Only the first layer is asked, because it is the one that takes writes.
      if (wantsWrite && !layers.empty() && !layers.front().hive->writable())
        return layers.front().hive->refusal();
    } else if (!create) {
      return ERROR_FILE_NOT_FOUND;
    } else {
      // New classes go to the machine unless their parent is the user's own.
      bool userParent = !base.classPath.empty() && hiveExists(HiveKind::User) &&
                        currentHive(HiveKind::User)->findPath(Hive::kRootId, classesParts(base.classPath)) != 0;
      // The parent decides: a key below "txtfile" goes to the user's hive if that hive has
      // "txtfile", and otherwise to the machine's. A direct child of the classes root has no
      // parent path and goes to the machine.
      std::shared_ptr<Hive> hive = currentHive(userParent ? HiveKind::User : HiveKind::Machine);
      int64_t id = 0;
      LONG made = hive->createPath(Hive::kRootId, classesParts(key.classPath), id, created);
      if (made != ERROR_SUCCESS)
        return made;
    }
  } else {
    std::shared_ptr<Hive> hive;
    if (LONG failure = standingKey(base, hive))
      return failure;
    int64_t id = hive->findPath(base.id, parts);
    // An id of 0 can also come from a read that failed, so this is settled first; otherwise an
    // unreadable key would be reported as missing or created again.
    if (const LONG failure = failureOf(hive))
      return failure;
    if (id == 0 && !create)
      return ERROR_FILE_NOT_FOUND;
    if (id == 0) {
      LONG made = hive->createPath(base.id, parts, id, created);
      if (made != ERROR_SUCCESS)
        return made;
    } else if (wantsWrite && !hive->writable()) {
      return hive->refusal();
    }
    key.hive = hive;
    key.id = id;
    // The user mark and the path are handed down from parent to child, so userPath is always
    // counted from HKEY_CURRENT_USER, however many handles lie between.
    key.user = base.user;
    if (base.user)
      key.userPath = joinPath(base.userPath, parts);
  }
  if (disposition)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = registerHandle(std::move(key));
  return ERROR_SUCCESS;
}

// Resolves a handle that needs the given access.
LONG resolve(HKEY handle, REGSAM needed, std::vector<Layer> &layers) {
  KeyHandle key;
  if (!lookup(handle, key))
    return ERROR_INVALID_HANDLE;
  // Every needed bit must have been asked for when the key was opened. Predefined keys carry
  // KEY_ALL_ACCESS, and a need of 0 lets any open handle through.
  if ((key.access & needed) != needed)
    return ERROR_ACCESS_DENIED;
  return layersOf(key, layers);
}

template <class C>
LONG queryValue(HKEY key, const C *name, LPDWORD type, LPBYTE data, LPDWORD size) {
  std::vector<Layer> layers;
  if (LONG result = resolve(key, KEY_QUERY_VALUE, layers))
    return result;
  std::string wanted = nameIn(name);
  // The first layer that has the value answers, so a value missing from the user's key falls
  // through to the machine's.
  for (const Layer &layer : layers) {
    ValueRow value;
    const LONG found = layer.hive->getValue(layer.id, wanted, value);
    if (found == ERROR_FILE_NOT_FOUND)
      continue;
    // A failed read stops the search; going on could pass off the machine's value as the one in
    // effect.
    if (found != ERROR_SUCCESS)
      return found;
    // Set before the data is copied, so the type is known even when the buffer proves too small.
    if (type)
      *type = value.type;
    return copyData<C>(value.type, dataOut<C>(value.type, value.data), data, size);
  }
  return ERROR_FILE_NOT_FOUND;
}

template <class C> LONG setValue(HKEY key, const C *name, DWORD type, const BYTE *data, DWORD size) {
  if (!data && size != 0)
    return ERROR_INVALID_PARAMETER;
  std::vector<Layer> layers;
  if (LONG result = resolve(key, KEY_SET_VALUE, layers))
    return result;
  if (layers.empty()) { // the classes root before anything was registered
    // Same choice as in createOrOpen: what is put directly at the classes root goes to the
    // machine's hive.
    std::shared_ptr<Hive> machine = currentHive(HiveKind::Machine);
    int64_t id = 0;
    bool created = false;
    if (LONG made = machine->createPath(Hive::kRootId, classesParts(std::string()), id, created))
      return made;
    layers.push_back(Layer{machine, id});
  }
  std::string stored = dataIn<C>(type, data, size);
  LONG set = layers.front().hive->setValue(layers.front().id, nameIn(name), type, stored);
  KeyHandle handle;
  // Only a write that succeeded is mirrored, and only for strings in the user's hive. The handle
  // is looked up again because resolve() yields layers, not the user path; if it was closed
  // meanwhile, the mirroring is skipped.
  if (set == ERROR_SUCCESS && lookup(key, handle) && handle.user && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::u16string wide(stored.size() / 2, u'\0');
    memcpy(wide.data(), stored.data(), wide.size() * 2);
    // Cuts at the first zero, so the terminator that callers usually store does not reach the
    // mirror: "a" with its zero is 4 stored bytes and becomes length 1.
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    win32::mirrorRunValue(handle.userPath, nameIn(name), toUtf8(wide.data(), wide.size()));
  }
  return set;
}

template <class C> LONG deleteValue(HKEY key, const C *name) {
  std::vector<Layer> layers;
  if (LONG result = resolve(key, KEY_SET_VALUE, layers))
    return result;
  std::string wanted = nameIn(name);
  // Deletes from the first layer that has the value and stops. If the machine's key holds one of
  // the same name, that one shows through afterwards.
  for (const Layer &layer : layers) {
    ValueRow value;
    const LONG found = layer.hive->getValue(layer.id, wanted, value);
    if (found != ERROR_SUCCESS && found != ERROR_FILE_NOT_FOUND)
      return found;
    if (found == ERROR_SUCCESS) {
      LONG deleted = layer.hive->deleteValue(layer.id, wanted);
      KeyHandle handle;
      if (deleted == ERROR_SUCCESS && lookup(key, handle) && handle.user)
        win32::mirrorRunValue(handle.userPath, wanted, std::nullopt);
      return deleted;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

template <class C> LONG deleteKey(HKEY key, const C *subKey) {
  if (!subKey)
    return ERROR_INVALID_PARAMETER;
  KeyHandle base;
  if (!lookup(key, base))
    return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts = splitPath(nameIn(subKey));
  if (base.classes) {
    KeyHandle target;
    target.classes = true;
    target.classPath = joinPath(base.classPath, parts);
    // An empty path would name Software\Classes itself, which is not to be deleted through the
    // classes root.
    if (target.classPath.empty())
      return ERROR_ACCESS_DENIED;
    std::vector<Layer> layers;
    const LONG found = layersOf(target, layers);
    if (found != ERROR_SUCCESS && found != ERROR_KEY_DELETED)
      return found;
    if (found != ERROR_SUCCESS || layers.empty())
      return ERROR_FILE_NOT_FOUND;
    // Only the first layer's key goes, so a machine key of the same path becomes visible once the
    // user's is deleted.
    return layers.front().hive->deleteKey(layers.front().id);
  }
  std::shared_ptr<Hive> hive;
  if (LONG failure = standingKey(base, hive))
    return failure;
  int64_t id = hive->findPath(base.id, parts);
  // As in createOrOpen, a failed read must not pass for a missing key.
  if (const LONG failure = failureOf(hive))
    return failure;
  if (id == 0)
    return ERROR_FILE_NOT_FOUND;
  return hive->deleteKey(id);
}

template <class C>
LONG enumKey(HKEY key, DWORD index, C *name, LPDWORD nameLength, C *className, LPDWORD classLength,
             LPFILETIME lastWrite) {
  std::vector<Layer> layers;
  if (LONG result = resolve(key, KEY_ENUMERATE_SUB_KEYS, layers))
    return result;
  // The list is built anew for each index, so keys added or deleted between two calls shift the
  // positions. A caller that deletes while it enumerates should keep asking for index 0 or go from
  // the end.
  std::vector<KeyRow> rows = mergedSubKeys(layers);
  // Checked before the index: a list cut short by a failed read would otherwise look like the
  // regular end of the enumeration.
  if (LONG failure = readFailureOf(layers))
    return failure;
  if (index >= rows.size())
    return ERROR_NO_MORE_ITEMS;
  if (LONG result = copyName<C>(rows[index].name, name, nameLength))
    return result;
  // No class names are kept, so an empty one is reported, which still needs room for its zero.
  if (className && classLength) {
    if (*classLength == 0)
      return ERROR_MORE_DATA;
    className[0] = 0;
    *classLength = 0;
  }
  if (lastWrite)
    *lastWrite = fileTimeOf(rows[index].modified);
  return ERROR_SUCCESS;
}

template <class C>
LONG enumValue(HKEY key, DWORD index, C *name, LPDWORD nameLength, LPDWORD type, LPBYTE data, LPDWORD size) {
  std::vector<Layer> layers;
  if (LONG result = resolve(key, KEY_QUERY_VALUE, layers))
    return result;
  std::vector<ValueRow> rows = mergedValues(layers);
  if (LONG failure = readFailureOf(layers))
    return failure;
  if (index >= rows.size())
    return ERROR_NO_MORE_ITEMS;
  const ValueRow &row = rows[index];
  if (LONG result = copyName<C>(row.name, name, nameLength))
    return result;
  if (type)
    *type = row.type;
  // By now the name has been copied and nameLength holds its length without the zero. After
  // ERROR_MORE_DATA for the data, a caller has to set nameLength to its buffer's size again before
  // retrying.
  return copyData<C>(row.type, dataOut<C>(row.type, row.data), data, size);
}

template <class C>
LONG queryInfo(HKEY key, C *className, LPDWORD classLength, LPDWORD subKeys, LPDWORD maxSubKeyLength,
               LPDWORD maxClassLength, LPDWORD valueCount, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
               LPDWORD securityLength, LPFILETIME lastWrite) {
  std::vector<Layer> layers;
  if (LONG result = resolve(key, KEY_QUERY_VALUE, layers))
    return result;
  std::vector<KeyRow> keys = mergedSubKeys(layers);
  std::vector<ValueRow> values = mergedValues(layers);
  // Measured after conversion to the caller's width, because callers size their buffers by these
  // numbers. Name lengths are in characters without the zero, the value size is in bytes.
  DWORD longestKey = 0, longestValueName = 0, largestValue = 0;
  for (const KeyRow &row : keys)
    longestKey = std::max(longestKey, unitsOf<C>(row.name));
  for (const ValueRow &row : values) {
    longestValueName = std::max(longestValueName, unitsOf<C>(row.name));
    largestValue = std::max(largestValue, DWORD(dataOut<C>(row.type, row.data).size()));
  }
  // A key with two layers carries the time of the one changed last.
  int64_t modified = 0;
  for (const Layer &layer : layers)
    modified = std::max(modified, layer.hive->modified(layer.id));
  // All reads are done by this point, so a failure is returned before any output has been written.
  if (LONG failure = readFailureOf(layers))
    return failure;
  if (className && classLength && *classLength > 0)
    className[0] = 0;
  if (classLength)
    *classLength = 0;
  if (subKeys)
    *subKeys = DWORD(keys.size());
  if (maxSubKeyLength)
    *maxSubKeyLength = longestKey;
  if (maxClassLength)
    *maxClassLength = 0;
  if (valueCount)
    *valueCount = DWORD(values.size());
  if (maxValueNameLength)
    *maxValueNameLength = longestValueName;
  if (maxValueLength)
    *maxValueLength = largestValue;
  if (securityLength)
    *securityLength = 0;
  if (lastWrite)
    *lastWrite = fileTimeOf(modified);
  return ERROR_SUCCESS;
}

// Maps file errors for saveKey and restoreKey. Anything not listed counts as a write error.
LONG errorFromErrno(int error) {
  switch (error) {
  case ENOENT:
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
  case EROFS:
    return ERROR_ACCESS_DENIED;
  case EEXIST:
    return ERROR_ALREADY_EXISTS;
  case ENOSPC:
    return ERROR_DISK_FULL;
  default:
    return ERROR_CANTWRITE;
  }
}

template <class C> LONG saveKey(HKEY key, const C *file) {
  if (!file)
    return ERROR_INVALID_PARAMETER;
  std::vector<Layer> layers;
  // The saved tree holds both values and subkeys, so the handle needs the right to read each.
  if (LONG result = resolve(key, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, layers))
    return result;
  std::vector<DumpKey> tree;
  // Saves the first layer, not the merged view: for a classes key that the user's hive has, only
  // the user's part is written. With no layers the tree stays empty and a file is still made.
  if (!layers.empty()) {
    if (LONG result = layers.front().hive->dump(layers.front().id, tree))
      return result;
  }
  std::string text = formatDump(tree);
  // The text is complete before the file is made, so a failed dump leaves none behind. O_EXCL
  // refuses an existing file with ERROR_ALREADY_EXISTS instead of overwriting it, and mode 0600
  // keeps the contents to the owner.
  int fd = ::open(nameIn(file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return errorFromErrno(errno);
  size_t written = 0;
  while (written < text.size()) {
    ssize_t step = ::write(fd, text.data() + written, text.size() - written);
    if (step < 0 && errno == EINTR)
      continue;
    if (step <= 0) {
      // Kept before the close, which may change errno.
      int error = errno;
      ::close(fd);
      return errorFromErrno(error);
    }
    written += size_t(step);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0)
    return ERROR_CANTWRITE;
  return ERROR_SUCCESS;
}

template <class C> LONG restoreKey(HKEY key, const C *file) {
  if (!file)
    return ERROR_INVALID_PARAMETER;
  std::vector<Layer> layers;
  if (LONG result = resolve(key, KEY_SET_VALUE, layers))
    return result;
  // Unlike setValue, a restore does not create Software\Classes when neither hive has it.
  if (layers.empty())
    return ERROR_FILE_NOT_FOUND;
  int fd = ::open(nameIn(file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? ERROR_FILE_NOT_FOUND : errorFromErrno(errno);
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      ::close(fd);
      return ERROR_CANTREAD;
    }
    if (got == 0)
      break;
    text.append(buffer, size_t(got));
  }
  ::close(fd);
  // The whole file is read and parsed before the hive is touched, so a malformed one leaves the
  // key as it was.
  std::vector<DumpKey> tree;
  if (LONG result = parseDump(text, tree))
    return result;
  return layers.front().hive->replaceTree(layers.front().id, tree);
}

} // namespace

// ---- exported forms ----

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  // The type of lpSubKey picks the template's width, char here and char16_t in the W form; the
  // same holds for the other pairs below. A null lpSubKey is accepted and opens the key itself
  // again under a new handle.
  return createOrOpen(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return createOrOpen(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired, struct _SECURITY_ATTRIBUTES *,
                     PHKEY phkResult, LPDWORD lpdwDisposition) {
  // Creating needs a name, while opening does not. The class, the options and the security
  // attributes are accepted and ignored.
  if (!lpSubKey)
    return ERROR_INVALID_PARAMETER;
  return createOrOpen(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                     struct _SECURITY_ATTRIBUTES *, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!lpSubKey)
    return ERROR_INVALID_PARAMETER;
  return createOrOpen(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegCloseKey(HKEY hKey) {
  // Predefined keys are not in the table, so closing them succeeds without doing anything and they
  // stay usable.
  if (isPredefined(hKey))
    return ERROR_SUCCESS;
  std::lock_guard guard(g_handlesLock);
  // Erasing the entry drops its share of the hive. A second close of the same handle finds nothing
  // and gives ERROR_INVALID_HANDLE.
  return g_handles.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Every write is visible to all once its call returns; this forces the hives behind the key to
// the disk.
LONG RegFlushKey(HKEY hKey) {
  if (hKey == HKEY_CURRENT_USER && !hiveExists(HiveKind::User))
    return ERROR_SUCCESS; // no hive to flush, and none is made
  std::vector<Layer> layers;
  // No access right is needed, so a handle opened only for reading can flush too.
  if (LONG result = resolve(hKey, 0, layers))
    return result;
  for (const Layer &layer : layers) {
    if (LONG result = layer.hive->flush())
      return result;
  }
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return queryValue(hKey, lpValueName, lpType, lpData, lpcbData);
}
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return queryValue(hKey, lpValueName, lpType, lpData, lpcbData);
}

// cbData counts bytes in both forms, not characters.
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE *lpData, DWORD cbData) {
  return setValue(hKey, lpValueName, dwType, lpData, cbData);
}
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE *lpData, DWORD cbData) {
  return setValue(hKey, lpValueName, dwType, lpData, cbData);
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) { return deleteValue(hKey, lpValueName); }
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return deleteValue(hKey, lpValueName); }
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) { return deleteKey(hKey, lpSubKey); }
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) { return deleteKey(hKey, lpSubKey); }

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                   LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
  return enumKey(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime);
}
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                   LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
  return enumKey(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData) {
  return enumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
}
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData) {
  return enumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      LPFILETIME lpftLastWriteTime) {
  return queryInfo(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                   lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      LPFILETIME lpftLastWriteTime) {
  return queryInfo(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                   lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}

// The security attributes have no effect; the mode of the new file is fixed in saveKey.
LONG RegSaveKeyA(HKEY hKey, LPCSTR lpFile, struct _SECURITY_ATTRIBUTES *) { return saveKey(hKey, lpFile); }
LONG RegSaveKeyW(HKEY hKey, LPCWSTR lpFile, struct _SECURITY_ATTRIBUTES *) { return saveKey(hKey, lpFile); }
// No key is ever held open against a restore here, so REG_FORCE_RESTORE changes nothing.
LONG RegRestoreKeyA(HKEY hKey, LPCSTR lpFile, DWORD) { return restoreKey(hKey, lpFile); }
LONG RegRestoreKeyW(HKEY hKey, LPCWSTR lpFile, DWORD) { return restoreKey(hKey, lpFile); }
