// A notification (pager) window of the frame: a child in the frame's list of floaters, with a
// floating copy shown while the focus is outside the program, and its own countdown. The frame
// fills it with a marked-up text, an icon, buttons and the users and strings its answer needs.
#pragma once

#include "afxwin.h"

#include <vector>

// One button of a pager: its control id, caption (usually empty) and icon of the shared list.
struct CPagerButton {
  UINT id = 0;
  CString caption;
  int icon = 0;
};

class CCEPagerWnd : public CWnd {
public:
  // A floater of the kind about that request and user, counting down on the frame timer.
  CCEPagerWnd(int kind, DWORD request, DWORD user, UINT_PTR timerId);
  ~CCEPagerWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

  int getKind() const;
  DWORD getKey() const;
  // Hides the child and its floating copy.
  void hidePager();
  void showFloatingCopy();
  void hideFloatingCopy();
  // One step of the countdown, on the frame timer of that id.
  void countdownStep(UINT_PTR timerId);

  // -- the content the frame gives
  void setText(const CString &text, int icon);
  void setImage(const CString &path);
  void setButtons(const CPagerButton *buttons, int count);
  void setFlashing(int on);
  void setCountdown(int seconds);
  void enableButton(UINT id, BOOL enable);
  // Returns the previous maximum; -1 is none.
  int setMaxHeight(int pixels);

  const CString &getText() const { return m_strText; }
  int getIcon() const { return m_nIcon; }
  const CString &getImage() const { return m_strImage; }
  const std::vector<CPagerButton> &getButtons() const { return m_aButtons; }
  BOOL isButtonEnabled(UINT id) const;
  int isFlashing() const { return m_nFlashing; }
  // Whole seconds left; 0 is no countdown.
  int getCountdown() const { return m_nCountdown / 2; }
  int getMaxHeight() const { return m_nMaxHeight; }

  DWORD m_hRequest = 0;
  DWORD m_hUser = DWORD(-2);
  int m_nKind = 0;
  // The users and strings the frame's answer needs; the user who caused the pager first.
  std::vector<unsigned int> m_aUsers;
  std::vector<CString> m_aStrings;

private:
  CString m_strText;
  int m_nIcon = 0;
  CString m_strImage;
  std::vector<CPagerButton> m_aButtons;
  std::vector<UINT> m_aDisabled;
  int m_nFlashing = 0;
  // Half seconds.
  int m_nCountdown = 0;
  int m_nMaxHeight = -1;
};
