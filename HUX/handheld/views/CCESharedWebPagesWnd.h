// The shared-web-pages pane: the web pages one peer shares, kept in step with the resource
// manager's change events, and opened in the browser. Close posts
// "WM_SHAREDWEBPAGEDIALOGREPLY" to the frame. User-interface thread only.
#pragma once

#include "LUM_MMS_IResourceMgr.h"
#include "LUM_MMS_Types.h"
#include "NEB_CButton.h"
#include "NEB_CListCtrl.h"
#include "NEB_CMultiCtrl.h"
#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

#include <vector>

class CCESharedWebPagesWnd : public CWnd {
public:
  CCESharedWebPagesWnd();
  ~CCESharedWebPagesWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // Lists the first user's pages (none for an empty array).
  void openForUsers(const CDWordArray &users);

  enum : unsigned int { NoPeer = unsigned(-2) };
  // Whether an address may go to the browser: http or https with something after the scheme.
  static bool isWebPageAddress(const CString &address);

  // For tests and the benchmark.
  unsigned int peer() const { return m_hPeer; }
  NEB_CMultiCtrl &pageList() { return m_list; }
  NEB_CButton &openButton() { return m_btnOpen; }
  NEB_CButton &closeButton() { return m_btnClose; }
  NEB_CButton &userButton() { return m_btnUser; }
  // The listed pages' names and resource handles, in list order.
  std::vector<CString> pageNames() const;
  std::vector<unsigned int> pageHandles() const;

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
  void readPeer();
  std::vector<LUM_MMS_TSharedResource> readPages() const;
  void fill();
  void onChange(unsigned int hPeer, int type);
  void addPage(const LUM_MMS_TSharedResource &page);
  int findPage(unsigned int hResource) const;
  std::vector<int> itemHandles() const;
  void openItem(int item);
  void updateOpen();
  void OnChooseUser();
  void OnClose();
  void layout();

  CWnd *m_pFrame = nullptr;
  LUM_MMS_IResourceMgr *m_pResourceMgr = nullptr;
  unsigned int m_hPeer = NoPeer;
  LUM_MMS_TUserInfo m_peerInfo{};
  _LC_ITEMINFO m_peerItem;
  NEB_CButton m_btnClose;
  NEB_CButton m_btnUser;
  NEB_CMultiCtrl m_list;
  NEB_CButton m_btnOpen;
  CBrush m_brBody;
  CBrush m_brGrey;
};
