// The INI override: a text file of nested sections that mirrors the registry sections of the
// preferences. Loaded once per process; a forced entry (":=") wins over the registry, an
// ordinary one ("=") only over the caller's default.
//
//   ; comment
//   [VREN]
//   TCPPort = 7600
//   UDPPort := 7600
//   [/VREN]
#pragma once

#include "LUM_CFile.h"
#include "LUM_CString.h"
#include "NEB_CTreeItr.h"
#include "win32_registry.h"

#include <string>

enum {
  NEB_CIniManager_BAD_SECTION_END = 5000,    // a closing line that does not name the open section
  NEB_CIniManager_CANNOT_ENTER_SECTION = 5001,
  NEB_CIniManager_NO_ROOT = 5002,            // no tree, or writeToRegistry before initialize
  NEB_CIniManager_CANNOT_CREATE_KEY = 5004
};

class NEB_CIniManager {
public:
  // The item of every tree node.
  class CRegEntry {
  public:
    enum { SECTION = 1, VALUE = 2 };
    LUM_CString m_name;
    LUM_CString m_value;
    int m_kind = SECTION;
    int m_forced = 0; // 1 for an entry written with ":="
  };

  enum ELineType {
    ELineType_EMPTY = 0,
    ELineType_COMMENT = 1,
    ELineType_SECTION_OPEN = 2,
    ELineType_SECTION_CLOSE = 3,
    ELineType_ENTRY = 4
  };

  static NEB_CIniManager *getInstance();
  // Loads and parses the file: 0, the file's open or read error, or 5000 to 5002.
  int initialize(const TCHAR *path);
  bool isInitialized() const { return m_bInitialized; }
  // section: names separated by backslashes. Names are found without regard to case.
  bool queryPreference(const LUM_CString &section, const LUM_CString &name, LUM_CString &value, int &forced);
  // Copies the tree below root\subKey: forced entries replace existing values, others only
  // fill in missing ones.
  int writeToRegistry(HKEY root, const LUM_CString &subKey);
  void shutdown();

private:
  NEB_CIniManager();
  NEB_CIniManager(const NEB_CIniManager &) = delete;
  NEB_CIniManager &operator=(const NEB_CIniManager &) = delete;
  virtual ~NEB_CIniManager();

  int parse(const std::string &bytes);
  static ELineType classify(const LUM_CString &line);

  bool m_bInitialized;
  NEB_CTreeNode<CRegEntry> *m_pRoot;
  LUM_CFile m_file;

  static NEB_CIniManager *m_pInstance;
};
