// The options pages with an access list (calendar, folder, printer and internet sharing): what
// they do alike. The list is made with the page's window and placed inside "Access Control"
// between the second choice and Add; Add runs the picker, Remove takes the selected entries,
// a selection change updates Remove, and each of these marks the page modified.
#pragma once

#include "ppLiveFacade.h"

#include <afxdlgs.h>

#include "ppAccessList.h"

class CAppEngine;
class CGSI;
class CUIScheme;
struct LUM_MMS_TUserInfo;

namespace options {

// The page's controls around the list, and the list's own id.
struct AccessListIds {
  int box, everyone, listed, add, remove, list;
};

class CAccessListPage : public CPropertyPage {
public:
  CAccessListPage(UINT templateId, const AccessListIds &ids, CAppEngine *engine, CGSI *gsi, CUIScheme *scheme);
  ~CAccessListPage() override;

  // The sheet's relay: a listed user's new name and icons; a user taken out of the lists.
  void updateUser(LUM_MMS_TUserInfo *record, const CString &name) { m_access.updateUser(record, name); }
  void removeUser(int user) { m_access.removeUser(user); }
  CAccessList &accessList() { return m_access; }

protected:
  BOOL OnSetActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  afx_msg int OnCreate(CREATESTRUCT *create);
  DECLARE_MESSAGE_MAP()

  // After the base OnInitDialog: the dialog font, and the list in its place.
  void placeAccessList();
  // The stored list as read; one that could not be read is traced under the page's class.
  void loadAccessList(const CUserInfoList &stored, bool read, const char *pageClass);
  // With security installed the choices name authenticated users.
  void showSecureChoices();
  void enableAccessList(bool on) { m_access.enable(on, m_ids.add, m_ids.remove); }

  const AccessListIds m_ids;
  CAppEngine *m_pEngine;
  CppLiveFacade m_pGSI;
  CUIScheme *m_pScheme;
  CAccessList m_access;
};

} // namespace options
