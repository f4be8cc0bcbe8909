/*
 * Runs the client's process from start to end. InitInstance handles the registration switches, the
 * scheme check and the choice of this copy's number before an engine exists; then it creates the
 * engine, its window, its services and a second thread for the automation object.
 * shutdownApplication ends that thread first, then has the engine take down windows and services,
 * and pumps messages until a timer sets the done flag. The window title is shared state: the names
 * of the event and the mutexes and the search for other copies' windows all build on it, so it
 * must be set before getInstanceNumber runs.
 */
#include "CQuillfenApp.h"

#include "NEB_CApplication.h"
#include "NEB_CApplicationServer.h"

#include "CAppEngine.h"
#include "com_runtime.h"
#include "oleidl.h"
#include "CAppEngine_Internal.h"
#include "CSchemeDLL.h"
#include "CfrmShutdown.h"
#include "GSI_Text.h"
#include "GUI_Utils.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "LUM_CPreferences.h"
#include "NEB_CConfigFile.h"
#include "CLogindShutdownWatcher.h"
#include "NEB_CIniManager.h"
#include "NEB_CSplash.h"
#include "resource.h"

#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

CSchemeDLL g_scheme;
CString g_windowTitle;
constexpr UINT kHelpCommand = 57670;
constexpr UINT kShutdownTimerPeriod = 2000;
constexpr int kTitleChars = 500;

// Silent unless bit 0x80 of the trace mask is set and an error handler exists. The line number
// passed on is the one in this helper, so the method name is what tells the callers apart.
void appTrace(const char *method, const char *text) {
  if ((LUM_CError::getCumulativeTraceMask() & 0x80) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  LUM_CError::m_pcErrorHandlerGlb->trace(0x80, LUM_ETraceDirection_INFO, __FILE__, __LINE__, "CQuillfenApp", method,
                                         text);
}

// The constructor hands this to the command bar code as its trace hook and the destructor takes it
// back. File and line come from the caller, so unlike appTrace the trace points to the place that
// reported.
void commandBarTrace(const char *file, int line, const char *className, const char *method, const char *text) {
  if ((LUM_CError::getCumulativeTraceMask() & 0x1000000) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  LUM_CError::m_pcErrorHandlerGlb->trace(0x1000000, LUM_ETraceDirection_INFO, file, line, className, method, text);
}

// GetWindowTextA counts the terminating null in its limit, so at most 499 characters of a window's
// title take part in the comparison.
bool hasTitle(HWND window) {
  char text[kTitleChars + 1] = {};
  GetWindowTextA(window, text, kTitleChars);
  return g_windowTitle == text;
}

// Returning FALSE stops EnumWindows, so the first match is the one kept. With no match the
// caller's handle keeps the value it started with.
BOOL findInstanceWindowProc(HWND window, LPARAM found) {
  if (!hasTitle(window))
    return TRUE;
  *reinterpret_cast<HWND *>(found) = window;
  return FALSE;
}

BOOL enumInstanceWindowsProc(HWND window, LPARAM message) {
  if (!hasTitle(window))
    return TRUE;
  // The call waits for the other copy to answer. Zero means no number is reported; otherwise the
  // low 16 bits are the number, so 0x10000 lists copy 0 and 0x10002 lists copy 2.
  LRESULT answer = SendMessageA(window, UINT(message), 0, 0);
  if (answer != 0)
    instanceNumberList().add(long(answer & 0xFFFF));
  return TRUE;
}

// The timer has no window, so this runs only when some loop on the thread that set it dispatches
// the timer message. If that happens during the clean-up, the final loop of shutdownApplication
// finds the flag already set and does not wait.
void shutdownTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  if (auto *app = dynamic_cast<CQuillfenApp *>(AfxGetApp()))
    app->setShutdownDone();
}

// The end of the session as Linux tells it (SIGTERM, SIGHUP): the engine window gets
// WM_ENDSESSION with 1, as Windows sends it, from a thread that waits on the handler's pipe.
int g_sessionPipe[2] = {-1, -1};
HWND g_sessionWindow = nullptr;

// A signal handler may call only async-signal-safe functions. write is one of them and
// PostMessageA is not, hence the detour over the pipe; a failed write has nobody it could be
// reported to here.
void onSessionSignal(int) {
  char byte = 1;
  if (write(g_sessionPipe[1], &byte, 1) < 0) {
  }
}

void watchSessionEnd(HWND engine) {
  g_sessionWindow = engine;
  // Without a pipe no handler is installed, and both signals keep the action they had. O_CLOEXEC
  // keeps the two ends out of programs that this process executes.
  if (pipe2(g_sessionPipe, O_CLOEXEC) != 0)
    return;
  // The window handle is stored before the thread starts, so the thread reads a settled value. It
  // blocks in read, posts one message for each byte, and is detached because nothing waits for its
  // end.
  std::thread([] {
    char byte = 0;
    while (read(g_sessionPipe[0], &byte, 1) == 1)
      PostMessageA(g_sessionWindow, WM_ENDSESSION, 1, 0);
  }).detach();
  // The handlers come last: the pipe is open by now, so a signal that arrives at once writes to a
  // valid descriptor and its byte waits there for the thread.
  struct sigaction action {};
  action.sa_handler = onSessionSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

// A registry script of the program's resources (type "REGISTRY"); empty when missing.
std::string registryScript(int id) {
  HRSRC found = FindResourceA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), "REGISTRY");
  HGLOBAL loaded = found != nullptr ? LoadResource(AfxGetResourceHandle(), found) : nullptr;
  if (loaded == nullptr)
    return std::string();
  // The length is taken from the resource itself, because resource data need not end with a null.
  return std::string(static_cast<const char *>(LockResource(loaded)), SizeofResource(AfxGetResourceHandle(), found));
}

bool sameNoCase(const LUM_CString &a, const char *b) { return strcasecmp(static_cast<const TCHAR *>(a), b) == 0; }

} // namespace

// One list for the whole process, built at the first call. The enumeration callback and
// getInstanceNumber reach the same entries through this reference.
LUM_CArray<long> &instanceNumberList() {
  static LUM_CArray<long> list;
  return list;
}

BEGIN_MESSAGE_MAP(CQuillfenApp, CWinApp)
ON_COMMAND(kHelpCommand, &CQuillfenApp::onHelpCommand)
END_MESSAGE_MAP()

CQuillfenApp::CQuillfenApp() { setCommandBarTraceHook(commandBarTrace); }

CQuillfenApp::~CQuillfenApp() {
  // The splash tells the engine's window when it goes: it goes while the engine still exists.
  delete m_pSplash;
  m_pSplash = nullptr;
  if (m_pEngine != nullptr) {
    appTrace("~CQuillfenApp", "Destroying AppEngine");
    CAppEngine::release(m_pEngine);
    m_pEngine = nullptr;
  }
  if (m_hInstanceEvent != nullptr)
    CloseHandle(m_hInstanceEvent);
  // The open mutex is what reserves this copy's number. Once it is closed another copy can take
  // that number.
  if (m_hInstanceNumber != nullptr)
    CloseHandle(m_hInstanceNumber);
  setCommandBarTraceHook(nullptr);
}

const CString &CQuillfenApp::windowTitle() { return g_windowTitle; }

// FALSE keeps the message loop from starting. The order of steps matters: the engine window must
// exist before the session watchers get its handle, and the services must exist before the
// start-up flow runs.
BOOL CQuillfenApp::InitInstance() {
  // Balanced by OleUninitialize in ExitInstance.
  OleInitialize(nullptr);
  // A run for registration leaves before the copy's number is looked for, so it works while
  // another copy is running and never brings that copy's window forward.
  if (handleRegistrationSwitches() == 1)
    return FALSE;
  if (LUM_CApp::getInstance()->initialize() != 0)
    return FALSE;
  NEB_CConfigFile::getInstance()->initialize();
  if (g_scheme.isPresent() != 1) {
    ::MessageBoxA(nullptr, engineFormat(IDS_NO_SCHEME_LIBRARY, {engineFullAppName()}), engineFullAppName(),
                MB_OK | MB_ICONERROR);
    return FALSE;
  }
  g_windowTitle = engineFormat(IDS_WINDOW_TITLE, {engineFullAppName()});
  // A negative number means this copy must not run.
  int instance = getInstanceNumber();
  if (instance < 0)
    return FALSE;
  LUM_CApp::getInstance()->setAppInstance(instance);
  LUM_CString folder, program;
  LUM_CApp::getInstance()->getAppPath(folder, false);
  std::string ini = static_cast<const TCHAR *>(folder);
  // Both "/opt/app" and "/opt/app/" give "/opt/app/marvane.ini".
  if (ini.empty() || ini.back() != '/')
    ini += '/';
  NEB_CIniManager::getInstance()->initialize((ini + "marvane.ini").c_str());
  LUM_CApp::getInstance()->getAppPath(program, true);
  readVersionBlock(static_cast<const TCHAR *>(program));
  m_pEngine = CAppEngine::getInstance();
  if (m_pEngine == nullptr)
    return FALSE;
  // Text that is not a number converts to 0 and shows no splash. The time is capped at ten
  // seconds: "3" gives 3000 ms and "25" gives 10000 ms.
  UINT seconds = UINT(strtoul(CAppPreferences::getInstance()->getSplashDuration(), nullptr, 10));
  if (seconds != 0) {
    m_pSplash = new NEB_CSplashScreen(m_pEngine, (seconds < 10 ? seconds : 10) * 1000);
    m_pSplash->Create();
    ::SetWindowPos(m_pSplash->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  }
  m_pMainWnd = m_pEngine;
  m_pEngine->createEngineWindow();
  watchSessionEnd(m_pEngine->GetSafeHwnd());
  CLogindShutdownWatcher::start(m_pEngine->GetSafeHwnd(), engineFullAppName());
  m_pEngine->createServices();
  // A refused start has already created the window and the services, so the full shutdown is
  // needed before leaving.
  if (!m_pEngine->runStartupFlow()) {
    shutdownApplication();
    return FALSE;
  }
  // The engine window serves as main window until the start-up flow has made a frame.
  if (m_pEngine->getMainFrame() != nullptr)
    m_pMainWnd = reinterpret_cast<CWnd *>(m_pEngine->getMainFrame());
  m_pEngine->loadGroups();
  // An auto-reset event, not yet signalled. The wait below ends when comServerThread has its
  // message queue and has settled the automation pointer; it is skipped if no thread was made,
  // since nobody would ever signal.
  m_hThreadStarted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  m_hThread = ::CreateThread(nullptr, 0, comServerThread, this, 0, &m_dwThreadId);
  if (m_hThread != nullptr)
    WaitForSingleObject(m_hThreadStarted, INFINITE);
  NEB_VREN_IVREN *vren = m_pEngine->getGSI() != nullptr ? m_pEngine->getGSI()->getVRENService() : nullptr;
  char autoEnter = 0;
  LPWSTR name = nullptr;
  if (vren != nullptr && SUCCEEDED(vren->getAutoEnterAHN(&autoEnter, &name)) && autoEnter != 0) {
    // A failure is only traced and the client starts all the same. The trace shows the code part
    // of the result: 0x80070005 is written as 5.
    HRESULT result = vren->switchIntoNetworkByName(name);
    if (FAILED(result))
      appTrace("InitInstance", ("Failed to enter instant network '" + std::string(GSI_narrow(name)) +
                                "', error code = " + std::to_string(result & 0xFFFF))
                                   .c_str());
  }
  // The name is a COM allocation handed to this caller. CoTaskMemFree accepts null, so the path on
  // which no name was fetched needs no check.
  CoTaskMemFree(name);
  return TRUE;
}

int CQuillfenApp::ExitInstance() {
  // After shutdownApplication the window may be gone already, so it is destroyed only if it still
  // exists. The engine object itself lives on until the destructor releases it.
  if (m_pEngine != nullptr && ::IsWindow(m_pEngine->GetSafeHwnd())) {
    appTrace("ExitInstance", "calling CAppEngine::DestroyWindow()");
    m_pEngine->DestroyWindow();
  }
  NEB_CIniManager::getInstance()->shutdown();
  OleUninitialize();
  return CWinApp::ExitInstance();
}

BOOL CQuillfenApp::PreTranslateMessage(MSG *msg) { return CWinApp::PreTranslateMessage(msg); }

void CQuillfenApp::onHelpCommand() {
  if (m_pEngine != nullptr)
    m_pEngine->showHelp();
}

// Returns 1 as soon as one switch was handled, even if the registration failed, so that the caller
// leaves. The first matching argument decides and later ones are not looked at; case is ignored.
int CQuillfenApp::handleRegistrationSwitches() {
  LUM_CArray<LUM_CString> args;
  LUM_CApp::getInstance()->getCommandLineArgs(args);
  for (int i = 0; i < args.getNumberOfElements(); ++i) {
    bool unregister = sameNoCase(args[i], "-UnregServer") || sameNoCase(args[i], "/UnregServer");
    bool registerServer = sameNoCase(args[i], "-RegServer") || sameNoCase(args[i], "/RegServer");
    if (!unregister && !registerServer)
      continue;
    // The automation object's class is a local server of this program on the session bus.
    std::string script = registryScript(IDR_NEB_APP);
    LUM_CString program;
    LUM_CApp::getInstance()->getAppPath(program, true);
    HRESULT result = registerServer
                         ? com::local::registerSessionServer(CLSID_NEB_CApplication, program.c_str(), script)
                         : com::local::unregisterSessionServer(CLSID_NEB_CApplication, script);
    if (FAILED(result))
      appTrace("handleRegistrationSwitches", ("registration failed: " + std::to_string(unsigned(result))).c_str());
    return 1;
  }
  return 0;
}

// CreateEventA also succeeds for an existing name, so the last error tells the cases apart: 0 for
// a new event, ERROR_ALREADY_EXISTS otherwise. It must be read directly after the call. The handle
// stays open until the destructor, so later copies find the event.
int CQuillfenApp::createInstanceEvent() {
  CString name = g_windowTitle + " Event";
  m_hInstanceEvent = CreateEventA(nullptr, FALSE, FALSE, name);
  return GetLastError() == 0 ? 1 : 0;
}

// Copies that start together cannot see each other's windows yet: each also holds a named
// object for its number while it runs, and a number held elsewhere counts as taken.
bool CQuillfenApp::holdInstanceNumber(int number) {
  CString name = g_windowTitle + " Instance " + engineNumber(number);
  HANDLE held = CreateMutexA(nullptr, FALSE, name);
  if (held == nullptr)
    return false;
  // An existing mutex is opened and yields a valid handle too. That handle must be closed, or this
  // process would keep the number occupied after its real holder has ended.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(held);
    return false;
  }
  m_hInstanceNumber = held;
  return true;
}

// Said on the standard error too: a copy started from a script has nobody to read the box.
void CQuillfenApp::reportInstanceInUse(int number) {
  CString text = engineFormat(IDS_INSTANCE_IN_USE, {engineFullAppName(), CString(std::to_string(number).c_str())});
  std::fprintf(stderr, "%s\n", static_cast<LPCTSTR>(text));
  ::MessageBoxA(nullptr, text, engineFullAppName(), MB_OK | MB_ICONERROR);
}

// Returns the number this copy runs under, or a negative value if it must not run. With MultiInst
// at "0" the only number is 0; otherwise an -instance argument decides, and without one the lowest
// free number is taken.
int CQuillfenApp::getInstanceNumber() {
  // Read before the number is known: under the first copy's name, as every copy reads it.
  LUM_CString application;
  LUM_CApp::getInstance()->getAppNameAndInstance(application);
  CString multi = static_cast<const TCHAR *>(
      LUM_CPreferences(application, "General", "").getPreference("MultiInst", "0", true));
  bool isNew = createInstanceEvent() == 1;
  if (multi == "0") {
    if (isNew)
      return holdInstanceNumber(0) ? 0 : -1;
    HWND found = nullptr;
    EnumWindows(findInstanceWindowProc, reinterpret_cast<LPARAM>(&found));
    if (found != nullptr) {
      SetForegroundWindow(found);
      ShowWindow(found, SW_SHOWNORMAL);
    }
    return -1;
  }
  LUM_CArray<LUM_CString> args;
  LUM_CApp::getInstance()->getCommandLineArgs(args);
  // The bound keeps a value behind the switch: an -instance that is the last argument is ignored.
  for (int i = 0; i + 1 < args.getNumberOfElements(); ++i) {
    if (!sameNoCase(args[i], "-instance"))
      continue;
    // A value of -1 asks for the automatic choice, so the loop is left and the search below runs.
    int number = args[i + 1].getInt();
    if (number == -1)
      break;
    // Two copies of one number would share one preference root and overwrite each other.
    if (!holdInstanceNumber(number)) {
      reportInstanceInUse(number);
      return -1;
    }
    return number;
  }
  // Registering the same name gives the same message number in every process, so copies can put
  // the question to each other's windows.
  UINT check = RegisterWindowMessageA("WM_QUILLFEN_CHECK");
  instanceNumberList().removeAll();
  EnumWindows(enumInstanceWindowsProc, LPARAM(check));
  // With 0 and 2 listed, 0 is skipped and 1 is tried; if another starting copy holds 1, then 2 is
  // skipped as listed and 3 is tried.
  for (int number = 0;; ++number) {
    bool listed = false;
    for (int i = 0; i < instanceNumberList().getNumberOfElements(); ++i)
      listed = listed || instanceNumberList()[i] == number;
    if (!listed && holdInstanceNumber(number))
      return number;
  }
}

// The block is zeroed first, so a file without version data makes getAppVersion report 0.0.0.0.
void CQuillfenApp::readVersionBlock(const CString &path) {
  m_versionBlock = VS_FIXEDFILEINFO_BLOCK{};
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0)
    return;
  std::string buffer(size, '\0');
  if (GetFileVersionInfoA(path, 0, size, buffer.data()) != 1)
    return;
  void *block = nullptr;
  UINT length = 0;
  // A single backslash asks for the fixed block at the root. The result points into the local
  // buffer, so it is copied before the buffer goes, and only if it is long enough.
  if (VerQueryValueA(buffer.data(), "\\", &block, &length) && block != nullptr && length >= sizeof m_versionBlock)
    memcpy(&m_versionBlock, block, sizeof m_versionBlock);
}

// Each DWORD packs two parts, high word first: 0x00050002 and 0x0001000A give 5, 2, 1, 10.
void CQuillfenApp::getAppVersion(unsigned short version[4]) const {
  version[0] = HIWORD(m_versionBlock.dwProductVersionMS);
  version[1] = LOWORD(m_versionBlock.dwProductVersionMS);
  version[2] = HIWORD(m_versionBlock.dwProductVersionLS);
  version[3] = LOWORD(m_versionBlock.dwProductVersionLS);
}

DWORD CQuillfenApp::comServerThread(LPVOID parameter) {
  auto *app = static_cast<CQuillfenApp *>(parameter);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // The class's one object comes with its factory; a failure leaves the client running without it.
  IUnknown *factoryUnknown = nullptr;
  IClassFactory *factory = nullptr;
  if (SUCCEEDED(NEB_CApplication::_ClassFactoryCreatorClass::CreateFactory(&factoryUnknown))) {
    // The factory pointer carries a reference of its own, so the unknown can be released at once.
    factoryUnknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory));
    factoryUnknown->Release();
  }
  NEB_IApplication *automation = nullptr;
  if (factory != nullptr &&
      FAILED(factory->CreateInstance(nullptr, IID_NEB_IApplication, reinterpret_cast<void **>(&automation))))
    automation = nullptr;
  // Stored before the event is set, so once InitInstance has finished waiting the pointer is
  // settled, whether null or not.
  app->m_pAutomation = automation;
  // Tools of this user reach the object on the session bus; without one it stays in-process.
  NEB_CApplicationServer *server = automation != nullptr ? new NEB_CApplicationServer(automation) : nullptr;
  if (server != nullptr && FAILED(server->start())) {
    delete server;
    server = nullptr;
  }
  MSG message;
  // This peek makes the system create the thread's message queue. It must come before SetEvent: a
  // WM_USER posted to a thread without a queue is lost, and shutdownApplication would then wait
  // forever.
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
  SetEvent(app->m_hThreadStarted);
  while (GetMessageA(&message, nullptr, 0, 0) > 0 && message.message != WM_USER)
    DispatchMessageA(&message);
  // The pointer is withdrawn first, so that new callers get null. The server goes before the
  // object it was built on is released.
  app->m_pAutomation = nullptr;
  delete server;
  if (automation != nullptr)
    automation->Release();
  if (factory != nullptr)
    factory->Release();
  CoUninitialize();
  return 0;
}

void CQuillfenApp::shutdownApplication() {
  appTrace("shutdownApplication", "beginning shutdown");
  // A refused start-up asks twice (the step that refused, then InitInstance): the client is
  // taken down once.
  if (m_pEngine != nullptr && !m_bShutdownRan) {
    m_bShutdownRan = true;
    appTrace("shutdownApplication", "displaying shutdown window");
    // The main frame is about to be destroyed, so the main window pointer goes back to the engine
    // window.
    m_pMainWnd = m_pEngine;
    CfrmShutdown *window = new CfrmShutdown(engineString(IDS_SHUTTING_DOWN), engineFullAppName());
    window->Create(1023, nullptr);
    window->CenterWindow();
    window->ShowWindow(SW_SHOW);
    // The automation thread ends while the engine still has its windows and services. This thread
    // dispatches no messages during the wait.
    if (m_hThread != nullptr) {
      ::PostThreadMessageA(m_dwThreadId, WM_USER, 0, 0);
      WaitForSingleObject(m_hThread, INFINITE);
      CloseHandle(m_hThread);
      m_hThread = nullptr;
    }
    appTrace("shutdownApplication", "destroying windows");
    m_pEngine->destroyOpenWindows();
    appTrace("shutdownApplication", "deactivating main window");
    m_pEngine->deactivateMainWindow();
    appTrace("shutdownApplication", "starting shutdown timer");
    // The flag must be cleared before the timer is set. The two seconds run alongside the clean-up
    // below, so a slow clean-up shortens the wait at the end.
    m_bShutdownDone = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, kShutdownTimerPeriod, shutdownTimerProc);
    m_pEngine->preShutdownCleanup();
    appTrace("shutdownApplication", "destroying services");
    m_pEngine->destroyServices();
    appTrace("shutdownApplication", "destroying main window");
    m_pEngine->destroyMainWindow();
    NEB_CConfigFile::getInstance()->shutdown();
    appTrace("shutdownApplication", "cleaning up shutdown window");
    MSG message;
    // Dispatching is what lets the timer procedure run. WM_QUIT or an error ends the loop as well.
    while (m_bShutdownDone == 0 && GetMessageA(&message, nullptr, 0, 0) > 0)
      DispatchMessageA(&message);
    KillTimer(nullptr, timer);
    if (::IsWindow(window->GetSafeHwnd()))
      window->ShowWindow(SW_HIDE);
    window->DestroyWindow();
    delete window;
  }
  appTrace("shutdownApplication", "shutdown sequence complete");
}

// Only posts the quit message that ends the message loop; it does not run shutdownApplication
// itself.
void CQuillfenApp::closeApplication() {
  appTrace("closeApplication", "closing application");
  appTrace("closeApplication", "posting quit message");
  PostQuitMessage(0);
}
