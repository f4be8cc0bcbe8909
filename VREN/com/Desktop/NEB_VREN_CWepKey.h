// WEP keys of instant networks: whether a key text suits its length, and the key made from a
// pass phrase. Every peer that types the same phrase must get the same key, so the making
// uses no secret and no per-device input.
#pragma once

#include "NEB_VREN_IVREN.h"

class NEB_VREN_CWepKey {
public:
  enum EKeyForm { EKeyForm_INVALID = 0, EKeyForm_HEX = 1, EKeyForm_ASCII = 2 };

  // 40-bit: 10 hexadecimal digits or 5 ASCII characters; 104-bit: 26 or 13. Any other length
  // or text is invalid.
  static EKeyForm check(const WCHAR *key, NEB_VREN_EKeyLength length);
  // The key of that length made from the phrase, as upper-case hexadecimal digits into `key`
  // (65 characters); E_INVALIDARG for an empty phrase or a length without a key.
  static HRESULT fromPhrase(const WCHAR *phrase, NEB_VREN_EKeyLength length, WCHAR *key);
};
