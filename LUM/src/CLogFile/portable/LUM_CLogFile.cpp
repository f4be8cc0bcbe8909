/*
 * Writes text lines to a log file and, once the file reaches its size limit, moves it aside to
 * numbered backups and starts a new one. open stores the path, limits and header data, because the
 * rollover, started from writeLine, must reopen the file and repeat the header without the
 * caller's help. Backup 1 is the newest, and the highest number is the oldest.
 */
#include "LUM_CLogFile.h"

#include <cstdio>
#include <ctime>

#include "LUM_CDir.h"
#include "LUM_CFile.h"

namespace {

struct tm localNow() {
  time_t now = time(nullptr);
  struct tm parts = {};
  // localtime_r fills the caller's own struct, so threads do not share a result buffer.
  localtime_r(&now, &parts);
  return parts;
}

LUM_CString formatted(const char *format, int a, int b, int c) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c);
  return LUM_CString(text);
}

LUM_CString dashes() {
  char line[81];
  for (int i = 0; i < 80; ++i)
    line[i] = '-';
  line[80] = 0;
  return LUM_CString(line);
}

LUM_CString versionText(unsigned long version) {
  // The top three bytes of a 32-bit number are shown and the lowest is left out: 0x02050100 gives
  // "2.5.1".
  return formatted("%d.%d.%d", static_cast<int>((version >> 24) & 0xFF), static_cast<int>((version >> 16) & 0xFF),
                   static_cast<int>((version >> 8) & 0xFF));
}

LUM_CString openedText() {
  struct tm now = localNow();
  char text[64];
  // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and + 1900.
  std::snprintf(text, sizeof text, "%d-%d-%d %d:%02d:%02d", now.tm_mon + 1, now.tm_mday, now.tm_year + 1900,
                now.tm_hour, now.tm_min, now.tm_sec);
  return LUM_CString(text);
}

} // namespace

LUM_CLogFile::LUM_CLogFile()
    : m_pFile(new LUM_CFile), m_maxSizeKB(0), m_numberOfBackups(0), m_bWriteHeader(false), m_version(0),
      m_buildNumber(0) {}

LUM_CLogFile::~LUM_CLogFile() { delete m_pFile; }

LUM_CFile *LUM_CLogFile::getFile() { return m_pFile; }

int LUM_CLogFile::close() { return m_pFile->close(); }

LUM_CString LUM_CLogFile::getName() { return m_pFile->getName(); }

bool LUM_CLogFile::isOpen() { return m_pFile->isOpen(); }

int LUM_CLogFile::open(const LUM_CString &path, const LUM_CString &description, const LUM_CString &application,
                       unsigned long version, unsigned int buildNumber, unsigned int maxSizeKB,
                       unsigned int numberOfBackups, bool writeHeader) {
  // An open log keeps its settings: the file refuses the second open (161).
  if (m_pFile->isOpen())
    return m_pFile->openReadWrite(path, true);
  m_path = path;
  m_folder = path.getFilePath();
  m_baseName = path.getFileNamePart();
  m_extension = path.getFileExt();
  m_maxSizeKB = maxSizeKB;
  m_numberOfBackups = numberOfBackups;
  m_bWriteHeader = writeHeader;
  m_description = description;
  m_application = application;
  m_version = version;
  m_buildNumber = buildNumber;
  int result = m_pFile->openReadWrite(path, true);
  // The parameter hides the method of the same name, so the call below needs this->.
  if (result == 0 && writeHeader)
    this->writeHeader(description, application, version, buildNumber);
  return result;
}

int LUM_CLogFile::writeHeader(const LUM_CString &description, const LUM_CString &application,
                              unsigned long version, unsigned int buildNumber) {
  m_pFile->writeLine(dashes());
  m_pFile->writeLine(LUM_CString(_T("Description: ")) + description);
  m_pFile->writeLine(LUM_CString(_T("Application: ")) + application);
  m_pFile->writeLine(LUM_CString(_T("Version    : ")) + versionText(version));
  m_pFile->writeLine(LUM_CString(_T("Build nr   : ")) + buildNumber);
  m_pFile->writeLine(LUM_CString(_T("Opened     : ")) + openedText());
  m_pFile->writeLine(dashes());
  m_pFile->flush();
  return 0;
}

int LUM_CLogFile::writeLine(const LUM_CString &text, bool stamp) {
  // Held until the return, rollover included, so no other thread's writeLine can write while the
  // file is being moved.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  LUM_CString line;
  if (stamp) {
    struct tm now = localNow();
    line = formatted("%02d:%02d:%02d ", now.tm_hour, now.tm_min, now.tm_sec);
  }
  line += text;
  m_pFile->writeText(line);
  m_pFile->writeNewLine();
  // A limit of 0 means the log may grow without end.
  if (m_maxSizeKB == 0 || !m_pFile->isOpen())
    return 0;
  unsigned long size = m_pFile->getSize();
  // 0xFFFFFFFF is not treated as a real size. The division rounds down: with a limit of 10, 10239
  // bytes give 9 and stay, 10240 give 10 and roll over. The check follows the write, so a file can
  // pass the limit by its last line.
  if (size != 0xFFFFFFFFul && size / 1024 >= m_maxSizeKB)
    return handleFileSizeExceeded();
  return 0;
}

// Folder "logs", base name "app", extension "log" and number 2 give "logs/app-2.log".
LUM_CString LUM_CLogFile::backupName(unsigned int number) const {
  // A log opened by a bare name keeps its backups beside it, not in the root folder.
  LUM_CString folder;
  if (!m_folder.isEmpty())
    folder = m_folder + _T("/");
  else if (m_path.leftChar() == _T('/'))
    folder = _T("/");
  return folder + m_baseName + _T("-") + number + _T(".") + m_extension;
}

int LUM_CLogFile::handleFileSizeExceeded() {
  m_pFile->close();
  unsigned int mode = 0;
  // Read before the file is removed or renamed, since afterwards the path no longer leads to it.
  bool modeKnown = permissionsOf(m_path, mode);
  if (m_numberOfBackups == 0) {
    LUM_CDir::removeFile(m_path);
  } else {
    LUM_CString oldest = backupName(m_numberOfBackups);
    if (LUM_CDir::testFileExists(oldest) == 0)
      LUM_CDir::removeFile(oldest);
    // Runs from the oldest down so that each target name is already free. With 3 backups, number 3
    // is removed, then 2 becomes 3, 1 becomes 2 and the log becomes 1. The test comes before the
    // decrement, so the unsigned counter never wraps inside the body.
    for (unsigned int i = m_numberOfBackups; i-- > 0;) {
      LUM_CString from = i == 0 ? m_path : backupName(i);
      if (LUM_CDir::testFileExists(from) == 0)
        LUM_CDir::rename(from, backupName(i + 1));
    }
  }
  // A log that could not be moved aside is kept and written on, not emptied.
  bool keptInPlace = m_numberOfBackups != 0 && LUM_CDir::testFileExists(m_path) == 0;
  // The new file takes over the old one's permission bits before anything is written to it.
  if (!keptInPlace && modeKnown)
    createWithPermissions(m_path, mode);
  int result = keptInPlace ? m_pFile->openReadWrite(m_path, true) : m_pFile->openCreateNew(m_path);
  // writeHeader writes through m_pFile and not through this class's writeLine, so it cannot start
  // another rollover.
  if (result == 0 && m_bWriteHeader)
    writeHeader(m_description, m_application, m_version, m_buildNumber);
  return result;
}
