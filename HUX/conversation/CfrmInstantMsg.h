// The Sticky Note window: the note the local user writes to one or more users, or to everybody
// reachable (Broadcast), with at most one picture: a .bmp file or a drawing. It only composes
// and sends (through the engine); after a send it closes itself.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include "CUserInfo.h"
#include "LUM_MMS_IService.h"
#include "NEB_CDrawFrame.h"
#include "NEB_CImagePreview.h"
#include "NEB_CInkTextInput.h"
#include "NEB_CListCtrl.h"
#include "NEB_CXPButton.h"

#include <memory>

class CAppEngine;
class CUIScheme;

class CfrmInstantMsg : public CDialog {
public:
  enum {
    IDD = 621,
    ID_ADD_USERS = 2001,
    ID_REMOVE_USERS = 2002,
    ID_BROADCAST = 2003,
    ID_CHANGE = 2004,
    ID_REMOVE = 2005,
    ID_SEND = 2006,
    ID_MESSAGE = 2007,
    ID_LIST = 2008,
    ID_PREVIEW = 2009,
    ID_TRANSCRIBE = 2010,
    ID_IMPORT = 2011,
    ID_INK = 2012,
    ID_DRAW = 2013,
    ID_ERASE = 2014
  };
  static constexpr int kTextLimit = 300;

  CfrmInstantMsg(CWnd *mainWindow, CUIScheme *scheme);
  ~CfrmInstantMsg() override;
  virtual BOOL create(CAppEngine *engine);
  void addUsers(const CUserInfoList &users);
  void addUser(const CUserInfo &user);

  // Set by the engine before create: a text to start the note with.
  CString m_strText;
  int m_nNumber = -2;

  // What the window holds, for its tests.
  NEB_CListCtrl &recipients() { return m_list; }
  NEB_CInkTextInput &pane() { return m_pane; }
  NEB_CImagePreview &preview() { return m_preview; }
  NEB_CDrawFrame &drawFrame() { return m_drawFrame; }
  bool broadcast() const { return m_bBroadcast; }
  bool imageAttached() const { return m_bImageAttached; }
  bool imageDrawn() const { return m_bImageDrawn; }
  const CString &imageFile() const { return m_strImageFile; }
  SIZE imageSize() const { return SIZE{m_nImageWidth, m_nImageHeight}; }
  int scale() const { return m_nScale; }
  // A picture file as the import button's dialog gives it.
  void attachImageFile(const CString &path);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  // Escape closes a note that holds nothing yet; one with text, ink or a picture stays open.
  void OnCancel() override;
  void DoDataExchange(CDataExchange *dx) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *info);
  afx_msg LRESULT OnWindowPosChangingMsg(WPARAM, LPARAM lParam);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnAddUsers();
  afx_msg void OnRemoveUsers();
  afx_msg void OnBroadcast();
  afx_msg void OnChange();
  afx_msg void OnRemove();
  afx_msg void OnSend();
  afx_msg void OnImport();
  afx_msg void OnDraw();
  afx_msg void OnInkToggle();
  afx_msg void OnTranscribe();
  afx_msg void OnEraseInk();
  afx_msg void OnTextChange();
  afx_msg void OnListSelChanged(NMHDR *, LRESULT *result);
  afx_msg void OnPreviewLoaded(NMHDR *, LRESULT *result);
  afx_msg void OnPreviewLoadFailed(NMHDR *, LRESULT *result);
  afx_msg void OnPreviewRendered(NMHDR *, LRESULT *result);

private:
  bool hasContent();
  // Nothing typed, inked or attached: closing it loses nothing.
  bool isBlank();
  void updateSend();
  void updateUserButtons();
  void updateImageButtons();
  void layout();
  void setBroadcast(bool on);
  void addByHandle(UINT user);
  void onUserUpdate(const LUM_MMS_TUserInfo *user);
  void onDrawClose();
  void onDrawSend();
  void resetDrawing();
  void attachPicture(SIZE picture, bool drawn);
  void growBy(int height);
  bool forceRoom() const;
  bool dialogsOnTop() const;
  CString chooseImageFile();
  // The picture copied into the temporary folder; false (with the box shown) when it cannot be.
  bool copyPicture(bool sendInk, CString &copy);
  void sendNote();

  CAppEngine *m_pEngine = nullptr;
  CWnd *m_pMainWnd = nullptr;
  CUIScheme *m_pScheme = nullptr;
  NEB_CListCtrl m_list;
  NEB_CInkTextInput m_pane;
  NEB_CImagePreview m_preview;
  NEB_CDrawFrame m_drawFrame;
  NEB_CXPButton m_transcribe, m_import, m_ink, m_draw, m_erase;
  CButton m_addUsers, m_removeUsers, m_broadcastCheck, m_change, m_remove, m_send;
  CToolTipCtrl m_tips;
  CUIntArray m_savedRecipients;
  bool m_bBroadcast = false;
  bool m_bImageAttached = false;
  bool m_bImageDrawn = false;
  CString m_strImageFile;
  int m_nImageWidth = 0, m_nImageHeight = 0;
  int m_nScale = 1;
  int m_nSnapshot = -1;
  bool m_bDragging = false;
  CPoint m_dragOrigin;
  bool m_bInitialised = false;
  UINT m_uUserUpdate = 0, m_uDrawClose = 0, m_uDrawSend = 0, m_uHyperlink = 0, m_uShellOpen = 0;
};
