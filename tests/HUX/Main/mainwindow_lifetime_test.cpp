// The main window's end: its lists stop taking drops before they go, and nothing of a destroyed
// window is reached by a later drag. Also run under AddressSanitizer (huxmain_asan).
#include "MainWindowFixture.h"

#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "NEB_CDropTarget.h"

#include <oleidl.h>

#include <functional>
#include <string>
#include <vector>

using maintest::MainWindowFixture;

namespace {

// Runs a check when the window's teardown traces a step.
class StepHook : public LUM_CErrorClient {
public:
  StepHook(const char *step, std::function<void()> check) : m_step(step), m_check(std::move(check)) {}
  void onTraceMessage(const LUM_CString &text, unsigned int mask) override {
    if ((mask & 0x80) != 0 && std::string(static_cast<const char *>(text)).find(m_step) != std::string::npos) {
      m_check();
      ++m_runs;
    }
  }
  int runs() const { return m_runs; }

private:
  std::string m_step;
  std::function<void()> m_check;
  int m_runs = 0;
};

DWORD dropFiles(POINT at) {
  IDataObject *data = shell::createDataObject(shell::DragData{{u"/tmp/report.txt"}, {}});
  DWORD effect = DROPEFFECT_NONE;
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    drag.enter(at, 0);
    effect = drag.drop(at, 0);
  }
  data->Release();
  return effect;
}

// The member list takes files on a user while the window lives; the teardown revokes the lists'
// targets before it destroys the lists, and after the window is gone a drop where the user was
// reaches nothing (under the sanitizer: no freed target is touched by the drag's lookup).
TEST_F(MainWindowFixture, ADropAfterRevokingReachesNothing) {
  createWindow();
  place(300, 500, 100, 100, -1, true, true);
  HUX_CListCtrl *members = m_window->memberList();
  ASSERT_GE(members->insertItemText(0, TEXT("Bert"), 0), 0);
  uihost::pump();
  POINT onBert{8, 6};
  ::ClientToScreen(members->GetSafeHwnd(), &onBert);
  ASSERT_EQ(::WindowFromPoint(onBert), members->GetSafeHwnd());
  {
    IDataObject *data = shell::createDataObject(shell::DragData{{u"/tmp/report.txt"}, {}});
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    EXPECT_EQ(drag.enter(onBert, 0), DROPEFFECT_COPY); // a live target over the user
    drag.leave();
    data->Release();
  }

  const UINT dropMessage = ::RegisterWindowMessage(TEXT("WM_HUXLST_DROPFILES"));
  int dropsSent = 0;
  win32ui::setMessageObserver([&](HWND, UINT message, WPARAM, LPARAM) {
    if (message == dropMessage)
      ++dropsSent;
  });
  // While the lists still exist, none of them holds a drop target any more: a new one registers.
  bool revoked = false;
  StepHook afterRevoke("removing all listed users", [&] {
    revoked = true;
    for (CWnd *list : {static_cast<CWnd *>(m_window->userTree()), static_cast<CWnd *>(m_window->groupList()),
                       static_cast<CWnd *>(members)}) {
      NEB_CDropTarget probe;
      revoked = probe.Register(list) && revoked;
      probe.Revoke();
    }
  });
  bool ownHandler = LUM_CError::m_pcErrorHandlerGlb == nullptr;
  if (ownHandler)
    LUM_CError::m_pcErrorHandlerGlb = new LUM_CError;
  LUM_CError::m_pcErrorHandlerGlb->addClient(&afterRevoke, 0x80);
  destroyWindow();
  LUM_CError::m_pcErrorHandlerGlb->removeClient(&afterRevoke);
  if (ownHandler) {
    delete LUM_CError::m_pcErrorHandlerGlb;
    LUM_CError::m_pcErrorHandlerGlb = nullptr;
  }
  EXPECT_EQ(afterRevoke.runs(), 1);
  EXPECT_TRUE(revoked);
  // The window and its targets are gone: a drag looks through every registered target.
  EXPECT_EQ(dropFiles(onBert), DROPEFFECT_NONE);
  win32ui::setMessageObserver(nullptr);
  EXPECT_EQ(dropsSent, 0);
}

} // namespace
