// The shared-folders pane: one peer's shared folder, browsed through the file transfer
// service's listings. It starts no transfer: Get, Put and Close post
// "WM_SHAREDFILEDIALOGREPLY" to the frame, which reads the reply members. User-interface
// thread only.
#pragma once

#include "CEButtonTips.h"
#include "LUM_FTS_IService.h"
#include "LUM_MMS_Types.h"
#include "NEB_CButton.h"
#include "NEB_CInfoTip.h"
#include "NEB_CListCtrl.h"
#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

struct CEFtsSharedFileListRecord;

class CCESharedFoldersWnd : public CWnd {
public:
  CCESharedFoldersWnd();
  ~CCESharedFoldersWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // Shows the first user's shared root (no peer for an empty array).
  void openForUsers(const CDWordArray &users);

  // What a reply carries: the peer; for Get the remote paths; for Put the local paths and the
  // peer's folder they go to.
  unsigned int m_hUser = 0;
  CStringArray m_aSelectedFiles;
  CStringArray m_aPutFiles;
  CString m_strDestination;

  enum : unsigned int { NoPeer = unsigned(-2) };

  // For tests and the benchmark: the state and the controls.
  unsigned int peer() const { return m_hPeer; }
  const CString &folder() const { return m_strFolder; }
  bool canBrowse() const { return m_bCanBrowse; }
  NEB_CListCtrl &fileList() { return m_list; }
  NEB_CButton &getButton() { return m_btnGet; }
  NEB_CButton &putButton() { return m_btnPut; }
  NEB_CButton &upButton() { return m_btnUp; }
  NEB_CButton &detailsButton() { return m_btnDetails; }
  NEB_CButton &refreshButton() { return m_btnRefresh; }
  NEB_CButton &closeButton() { return m_btnClose; }
  NEB_CButton &userButton() { return m_btnUser; }
  NEB_CInfoTip &detailsTip() { return m_tip; }
  CString emptyText() const { return m_strEmptyText; }
  const CString &detailsText() const { return m_strDetails; }
  // The entry an item shows.
  const LUM_FTS_TFileShareInfo *entryAt(int index) const;

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void createControls();
  void showPeer(unsigned int hPeer);
  void readPeer();
  void updateState();
  void requestListing();
  void onListing(CEFtsSharedFileListRecord *record);
  void showListing(const CEFtsSharedFileListRecord &record);
  void emptyList();
  void setEmptyText(const CString &text);
  void insertEntry(const LUM_FTS_TFileShareInfo &entry);
  void onItemTapped(int index);
  void updateButtons();
  void updateUp();
  CString parentFolder() const;
  CString remotePath(const CString &name) const;
  bool isFolderItem(int index) const;
  void selectedItems(CUIntArray &out) const;
  void OnGet();
  void getFiles();
  void OnPut();
  void OnUp();
  void OnDetails();
  void OnChooseUser();
  void OnClose();
  void forgetPeer();
  void sendLeftOut(CStringArray &leftOut, BOOL getting);
  void postReply(UINT id);
  unsigned long long freeBytes() const;
  void layout();
  void paintHeader(CDC &dc, const CRect &client);

  CWnd *m_pFrame = nullptr;
  LUM_FTS_IService *m_pFTS = nullptr;
  unsigned int m_hPeer = NoPeer;
  LUM_MMS_TUserInfo m_peerInfo{};
  _LC_ITEMINFO m_peerItem;
  CString m_strFolder;
  bool m_bWritable = false;
  bool m_bCanBrowse = false;
  bool m_bFolderSelected = false;
  CString m_strEmptyText;
  CString m_strDetails;

  NEB_CButton m_btnClose;
  NEB_CButton m_btnUser;
  NEB_CListCtrl m_list;
  NEB_CButton m_btnDetails;
  CEButtonTips m_tips;
  NEB_CButton m_btnRefresh;
  NEB_CButton m_btnUp;
  NEB_CButton m_btnPut;
  NEB_CButton m_btnGet;
  NEB_CInfoTip m_tip;
  CBrush m_brBody;
  CBrush m_brGrey;
};
