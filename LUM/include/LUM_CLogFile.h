// A text log: appended lines with an optional time-of-day stamp, a header block saying
// what wrote it and when, and numbered backups once it reaches its size limit.
#pragma once

#include <mutex>

#include "LUM_CObject.h"
#include "LUM_CString.h"

class LUM_CFile;

class LUM_CLogFile : public LUM_CObject {
public:
  LUM_CLogFile();
  LUM_CLogFile(const LUM_CLogFile &) = delete;
  LUM_CLogFile &operator=(const LUM_CLogFile &) = delete;
  virtual ~LUM_CLogFile();

  virtual int close();
  virtual int open(const LUM_CString &path, const LUM_CString &description, const LUM_CString &application,
                   unsigned long version, unsigned int buildNumber, unsigned int maxSizeKB,
                   unsigned int numberOfBackups, bool writeHeader);
  virtual LUM_CString getName();
  virtual bool isOpen();
  virtual int writeLine(const LUM_CString &text, bool stamp);
  virtual int writeHeader(const LUM_CString &description, const LUM_CString &application,
                          unsigned long version, unsigned int buildNumber);

  LUM_CFile *getFile();

private:
  int handleFileSizeExceeded();
  LUM_CString backupName(unsigned int number) const;
  // A rotated log starts as an empty file with the permission bits the log had before (a
  // private log stays private); false when the log's bits cannot be read.
  static bool permissionsOf(const LUM_CString &path, unsigned int &mode);
  static void createWithPermissions(const LUM_CString &path, unsigned int mode);

  LUM_CFile *m_pFile;
  unsigned int m_maxSizeKB;
  unsigned int m_numberOfBackups;
  LUM_CString m_folder;
  LUM_CString m_baseName;
  LUM_CString m_extension;
  LUM_CString m_path;
  std::recursive_mutex m_lock; // serialises writeLine and the rotation it starts
  bool m_bWriteHeader;
  LUM_CString m_description;
  LUM_CString m_application;
  unsigned long m_version;
  unsigned int m_buildNumber;
};
