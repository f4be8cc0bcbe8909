/*
 * Gives a sharing page its access list: the list control is created along with the page window,
 * placed and filled while the derived page initializes, and from then on kept in step with clicks
 * on Add and Remove and with selection changes. The derived page calls the place and load helpers
 * from its own OnInitDialog and does the saving in its OnApply; nothing here writes the list back.
 */
#include "ppAccessListPage.h"

#include "CGSI.h"
#include "NEB_CListCtrl.h"
#include "frmSharing.h"
#include "ppOptionsCommon.h"

namespace options {
namespace {
enum : UINT { IDS_SECURE_EVERYONE = 6208, IDS_SECURE_LISTED = 6209 };
} // namespace

BEGIN_MESSAGE_MAP(CAccessListPage, CPropertyPage)
ON_WM_CREATE()
END_MESSAGE_MAP()

CAccessListPage::CAccessListPage(UINT templateId, const AccessListIds &ids, CAppEngine *engine, CGSI *gsi,
                                 CUIScheme *scheme)
    : CPropertyPage(templateId), m_ids(ids), m_pEngine(engine), m_pGSI(gsi), m_pScheme(scheme),
      m_access(engine, scheme) {}

CAccessListPage::~CAccessListPage() = default;

int CAccessListPage::OnCreate(CREATESTRUCT *create) {
  if (CPropertyPage::OnCreate(create) == -1)
    return -1;
  m_access.create(this, UINT(m_ids.list));
  return 0;
}

void CAccessListPage::placeAccessList() {
  SendMessage(WM_SETFONT, WPARAM(dialogFont(m_pScheme)), FALSE);
  m_access.place(m_ids.box, m_ids.listed, m_ids.add);
}

void CAccessListPage::loadAccessList(const CUserInfoList &stored, bool read, const char *pageClass) {
  if (!read)
    sharingTrace(pageClass, "OnInitDialog", "the access list could not be read; it will not be written");
  // load runs after a failed read too, because the list has to learn that it must stay disabled.
  m_access.load(stored, read);
}

void CAccessListPage::showSecureChoices() {
  if (m_pGSI == nullptr || !m_pGSI->isSecurityInstalled())
    return;
  SetDlgItemText(m_ids.everyone, loadText(IDS_SECURE_EVERYONE));
  SetDlgItemText(m_ids.listed, loadText(IDS_SECURE_LISTED));
}

BOOL CAccessListPage::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  sendFontToChildren(this, m_pScheme);
  return TRUE;
}

BOOL CAccessListPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  // Other commands must reach the base call, which dispatches them to the message maps, for
  // instance to a derived page's enable box.
  if (HIWORD(wParam) != BN_CLICKED || (id != m_ids.add && id != m_ids.remove))
    return CPropertyPage::OnCommand(wParam, lParam);
  if (id == m_ids.add)
    m_access.addUsers(this);
  else
    m_access.removeSelected();
  m_access.updateRemove(m_ids.remove);
  SetModified(TRUE);
  return TRUE;
}

BOOL CAccessListPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header == nullptr || int(header->idFrom) != m_ids.list || header->code != UINT(NEB_LCN_SELCHANGED))
    return CPropertyPage::OnNotify(wParam, lParam, result);
  // Selecting a row changes nothing that is stored, so the page is not marked modified here.
  m_access.updateRemove(m_ids.remove);
  *result = 0;
  return TRUE;
}

} // namespace options
