// The buttons a pager kind shows for its state, gathered and then made in one step.
#pragma once

#include "CUIScheme.h"
#include "CfrmPager.h"
#include "CfrmPager_Text.h"

class CfrmPagerButtonList {
public:
  CfrmPagerButtonList(CfrmPager &pager, CUIScheme *scheme) : m_pager(pager), m_pScheme(scheme) {}

  void add(UINT label, LPCTSTR icon, UINT id) {
    m_labels.Add(pagerString(label));
    m_icons.Add(UINT(m_pager.addButtonIcon(m_pScheme != nullptr ? m_pScheme->getIcon(icon, 16) : nullptr)));
    m_ids.Add(id);
  }
  void create() { m_pager.createButtons(m_labels, m_icons, m_ids); }

private:
  CfrmPager &m_pager;
  CUIScheme *m_pScheme;
  CStringArray m_labels;
  CUIntArray m_icons, m_ids;
};
