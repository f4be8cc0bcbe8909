/*
 * Traces the call and returns S_OK, leaving result untouched.
 */
#include "CContactEntry.h"

STDMETHODIMP CContactEntry::SaveAsVCard(BSTR, EContactFileFormat, EContactsDatabaseResult *) {
  pimTrace(_T("CContactEntry"), _T("SaveAsVCard"), _T("SaveAsVCard called"));
  return S_OK;
}
