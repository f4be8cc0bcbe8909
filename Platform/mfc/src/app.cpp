// The application and its threads: each thread has its own queue and loop, idle work
// (update handlers, temporary objects), and thread messages by map.
#include "mfc_internal.h"

#include <memory>

// Runs message loops for the application object and for threads started through AfxBeginThread. A
// new thread enters at threadEntry, which records its object in thread-local storage, signals the
// creator, then calls either the given procedure or InitInstance and Run; the application reaches
// the same Run from AfxWinMain. Run alternates OnIdle with PumpMessage, which offers a message to
// PreTranslateMessage before dispatching it. AfxGetThread reads the thread-local pointer or falls
// back to g_app, and the main window lookup builds on both.
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

namespace {
CWinApp *g_app = nullptr;
thread_local CWinThread *t_thread = nullptr;

// Handoff block for one new thread. threadEntry frees it on return, CreateThread frees it when no
// thread could be made, and the event in it stays the creator's to close.
struct Start {
  CWinThread *thread;
  HANDLE started;
};

DWORD threadEntry(LPVOID p) {
  std::unique_ptr<Start> start(static_cast<Start *>(p));
  CWinThread *t = start->thread;
  t_thread = t;
  MSG m;
  ::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE); // the queue exists before the creator goes on
  ::SetEvent(start->started);
  int code;
  if (t->m_pfnThreadProc) {
    code = int(t->m_pfnThreadProc(t->m_pThreadParams));
  } else if (t->InitInstance()) {
    // Run calls ExitInstance itself when the loop ends, so only the failed InitInstance branch
    // calls it here.
    code = t->Run();
  } else {
    code = t->ExitInstance();
  }
  // The temporary maps belong to this thread. Left to thread exit, the CMenu and CDC wrappers
  // would still hold their handles, and their destructors would destroy menus and DCs they merely
  // wrap.
  CWnd::DeleteTempMap();
  CMenu::DeleteTempMap();
  CDC::DeleteTempMap();
  t_thread = nullptr;
  if (t->m_bAutoDelete) delete t;
  return DWORD(code);
}
} // namespace

CWinThread::~CWinThread() {
  if (m_hThread) ::CloseHandle(m_hThread);
}
DWORD CWinThread::ResumeThread() {
  DWORD r = ::ResumeThread(m_hThread);
  // CreateThread leaves this set for a thread created suspended, so the first resume waits for the
  // thread's queue and later ones skip the wait.
  if (m_startEvent) {
    ::WaitForSingleObject(m_startEvent, INFINITE);
    ::CloseHandle(m_startEvent);
    m_startEvent = nullptr;
  }
  return r;
}
BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize) {
  HANDLE started = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
  auto *start = new Start{this, started}; // the new thread owns it
  DWORD id = 0;
  m_hThread = ::CreateThread(nullptr, stackSize, threadEntry, start, flags & CREATE_SUSPENDED, &id);
  if (!m_hThread) {
    delete start;
    ::CloseHandle(started);
    return FALSE;
  }
  m_nThreadID = id;
  // a suspended thread starts with ResumeThread; it cannot signal before
  if (flags & CREATE_SUSPENDED) {
    m_startEvent = started;
    return TRUE;
  }
  ::WaitForSingleObject(started, INFINITE);
  ::CloseHandle(started);
  return TRUE;
}
BOOL CWinThread::InitInstance() { return FALSE; }
int CWinThread::ExitInstance() {
  // On a thread's own call AfxGetMainWnd returns its m_pMainWnd when set, so a thread other than
  // the application drops the pointer here.
  if (m_pMainWnd && m_pMainWnd == AfxGetMainWnd() && this != AfxGetApp()) m_pMainWnd = nullptr;
  return m_nExitCode;
}
BOOL CWinThread::PumpMessage() {
  MSG msg;
  if (!::GetMessage(&msg, nullptr, 0, 0)) {
    m_nExitCode = int(msg.wParam);
    return FALSE;
  }
  if (!PreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  return TRUE;
}
BOOL CWinThread::DispatchThreadMessage(MSG *msg) {
  const AFX_MSGMAP_ENTRY *e = FindEntry(msg->message, 0, 0);
  if (!e) return FALSE;
  AFX_CALL call{msg->message, msg->wParam, msg->lParam, 0, 0, 0, nullptr};
  e->thunk(this, call);
  return TRUE;
}
BOOL CWinThread::PreTranslateMessage(MSG *msg) {
  if (!msg->hwnd) return DispatchThreadMessage(msg);
  return mfc::walkPreTranslateTree(nullptr, msg);
}
// Run counts from 0: that call updates the controls and returns TRUE to ask for another, and call
// 1 frees the temporary objects and returns FALSE. Pointers from FromHandle must not be kept past
// that.
BOOL CWinThread::OnIdle(LONG count) {
  if (count <= 0) {
    // update handlers of the main window's controls
    if (m_pMainWnd && ::IsWindow(m_pMainWnd->m_hWnd) && ::IsWindowVisible(m_pMainWnd->m_hWnd))
      m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    return TRUE;
  }
  CWnd::DeleteTempMap();
  CMenu::DeleteTempMap();
  CDC::DeleteTempMap();
  return FALSE;
}
int CWinThread::Run() {
  bool idle = true;
  LONG idleCount = 0;
  MSG msg;
  for (;;) {
    // Idle calls continue only while the queue is empty; after OnIdle returns FALSE, PumpMessage
    // blocks in GetMessage.
    while (idle && !::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idleCount++)) idle = false;
    do {
      if (!PumpMessage()) return ExitInstance();
      if (mfc::isIdleMessage(msg)) {
        idle = true;
        idleCount = 0;
      }
    } while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  }
}

CWinThread *AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT stackSize, DWORD flags, LPSECURITY_ATTRIBUTES) {
  auto *t = new CWinThread(proc, param);
  if (!t->CreateThread(flags, stackSize)) {
    delete t;
    return nullptr;
  }
  return t;
}
CWinThread *AfxBeginThread(CRuntimeClass *cls, int, UINT stackSize, DWORD flags, LPSECURITY_ATTRIBUTES) {
  CObject *o = cls ? cls->CreateObject() : nullptr;
  if (!o || !o->IsKindOf(RUNTIME_CLASS(CWinThread))) {
    delete o;
    return nullptr;
  }
  auto *t = static_cast<CWinThread *>(o);
  if (!t->CreateThread(flags, stackSize)) {
    delete t;
    return nullptr;
  }
  return t;
}
CWinThread *AfxGetThread() {
  // Set only in threadEntry, so the application's thread is recognized by its id below, and a
  // thread started otherwise gets null.
  if (t_thread) return t_thread;
  if (g_app && g_app->m_nThreadID == ::GetCurrentThreadId()) return g_app;
  return nullptr;
}
void AfxEndThread(UINT exitCode, BOOL) { ::ExitThread(exitCode); }

CWinApp::CWinApp(LPCTSTR appName) {
  g_app = this;
  m_pszAppName = appName;
  m_hInstance = ::GetModuleHandle(nullptr);
  m_nThreadID = ::GetCurrentThreadId();
  m_bAutoDelete = FALSE;
}
CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}
BOOL CWinApp::OnIdle(LONG count) { return CWinThread::OnIdle(count); }

CWinApp *AfxGetApp() { return g_app; }
CWnd *AfxGetMainWnd() {
  CWinThread *t = AfxGetThread();
  if (t && t->m_pMainWnd) return t->m_pMainWnd;
  return g_app ? g_app->m_pMainWnd : nullptr;
}
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : ::GetModuleHandle(nullptr); }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AfxWinMain(int, char **) {
  CWinApp *app = AfxGetApp();
  if (!app) return -1;
  // The object may have been constructed on another thread; AfxGetThread needs the id of the one
  // running the loop.
  app->m_nThreadID = ::GetCurrentThreadId();
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  CWnd *main = AfxGetMainWnd();
  // GetActiveWindow sees just the calling thread's windows, so a worker without one falls back to
  // the main window.
  HWND owner = ::GetActiveWindow();
  if (!owner && main) owner = main->m_hWnd;
  CWinApp *app = AfxGetApp();
  return ::MessageBox(owner, text, app && app->m_pszAppName ? app->m_pszAppName : TEXT(""), type);
}
int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
  CString s;
  s.LoadString(textId);
  return AfxMessageBox(s, type, helpId);
}
