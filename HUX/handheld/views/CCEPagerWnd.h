// A notification (pager) window of the frame: a box in the kind's colour with an icon, a
// marked-up text, an optional picture, a row of buttons and an optional countdown. It lives as a
// child of the frame (the pane pager); most kinds also open a floating copy, a top-most pop-up
// across the top of the screen that mirrors it. The pager decides nothing: its buttons, links and
// the end of its countdown go to the frame. User-interface thread only.
#pragma once

#include "NEB_CButton.h"
#include "NEB_CEdit.h"
#include "NEB_CImagePreview.h"
#include "afxwin.h"

#include <memory>
#include <vector>

// One button of a pager: its control id, caption (usually empty) and icon of the shared list.
struct CPagerButton {
  UINT id = 0;
  CString caption;
  int icon = 0;
};

class CCEPagerWnd : public CWnd {
public:
  // A pager of the kind about that request and user, stepping on the frame's timer of that id.
  CCEPagerWnd(int kind, DWORD request, DWORD user, UINT_PTR timerId);
  ~CCEPagerWnd() override;
  // The pane pager: a child of the frame, which hears its buttons, links and time-out.
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // A floating copy: a pop-up that hands its buttons, links and picture taps to the master.
  BOOL createFloatingCopy(DWORD exStyle, DWORD style, const RECT &rect, CCEPagerWnd *master, UINT id);

  // Flag 1 opens the floating copy (kinds that float), 0 destroys it; a floating copy ignores it.
  void show(int flag);
  // One tick of the frame's timer: the blink and the countdown; ticks of another id are ignored.
  void onTimer(UINT_PTR timerId);

  // -- the frame's calls
  int getKind() const { return m_nKind; }
  DWORD getKey() const { return m_hRequest; }
  // Hides the pane pager and closes its floating copy.
  void hidePager();
  void showFloatingCopy() { show(1); }
  void hideFloatingCopy() { show(0); }
  void countdownStep(UINT_PTR timerId) { onTimer(timerId); }

  // -- the content the frame gives; each applies to the pane pager and then its floating copy
  void setText(const CString &text, int icon);
  void setImage(const CString &path);
  void setButtons(const CPagerButton *buttons, int count);
  void setFlashing(int on);
  void setCountdown(int seconds);
  void enableButton(UINT id, BOOL enable);
  // Returns the previous maximum; -1 is none.
  int setMaxHeight(int pixels);

  // The text with every '^' doubled, so that it shows as it stands; with links 1 also each web
  // link marked.
  static CString makeMarkupText(const CString &text, int links);
  // The text with its one "%s" replaced by the argument and each "%%" made '%'; any other '%'
  // stays as it is. The text may hold a peer's words: it is never a printf format.
  static CString fillWarningSlot(const CString &text, const CString &argument);

  const CString &getText() const { return m_strText; }
  // What the text control shows: the text with the security warning in its slot.
  const CString &getDisplayText() const { return m_strDisplayText; }
  int getIcon() const { return m_nIcon; }
  const CString &getImage() const { return m_strImage; }
  const std::vector<CPagerButton> &getButtons() const { return m_aButtons; }
  BOOL isButtonEnabled(UINT id) const;
  int isFlashing() const { return m_nFlashing; }
  // Whole seconds left; 0 is no countdown.
  int getCountdown() const { return m_nCountdown / 2; }
  int getMaxHeight() const { return m_nMaxHeight; }

  // For tests: the parts and the state.
  CCEPagerWnd *floatingCopy() const { return m_pFloatingCopy.get(); }
  NEB_CEdit &textControl() { return m_text; }
  NEB_CImagePreview &picture() { return m_picture; }
  NEB_CButton *button(UINT id) const;
  int pictureScale() const { return m_nScale; }
  CSize pictureSize() const { return m_szPicture; }
  int isIconVisible() const { return m_nIconVisible; }
  int layoutCount() const { return m_nLayouts; }
  CRect countdownArea() const { return m_rcCountdown; }

  DWORD m_hRequest = 0;
  DWORD m_hUser = DWORD(-2);
  int m_nKind = 0;
  // The users and strings the frame's answer needs; the user who caused the pager first.
  std::vector<unsigned int> m_aUsers;
  std::vector<CString> m_aStrings;

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnKillFocus(CWnd *newFocus);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  // -- layout and painting (CCEPagerWnd_Layout.cpp)
  CString buildDisplayText() const;
  void applyText();
  void recalcLayout();
  void paint(CDC &dc, const CRect &client);
  void invalidateCountdown();

  void createButtons();
  void destroyButtons();
  void onButton(UINT id);
  void onLink(const CString &shown);
  void onPictureTap();
  void openPicture(const CString &path, CSize size, int scale);
  void dropPicture();
  void post(UINT message, WPARAM wParam) const;
  void send(UINT message, WPARAM wParam) const;
  bool isFloatingCopy() const { return m_pMaster != nullptr; }
  bool kindFloats() const;
  void flashFrame();

  UINT_PTR m_nTimerId = 0;
  CString m_strText;
  CString m_strDisplayText;
  int m_nIcon = 0;
  CString m_strImage;
  std::vector<CPagerButton> m_aButtons;
  std::vector<std::unique_ptr<NEB_CButton>> m_buttons;
  std::vector<UINT> m_aDisabled;
  int m_nFlashing = 0;
  int m_nIconVisible = 1;
  // Half seconds.
  int m_nCountdown = 0;
  int m_nMaxHeight = -1;
  int m_nScale = 1;
  CSize m_szPicture{0, 0};
  CPoint m_ptIcon{3, 2};
  CSize m_szIcon{12, 12};
  int m_nGap = 2;
  CRect m_rcCountdown;
  CWnd *m_pOwner = nullptr;
  CCEPagerWnd *m_pMaster = nullptr;
  std::unique_ptr<CCEPagerWnd> m_pFloatingCopy;
  CBrush m_brBackground;
  NEB_CEdit m_text;
  NEB_CImagePreview m_picture;
  bool m_bLayingOut = false;
  bool m_bFlashedFrame = false;
  int m_nLayouts = 0;
};
