// Internals of the registry layer: one SQLite database per hive, keys as a tree of rows.
// Names travel as UTF-8 inside the layer; string data is kept as UTF-16LE bytes, the way the
// wide calls hand it over, so narrow and wide callers see the same values.
#pragma once

#include <optional>

#include "win32_registry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include <sys/types.h>

struct sqlite3;
struct sqlite3_stmt;

namespace win32reg {

std::string toUtf8(const char16_t *text, size_t length);
std::u16string toUtf16(const char *text, size_t length);
// Key and value names match without regard to case; this is the form they are compared in.
std::string foldName(const std::string &utf8);
bool isStringType(DWORD type);

enum class HiveKind { Machine, User };

struct ValueRow {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct KeyRow {
  int64_t id = 0;
  std::string name;
  int64_t modified = 0; // nanoseconds since 1970
};

// A dumped sub-tree: keys by path below its root (root = ""), each with its values.
struct DumpKey {
  std::string path;
  std::vector<ValueRow> values;
};

class Hive {
public:
  static constexpr int64_t kRootId = 1;

  Hive(std::string folder, std::string file, bool privateFolder);
  ~Hive();
  Hive(const Hive &) = delete;
  Hive &operator=(const Hive &) = delete;

  const std::string &file() const { return m_file; }
  bool usable() const { return m_db != nullptr; }
  bool writable() const { return m_writable && !m_damaged; }
  // What a write to a hive that is not writable answers: ERROR_BADDB for a file that is not a
  // database or a damaged one, else ERROR_ACCESS_DENIED.
  LONG refusal() const { return m_damaged ? ERROR_BADDB : m_refusal; }
  // ERROR_BADDB once the hive's file was found damaged (on opening, or by any read or write
  // since): every call on it answers that from then on.
  LONG damage() const { return m_damaged ? ERROR_BADDB : ERROR_SUCCESS; }
  // What this thread's reads could not read since it last asked (ERROR_BADDB, ERROR_BUSY...),
  // then forgotten: the lookups below answer "none" for a read that failed, and their callers
  // ask this before taking "none" for absence.
  static LONG takeReadFailure();
  // How long a call waits for another process's turn on the machine's hive: the commits of the
  // system's own programs take milliseconds, and a reader that holds the file longer (any
  // account may read it) must not stall root's programs for long.
  static constexpr int kMachineBusyMilliseconds = 3000;
  // Forces the hive's commits to the disk.
  LONG flush();
  // This thread's writes between these two are one transaction, committed at the end (the
  // result); other threads' calls on the hive wait meanwhile.
  void beginBatch();
  LONG endBatch();
  bool ownedByThisProcess() const;

  bool keyExists(int64_t id);
  int64_t findChild(int64_t parent, const std::string &name);
  // Follows the path components from a key; 0 when one is missing.
  int64_t findPath(int64_t from, const std::vector<std::string> &parts);
  LONG createPath(int64_t from, const std::vector<std::string> &parts, int64_t &id, bool &created);
  LONG deleteKey(int64_t id);
  std::vector<KeyRow> subKeys(int64_t id);
  int64_t modified(int64_t id);

  LONG getValue(int64_t id, const std::string &name, ValueRow &value);
  std::vector<ValueRow> values(int64_t id);
  LONG setValue(int64_t id, const std::string &name, DWORD type, const std::string &data);
  LONG deleteValue(int64_t id, const std::string &name);

  LONG dump(int64_t id, std::vector<DumpKey> &out);
  LONG replaceTree(int64_t id, const std::vector<DumpKey> &tree);

private:
  class Transaction;
  class ReadTransaction;
  void open(bool privateFolder);
  LONG checkWhole(bool walk);
  // Note a read's or a write's answer: a damaged file marks the hive damaged; a failed read is
  // kept for takeReadFailure. They answer the registry's code for it.
  LONG noteRead(int rc);
  LONG noteWrite(int rc);
  int keyState(int64_t id);
  LONG missingKey(int rc);
  void writeLazily();
  LONG ensureSchema();
  void dumpInto(int64_t id, const std::string &path, std::vector<DumpKey> &out);
  void clearBelow(int64_t id);
  void touch(int64_t id);
  template <typename Change> LONG changeKey(int64_t id, Change change);
  // The lookups every preference read makes, prepared once and kept for the hive's life
  // (under m_lock); null where it cannot be prepared or is in use already.
  sqlite3_stmt *keptStatement(const char *sql);

  std::string m_folder;
  std::string m_file;
  sqlite3 *m_db = nullptr;
  bool m_writable = false;
  std::atomic<bool> m_damaged{false};
  LONG m_refusal = ERROR_ACCESS_DENIED;
  bool m_lazy = false; // commits reach the disk at checkpoints (a write-ahead log)
  int m_txDepth = 0;
  pid_t m_pid;
  std::recursive_mutex m_lock;
  std::unordered_map<const char *, sqlite3_stmt *> m_kept;
  std::unique_ptr<Transaction> m_batch;
  int m_batchDepth = 0;
};

// The hive of that kind where the environment puts it now; reopened when the place changes
// or after a fork.
std::shared_ptr<Hive> currentHive(HiveKind kind);
// Whether the hive's database exists: reading the classes root must not make a user's hive
// (an installer running as root reads it while it registers into the machine's).
bool hiveExists(HiveKind kind);
// The same database again in this process (after a fork the old connection must not be used).
std::shared_ptr<Hive> reopenHive(const std::shared_ptr<Hive> &hive);

std::vector<std::string> splitPath(const std::string &path);

// The text form of a saved key (RegSaveKey / RegRestoreKey).
std::string formatDump(const std::vector<DumpKey> &tree);
// ERROR_REGISTRY_CORRUPT when the text is not a dump.
LONG parseDump(const std::string &text, std::vector<DumpKey> &tree);

} // namespace win32reg

namespace win32 {
// The user's Run key stands for the desktop's autostart folder: each of its string values is
// mirrored there as an entry that starts the same command (a value gone: its entry goes too).
// Keys other than the Run key are left alone.
void mirrorRunValue(const std::string &userPath, const std::string &name, const std::optional<std::string> &command);
} // namespace win32
