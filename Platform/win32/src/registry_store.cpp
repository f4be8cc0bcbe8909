// SQLite storage of the registry hives.
#include "registry_store.h"
#include "win32_registry_batch.h"
#include "win32_registry_file.h"
#include "win32_svc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <locale.h>
#include <pwd.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32reg {

// ---- text ----

namespace {

void appendUtf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Decodes one code point; malformed input gives U+FFFD and moves on by one byte.
char32_t nextUtf8(const unsigned char *text, size_t length, size_t &pos) {
  unsigned char lead = text[pos];
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra = (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
  if (extra < 0 || pos + extra >= length) {
    ++pos;
    return 0xFFFD;
  }
  char32_t cp = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    unsigned char next = text[pos + i];
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
  if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += extra + 1;
  return cp;
}

locale_t caseLocale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
  return locale;
}

char32_t upperCase(char32_t cp) {
  locale_t locale = caseLocale();
  if (locale)
    return char32_t(towupper_l(wint_t(cp), locale));
  return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
}

} // namespace

std::string toUtf8(const char16_t *text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      unit = 0xFFFD;
    }
    appendUtf8(out, unit);
  }
  return out;
}

std::u16string toUtf16(const char *text, size_t length) {
  std::u16string out;
  out.reserve(length);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  size_t pos = 0;
  while (pos < length) {
    char32_t cp = nextUtf8(bytes, length, pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

std::string foldName(const std::string &utf8) {
  std::string out;
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(utf8.data());
  size_t pos = 0;
  while (pos < utf8.size())
    appendUtf8(out, upperCase(nextUtf8(bytes, utf8.size(), pos)));
  return out;
}

bool isStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::vector<std::string> splitPath(const std::string &path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos)
      end = path.size();
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// ---- SQLite helpers ----

namespace {

class Statement {
public:
  // Without a database (no hive here) it finds nothing.
  Statement(sqlite3 *db, const char *sql) {
    if (db)
      m_prepared = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
  }
  // One the hive keeps: reset for its next use instead of finalized.
  explicit Statement(sqlite3_stmt *kept) : m_stmt(kept), m_kept(true) {}
  ~Statement() {
    if (!m_kept) {
      sqlite3_finalize(m_stmt);
    } else if (m_stmt) {
      sqlite3_reset(m_stmt);
      sqlite3_clear_bindings(m_stmt);
    }
  }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;

  bool ok() const { return m_stmt != nullptr; }
  Statement &bind(int index, int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
  }
  Statement &bind(int index, const std::string &text) {
    sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement &bindBlob(int index, const std::string &bytes) {
    sqlite3_bind_blob(m_stmt, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error (also the one that kept the statement from being made:
  // a damaged schema)
  int step() { return m_stmt ? sqlite3_step(m_stmt) : m_prepared; }
  int64_t integer(int column) { return sqlite3_column_int64(m_stmt, column); }
  std::string text(int column) {
    const void *data = sqlite3_column_blob(m_stmt, column);
    int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::string(static_cast<const char *>(data), size_t(size)) : std::string();
  }

private:
  sqlite3_stmt *m_stmt = nullptr;
  bool m_kept = false;
  int m_prepared = SQLITE_DONE;
};

LONG errorFromSqlite(int rc) {
  switch (rc & 0xFF) {
  case SQLITE_OK:
  case SQLITE_DONE:
  case SQLITE_ROW:
    return ERROR_SUCCESS;
  case SQLITE_READONLY:
  case SQLITE_CANTOPEN:
  case SQLITE_PERM:
  case SQLITE_AUTH:
    return ERROR_ACCESS_DENIED;
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return ERROR_BUSY;
  case SQLITE_FULL:
    return ERROR_DISK_FULL;
  case SQLITE_NOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case SQLITE_CORRUPT:
  case SQLITE_NOTADB:
    return ERROR_BADDB;
  default:
    return ERROR_CANTWRITE;
  }
}

// Whether the answer tells of a damaged file: one SQLite finds corrupt or no database, or one
// whose pages cannot be read.
bool tellsOfDamage(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR;
}

// What this thread's reads could not read since it last looked (Hive::takeReadFailure).
thread_local LONG t_readFailure = ERROR_SUCCESS;

int64_t nowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void makeFolders(const std::string &folder, mode_t mode) {
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos == folder.size() || folder[pos] == '/')
      mkdir(folder.substr(0, pos).c_str(), mode);
  }
}

} // namespace

// Nested uses share the outermost transaction, each under a savepoint of its own, so that a
// call that fails half-way leaves nothing of itself behind; writes take the database's write
// lock at once so that two processes never deadlock upgrading a read.
class Hive::Transaction {
public:
  explicit Transaction(Hive &hive) : m_hive(hive), m_outer(hive.m_txDepth == 0) {
    m_result = hive.noteWrite(sqlite3_exec(hive.m_db, m_outer ? "BEGIN IMMEDIATE" : "SAVEPOINT call", nullptr,
                                           nullptr, nullptr));
    m_open = m_result == ERROR_SUCCESS;
    if (m_open)
      ++hive.m_txDepth;
  }
  ~Transaction() {
    if (!m_open)
      return;
    --m_hive.m_txDepth;
    if (m_done)
      return;
    sqlite3_exec(m_hive.m_db, m_outer ? "ROLLBACK" : "ROLLBACK TO call; RELEASE call", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;

  LONG begun() const { return m_result; }
  LONG commit() {
    if (!m_open)
      return m_result;
    m_done = true;
    int rc = sqlite3_exec(m_hive.m_db, m_outer ? "COMMIT" : "RELEASE call", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_exec(m_hive.m_db, m_outer ? "ROLLBACK" : "ROLLBACK TO call; RELEASE call", nullptr, nullptr, nullptr);
      return m_hive.noteWrite(rc);
    }
    return ERROR_SUCCESS;
  }

private:
  Hive &m_hive;
  bool m_outer;
  bool m_open = false;
  bool m_done = false;
  LONG m_result = ERROR_SUCCESS;
};

// The lookups of one call under one read lock of the file: every statement outside a
// transaction locks and unlocks the file and checks it for changes, each time with several
// system calls. The next call takes a fresh lock, so it still finds what other processes wrote.
class Hive::ReadTransaction {
public:
  explicit ReadTransaction(Hive &hive) : m_hive(hive) {
    if (!hive.m_db || !sqlite3_get_autocommit(hive.m_db))
      return; // a transaction further up holds the lock already
    sqlite3_stmt *begin = hive.keptStatement("BEGIN");
    m_open = begin != nullptr && Statement(begin).step() == SQLITE_DONE;
  }
  ~ReadTransaction() {
    if (!m_open)
      return;
    sqlite3_stmt *commit = m_hive.keptStatement("COMMIT");
    if (commit == nullptr || Statement(commit).step() != SQLITE_DONE)
      sqlite3_exec(m_hive.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  ReadTransaction(const ReadTransaction &) = delete;
  ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
  Hive &m_hive;
  bool m_open = false;
};

// ---- Hive ----

Hive::Hive(std::string folder, std::string file, bool privateFolder)
    : m_folder(std::move(folder)), m_file(std::move(file)), m_pid(getpid()) {
  open(privateFolder);
}

Hive::~Hive() {
  // A connection inherited through fork belongs to the parent; closing it here could disturb
  // the parent's locks.
  if (!m_db || !ownedByThisProcess()) {
    (void)m_batch.release(); // the parent's transaction, on the parent's connection
    return;
  }
  m_batch.reset();
  flush();
  for (auto &kept : m_kept)
    sqlite3_finalize(kept.second);
  sqlite3_close_v2(m_db);
}

sqlite3_stmt *Hive::keptStatement(const char *sql) {
  if (!m_db)
    return nullptr;
  sqlite3_stmt *&kept = m_kept[sql];
  if (!kept)
    sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &kept, nullptr);
  // A caller further up that still reads its rows keeps it.
  return kept && !sqlite3_stmt_busy(kept) ? kept : nullptr;
}

bool Hive::ownedByThisProcess() const { return m_pid == getpid(); }

void Hive::open(bool privateFolder) {
  makeFolders(m_folder, privateFolder ? 0700 : 0755);
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(m_file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    db = nullptr;
    rc = sqlite3_open_v2(m_file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_close_v2(db);
      return; // no hive here: reads find nothing, writes are refused
    }
  }
  m_db = db;
  sqlite3_busy_timeout(m_db, privateFolder ? 30000 : kMachineBusyMilliseconds);
  m_writable = sqlite3_db_readonly(m_db, "main") == 0 && access(m_folder.c_str(), W_OK) == 0;
  if (m_writable && privateFolder)
    writeLazily();
  if (checkWhole(!privateFolder) == ERROR_BADDB)
    m_damaged = true;
  if (m_writable && !m_damaged) {
    const LONG schema = ensureSchema();
    m_writable = schema == ERROR_SUCCESS;
    if (schema == ERROR_BADDB)
      m_refusal = ERROR_BADDB;
  }
}

// A file that lost its end (a copy broken off, a disk that lost its last blocks) may still open:
// a cut inside its last page leaves the pages SQLite counts, and a cut across keys may leave a
// tree that reads as fewer keys. Its pages are whole and as many as its header says, and the
// machine's hive (small; what root's tools trust) is walked whole. ERROR_BADDB when it is
// damaged; a hive that is busy or new is not.
LONG Hive::checkWhole(bool walk) {
  ReadTransaction reading(*this);
  auto number = [this](const char *sql, int64_t &out) {
    Statement statement(m_db, sql);
    const int rc = statement.step();
    if (rc == SQLITE_ROW)
      out = statement.integer(0);
    return rc;
  };
  int64_t pageSize = 0, pages = 0;
  int rc = number("PRAGMA page_size", pageSize);
  if (rc == SQLITE_ROW)
    rc = number("PRAGMA page_count", pages);
  if (rc != SQLITE_ROW)
    return tellsOfDamage(rc) ? ERROR_BADDB : ERROR_SUCCESS;
  struct stat file {};
  if (stat(m_file.c_str(), &file) != 0 || pageSize <= 0)
    return ERROR_SUCCESS;
  // The log of a user's hive holds pages its file does not have yet; the file's own are whole.
  if (file.st_size % pageSize != 0 || (!m_lazy && file.st_size != pages * pageSize))
    return ERROR_BADDB;
  if (!walk || pages == 0)
    return ERROR_SUCCESS;
  Statement check(m_db, "PRAGMA quick_check(1)");
  rc = check.step();
  if (rc == SQLITE_ROW)
    return check.text(0) == "ok" ? ERROR_SUCCESS : ERROR_BADDB;
  return tellsOfDamage(rc) ? ERROR_BADDB : ERROR_SUCCESS;
}

LONG Hive::noteRead(int rc) {
  if (rc == SQLITE_ROW || rc == SQLITE_DONE)
    return ERROR_SUCCESS;
  const LONG failure = tellsOfDamage(rc) ? ERROR_BADDB : errorFromSqlite(rc);
  if (failure == ERROR_BADDB)
    m_damaged = true;
  t_readFailure = failure;
  return failure;
}

LONG Hive::noteWrite(int rc) {
  const LONG result = errorFromSqlite(rc);
  if (result == ERROR_BADDB)
    m_damaged = true;
  return result;
}

LONG Hive::takeReadFailure() {
  const LONG failure = t_readFailure;
  t_readFailure = ERROR_SUCCESS;
  return failure;
}

int Hive::keyState(int64_t id) {
  static const char kSql[] = "SELECT 1 FROM keys WHERE id = ?";
  sqlite3_stmt *kept = keptStatement(kSql);
  Statement statement = kept ? Statement(kept) : Statement(m_db, kSql);
  const int rc = statement.bind(1, id).step();
  noteRead(rc);
  return rc;
}

// What a change answers for its key that could not be found: a deleted key, or the failure
// that kept it from being read.
LONG Hive::missingKey(int rc) { return rc == SQLITE_DONE ? ERROR_KEY_DELETED : noteRead(rc); }

// A user's hive takes its commits into a write-ahead log that every connection reads at once,
// other processes' too, and that reaches the disk at checkpoints, at RegFlushKey and when the
// hive is closed: a commit no longer waits for the disk. A crash or power loss may lose the
// last commits, never the hive's consistency. The machine's hive keeps its rollback journal,
// synced at every commit: the users who read it may not write its folder, and a reader of a
// write-ahead log must be able to write the files beside it.
void Hive::writeLazily() {
  sqlite3_stmt *statement = nullptr;
  if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char *mode = sqlite3_column_text(statement, 0);
    m_lazy = mode != nullptr && strcmp(reinterpret_cast<const char *>(mode), "wal") == 0;
  }
  sqlite3_finalize(statement);
  if (m_lazy)
    sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

LONG Hive::flush() {
  std::lock_guard guard(m_lock);
  if (!m_db || !m_lazy)
    return ERROR_SUCCESS; // every commit reached the disk already
  // A full checkpoint syncs the log, copies it into the hive's file and syncs that; it waits
  // (the busy timeout) for other processes' transactions, which are all short.
  int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
  if (rc != SQLITE_OK)
    return errorFromSqlite(rc);
  // The file's entry in its folder, for a hive made since the folder last reached the disk.
  int folder = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    ::close(folder);
  }
  return ERROR_SUCCESS;
}

LONG Hive::ensureSchema() {
  // A hive made before needs no write lock, which another process's turn may hold a while.
  Statement made(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vals'");
  const int found = made.step();
  if (found == SQLITE_ROW)
    return ERROR_SUCCESS;
  if (errorFromSqlite(found) == ERROR_BADDB)
    return ERROR_BADDB;
  Transaction transaction(*this);
  if (transaction.begun() != ERROR_SUCCESS)
    return transaction.begun();
  const char *schema = "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
                       " name TEXT NOT NULL, fold TEXT NOT NULL, modified INTEGER NOT NULL DEFAULT 0);"
                       "CREATE UNIQUE INDEX IF NOT EXISTS keys_child ON keys(parent, fold);"
                       "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
                       " name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
                       "CREATE UNIQUE INDEX IF NOT EXISTS vals_name ON vals(key, fold);"
                       "INSERT OR IGNORE INTO keys(id, parent, name, fold, modified) VALUES(1, 0, '', '', 0);";
  const int created = sqlite3_exec(m_db, schema, nullptr, nullptr, nullptr);
  if (created != SQLITE_OK)
    return errorFromSqlite(created);
  return transaction.commit();
}

bool Hive::keyExists(int64_t id) {
  std::lock_guard guard(m_lock);
  return keyState(id) == SQLITE_ROW;
}

int64_t Hive::findChild(int64_t parent, const std::string &name) {
  std::lock_guard guard(m_lock);
  static const char kSql[] = "SELECT id FROM keys WHERE parent = ? AND fold = ?";
  sqlite3_stmt *kept = keptStatement(kSql);
  Statement statement = kept ? Statement(kept) : Statement(m_db, kSql);
  const int rc = statement.bind(1, parent).bind(2, foldName(name)).step();
  noteRead(rc);
  return rc == SQLITE_ROW ? statement.integer(0) : 0;
}

int64_t Hive::findPath(int64_t from, const std::vector<std::string> &parts) {
  std::lock_guard guard(m_lock);
  ReadTransaction reading(*this);
  if (!keyExists(from))
    return 0;
  int64_t id = from;
  for (const std::string &part : parts) {
    id = findChild(id, part);
    if (id == 0)
      return 0;
  }
  return id;
}

LONG Hive::createPath(int64_t from, const std::vector<std::string> &parts, int64_t &id, bool &created) {
  std::lock_guard guard(m_lock);
  created = false;
  if (!writable())
    return refusal();
  Transaction transaction(*this);
  if (transaction.begun() != ERROR_SUCCESS)
    return transaction.begun();
  if (const int rc = keyState(from); rc != SQLITE_ROW)
    return missingKey(rc);
  id = from;
  for (const std::string &part : parts) {
    takeReadFailure();
    int64_t child = findChild(id, part);
    if (const LONG failure = takeReadFailure())
      return failure;
    if (child == 0) {
      Statement insert(m_db, "INSERT INTO keys(parent, name, fold, modified) VALUES(?, ?, ?, ?)");
      int rc = insert.bind(1, id).bind(2, part).bind(3, foldName(part)).bind(4, nowNanoseconds()).step();
      if (rc != SQLITE_DONE)
        return noteWrite(rc);
      child = sqlite3_last_insert_rowid(m_db);
      created = true;
    }
    id = child;
  }
  LONG result = transaction.commit();
  if (result != ERROR_SUCCESS)
    created = false;
  return result;
}

// One change of an existing key: refused on a read-only hive or a deleted key, made in a
// write transaction that is committed only when the change succeeds.
template <typename Change> LONG Hive::changeKey(int64_t id, Change change) {
  std::lock_guard guard(m_lock);
  if (!writable())
    return refusal();
  Transaction transaction(*this);
  if (transaction.begun() != ERROR_SUCCESS)
    return transaction.begun();
  if (const int rc = keyState(id); rc != SQLITE_ROW)
    return missingKey(rc);
  LONG result = change();
  if (result == ERROR_BADDB)
    m_damaged = true;
  if (result != ERROR_SUCCESS)
    return result;
  return transaction.commit();
}

LONG Hive::deleteKey(int64_t id) {
  if (id == kRootId)
    return ERROR_ACCESS_DENIED;
  return changeKey(id, [&]() -> LONG {
    Statement children(m_db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    if (children.bind(1, id).step() == SQLITE_ROW)
      return ERROR_ACCESS_DENIED; // a key with sub-keys is not deleted in one call
    Statement dropValues(m_db, "DELETE FROM vals WHERE key = ?");
    Statement dropKey(m_db, "DELETE FROM keys WHERE id = ?");
    int rc = dropValues.bind(1, id).step();
    if (rc == SQLITE_DONE)
      rc = dropKey.bind(1, id).step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : errorFromSqlite(rc);
  });
}

std::vector<KeyRow> Hive::subKeys(int64_t id) {
  std::lock_guard guard(m_lock);
  std::vector<KeyRow> rows;
  Statement statement(m_db, "SELECT id, name, modified FROM keys WHERE parent = ? ORDER BY fold, name, id");
  statement.bind(1, id);
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW)
    rows.push_back(KeyRow{statement.integer(0), statement.text(1), statement.integer(2)});
  noteRead(rc);
  return rows;
}

int64_t Hive::modified(int64_t id) {
  std::lock_guard guard(m_lock);
  Statement statement(m_db, "SELECT modified FROM keys WHERE id = ?");
  const int rc = statement.bind(1, id).step();
  noteRead(rc);
  return rc == SQLITE_ROW ? statement.integer(0) : 0;
}

LONG Hive::getValue(int64_t id, const std::string &name, ValueRow &value) {
  std::lock_guard guard(m_lock);
  static const char kSql[] = "SELECT name, type, data FROM vals WHERE key = ? AND fold = ?";
  sqlite3_stmt *kept = keptStatement(kSql);
  Statement statement = kept ? Statement(kept) : Statement(m_db, kSql);
  const int rc = statement.bind(1, id).bind(2, foldName(name)).step();
  if (rc == SQLITE_DONE)
    return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW)
    return noteRead(rc); // a value that cannot be read is not a value that is not there
  value = ValueRow{statement.text(0), DWORD(statement.integer(1)), statement.text(2)};
  return ERROR_SUCCESS;
}

std::vector<ValueRow> Hive::values(int64_t id) {
  std::lock_guard guard(m_lock);
  std::vector<ValueRow> rows;
  // Values keep the order in which they were first set.
  Statement statement(m_db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id");
  statement.bind(1, id);
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW)
    rows.push_back(ValueRow{statement.text(0), DWORD(statement.integer(1)), statement.text(2)});
  noteRead(rc);
  return rows;
}

void Hive::touch(int64_t id) {
  Statement statement(m_db, "UPDATE keys SET modified = ? WHERE id = ?");
  statement.bind(1, nowNanoseconds()).bind(2, id).step();
}

LONG Hive::setValue(int64_t id, const std::string &name, DWORD type, const std::string &data) {
  return changeKey(id, [&]() -> LONG {
    Statement upsert(m_db, "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)"
                           " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    int rc =
        upsert.bind(1, id).bind(2, name).bind(3, foldName(name)).bind(4, int64_t(type)).bindBlob(5, data).step();
    if (rc != SQLITE_DONE)
      return errorFromSqlite(rc);
    touch(id);
    return ERROR_SUCCESS;
  });
}

LONG Hive::deleteValue(int64_t id, const std::string &name) {
  return changeKey(id, [&]() -> LONG {
    Statement drop(m_db, "DELETE FROM vals WHERE key = ? AND fold = ?");
    int rc = drop.bind(1, id).bind(2, foldName(name)).step();
    if (rc != SQLITE_DONE)
      return errorFromSqlite(rc);
    if (sqlite3_changes(m_db) == 0)
      return ERROR_FILE_NOT_FOUND;
    touch(id);
    return ERROR_SUCCESS;
  });
}

void Hive::dumpInto(int64_t id, const std::string &path, std::vector<DumpKey> &out) {
  out.push_back(DumpKey{path, values(id)});
  for (const KeyRow &child : subKeys(id))
    dumpInto(child.id, path.empty() ? child.name : path + "\\" + child.name, out);
}

LONG Hive::dump(int64_t id, std::vector<DumpKey> &out) {
  std::lock_guard guard(m_lock);
  // A read transaction gives one consistent picture of the tree.
  if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
    return ERROR_CANTREAD;
  LONG result = ERROR_SUCCESS;
  takeReadFailure();
  if (const int rc = keyState(id); rc == SQLITE_ROW)
    dumpInto(id, std::string(), out);
  else
    result = missingKey(rc);
  sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
  if (const LONG failure = takeReadFailure(); result == ERROR_SUCCESS && failure != ERROR_SUCCESS)
    result = failure;
  return result;
}

void Hive::clearBelow(int64_t id) {
  const char *sql = "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1"
                    " UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id)"
                    " DELETE FROM vals WHERE key = ?1 OR key IN below;";
  Statement dropValues(m_db, sql);
  dropValues.bind(1, id).step();
  const char *keysSql = "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1"
                        " UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id)"
                        " DELETE FROM keys WHERE id IN below;";
  Statement dropKeys(m_db, keysSql);
  dropKeys.bind(1, id).step();
}

LONG Hive::replaceTree(int64_t id, const std::vector<DumpKey> &tree) {
  return changeKey(id, [&]() -> LONG {
    clearBelow(id);
    for (const DumpKey &key : tree) {
      int64_t target = 0;
      bool created = false;
      LONG result = createPath(id, splitPath(key.path), target, created);
      if (result != ERROR_SUCCESS)
        return result;
      for (const ValueRow &value : key.values) {
        result = setValue(target, value.name, value.type, value.data);
        if (result != ERROR_SUCCESS)
          return result;
      }
    }
    touch(id);
    return ERROR_SUCCESS;
  });
}

void Hive::beginBatch() {
  m_lock.lock(); // the batch's writes are this thread's alone until it ends
  if (m_writable && !m_batch) {
    auto batch = std::make_unique<Transaction>(*this);
    if (batch->begun() == ERROR_SUCCESS)
      m_batch = std::move(batch);
  }
  ++m_batchDepth;
}

LONG Hive::endBatch() {
  LONG result = ERROR_SUCCESS;
  if (--m_batchDepth == 0 && m_batch) {
    result = m_batch->commit();
    m_batch.reset();
  }
  m_lock.unlock();
  return result;
}

// ---- where the hives live ----

namespace {

std::string environment(const char *name) {
  const char *value = getenv(name);
  return value ? std::string(value) : std::string();
}

std::string homeFolder() {
  std::string home = environment("HOME");
  if (!home.empty())
    return home;
  const passwd *entry = getpwuid(getuid());
  return entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string("/tmp");
}

std::string machineFolder() {
  std::string device = environment("MARVANE_HOME");
  if (!device.empty())
    return device + "/machine";
  std::string folder = environment("MARVANE_MACHINE_DIR");
  return folder.empty() ? std::string("/var/lib/marvane") : folder;
}

std::string userFolder() {
  std::string device = environment("MARVANE_HOME");
  if (!device.empty())
    return device + "/config/marvane";
  std::string config = environment("XDG_CONFIG_HOME");
  if (config.empty())
    config = homeFolder() + "/.config";
  return config + "/marvane";
}

std::mutex g_hivesLock;
std::shared_ptr<Hive> g_hives[2];

} // namespace

std::shared_ptr<Hive> currentHive(HiveKind kind) {
  std::string folder = kind == HiveKind::Machine ? machineFolder() : userFolder();
  std::string file = folder + "/registry.db";
  std::lock_guard guard(g_hivesLock);
  std::shared_ptr<Hive> &slot = g_hives[kind == HiveKind::Machine ? 0 : 1];
  if (slot && slot->file() == file && slot->ownedByThisProcess() && slot->usable())
    return slot;
  slot = std::make_shared<Hive>(folder, file, kind == HiveKind::User);
  return slot;
}

bool hiveExists(HiveKind kind) {
  std::string folder = kind == HiveKind::Machine ? machineFolder() : userFolder();
  return access((folder + "/registry.db").c_str(), F_OK) == 0;
}

std::shared_ptr<Hive> reopenHive(const std::shared_ptr<Hive> &hive) {
  if (hive->ownedByThisProcess())
    return hive;
  std::string file = hive->file();
  std::string folder = file.substr(0, file.rfind('/'));
  for (HiveKind kind : {HiveKind::Machine, HiveKind::User}) {
    std::shared_ptr<Hive> current = currentHive(kind);
    if (current->file() == file)
      return current;
  }
  return std::make_shared<Hive>(folder, file, false);
}

} // namespace win32reg

namespace win32 {

std::string machineRegistryFile() { return win32reg::machineFolder() + "/registry.db"; }

RegistryTreeTurn::RegistryTreeTurn() {
  std::string folder = win32reg::machineFolder();
  win32reg::makeFolders(folder, 0755);
  // Without a lock file (a folder this process may not write) the writes themselves are
  // refused anyway: there is nothing to wait for.
  // Only the folder's owner may open it, so no other account can hold the turn; and a turn
  // another registration holds longer than the limit is not taken.
  m_fd = openLockFile(folder + "/registry.turn");
  if (m_fd >= 0 && !lockWithin(m_fd, LOCK_EX, kTurnLimitMilliseconds)) {
    m_busy = errno == EWOULDBLOCK;
    ::close(m_fd);
    m_fd = -1;
  }
}

RegistryTreeTurn::~RegistryTreeTurn() {
  if (m_fd >= 0)
    ::close(m_fd); // closing gives the turn back
}

RegistryBatch::RegistryBatch() : m_hive(win32reg::currentHive(win32reg::HiveKind::Machine)) { m_hive->beginBatch(); }

RegistryBatch::~RegistryBatch() { commit(); }

LONG RegistryBatch::commit() {
  if (!m_hive)
    return ERROR_SUCCESS;
  LONG result = m_hive->endBatch();
  m_hive.reset();
  return result;
}

} // namespace win32
