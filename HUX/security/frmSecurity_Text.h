// Resource ids of the security windows (SecurityWindows.rc) and the texts they share with the
// engine's script (AppEngine.rc: 306, 307, 308, 347, 352, 481, 482).
#pragma once

#include <afxwin.h>

#include <initializer_list>

// Loads the security windows' texts by number and puts values into them. securityFormat begins
// with securityText, so both read the same string resources. The numbers are the only link to the
// resource scripts: a value changed here must change there too, while the order of the names means
// nothing.
enum {
  IDD_CERTIFICATE_VIEWER = 1028,
  IDD_NEW_CERTIFICATE = 1029,
  IDS_CERT_COLUMN_NAME = 300,
  IDS_CERT_COLUMN_DEVICE = 301,
  IDS_CERT_COLUMN_FINGERPRINT = 302,
  IDS_CERT_COLUMN_EXPIRY = 303,
  IDS_CERT_NAME_LABEL = 306,
  IDS_CERT_DEVICE_LABEL = 307,
  IDS_CERT_FINGERPRINT_LABEL = 308,
  IDS_PROMPT_IN_PROGRESS_TITLE = 309,
  IDS_PROMPT_AUTHENTICATING = 310,
  IDS_PROMPT_CHOOSE_METHOD = 312,
  IDS_PROMPT_NOT_FOUND_TITLE = 313,
  IDS_PROMPT_METHOD_NOW = 316,
  IDS_PROMPT_METHOD_MANUAL = 317,
  IDS_PROMPT_METHOD_LOCAL = 318,
  IDS_PROMPT_LEAST_SECURE = 319,
  IDS_PROMPT_MOST_SECURE = 320,
  IDS_PROMPT_ALERT_TITLE = 322,
  IDS_PROMPT_CONFIRM = 323,
  IDS_PROMPT_CERTIFICATE_TITLE = 324,
  IDS_PROMPT_VERIFY_KEY = 325,
  IDS_PROMPT_PEER_AUTHENTICATING = 332,
  IDS_PROMPT_SUCCESS_TITLE = 334,
  IDS_PROMPT_SUCCESS = 335,
  IDS_PROMPT_CANCELLED_TITLE = 336,
  IDS_PROMPT_PEER_CANCELLED = 337,
  IDS_PROMPT_LOCAL_CANCELLED = 338,
  IDS_PROMPT_LOST_CONTACT = 339,
  IDS_CERT_EXPIRY_LABEL = 347,
  IDS_PROMPT_MATCH_FAILED = 348,
  IDS_PROMPT_MATCH_FAILED_TITLE = 351,
  IDS_PROMPT_REQUIRED_TITLE = 352,
  IDS_PROMPT_UNABLE_TITLE = 367,
  IDS_PROMPT_NOT_VALID = 368,
  IDS_PROMPT_NO_STORAGE = 369,
  IDS_CERT_STATUS_CAPTION = 481,
  IDS_CERT_REMAINS_AUTHENTICATED = 482,
  IDS_PROMPT_OWN_FINGERPRINT = 494,
  IDS_CERT_REMOVE_QUESTION = 564,
  IDS_CERT_REMOVE_CAPTION = 565,
  IDS_PROMPT_KEYWORDS_LABEL = 584,
  IDS_PROMPT_IMPORT_REQUIRED = 586,
  IDS_PROMPT_TELEPHONE_LABEL = 701,
  IDS_PROMPT_COMPARE_WORDS = 791,
  IDS_PROMPT_WAITING_APPROVAL = 980
};

// An id without a string gives an empty text, not an error.
inline CString securityText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// "%1!s!", "%2!s!" ... of a text filled with the values given, in one pass, so that a value
// holding "%2!s!" stays as it is.
inline CString securityFormat(UINT id, std::initializer_list<CString> values) {
  const CString pattern = securityText(id);
  CString text;
  for (int i = 0; i < pattern.GetLength(); ++i) {
    // The second digit form "%2!s!" gives '2' - '1' = 1, the second value. The length test makes
    // sure that all five characters are there.
    const int number = i + 4 < pattern.GetLength() && pattern[i] == '%' ? pattern[i + 1] - '1' : -1;
    if (number >= 0 && number < int(values.size()) && pattern.Mid(i + 2, 3) == "!s!") {
      text += *(values.begin() + number);
      // Four here and one from the loop skip the five characters of the placeholder.
      i += 4;
    } else {
      // Anything else is copied as it stands, also a placeholder whose number has no value.
      text += pattern[i];
    }
  }
  return text;
}
