// The File Transfer window: up to 10 recipients, the files and folders to send them and a short
// message, handed to the engine as one send-files action. Modeless; it deletes itself once its
// window is gone.
#pragma once

#include <afxwin.h>
#include <shellapi.h>

#include "CUserInfo.h"
#include "HUX_CTransferDialog.h"
#include "NEB_CXPButton.h"

#include <string>
#include <unordered_map>

class CAppEngine;
class CUIScheme;
class NEB_CInkTextInput;
class NEB_CListCtrl;

class CfrmFTS : public HUX_CTransferDialog {
public:
  enum { IDD = 1211 };
  enum { MAX_USERS = 10, MAX_ITEMS = 65535 };
  // Controls of the template and those made when the window opens.
  enum {
    ID_ADD_USERS = 2401, ID_REMOVE_USERS, ID_ADD_FILES, ID_REMOVE_FILES, ID_SEND, ID_CANCEL, ID_MESSAGE,
    ID_USERS_LIST, ID_FILES_LIST, ID_INK_TOGGLE, ID_ERASE_INK
  };

  // `lastFolder`: the engine's text naming where the file chooser opens; every window updates it.
  CfrmFTS(CUIScheme *scheme, CString *lastFolder);
  ~CfrmFTS() override;
  virtual BOOL create(CAppEngine *engine);
  // Adds the users in order up to the first one refused.
  void addUsers(const CUserInfoList &users);
  // The own vCard file in the list, with its message.
  void addMyVCard();
  // False when the user is refused (no name, or the list is full).
  bool addUser(const CUserInfo &user);
  // False when the path is refused (empty, or the list is full); a name already listed is
  // reported and skipped, which is not a refusal.
  bool addFile(const CString &path);
  // Adds the paths in order up to the first one refused, as a drop or a choice of files does.
  void addFiles(const CStringArray &paths);

  NEB_CListCtrl *usersList() const { return m_pUsers; }
  NEB_CListCtrl *filesList() const { return m_pFiles; }
  NEB_CInkTextInput *messagePane() const { return m_pMessage; }
  // The full paths of the listed items in list order.
  void getFilePaths(CStringArray &paths) const;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void sizeLimits(POINT &minimum, POINT &maximum) const override;
  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnAddUsers();
  afx_msg void OnRemoveUsers();
  afx_msg void OnAddFiles();
  afx_msg void OnRemoveFiles();
  afx_msg void OnSend();
  afx_msg void OnCancelButton();
  afx_msg void OnInkToggle();
  afx_msg void OnEraseInk();
  afx_msg void OnListSelChanged(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  void updateButtons();
  void layout();
  bool inkMode() const;
  CUserInfo userAt(int row) const;
  void onDropFiles(HDROP drop);
  void onUserUpdate(WPARAM record);
  void removeSelected(NEB_CListCtrl *list, bool files);
  void deleteFileItems();

  CUIScheme *m_pScheme = nullptr;
  CString *m_pLastFolder = nullptr;
  CAppEngine *m_pEngine = nullptr;
  NEB_CListCtrl *m_pUsers = nullptr;
  NEB_CListCtrl *m_pFiles = nullptr;
  NEB_CInkTextInput *m_pMessage = nullptr;
  NEB_CXPButton m_inkToggle;
  NEB_CXPButton m_eraseInk;
  CButton m_addUsers, m_removeUsers, m_addFiles, m_removeFiles, m_send, m_cancel;
  // Listed names (the part after the last '/') to their items: a duplicate is found at once,
  // however many items the list holds.
  std::unordered_map<std::string, int> m_names;
  int m_nextFileSlot = 0; // the list's slot after the last item: adding never searches for a free one
  bool m_bInitialised = false;
  UINT m_uUserUpdate = 0;
};
