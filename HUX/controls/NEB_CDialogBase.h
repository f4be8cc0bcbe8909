// The client's generic message dialog: a caller fills one NEB_DialogContent and gets a dialog
// built at run time from an in-memory template, laid out to fit its marked-up texts, which
// ends with the id of the button that was pressed. Optional: a one-line edit box under a
// prompt, a slider with labelled positions, a check box, a side note and a Help button.
#pragma once

#include "NEB_CSideWindow.h"
#include "NEB_CTextFormat.h"
#include "afxcmn.h"
#include "afxwin.h"

#include <functional>
#include <memory>
#include <vector>

struct NEB_DialogContent {
  DWORD exStyle = 0;
  DWORD style = 0;                      // added to the dialog's own style
  CString fontFace;                     // dialog font face
  int fontHeight = 0;                   // used when the face is given and this is above 5
  int width = 0;                        // room for icon, margin and wrapped texts (150 to screen - 50)
  HICON icon = nullptr;                 // drawn left of the texts
  HICON bigIcon = nullptr;              // caption icons
  HICON smallIcon = nullptr;            // without it the dialog has a modal frame
  CString prompt;                       // marked-up text above the edit box; non-empty adds it
  std::vector<UINT> textButtons;        // enabled only while the edit box holds text
  int editLimit = 0;                    // 0: none
  CString title;
  CString text;                         // marked-up
  std::vector<CString> sliderLabels;    // one per position; non-empty adds the slider
  CString leftCaption;
  CString rightCaption;
  int sliderPosition = 0;
  CString checkText;                    // non-empty adds the check box
  int checkState = 0;
  std::vector<CString> buttonCaptions;
  std::vector<UINT> buttonIds;
  std::vector<UINT> disabledButtons;
  UINT defaultButton = 0;
  CString sideNote;                     // shown in a side window below the dialog
};

class NEB_CDialog : public CDialog {
public:
  enum { ID_SLIDER = 2000, ID_CHECK = 2001, ID_EDIT = 2002, ID_HELP = 50 };

  NEB_CDialog();
  NEB_CDialog(const NEB_DialogContent &content, CWnd *parent);
  ~NEB_CDialog() override;

  int create(const NEB_DialogContent &content, CWnd *parent, int modal);
  INT_PTR DoModal() override;
  void setHelpTopic(LPCTSTR topic) { m_helpTopic = topic ? topic : TEXT(""); }
  const CString &getHelpTopic() const { return m_helpTopic; }

  // A host without a screen (the engine's headless host and its tests) may answer modal runs
  // itself: the answer gets the record, may set the check box state and returns true with the
  // result; false (or no answer installed) shows the dialog.
  using ModalAnswer = std::function<bool(const NEB_DialogContent &content, INT_PTR &result, int &checkState)>;
  static void setModalAnswer(ModalAnswer answer);

  // What the dialog leaves behind; readable after it ended.
  const CString &getEditText() const { return m_editText; }
  int getSliderPosition() const { return m_nSliderPosition; }
  int getCheckState() const { return m_nCheckState; }
  int getResult() const { return m_nModalResult; }
  bool isModal() const { return m_bModal; }

  // The template and the layout, for owners and tests.
  const DLGTEMPLATE *getTemplate() const { return static_cast<const DLGTEMPLATE *>(m_template); }
  size_t getTemplateSize() const { return m_nTemplateSize; }
  CSize getClientSize() const { return m_client; }
  CSize getButtonSize() const { return m_button; }
  const NEB_CTextFormat &mainText() const { return m_main; }
  const NEB_CTextFormat &promptText() const { return m_prompt; }
  int getExtraTextCount() const { return int(m_extra.size()); }
  const NEB_CTextFormat &extraText(int i) const { return *m_extra[size_t(i)]; }
  const CRect &sliderRect() const { return m_sliderRect; }
  NEB_CSideWindow &sideWindow() { return m_side; }

protected:
  const NEB_DialogContent &content() const { return m_content; }
  BOOL OnInitDialog() override;
  void OnCancel() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void recalcLayout();
  void layoutSlider(HDC dc);
  bool buildTemplate();
  void freeTemplate();
  void updateTextButtons();
  void paint();
  void destroyControls();

  CString m_editText;
  int m_nSliderPosition = 0;
  int m_nCheckState = 0;
  void *m_template = nullptr;
  size_t m_nTemplateSize = 0;
  NEB_DialogContent m_content;
  HFONT m_font = nullptr;
  NEB_CTextFormat m_prompt;
  CEdit m_edit;
  NEB_CTextFormat m_main;
  std::vector<std::unique_ptr<CButton>> m_buttons;
  CSliderCtrl m_slider;
  std::vector<std::unique_ptr<NEB_CTextFormat>> m_extra;
  CButton m_check;
  NEB_CSideWindow m_side;
  POINT m_icon{0, 0};
  CSize m_iconSize;
  POINT m_buttonsAt{0, 0};
  CSize m_client;
  CSize m_button;
  CRect m_editRect;
  CRect m_sliderRect;
  CRect m_checkRect;
  bool m_bHasCancel = false;
  bool m_bModal = false;
  CString m_helpTopic;
};

// Ends a dialog whose window exists with the result 3.
void closeDialog(NEB_CDialog *dialog);
