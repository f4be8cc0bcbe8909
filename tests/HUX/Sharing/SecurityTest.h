// Helpers for the security windows' tests: a security manager whose window only records the
// commands the windows post, certificate records, and the time zone and locale pinned.
#pragma once

#include "MainDialogsTest.h"

#include "CSecurityManager.h"
#include "LUM_MMS_TCertificateInfo.h"
#include "NEB_CTextFormat.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace sectest {

// A posted command as the manager's window received it.
struct Post {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The manager without the membership service: its window exists and keeps what reaches it.
class RecordingManager : public CSecurityManager {
public:
  RecordingManager() : CSecurityManager(nullptr, nullptr, nullptr, nullptr, nullptr) {
    CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
  }
  ~RecordingManager() override {
    if (::IsWindow(m_hWnd))
      DestroyWindow();
  }
  std::vector<Post> posts;

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == securityDialogCommand() || message == certViewerCommand())
      posts.push_back({message, wParam, lParam});
    return CWnd::DefWindowProc(message, wParam, lParam);
  }
};

// Sets an environment variable for the scope.
class EnvScope {
public:
  EnvScope(const char *name, const char *value) : m_name(name) {
    const char *old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had)
      m_old = old;
    setenv(name, value, 1);
  }
  ~EnvScope() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

private:
  std::string m_name, m_old;
  bool m_had = false;
};

inline void putField(WCHAR *field, const std::u16string &text) {
  size_t i = 0;
  for (; i < text.size() && i < size_t(LUM_MMS_CERTIFICATE_CHARS); ++i)
    field[i] = WCHAR(text[i]);
  if (i < size_t(LUM_MMS_CERTIFICATE_CHARS))
    field[i] = 0;
}

// A certificate with these names, fingerprint bytes first, first + 1, ... and this expiry (UTC).
inline LUM_MMS_TCertificateInfo certificate(const std::string &user, const std::string &device,
                                            const std::string &uid, unsigned char first = 0,
                                            SYSTEMTIME expiry = SYSTEMTIME{2027, 3, 0, 14, 16, 5, 0, 0}) {
  LUM_MMS_TCertificateInfo info{};
  putField(info.m_szUserName, win32::toUtf16(user));
  putField(info.m_szDeviceName, win32::toUtf16(device));
  putField(info.m_szUID, win32::toUtf16(uid));
  for (int i = 0; i < 16; ++i)
    info.m_aFingerprint[i] = static_cast<unsigned char>(first + i);
  info.m_tExpiryDate = expiry;
  return info;
}

// The text a marked-up block shows, a line break as '\n'.
inline std::string shownText(const NEB_CTextFormat &text) {
  std::basic_string<TCHAR> plain(size_t(std::max(text.exportText(0, -1, nullptr, NEB_ETFExport_PLAIN), 1)), 0);
  text.exportText(0, -1, &plain[0], NEB_ETFExport_PLAIN);
  return std::string(plain.c_str());
}

} // namespace sectest
