// The client's own push button: an icon or image-list image, a text shortened with "..." and
// an optional drop-down arrow in a row, on a plain, framed, rounded or 3-D face. It acts as a
// push button, a latching toggle or a drop-down button that notifies while pressed.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"

#define NEB_BS_FRAMED 0x1u
#define NEB_BS_ROUNDED 0x2u
#define NEB_BS_3D 0x4u
#define NEB_BS_DROPDOWN 0x8u
#define NEB_BS_TRANSPARENT 0x10u
#define NEB_BS_LEFT 0x20u
#define NEB_BS_TOGGLE 0x40u

class NEB_CButton : public CWnd {
public:
  NEB_CButton();
  ~NEB_CButton() override;

  virtual BOOL Create(LPCTSTR text, DWORD style, const RECT &rect, CWnd *parent, UINT id);
  virtual BOOL CreateFrom(NEB_CButton *existing, const RECT &rect, CWnd *parent);
  virtual COLORREF setTextColor(COLORREF colour);
  virtual COLORREF getTextColor() const { return m_textColor; }
  virtual COLORREF setBackgroundColor(COLORREF colour);
  virtual COLORREF getBackgroundColor() const { return m_faceColor; }

  void setIcon(CImageList *imageList, int image, int pressedImage);
#ifdef MARVANE_HANDHELD
  // Icon faces of the handheld build: loaded from the module's icons of the size given (the
  // button owns and destroys them), or handed in (they stay the caller's). The second face,
  // when there is one, is drawn while the button shows pressed. A first id or face of 0
  // leaves the button without icons.
  void setIcons(int cx, int cy, UINT firstId, UINT secondId);
  void setIconHandles(int cx, int cy, HICON first, HICON second);
#endif
  CSize getPreferredSize() const { return CSize(m_preferredWidth, m_preferredHeight); }
  void releaseIcons();
  void layoutContents();
  void redraw();

  // Fits the text into the width (no limit below 0) in the DC's font: cut on whole
  // characters with "..." appended, '&' markers kept where they lie before the "...".
  // Answers the size of the last measurement; the text to draw goes to out.
  static CSize fitText(HDC dc, const CString &text, int limit, CString &out);

  // What the layout computed, for the owner and for tests.
  const CString &displayText() const { return m_text; }
  const RECT &textRect() const { return m_textRect; }
  const RECT &arrowRect() const { return m_arrowRect; }
  POINT iconPosition() const { return m_iconPos; }
  bool isPressed() const { return m_bPressed != 0; }
  bool isLatched() const { return m_bLatched != 0; }
  HICON iconFace() const { return m_hIcon; }
  HICON pressedIconFace() const { return m_hPressedIcon; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  DWORD style() const;
  void paint();
  void drawFace(HDC dc, const RECT &client, DWORD style, bool pressed);
  void drawContents(HDC dc, DWORD style, bool pressed);
  void drawImage(HDC dc, int x, int y, bool pressed);
  void drawSilhouette(HDC dc, int x, int y, bool pressed);
  void drawArrow(HDC dc, const RECT &r, COLORREF colour);
  void onButtonDown(LPARAM lParam);
  void onMouseMove(LPARAM lParam);
  void onButtonUp(LPARAM lParam);
  void onCaptureChanged();
  bool inside(LPARAM lParam) const;
  void notifyParent(bool post);

  HICON m_hIcon = nullptr;
  HICON m_hPressedIcon = nullptr;
  WORD m_nIconId = 0;
  WORD m_nPressedIconId = 0;
  int m_bOwnsIcons = 0;
  CImageList *m_pImageList = nullptr;
  int m_nImage = -1;
  int m_nPressedImage = -1;
  int m_nIconWidth = 0;
  int m_nIconHeight = 0;
  RECT m_margins{0, 0, 0, 0};
  int m_nGap = 2;
  int m_preferredWidth = 0;
  int m_preferredHeight = 0;
  CString m_text;
  POINT m_iconPos{0, 0};
  RECT m_textRect{0, 0, 0, 0};
  RECT m_arrowRect{0, 0, 0, 0};
  HFONT m_hFont = nullptr;
  COLORREF m_textColor = 0xFF000000;
  COLORREF m_faceColor = 0xFF000000;
  int m_bCaptured = 0;
  int m_bPressed = 0;
  int m_bLatched = 0;
  int m_bTracking = 0;
};
