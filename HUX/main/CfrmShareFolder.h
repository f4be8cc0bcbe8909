// "Shared Folders": the folders the local user shares, and "Add Shared Folder", the dialog in
// which one share's folder, name, permissions and default drive are chosen. Sharing is
// asynchronous: the manager waits, disabled, for the status of its request.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include "CfrmSharingManager.h"
#include "LUM_MMS_IResourceMgr.h"

class CfrmAddShareDlg : public CDialog {
public:
  enum { IDD = 1103 };
  enum { ID_PATH = 2321, ID_BROWSE = 2322, ID_NAME = 2323, ID_READONLY = 2324, ID_READWRITE = 2325, ID_DRIVES = 2326 };

  explicit CfrmAddShareDlg(CWnd *parent);

  void setDriveNames(const CStringArray &names, const CString &defaultDrive);
  void setShareName(const CString &name) { m_strShareName = name; }
  void setFolderPath(const CString &path) { m_strFolderPath = path; }
  void setAccessMode(LUM_MMS_EResourcePermissions mode);
  void setModifyMode(int modify) { m_bModify = modify != 0; }
  CString getShareName() const;
  CString getFolderPath() const { return m_strFolderPath; }
  CString getDefaultDrive() const { return m_strDefaultDrive; }
  LUM_MMS_EResourcePermissions getAccessMode() const { return m_eAccessMode; }
  bool isModified() const { return m_bModified; }
  bool isPermissionChanged() const { return m_bPermissionChanged; }

  // A folder the browser gave: its path, and its last part (at most 80 characters) as the name.
  void takeFolder(const CString &path);
  // The share name from a path: the text after its last '\\', '/' or ':', cut at 80 characters.
  static CString shareNameOf(const CString &path);

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnChangeName();
  afx_msg void OnBrowse();
  afx_msg void OnReadOnly();
  afx_msg void OnReadWrite();
  afx_msg void OnDriveChange();
  DECLARE_MESSAGE_MAP()

private:
  void updateOk();
  void showData();
  bool m_bShowing = false;

  CString m_strShareName, m_strFolderPath, m_strDefaultDrive;
  LUM_MMS_EResourcePermissions m_eAccessMode = LUM_MMS_EResourcePermissions_READ_ONLY;
  int m_nAccessRadio = 0;
  bool m_bModify = false, m_bModified = false, m_bPermissionChanged = false;
  CStringArray m_driveNames;
};

class CfrmShareFolder : public CfrmSharingManager {
public:
  enum { IDD = 1102 };
  enum { ID_LIST = 2331, ID_ADD = 2332, ID_MODIFY = 2333, ID_REMOVE = 2334, ID_ACCESS = 2335, ID_CLOSE = 2336 };

  static bool isOpen();
  // The one manager, created when none is open.
  static CfrmShareFolder *getInstance();
  void onShareRequestStatus(const CShareRequestStatusRecord &record);

protected:
  CfrmShareFolder();
  BOOL OnInitDialog() override;
  void PostNcDestroy() override;
  afx_msg void OnAdd();
  afx_msg void OnModify();
  afx_msg void OnRemove();
  afx_msg void OnModifyAccessCtrlList();
  afx_msg void OnClose2336();
  afx_msg void OnItemChanged(NMHDR *header, LRESULT *result);
  afx_msg void OnDblClk(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  void insertRow(int index, const LUM_MMS_TSharedResource &record) override;
  void updateButtons();
  void getDrives(CStringArray &names, CString &next);
};
