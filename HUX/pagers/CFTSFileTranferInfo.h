// One item of a file transfer pager: what was offered or sent, and what became of it.
#pragma once

#include <afx.h>

struct CFTSFileTranferInfo {
  // The file name (incoming) or the full path (outgoing).
  CString m_strName;
  // Copied from the offer's file record: only items with 1 (folders) take a status text.
  BYTE m_bFlag = 0;
  // Where the received file was stored, or the item's status text.
  CString m_strSavedPath;
  // The file was saved completely.
  int m_bReceived = 0;
  // The file was saved or got a status.
  int m_bTouched = 0;
};
