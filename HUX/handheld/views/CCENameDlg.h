// The base of the two small naming dialogs (rooms and filters): a full-screen dialog with a
// grey title band, a prompt line that can show an error, and either a name edit or a list of
// names, with a row of buttons. A typed name is accepted when it shows a visible character,
// differs from the initial name in more than letter case and equals no reserved name (a
// reserved one gives the error text and a beep, and the typed text stays).
#pragma once

#include "NEB_CButton.h"
#include "NEB_CHandheldDialog.h"
#include "NEB_CListCtrl.h"
#include "afxcoll.h"

#include <vector>

class CCENameDlg : public NEB_CHandheldDialog {
public:
  // What a mode looks like.
  struct Button {
    UINT id;
    UINT text;
  };
  struct Mode {
    int width, height;
    UINT title, prompt;
    bool edit;               // a name edit, else a list of names
    std::vector<Button> buttons;
    UINT actionId;           // the button that acts on the name or the selection
  };

  CCENameDlg(int mode, CWnd *parent);
  ~CCENameDlg() override;

  void setInitialName(const CString &name) { m_strInitial = name; }
  void addReservedName(const CString &name) { m_reserved.Add(name); }
  const CString &getResultName() const { return m_strResult; }
  INT_PTR DoModal() override;

  // For tests: the edit or list, and whether an error shows.
  HWND nameEdit() const { return m_edit.m_hWnd; }
  NEB_CListCtrl &nameList() { return m_list; }
  bool errorShown() const { return m_nErrorIcon >= 0; }

protected:
  // The subclass's modes, controls and texts.
  virtual Mode describe(int mode) const = 0;
  virtual UINT editId() const = 0;
  virtual UINT listId() const = 0;
  virtual UINT duplicateText() const = 0;
  virtual int maxNameCharacters() = 0;
  virtual int listIcon() const { return -1; }
  // Buttons of a list mode (rooms' Create, Rename, Delete); answer whether handled.
  virtual bool onListButton(UINT) { return false; }
  // The buttons that need exactly one selected name in a list mode.
  virtual bool needsSelection(UINT id) const { return id == m_mode.actionId; }
  // Cancel ends the dialog with an empty result.
  virtual bool isCancel(UINT id) const { return id == IDCANCEL; }

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC *dc, CWnd *control, UINT kind);
  DECLARE_MESSAGE_MAP()

  void fillList(CStringList &names);
  CString selectedName() const;
  void validate();

  int m_nMode;
  Mode m_mode;
  CString m_strInitial;
  CString m_strResult;
  CStringArray m_reserved;
  CWnd m_edit;
  NEB_CListCtrl m_list;

private:
  void createControls();
  void layout();
  void onEditChange();
  void act();
  void showError(bool on);
  NEB_CButton *button(UINT id);

  CString m_strTitle;
  CString m_strPrompt;
  int m_nErrorIcon = -1;
  RECT m_rcPrompt{};
  CBrush m_brGrey;
  CBitmap m_bmpPattern;
  CBrush m_brPattern;
  NEB_CButton m_btnClose;
  NEB_CButton m_buttons[3];
  BOOL m_bAcceptable = FALSE;
  BOOL m_bCutting = FALSE;
};
