// The My vCard page's other details: company, web address, job title, fax and mobile, in that
// order in m_strFields.
#pragma once

#include "CCEVCardFieldsDlg.h"

class CCEVCardDetailsDlg : public CCEVCardFieldsDlg {
public:
  enum { Company, WebAddress, JobTitle, Fax, Mobile };
  CCEVCardDetailsDlg(const CString (&values)[FieldCount], CWnd *parent);
};
