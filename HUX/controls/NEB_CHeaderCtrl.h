// A caption-like bar drawn by the client itself: the caption colour, an optional small icon,
// the window text cut to fit and icon buttons at the right. It reports button clicks, double
// clicks and, set up as a splitter, vertical drags; or it moves its parent like a title bar.
#pragma once

#include "NEB_CTheme.h"
#include "afxwin.h"

#include <memory>
#include <vector>

#define NEB_HCN_SIZEDRAG (0u - 520u)
#define NEB_HCN_BUTTONCLICK (0u - 521u)

struct _HC_BUTTON {
  HICON icon = nullptr;
  RECT rect{};
  POINT iconPos{0, 0};
};

struct NEB_NMHCSIZEDRAG {
  NMHDR hdr;
  int delta;
};
struct NEB_NMHCBUTTON {
  NMHDR hdr;
  int button;
};

class NEB_CHeaderCtrl : public CWnd {
public:
  NEB_CHeaderCtrl();
  ~NEB_CHeaderCtrl() override;
  virtual BOOL Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);
  BOOL setButton(int index, HICON icon);
  HICON getButton(int index) const;
  BOOL getButtonRect(int index, RECT *rect) const;
  int getTextExtent();
  COLORREF setTextColor(COLORREF color);
  COLORREF setBackColor(COLORREF color);
  void enableSizing(BOOL on);
  void enableParentMove(BOOL on);

  // for the owner and tests
  const CString &displayText() const { return m_displayText; }
  const RECT &sizingArea() const { return m_sizingArea; }
  int textAreaRight() const { return m_textRight; }
  COLORREF defaultBackColor() const { return m_defaultBack; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void layout();
  void paint();
  void computeDefaultBack();
  int buttonAt(POINT p) const;
  void onMouseMove(POINT p);
  void onButtonDown(POINT p);
  void onButtonUp(POINT p);
  void send(UINT code, NMHDR *hdr);
  void resetStates();

  HFONT m_font = nullptr;
  HICON m_icon = nullptr;
  HCURSOR m_arrow = nullptr, m_sizeNS = nullptr;
  COLORREF m_back = 0xFF000000, m_text = 0xFF000000;
  COLORREF m_defaultBack = 0;
  NEB_CTheme m_theme;
  SIZE m_iconSize{0, 0};
  POINT m_iconPos{0, 0};
  CString m_displayText;
  POINT m_textPos{0, 0};
  int m_textRight = 0;
  int m_captured = 0;
  int m_hot = -1, m_pressed = -1;
  int m_isPressed = 0;
  int m_moveParent = 0;
  RECT m_sizingArea{};
  int m_sizing = 0, m_inSizing = 0;
  POINT m_pressPoint{0, 0}, m_lastScreen{0, 0};
  std::vector<std::unique_ptr<_HC_BUTTON>> m_buttons;
};
