// The notification windows (pagers): small popups that stand in a stack in the screen's
// bottom-right corner. The pager manager creates, files, stacks, updates and destroys them;
// a pager never deletes itself, its close path tells the engine (notifyPagerManager).
#pragma once

#include <afxwin.h>
#include <afxcoll.h>

class CAppEngine;
class CUIScheme;

class CfrmPager : public CWnd {
public:
  // Anchor flags of moveTo: x is the right edge, y the bottom edge; both bits of a pair centre.
  static constexpr UINT ANCHOR_RIGHT = 2;
  static constexpr UINT ANCHOR_BOTTOM = 8;

  CfrmPager();
  ~CfrmPager() override;

  // Creates the popup; `user` is the member whose updates the pager follows (-2 for none).
  virtual BOOL Create(int user, CAppEngine *engine, UINT id, CUIScheme *scheme);
  // Lays out the kind's buttons and controls for its current mode.
  virtual void fill();
  virtual void setValue(UINT value);
  // What the countdown runs at 0.
  virtual void defaultAction();
  virtual void finish();
  virtual void setState(int state);
  // Whether the pager's kind waits for an answer (chat, meeting, resource, overwrite).
  virtual bool needsReply() const { return false; }

  // 1 while docked (from creation until the user drags the pager).
  int getPagerId() const { return m_nDocked; }
  void setDocked(int docked) { m_nDocked = docked; }
  bool isActive() const { return m_bActive; }
  void setActive(bool active) { m_bActive = active; }
  int getFollowedUser() const { return m_nUser; }
  UINT getId() const { return m_uId; }
  void startFlashing();
  void onUserUpdate(int user, const CString &name);
  void moveTo(int x, int y, UINT anchor);
  POINT getPosition() const { return m_position; }
  void setCaption(const CString &text);
  void setMessageText(const CString &text, int id, BOOL wrap);
  void setHeaderText(const CString &text);
  void setButtons(int shown);
  void setIcon(HICON icon);
  // The two pictures of a sticky note; an empty path is ignored.
  void setFirstButtonText(const CString &path);
  void setSecondButtonText(const CString &path);
  void startCountdown(int seconds);

protected:
  // A line "gui <class>::<call> <values>" for the tests' transcript.
  void report(const CString &call, const CString &values = CString()) const;
  virtual const char *className() const { return "CfrmPager"; }

  CAppEngine *m_pEngine = nullptr;
  int m_nUser = -2;
  UINT m_uId = 0;
  int m_nDocked = 1;
  bool m_bActive = true;
  POINT m_position{0, 0};
  UINT m_uAnchor = 0;
  CString m_strCaption;
};

// Base of the pagers that show a transaction's rows with progress bars.
class CfrmPagerProgress : public CfrmPager {
public:
  // The pager's width in pixels (default 200).
  void setTransactionHandle(int width);
  // Mode 0 waits for the local user's answer, 1 and 2 show a status.
  void setTransaction(int mode, const CString &peer, int handle, int count);
  int addItem(const CString &name, int user);
  void markItemResponding(int user);
  BOOL advanceItemProgress(const CString &name);
  BOOL setItemProgress(const CString &name, int count);
  // item -1: every row.
  void setItemProgressPos(int item, int position);
  void setItemStatusText(int item, const CString &text);
  void completeItem(int item);
  void completeItemWithErrors(int item);
  void showConnectionLost();
  void showDenied();
  void showCancelled();
  void showTimedOut();
  void setMode1();
  void setMode2();
  int getMode() const { return m_nMode; }

protected:
  const char *className() const override { return "CfrmPagerProgress"; }
  int m_nMode = 0;
  int m_nWidth = 200;
};
