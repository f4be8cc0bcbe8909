// The provider library's one export. The middleware never deletes the provider; it lives
// until the process ends (its OpenSSL state is freed by shutdown).
#include "LUM_CApp.h"
#include "NEB_SEC_CProvider.h"

extern "C" __attribute__((visibility("default"))) NEB_SEC_CSSLProvider *NEB_SEC_getSSLProvider() {
  static NEB_SEC_CProvider *provider = new NEB_SEC_CProvider([] {
    LUM_CString folder;
    LUM_CApp::getInstance()->getAppDataDir(folder);
    return NEB_SEC_toUtf8(folder) + "/Security/Local";
  });
  return provider;
}
