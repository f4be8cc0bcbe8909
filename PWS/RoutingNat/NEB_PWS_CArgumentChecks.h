// The checks the service object makes on its callers' texts before anything runs. A text
// that fails one is refused whole (the method answers 0x8004077A); empty and missing texts
// fail every check.
#pragma once

#include "win32_types.h"

class NEB_PWS_CArgumentChecks {
public:
  static const int kMaxPreferenceName = 30;
  static const int kMaxPreferenceValue = 1024;

  // The name of a link of this network namespace: 1 to 15 letters, digits, '.', '-', '_'.
  static bool isInterfaceName(LPCWSTR text);
  // One IPv4 address in dotted decimal.
  static bool isAddress(LPCWSTR text);
  // Dotted IPv4 addresses separated by commas.
  static bool isAddressList(LPCWSTR text);
  // Up to 30 letters and digits.
  static bool isPreferenceName(LPCWSTR text);
  // Up to 1024 characters.
  static bool isPreferenceValue(LPCWSTR text);
};
