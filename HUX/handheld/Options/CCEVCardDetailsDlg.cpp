// CCEVCardDetailsDlg: the details template's edits; the two numbers are short.
#include "CCEVCardDetailsDlg.h"

#include "CEResource.h"

namespace {

const CCEVCardFieldsDlg::Field kDetailsFields[CCEVCardFieldsDlg::FieldCount] = {
    {IDC_CE_VCARD_COMPANY, 100}, {IDC_CE_VCARD_WEB_ADDRESS, 100}, {IDC_CE_VCARD_JOB_TITLE, 100},
    {IDC_CE_VCARD_FAX, 20},      {IDC_CE_VCARD_MOBILE, 20}};

} // namespace

CCEVCardDetailsDlg::CCEVCardDetailsDlg(const CString (&values)[FieldCount], CWnd *parent)
    : CCEVCardFieldsDlg(IDD_CE_VCARD_DETAILS, kDetailsFields, values, parent) {}
