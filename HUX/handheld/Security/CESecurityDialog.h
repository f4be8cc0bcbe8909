// The handheld's authentication prompt: a small bordered pop-up with a title band, an icon, a
// marked-up text, for the method choice a three-position slider, a row of buttons and, for some
// steps, a footer with the local certificate's fingerprint. Its state fixes what it shows. It
// decides nothing: every button is posted to its owner (the security manager window) as
// "WM_SEC_SECURITYDLGCOMMAND" (wParam the command, lParam this window), and the owner closes it.
// Not modal; several can be open. (The desktop has a class of the same name in its own folder.)
#pragma once

#include "CSecurityPromptState.h"
#include "LUM_MMS_TCertificateInfo.h"
#include "LUM_MMS_Types.h"
#include "NEB_CButton.h"
#include "NEB_CSideWindow.h"
#include "NEB_CTextFormat.h"
#include "afxcmn.h"
#include "afxcoll.h"
#include "afxwin.h"

#include <memory>
#include <vector>

// Commands of the prompt's buttons.
enum { kPromptFirst = 1, kPromptCancel = 2, kPromptNo = 7, kPromptHelp = 9 };

class NEB_CSecurityDialog : public CWnd {
public:
  // `name` is the peer's certificate name as the peer gave it (made safe here); `owner` gets
  // the commands.
  NEB_CSecurityDialog(int state, unsigned int transaction, unsigned int user, const CString &name, CWnd *owner,
                      int canChooseMethod, int roleIsInitiator);
  ~NEB_CSecurityDialog() override;

  // Builds the content and the layout and creates the window, owned by the parent.
  BOOL Create(CWnd *parent);
  // The content of the state: title, text, buttons, slider and footer (also before Create).
  void buildContent();

  // Given at construction, returned to the owner untouched.
  int m_nState;
  unsigned int m_hTransaction;
  unsigned int m_hUser;
  CString m_strName;
  int m_nCanChooseMethod;
  int m_nRoleIsInitiator;
  // Filled by the owner before Create.
  LUM_MMS_TCertificateInfo m_peerCertificate{};
  LUM_MMS_TCertificateInfo m_localCertificate{};
  LUM_MMS_TUserInfo m_userInfo{};
  CString m_strMyWords;
  CString m_strPeerWords;
  // The method chosen on the slider (state ChooseAuthMethod).
  int m_nChosenPosition = 0;

  // What the content step built (for the owner and tests).
  CString m_strTitle;
  CString m_strText;
  CStringArray m_buttonLabels;
  CUIntArray m_buttonCommands;
  CUIntArray m_disabledCommands;
  CStringArray m_sliderOptions;
  CString m_strSliderLeft;
  CString m_strSliderRight;
  int m_nSliderPosition = 0;
  CString m_strFooter;
  UINT m_nIconId = 0;
  int m_bHasCloseBox = 0;

  // What the layout computed (client coordinates).
  SIZE dialogSize() const { return SIZE{m_nWidth, m_nHeight}; }
  POINT bodyOrigin() const { return m_body.getOrigin(); }
  SIZE bodySize() const;
  int buttonWidth() const { return m_nButtonWidth; }
  const RECT &buttonRow() const { return m_buttonRow; }
  const RECT &sliderRect() const { return m_sliderRect; }
  const CString &shownTitle() const { return m_strShownTitle; }
  HWND footerWindow() const { return m_footer.m_hWnd; }
  const NEB_CTextFormat &body() const { return m_body; }
  int sliderPosition() const { return m_slider.m_hWnd ? m_slider.GetPos() : -1; }
  CWnd *button(UINT command);

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override {}
  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

private:
  void addButton(UINT label, UINT command);
  CString peerName() const;
  CString certificateLines() const;
  CString keywordLines(UINT sentence) const;
  void layout();
  int layoutSlider(HDC dc, int top);
  RECT windowRect() const;
  void createControls();
  void createSlider();
  void createButtons();
  void createFooter();
  void place();
  void releaseGdi();

  CWnd *m_pOwner;
  UINT m_msgCommand;
  HFONT m_hTextFont = nullptr;
  HFONT m_hTitleFont = nullptr;
  HBRUSH m_hCaptionBrush = nullptr;
  HBRUSH m_hBodyBrush = nullptr;
  HBITMAP m_hBodyBitmap = nullptr;
  HICON m_hIcon = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nTitleWidth = 0;
  int m_nButtonWidth = 0;
  RECT m_buttonRow{};
  RECT m_sliderRect{};
  CString m_strShownTitle;
  NEB_CTextFormat m_body;
  std::vector<std::unique_ptr<NEB_CTextFormat>> m_optionLabels;
  NEB_CTextFormat m_leftLabel;
  NEB_CTextFormat m_rightLabel;
  CSliderCtrl m_slider;
  std::vector<std::unique_ptr<NEB_CButton>> m_buttons;
  NEB_CButton m_closeBox;
  NEB_CSideWindow m_footer;
};
