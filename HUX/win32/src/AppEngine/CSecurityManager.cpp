/*
 * Passes certificate generation and peer authentication on to the GSI facade, and keeps a hidden
 * window for the commands of the security windows. The window is created only when the engine
 * reports security as installed during construction; the facade calls work without it and depend
 * on the facade pointer alone. A question to the user comes before authentication when the request
 * goes through askToAuthenticate, while startAuthentication begins at once.
 */
#include "CSecurityManager.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "CAppEngine_Internal.h"
#include "GSI_Text.h"
#include "resource.h"

namespace {
const char kWindowClass[] = "Quillfen_SecurityManager";
constexpr size_t kNameChars = 61;

// A name cut to the certificate's field, between characters.
std::u16string certificateName(const CString &name) {
  std::u16string text = GSI_wide(name);
  // The buffer holds 62 units, 61 for the name and one for the terminator. The resize below drops
  // the unused tail, so the string's length matches its text.
  std::u16string cut(kNameChars + 1, u'\0');
  GSI_copyShown(text.c_str(), cut.data(), cut.size());
  cut.resize(std::char_traits<char16_t>::length(cut.c_str()));
  return cut;
}
} // namespace

CSecurityManager::CSecurityManager(CUIScheme *scheme, CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences,
                                   CPagerManager *pagers)
    : m_pScheme(scheme), m_pEngine(engine), m_pGSI(gsi), m_pPreferences(preferences), m_pPagers(pagers),
      m_uCertViewerCommand(RegisterWindowMessageA("WM_CERTVIEWER_COMMAND")),
      m_uSecurityPagerCommand(RegisterWindowMessageA("WM_SECURITYPAGER_COMMAND")),
      m_uSecurityDialogCommand(RegisterWindowMessageA("WM_SECURITYDLG_COMMAND")) {
  if (m_pPreferences != nullptr) {
    m_pPreferences->getEnforceHighSecurity();
    m_pPreferences->getCertificateLifetime();
  }
  if (m_pEngine == nullptr || !m_pEngine->isSecurityInstalled())
    return;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = ::DefWindowProcA;
  windowClass.hInstance = AfxGetInstanceHandle();
  windowClass.lpszClassName = kWindowClass;
  // The result is not checked: if the class is already registered this call fails, and CreateEx
  // still finds the class by its name.
  RegisterClassA(&windowClass);
  CreateEx(0, kWindowClass, "", WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 0, 0, GetDesktopWindow(), nullptr);
}

CSecurityManager::~CSecurityManager() {
  // The handle stays null when the constructor returned early, and IsWindow is false for null.
  if (::IsWindow(m_hWnd))
    DestroyWindow();
}

// The commands of the authentication windows join with those windows.
LRESULT CSecurityManager::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_hWnd == nullptr)
    return 1;
  return CWnd::DefWindowProc(message, wParam, lParam);
}

bool CSecurityManager::generateLocalCertificate(const CString &userName, const CString &deviceName) {
  // The flag turns down a second call that arrives while the facade is still generating; it is
  // cleared after failure too, so a later try is possible.
  if (m_bGenerating != 0 || m_pGSI == nullptr)
    return false;
  std::u16string user = certificateName(userName), device = certificateName(deviceName);
  int months = m_pPreferences != nullptr ? m_pPreferences->getCertificateLifetime() : 12;
  m_bGenerating = 1;
  // A month counts as 30, so the fallback of 12 months is passed as 360.
  HRESULT result = m_pGSI->generateLocalCertificate(user.data(), device.data(), months * 30);
  m_bGenerating = 0;
  return SUCCEEDED(result);
}

void CSecurityManager::askToAuthenticate(UINT user, CWnd *parent) {
  CString text = engineFormat(IDS_AUTH_REQUIRED_TEXT, {m_pEngine != nullptr ? m_pEngine->getUserCertificateName(int(user))
                                                                          : CString()});
  UINT type = MB_YESNO | MB_ICONQUESTION;
  if (m_pPreferences != nullptr && m_pPreferences->getDialogsOnTop())
    type |= MB_SYSTEMMODAL;
  HWND owner = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
  if (::MessageBoxA(owner, text, engineString(IDS_AUTH_REQUIRED_CAPTION), type) == IDYES)
    startAuthentication(user);
}

// The authentication windows that follow the start join with the rest of the security flow.
HRESULT CSecurityManager::startAuthentication(UINT user) {
  if (m_pGSI == nullptr)
    return E_POINTER;
  unsigned int transaction = 0;
  HRESULT result = m_pGSI->startAuthentication(user, &transaction);
  engineTrace("startAuthentication", CString("user ") + engineNumber(user) + " result " + engineNumber(result));
  return result;
}
