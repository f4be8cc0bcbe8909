// The browser of one peer's shared folder: a folder tree, the entries of the chosen folder, and
// commands to fetch files from the peer, open a subfolder, refresh, go up and put local files
// into the peer's folder. Listings are asked through the engine and arrive later through
// CFileShareMgr. Modeless; it deletes itself once its window is gone. User-interface thread only.
//
// Peer-side paths keep the service's '\' separators: a folder's path begins and ends with one,
// the root's is "\".
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include "CUserInfo.h"
#include "GSI_Records.h"
#include "HUX_CTransferDialog.h"
#include "NEB_CCmdBar.h"
#include "NEB_CDropTarget.h"
#include "NEB_CXPButton.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CAppEngine;
class CUIScheme;
class HUX_CMultiCtrl;
struct LUM_MMS_TUserInfo;

class CfrmSharedFiles : public HUX_CTransferDialog {
public:
  enum { IDD = 1301, IDR_MENU = 1303, IDD_PROGRESS = 1304 };
  enum {
    ID_FILES = 2701, ID_PUT_FILES, ID_GET_FILES, ID_CLOSE, ID_TREE, ID_REFRESH, ID_UP, ID_COMMAND_BAR,
    ID_MENU_REFRESH = 2711, ID_MENU_GET_FILES, ID_MENU_PUT_FILES, ID_MENU_CLOSE,
    ID_PROGRESS_TEXT = 2731, ID_PROGRESS_BAR
  };
  enum EColumn { COLUMN_NAME, COLUMN_SIZE, COLUMN_DATE, COLUMN_STATUS, COLUMN_COUNT };
  // Node data: confirmed by the latest listing, not yet confirmed, a child that only makes its
  // parent expandable.
  enum ENodeState { NODE_CONFIRMED = 0, NODE_UNCONFIRMED = 1, NODE_PLACEHOLDER = 2 };

  // `lastFolder`: the engine's text naming where the file chooser opens; every window updates it.
  CfrmSharedFiles(CUIScheme *scheme, CString *lastFolder);
  ~CfrmSharedFiles() override;
  virtual BOOL create(CAppEngine *engine, const CUserInfo &peer);
  void show(int command);

  // What the peer answered (CFileShareMgr hands each to the window of its peer).
  void onFolderContents(const CString &folder, const CList<CFileAttributes, const CFileAttributes &> &entries,
                        BYTE writeable);
  void onListProgress(LPARAM progress);
  void onFolderMissing(const CString &folder);
  void onNoPermission();
  void onListReset();
  // The peer went offline, or left before it answered: the browser waits for it to come back.
  void onUserOffline();

  // The local time the listings are stamped with (tests set their own).
  static std::function<void(SYSTEMTIME &)> &clock();
  // An entry name a peer may give: one path component, never a way to name another folder.
  static bool isAcceptableName(const CString &name);

  HUX_CMultiCtrl *folderTree() const;
  CListCtrl *fileList() const { return m_pFiles; }
  CWnd *progressBox() { return &m_progress; }
  bool isProgressShown() const { return m_bProgressShown; }
  // The peer-side path of a tree node; empty for none.
  CString nodePath(int node) const;
  int currentNode() const { return m_nCurrent; }
  int rootNode() const { return m_nRoot; }
  // The node with this path, or 0.
  int findNode(const CString &path) const;
  // Puts local paths into a folder of the peer as the window's drops and chooser do.
  void putPaths(const CStringArray &paths, const CString &destination);

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG *msg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void sizeLimits(POINT &minimum, POINT &maximum) const override;
  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnGetFiles();
  afx_msg void OnPutFiles();
  afx_msg void OnCloseButton();
  afx_msg void OnRefresh();
  afx_msg void OnUp();
  afx_msg void OnTreeSelChanged(NMHDR *header, LRESULT *result);
  afx_msg void OnTreeExpanded(NMHDR *header, LRESULT *result);
  afx_msg void OnFilesChanged(NMHDR *header, LRESULT *result);
  afx_msg void OnFilesDoubleClick(NMHDR *header, LRESULT *result);
  afx_msg void OnFilesFocus(NMHDR *header, LRESULT *result);
  afx_msg void OnColumnClick(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  class Tree;
  // What a row keeps of its entry; sorting reads the values, never the texts shown.
  struct Row {
    BYTE isFile = 0;
    int number = 0;
    unsigned long long size = 0;
    SYSTEMTIME time{};
    CString name, status;
  };

  // the tree
  int insertNode(const CString &text, const CString &path, ENodeState state, int parent, int after);
  void deleteNode(int node);
  void setNodeState(int node, ENodeState state);
  ENodeState nodeState(int node) const;
  void setNodeImage(int node, bool open);
  void updateTreeForFolder(const CString &folder, const CFileAttributes &entry);
  void deleteUnconfirmedNodes();
  void requestListing(int node);
  void selectNode(int node);
  // the list
  void addRow(const CFileAttributes &entry);
  int fileTypeImage(const CString &name);
  void deleteRows();
  Row *rowAt(int row) const;
  void sortRows();
  static int compareRows(LPARAM left, LPARAM right, LPARAM window);
  void showText(UINT textId, bool treeEnabled);
  void setFileImages(bool shown);
  void setNameColumnWidth(const CString &text);
  void fitDateColumn();
  // commands and state
  void updateGetFiles();
  void updatePutFiles();
  void setMenuItem(UINT command, bool enabled, const CString *text = nullptr);
  void openSelectedFolder();
  void getSelectedFiles();
  void onTreeDrop(WPARAM record);
  void onDropFiles(HDROP drop);
  void onUserUpdate(const LUM_MMS_TUserInfo *info);
  void showProgress(bool shown);
  CString currentPath() const;
  // window
  void layout();
  void registerTips();
  CString text(UINT id) const;

  CUIScheme *m_pScheme = nullptr;
  CString *m_pLastFolder = nullptr;
  CAppEngine *m_pEngine = nullptr;
  CString m_strPeerName;
  UINT m_uPeer = 0;
  Tree *m_pTree = nullptr;
  CListCtrl *m_pFiles = nullptr;
  CImageList m_folderImages; // closed folder 0, open folder 1
  HIMAGELIST m_hSystemImages = nullptr;
  int m_nSystemFolderImage = -1;
  std::unordered_map<std::basic_string<TCHAR>, int> m_nodes; // peer-side path to node
  std::unordered_map<std::basic_string<TCHAR>, int> m_typeImages; // extension to image, for one listing
  int m_nRoot = 0;
  int m_nCurrent = 0;
  CString m_strListingTime;
  int m_nSortColumn = -1;
  bool m_bAscending = true;
  bool m_bOpenFolderMode = false;
  bool m_bWriteable = true;
  bool m_bOfflineShown = false;
  bool m_bSharingDisabledShown = false;
  bool m_bNoPermission = false;
  bool m_bQuietTree = false; // the window changes the tree itself: no listing is asked
  CDialog m_progress;
  bool m_bProgressShown = false;
  CMenu m_menu;
  NEB_CCmdBar m_commandBar;
  NEB_CXPButton m_refresh, m_up;
  CButton m_putFiles, m_getFiles, m_close;
  CToolTipCtrl m_tips;
  NEB_CDropTarget m_treeTarget;
  bool m_bInitialised = false;
  UINT m_uUserUpdate = 0;
  UINT m_uTreeDrop = 0;
};
