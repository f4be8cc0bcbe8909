// Result codes of the security provider. 808 is shared with the middleware, which passes
// it on as "the bytes are no certificate"; the others are the provider's own.
#pragma once

enum NEB_SEC_EResults {
  NEB_SEC_EResults_OK = 0,
  NEB_SEC_EResults_UNREADABLE_CERTIFICATE = 808,
  NEB_SEC_EResults_NO_LOCAL_CERTIFICATE = 901,
  NEB_SEC_EResults_BAD_ARGUMENT = 902,
  NEB_SEC_EResults_STORE_FAILED = 903,
  NEB_SEC_EResults_CRYPTO_FAILED = 904,
  NEB_SEC_EResults_WRONG_PASSWORD = 905,
  NEB_SEC_EResults_FILE_FAILED = 906,
};
