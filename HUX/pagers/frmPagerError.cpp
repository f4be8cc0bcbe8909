// The error pager: an error the client reports, closed by OK.
#include "CfrmPagerKinds.h"

#include "CAppEngine.h"
#include "CUIScheme.h"
#include "CfrmPager_Text.h"
#include "PagersSecurity_Text.h"

namespace {
const int kErrorKind = 5;
}

void CfrmPagerError::updateButtons() {
  CStringArray labels;
  CUIntArray icons, ids;
  labels.Add(pagerString(IDS_PAGER_OK));
  icons.Add(UINT(addButtonIcon(m_pScheme != nullptr ? m_pScheme->getIcon(TEXT("close.ico"), 16) : nullptr)));
  ids.Add(ID_OK);
  createButtons(labels, icons, ids);
}

BOOL CfrmPagerError::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED)
    return CfrmPager::OnCommand(wParam, lParam);
  CAppEngine *engine = m_pEngine;
  const UINT key = m_uKey;
  // The default handling runs first: closing deletes this pager.
  if (LOWORD(wParam) != ID_OK)
    CfrmPager::OnCommand(wParam, lParam);
  if (engine != nullptr)
    engine->notifyPagerManager(kErrorKind, key);
  return TRUE;
}
