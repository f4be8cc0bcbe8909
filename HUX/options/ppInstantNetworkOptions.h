// "Instant Networks": the saved instant networks. The page edits copies of the networks and
// networks imported from a settings file; Apply removes, creates and modifies them in the
// middleware facade and commits the store. Cancel leaves the store as it was.
#pragma once

#include "ppLiveFacade.h"

#include "CInstantNetworkNames.h"
#include "NEB_VREN_IVREN.h"

#include <afxcmn.h>
#include <afxdlgs.h>

#include <memory>
#include <vector>

class CGSI;
class CUIScheme;

class CppInstantNetworkOptions : public CPropertyPage, public CInstantNetworkNames {
public:
  enum { IDD = 6107 };
  enum { ID_LIST = 2629, ID_CREATE = 2630, ID_MODIFY = 2631, ID_REMOVE = 2632, ID_IMPORT = 2633 };
  enum : UINT {
    IDS_CONFIRM_REMOVE = 6324, IDS_CONFIRM_REMOVE_CAPTION = 6325, IDS_READ_ONLY = 6326, IDS_REMOVE_ERROR = 6327,
    IDS_IMPORT_FILTER = 6328, IDS_IMPORT_TITLE = 6329, IDS_IMPORT_BAD_FORMAT = 6330, IDS_IMPORT_TOO_MANY = 6331,
    IDS_IMPORT_UNREADABLE = 6332, IDS_IMPORT_FAILED = 6333, IDS_IMPORT_DUPLICATES = 6334, IDS_IMPORTED = 6335,
    IDS_IMPORTED_CAPTION = 6336, IDS_IMPORT_BAD_KEY = 6337, IDS_DELETE_FAILED = 6338, IDS_CREATE_FAILED = 6339,
    IDS_MODIFY_FAILED = 6340, IDS_ACTIVE_CHANGED = 6341
  };
  enum { kMaxNetworks = 10 };
  // The facade's answers to an import that the page tells apart.
  static constexpr HRESULT E_SETTINGS_FORMAT = HRESULT(0x80040BC8);
  static constexpr HRESULT E_TOO_MANY_NETWORKS = HRESULT(0x80040BC9);

  CppInstantNetworkOptions(CGSI *gsi, CUIScheme *scheme);
  ~CppInstantNetworkOptions() override;

  // 1 when another entry than `record` has exactly this friendly name (case counts), else 0.
  int isNetworkNameUsed(const WCHAR *name, const NEB_VREN_TNetworkInfo *record) override;

protected:
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  afx_msg void OnDestroy();
  afx_msg void OnCreateNetwork();
  afx_msg void OnModifyNetwork();
  afx_msg void OnRemoveNetwork();
  afx_msg void OnImportSettings();
  afx_msg void OnItemChanged(NMHDR *header, LRESULT *result);
  afx_msg void OnDoubleClick(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  struct Entry {
    int isNew = 0;
    int modified = 0;
    int handle = -1;
    NEB_VREN_TNetworkInfo info{};
  };

  bool addEntry(int handle, int flag);
  void appendEntry(std::unique_ptr<Entry> entry);
  void emptyList();
  void updateButtons();
  bool isSelected(int row) const;
  std::vector<int> pendingHandles();
  void deletePendingNetworks();
  void mergeImport();
  void importFailed(const CString &text);
  void applyRemovals(int active, CString &activeName);
  bool applyEntries(int active, CString &activeName);

  CppLiveFacade m_pGSI;
  CUIScheme *m_pScheme;
  CListCtrl m_list;
  CButton m_btnCreate, m_btnModify, m_btnRemove, m_btnImport;
  std::vector<std::unique_ptr<Entry>> m_entries; // one per list row, in the list's order
  std::vector<int> m_removed;                    // handles of stored networks removed here
};
