// CCEVCardAddressDlg: the address template's edits, 100 characters each.
#include "CCEVCardAddressDlg.h"

#include "CEResource.h"

namespace {

// Gives the shared dialog its five address edits; row i serves m_strFields[i], so the rows must
// keep the order of the enum from Street to Country.
const CCEVCardFieldsDlg::Field kAddressFields[CCEVCardFieldsDlg::FieldCount] = {
    {IDC_CE_VCARD_STREET, 100}, {IDC_CE_VCARD_CITY, 100}, {IDC_CE_VCARD_PROVINCE, 100},
    {IDC_CE_VCARD_ZIP, 100},    {IDC_CE_VCARD_COUNTRY, 100}};

} // namespace

CCEVCardAddressDlg::CCEVCardAddressDlg(const CString (&values)[FieldCount], CWnd *parent)
    : CCEVCardFieldsDlg(IDD_CE_VCARD_ADDRESS, kAddressFields, values, parent) {}
