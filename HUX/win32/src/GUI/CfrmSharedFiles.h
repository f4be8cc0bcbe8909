// The browser of one peer's shared folders.
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"
#include "GSI_Records.h"

class CAppEngine;
class CUIScheme;

class CfrmSharedFiles : public CWnd {
public:
  CfrmSharedFiles(CUIScheme *scheme, const CString *documents);
  virtual BOOL create(CAppEngine *engine, const CUserInfo &peer);
  void show(int command);
  void onFolderContents(const CString &folder, const CList<CFileAttributes, const CFileAttributes &> &entries,
                        BYTE writeable);
  void onListProgress(LPARAM progress);
  void onFolderMissing(const CString &folder);
  void onNoPermission();
  void onListReset();

protected:
  void PostNcDestroy() override;

private:
  // The constructor takes no engine, so this stays null at least until create, which is handed one
  // together with the peer. Code that can run before create has to allow for the null pointer.
  CAppEngine *m_pEngine = nullptr;
  CUserInfo m_peer;
};
