// The My vCard page's work address: street, city, state or province, zip or postal code and
// country, in that order in m_strFields.
#pragma once

#include "CCEVCardFieldsDlg.h"

class CCEVCardAddressDlg : public CCEVCardFieldsDlg {
public:
  enum { Street, City, Province, Zip, Country };
  CCEVCardAddressDlg(const CString (&values)[FieldCount], CWnd *parent);
};
