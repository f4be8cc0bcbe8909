// The fields of the local user's business card as they cross the service's interface: 14
// wide strings of 257 elements each, every one terminated inside its array.
#pragma once

#include "com_types.h"

const int LUM_MMS_VCARD_CHARS = 257;

struct LUM_MMS_TVCardInfo {
  WCHAR wszN[LUM_MMS_VCARD_CHARS];
  WCHAR wszFN[LUM_MMS_VCARD_CHARS];
  WCHAR wszOrg[LUM_MMS_VCARD_CHARS];
  WCHAR wszTitle[LUM_MMS_VCARD_CHARS];
  WCHAR wszAdrWorkStreet[LUM_MMS_VCARD_CHARS];
  WCHAR wszAdrWorkCity[LUM_MMS_VCARD_CHARS];
  WCHAR wszAdrWorkProvince[LUM_MMS_VCARD_CHARS];
  WCHAR wszAdrWorkZip[LUM_MMS_VCARD_CHARS];
  WCHAR wszAdrWorkCountry[LUM_MMS_VCARD_CHARS];
  WCHAR wszTelWork[LUM_MMS_VCARD_CHARS];
  WCHAR wszTelCell[LUM_MMS_VCARD_CHARS];
  WCHAR wszTelFax[LUM_MMS_VCARD_CHARS];
  WCHAR wszEMail[LUM_MMS_VCARD_CHARS];
  WCHAR wszUrlWork[LUM_MMS_VCARD_CHARS];
};
static_assert(sizeof(LUM_MMS_TVCardInfo) == 14 * 514, "the record's layout is part of the interface");
