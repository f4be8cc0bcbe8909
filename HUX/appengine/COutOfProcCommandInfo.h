// A command that the automation object posts to the engine window for the main window: the
// command, and its values (owned by the record).
#pragma once

class COutOfProcCommandInfo {
public:
  COutOfProcCommandInfo() = default;
  COutOfProcCommandInfo(const COutOfProcCommandInfo &) = delete;
  COutOfProcCommandInfo &operator=(const COutOfProcCommandInfo &) = delete;
  ~COutOfProcCommandInfo() { delete[] m_pValues; }

  int m_nCommand = 0;
  int m_nValues = 0;
  int *m_pValues = nullptr;
};
