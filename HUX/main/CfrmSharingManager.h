// What the "Shared Folders" and "Shared Printers" managers have in common: a report list of the
// user's shares of one kind, one request outstanding at a time (the manager disabled, usually
// under a progress window, until the status of that transaction comes), a new share's row put
// in name order, and closing, after which the window deletes itself.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include "GSI_Records.h"
#include "LUM_MMS_IResourceMgr.h"

#include <initializer_list>

class CfrmStaticText;

class CfrmSharingManager : public CDialog {
public:
  CListCtrl &list() { return m_list; }
  bool isWaiting() const { return m_bWaiting; }
  CfrmStaticText *progress() const { return m_pProgress; }

protected:
  struct Column {
    const TCHAR *title;
    int width;
  };

  CfrmSharingManager(UINT templateId, int listId, const char *className);
  // The modeless window over the desktop, listed in the main window's Window menu.
  bool open(const TCHAR *title);
  void DoDataExchange(CDataExchange *dx) override;
  void OnCancel() override;
  // Icons, the list's styles, images and columns, and a row for each of the user's shares of
  // this kind in the service's order; false without a resource manager or scheme.
  bool fillList(std::initializer_list<Column> columns, LUM_MMS_ENetworkShareType type);
  // The first selected row's record, when it can be read and the share can be removed.
  bool readSelected(LUM_MMS_TSharedResource &record);
  // Waits for this transaction's status, disabled; with a caption, under a progress window.
  void wait(unsigned int transaction, const TCHAR *caption, const TCHAR *text);
  // Whether this is the status awaited; when it is, the wait ends.
  bool endWaitFor(const CShareRequestStatusRecord &record);
  // The new share's row, inserted after every row whose name is not greater (case ignored),
  // selected alone.
  void addAndSelectItem(unsigned int resource);
  // Remove: the first selected share, after a Yes to the question; a refused call shows its box.
  void removeSelected(const TCHAR *question, const TCHAR *caption, const TCHAR *error, const TCHAR *progress);
  // Control Access: the access control dialog over this window; OK only traced.
  void controlAccess(const char *method, const char *modified);
  void close();
  void trace(const char *method, const char *text) const;
  virtual void insertRow(int index, const LUM_MMS_TSharedResource &record) = 0;
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CListCtrl m_list;

private:
  void destroyProgress();

  int m_nListId;
  const char *m_className;
  bool m_bWaiting = false;
  unsigned int m_hTransaction = 0;
  CfrmStaticText *m_pProgress = nullptr;
};
