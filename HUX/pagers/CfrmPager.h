// The notification windows (pagers): small always-on-top popups that stand in a stack in the
// work area's bottom-right corner. The pager manager creates, files, stacks, updates and
// destroys them; a pager never deletes itself, its close path tells the engine
// (notifyPagerManager). The base owns the window, its seven child controls, the whole layout
// (there is no dialog template), the flash and countdown timers, the buttons, the picture and
// the progress rows of the transfer kinds.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>
#include <afxcoll.h>

#include "CfrmPagerLayout.h"
#include "NEB_CButton.h"
#include "NEB_CEdit.h"
#include "NEB_CHeaderCtrl.h"
#include "NEB_CImagePreview.h"
#include "NEB_CStatic.h"

class CAppEngine;
class CGSI;
class CUIScheme;

// One progress row of a transfer pager; owned by the pager.
struct USER_PROGRESS {
  int id = -1; // -1: a row without a label
  int active = 0;
  int count = 0;
  NEB_CStatic label;
  NEB_CStatic status;
  NEB_CStatic counter;
  CProgressCtrl bar;
};

class CfrmPager : public CWnd {
public:
  // Anchor flags of moveTo: x is the right edge, y the bottom edge; both bits of a pair centre.
  static constexpr UINT ANCHOR_RIGHT = 2;
  static constexpr UINT ANCHOR_BOTTOM = 8;
  // Control ids of the children.
  enum {
    IDC_HEADER = 2278,
    IDC_CREATED = 2279,
    IDC_COUNTDOWN = 2280,
    IDC_MESSAGE = 2281,
    IDC_DETAIL = 2282,
    IDC_INFO = 2283,
    IDC_BANNER = 2327,
    IDC_PICTURE = 2198
  };
  enum { TIMER_FLASH = 4451, TIMER_COUNTDOWN = 4545 };

  explicit CfrmPager(CGSI *facade = nullptr);
  ~CfrmPager() override;

  // Creates the popup; `user` is the member whose security level the banner shows (-2: none).
  virtual BOOL Create(int user, CAppEngine *engine, UINT key, CUIScheme *scheme);
  // The kind builds its buttons (and sets the transaction-active flag) from its state.
  virtual void updateButtons();
  // The peer cancelled (row id).
  virtual void peerCancelled(int id);
  // The countdown ran out: the kind's default action.
  virtual void timeOut();
  // The transfer ended; and the peer refused the permission (row id). Bodies in the progress kinds.
  virtual void completed();
  virtual void permissionRefused(int id);

  // A diagnostic hook: every operation the manager calls is reported to it first, with its
  // values as text (none by default; the engine host's stand-ins of kinds still to come print).
  typedef void (*CallObserver)(const CfrmPager &pager, const char *operation, const CString &values);
  static void setCallObserver(CallObserver observer);

  // Whether the pager stands for a transaction that has not ended.
  bool needsReply() const { return isTransactionActive(); }
  bool isTransactionActive() const { return m_bTransactionActive != 0; }
  int isDocked() const { return m_nDocked; }
  bool isActive() const { return m_nCountdown != 0; }
  int getUser() const { return m_nUser; }
  UINT getKey() const { return m_uKey; }
  int getState() const { return m_nState; }

  void setCaption(const CString &text);
  void setMessageText(const CString &text, int lineCount, BOOL framed);
  void setDetailText(const CString &text, int lineCount, BOOL framed);
  void setPicture(const CString &path);
  void setPictureFile(const CString &path);
  void showInfoLine(int shown);
  void setInfoLine(const CString &text);
  void setIcon(HICON icon);
  void setWidth(int pixels);
  int addButtonIcon(HICON icon);
  void createButtons(const CStringArray &labels, const CUIntArray &icons, const CUIntArray &ids);
  void enableButton(UINT id, BOOL enable);
  void startCountdown(int seconds);
  void stopCountdown();
  void startFlashing();
  void moveTo(int x, int y, UINT flags);
  void onUserUpdate(int user, const CString &name);
  // The manager docks a pager again (the header's snap button).
  void dock();
  // Asked before the manager destroys the pager: a pager inside a dialog of its own (a file or
  // folder chooser) ends that dialog as cancelled and goes itself once the dialog's loop has
  // returned (true); false: destroy it now.
  virtual bool closeAfterOwnDialog() { return false; }
  // Ends the dialogs and boxes this window owns with the result given.
  void endOwnedDialogs(INT_PTR result);

  // What the window shows, for the engine host's report and the tests.
  const CfrmPagerLayout::Result &layout() const { return m_layout; }
  int getCountdown() const { return m_nCountdown; }
  int getFlashCount() const { return m_nFlashCount; }
  int getDivisor() const { return m_nDivisor; }
  SIZE getPictureSize() const { return SIZE{m_nPictureWidth, m_nPictureHeight}; }
  const CString &getPicturePath() const { return m_strPicturePath; }
  const CString &getPictureFile() const { return m_strPictureFile; }
  CString getCaption() const;
  CString getBannerText() const { return m_banner.GetSafeHwnd() ? m_banner.getFullText() : CString(); }
  CString getCountdownText() const;
  CString getMessageText() const { return m_strMessage; }
  CString getDetailText() const { return m_strDetail; }
  CString getInfoText() const { return m_strInfo; }
  bool isInfoShown() const { return m_bInfoShown != 0; }
  int getButtonCount() const { return int(m_buttons.GetSize()); }
  NEB_CButton *getButton(int index) const { return m_buttons[index]; }
  int getRowCount() const { return int(m_rows.GetSize()); }
  USER_PROGRESS *getRow(int index) const { return m_rows[index]; }
  NEB_CHeaderCtrl &header() { return m_header; }
  NEB_CEdit &messageControl() { return m_message; }
  NEB_CEdit &detailControl() { return m_detail; }
  NEB_CImagePreview &pictureControl() { return m_picture; }
  COLORREF headerBackColor() const { return m_headerBack; }
  int getPositionFlags() const { return m_nPositionFlags; }
  // The header button that docks the pager again (shown while it is undocked).
  bool hasSnapButton() { return m_header.GetSafeHwnd() != nullptr && m_header.getButton(0) != nullptr; }
  // A click on the picture, as the control reports it.
  void clickPicture();

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

  void relayout();
  void traced(const char *operation, const CString &values = CString()) const;
  // A click on a link of the message or detail text (the control's id).
  virtual void linkClicked(UINT, const NEB_NMEDITLINK &) {}
  // Posts "WM_NEB_SHELLOPEN" with a heap copy of the text to the engine window.
  void postShellOpen(const CString &target);
  BOOL setMessageControl(NEB_CEdit &control, CString &stored, const CString &text, BOOL framed);
  bool updateBanner();

  CGSI *m_pFacade;
  CAppEngine *m_pEngine = nullptr;
  CUIScheme *m_pScheme = nullptr;
  COLORREF m_background;
  UINT m_uKey = 0;
  int m_nUser = -2;
  BYTE m_bTransactionActive = 0;
  int m_nState = 0;
  int m_nPeer = -2;
  CString m_strPeer;
  int m_nItemTotal = 0;
  int m_nCountdown = 0;
  UINT m_uShellOpen = 0;
  HBRUSH m_hBackground = nullptr;
  HBRUSH m_hBanner = nullptr;
  RECT m_bannerRect{0, 0, 0, 0};

  NEB_CHeaderCtrl m_header;
  NEB_CStatic m_created;
  NEB_CStatic m_countdown;
  NEB_CStatic m_banner;
  NEB_CImagePreview m_picture;
  NEB_CEdit m_message;
  NEB_CStatic m_info;
  CArray<USER_PROGRESS *, USER_PROGRESS *> m_rows;
  NEB_CEdit m_detail;
  CArray<NEB_CButton *, NEB_CButton *> m_buttons;
  CUIntArray m_separators;
  UINT m_uNextRowId = 10000;
  int m_nPositionX = 0, m_nPositionY = 0;
  WORD m_nPositionFlags = 5;
  int m_nWidth = 0, m_nHeight = 0;
  CImageList m_buttonImages;
  int m_nLineHeight = 13, m_nCountdownWidth = 60;
  CString m_strCountdownPrefix;
  int m_bInfoShown = 0;
  int m_nMessageLines = -1, m_nDetailLines = -1;
  CString m_strPicturePath, m_strPictureFile;
  int m_nPictureWidth = 0, m_nPictureHeight = 0;
  int m_nDivisor = 1;
  int m_nFlashCount = 0;
  int m_nDocked = 1;
  int m_nPreferredWidth = 200;

private:
  int onCreate();
  void onDestroy();
  void onTimer(UINT_PTR id);
  BOOL eraseBackground(HDC dc);
  HBRUSH controlColor(HDC dc, HWND control);
  void onMoving();
  void colourHeader();
  void applyLayout(const CfrmPagerLayout::Result &result);
  void gatherLayout(CfrmPagerLayout::Input &input);
  bool measurePicture(const CString &path, SIZE &shown, int &divisor);
  void showPicture(const CString &path);
  void destroyChildren();
  void onNotify(NMHDR *header);

  CfrmPagerLayout::Result m_layout;
  COLORREF m_headerBack = 0;
  CString m_strMessage, m_strDetail, m_strInfo;
  bool m_bPictureShown = false;
};

// Base of the pagers of a transaction between two peers: the transaction states and the
// progress rows, with the default answers to the service events the manager forwards.
class CfrmPagerProgress : public CfrmPager {
public:
  // Transaction states.
  enum {
    STATE_SENDING = 0,   // the local user's request: waiting for the peer, or sending
    STATE_ENDED = 2,     // the local user's transaction ended
    STATE_ASKED = 3,     // a peer's request waits for the local user's answer
    STATE_RUNNING = 4,   // accepted; the transfer runs
    STATE_TIMED_OUT = 5, // the request timed out
    STATE_FINISHED = 6   // the accepted or answered transaction ended
  };

  explicit CfrmPagerProgress(CGSI *facade = nullptr);

  void peerCancelled(int id) override;
  void completed() override;
  void permissionRefused(int id) override;

  // Request kind 0: a peer's request (state 3); 1: already accepted (4); other: the local user's (0).
  void setTransaction(int requestKind, const CString &peerText, int peer, int itemTotal);
  void addItem(const CString &label, int id);
  void markItemResponding(int id);
  BOOL setItemProgress(int id, int n);
  BOOL advanceItemProgress(int id);
  void completeItem(int id);
  void finishItem(int id);
  void completeItemWithErrors(int id);
  // id -1: every active row.
  void setItemProgressPos(int id, int position);
  int getItemProgressPos(int id);
  void setItemStatusText(int id, const CString &text);
  void endItem(int id, const CString &text);
  void cancelActiveItems();
  void advanceActiveItems();
  void showConnectionLost(int id);
  void showDenied(int id);
  void showCancelled(int id);
  void showTimedOut(int id);

  int getItemTotal() const { return m_nItemTotal; }
  const CString &getPeerText() const { return m_strPeer; }
  int getPeer() const { return m_nPeer; }
  // The row an id finds: -2 is the only row, or a row whose id is -2.
  USER_PROGRESS *findRow(int id) const;

protected:
  void setState(int state) { m_nState = state; }
  void updateCounter(USER_PROGRESS *row);
};
