// "Shared Web Pages": the named web addresses the user offers to peers. Every change stays in the
// page until Apply, which hands the whole list, in the page's order, to the resource manager.
#pragma once

#include "ppLiveFacade.h"

#include <afxdlgs.h>

#include "LUM_MMS_IResourceMgr.h"

#include <memory>
#include <vector>

class CAppEngine;
class CAppPreferences;
class CGSI;
class CUIScheme;
class NEB_CMultiCtrl;

class CppWebPagesOptions : public CPropertyPage {
public:
  enum { IDD = 6115 };
  enum {
    ID_MODIFY = 2621, ID_ADD = 2622, ID_REMOVE = 2623, ID_TEST = 2624, ID_UP = 2625, ID_DOWN = 2626,
    ID_ENABLED = 2627, ID_LIST = 2628
  };
  enum : UINT { IDM_ITEM_MENU = 6320, IDS_ADD = 6321, IDS_ADD_FAILED = 6322, IDS_ADD_FAILED_CAPTION = 6323 };
  enum { kMaxPages = 10 };
  static constexpr COLORREF kDisabledColor = 0x595959;

  CppWebPagesOptions(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme);
  ~CppWebPagesOptions() override;

  NEB_CMultiCtrl *list() { return m_pList.get(); }
  // The menus as the last right click left them (null before it).
  HMENU itemMenu() const { return m_hItemMenu; }
  HMENU emptyMenu() const { return m_hEmptyMenu; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg void OnModifyPage();
  afx_msg void OnAddPage();
  afx_msg void OnRemovePage();
  afx_msg void OnMoveUp();
  afx_msg void OnMoveDown();
  afx_msg void OnTestPage();
  afx_msg void OnToggleEnabled();
  void OnOK() override;
  DECLARE_MESSAGE_MAP()

private:
  int itemCount() const;
  int selectedItem() const; // the one selected item, 0 unless exactly one
  int recordIndex(int item) const;
  void showRecord(int item, const LUM_MMS_TSharedResource &record, bool insert);
  void updateButtons();
  void showContextMenu(POINT at);
  bool handleInUse(unsigned handle) const;

  CAppEngine *m_pEngine;
  CppLiveFacade m_pGSI;
  CUIScheme *m_pScheme;
  std::unique_ptr<NEB_CMultiCtrl> m_pList;
  std::vector<std::unique_ptr<LUM_MMS_TSharedResource>> m_records;
  bool m_bLoaded = false; // the stored list was read; Apply writes only then
  HMENU m_hMenuResource = nullptr;
  HMENU m_hItemMenu = nullptr;
  HMENU m_hEmptyMenu = nullptr;
  CButton m_btnModify, m_btnAdd, m_btnRemove, m_btnTest, m_btnUp, m_btnDown;
};
