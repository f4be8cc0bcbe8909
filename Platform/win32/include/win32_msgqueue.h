// Per-thread message queues. A thread's queue is created the first time the thread
// touches it (posting to a thread that never did fails with ERROR_INVALID_THREAD_ID,
// as on Windows). Any thread may post to a queue and wake its owner; only the owner
// reads it. Windows of the window layer live on the same queues: a message with a
// non-null hwnd is queued like any other and handed to the dispatcher the window
// layer installs.
#pragma once

#include "win32_types.h"

#include <functional>

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_TIMER 0x0113u
#define WM_SYSCOMMAND 0x0112u
#define WM_USER 0x0400u
#define WM_APP 0x8000u
#define SC_CLOSE 0xF060u

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

// Fails with ERROR_INVALID_THREAD_ID when the thread has no queue, ERROR_NOT_ENOUGH_QUOTA
// when its queue holds 10000 posted messages.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Waits for a message of the calling thread; 0 for WM_QUIT, -1 on bad arguments.
// hwnd filter: null takes every message, (HWND)-1 only thread messages (hwnd null),
// any other value the messages of that window (and its children, when the window
// layer says so). min/max 0/0 take every message number.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL TranslateMessage(const MSG *msg);
// Calls the TIMERPROC of a WM_TIMER that carries one, else the window layer's dispatcher
// for a window message; thread messages without a window are not dispatched (0).
LRESULT DispatchMessageA(const MSG *msg);
LRESULT DispatchMessageW(const MSG *msg);
// Sets the calling thread's quit flag: GetMessage answers WM_QUIT once no posted message
// is left.
void PostQuitMessage(int exitCode);
// Returns WAIT_OBJECT_0 + count when a message of the wake mask arrived (or is already
// waiting unseen since the last message call), WAIT_OBJECT_0 + i for a handle,
// WAIT_TIMEOUT, or WAIT_FAILED.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
#define MWMO_WAITALL 0x0001u
#define MWMO_ALERTABLE 0x0002u
#define MWMO_INPUTAVAILABLE 0x0004u
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags);
// High word: what arrived since the last call; low word: what is in the queue.
DWORD GetQueueStatus(UINT flags);

typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
// Thread timers (hwnd null): the result is the new timer id, or the given id when
// hwnd and id name an existing timer, which is reset. Timers post WM_TIMER to the
// calling thread, generated when the queue has no other posted message, at most one
// pending per timer. Window timers need the window layer.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapse, TIMERPROC timerFunc);
BOOL KillTimer(HWND hwnd, UINT_PTR idEvent);

// Window messages: the window layer's hook decides which thread owns a window; without
// one they fail with ERROR_INVALID_WINDOW_HANDLE.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);
#ifdef UNICODE
#define PostThreadMessage PostThreadMessageW
#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#define PostMessage PostMessageW
#else
#define PostThreadMessage PostThreadMessageA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#define PostMessage PostMessageA
#endif

namespace win32 {
// What the window layer plugs in. All hooks are optional.
struct WindowHooks {
  // The thread that owns a window, 0 when hwnd is no window.
  std::function<DWORD(HWND)> ownerThread;
  // Whether msgHwnd passes a GetMessage/PeekMessage filter of filterHwnd (default:
  // equal handles). Called with the layer's queue lock held: it must not block and must
  // not call back into this layer.
  std::function<bool(HWND filterHwnd, HWND msgHwnd)> matchesFilter;
  // Delivers a window message to its window procedure.
  std::function<LRESULT(const MSG &)> dispatch;
  // Called by TranslateMessage; answers whether it queued a character message.
  std::function<bool(const MSG &)> translate;
  // Messages made on demand for the calling thread's windows (painting), asked for after
  // the posted messages and before timers, without the layer's lock. Fills out and
  // answers true when there is one for the filter; remove as PM_REMOVE. A window layer
  // that gets something to generate wakes the thread with wakeThread.
  std::function<bool(HWND filterHwnd, UINT filterMin, UINT filterMax, bool remove, MSG *out)> generate;
  // Sees (and may change) every message GetMessage or PeekMessage hands out, before the
  // caller gets it: the thread's message hooks run here.
  std::function<void(MSG *msg, bool removed)> retrieved;
  // The active window, for GetActiveWindow.
  std::function<HWND()> activeWindow;
  // Windows of other processes: -1 when hwnd is no handle of another process; otherwise,
  // with post null, whether that window exists, and with post given, whether the message
  // reached its queue.
  std::function<int(HWND hwnd, const MSG *post)> elsewhere;
  // A display's events, served inside the message calls of the thread that owns the
  // display: answers whether the calling thread owns one. Its waits then last at most
  // kDisplaySliceMs at a time, and this runs before each.
  std::function<bool()> displayPoll;
};
constexpr DWORD kDisplaySliceMs = 8;
void setWindowHooks(const WindowHooks &hooks);

// The display's own wait, for the thread that owns a display, so that an idle display costs no
// wake-ups: block(milliseconds or INFINITE) sleeps until the display has events, wake() was
// called (from any thread, when the thread's queue or objects change) or the time is up, and
// answers false when it cannot sleep now (the thread then waits kDisplaySliceMs at a time).
struct DisplayWait {
  std::function<bool(DWORD milliseconds)> block;
  std::function<void()> wake;
};
// For the calling thread; an empty one ends it.
void setDisplayWait(const DisplayWait &wait);
// Whether the calling thread has one: its message waits then end when its display stirs.
bool displayWaits();

// Queue a message for a thread (creating nothing: false and ERROR_INVALID_THREAD_ID when
// the thread has no queue). Used by PostThreadMessage and PostMessage.
bool postToThread(DWORD threadId, const MSG &msg);
// Queue the user's input (keys, pointer) for a thread, in turn with its posted messages.
bool postInputToThread(DWORD threadId, const MSG &msg);
// Whether the calling thread's queue still holds input that it has not taken.
bool inputWaiting();
// Runs fn on the given thread inside its next (or current) GetMessage, PeekMessage or
// MsgWaitForMultipleObjects, ahead of posted messages: the way to deliver a message that
// is sent rather than posted. False when the thread has no queue.
bool callOnThread(DWORD threadId, std::function<void()> fn);
// Runs the calls queued for the calling thread now (a thread that sends to another and
// waits for the answer keeps serving calls sent to itself).
void runPendingCalls();
// Creates the calling thread's queue now (a thread that will receive posts makes sure
// its queue exists before it tells others its id).
void ensureMessageQueue();
bool hasMessageQueue(DWORD threadId);
// Wakes the owner of the queue from MsgWaitForMultipleObjects / GetMessage to look again
// (for state changes outside the queue, e.g. a window that became due for painting).
// A wake that comes while the thread is not waiting is kept for its next wait.
void wakeThread(DWORD threadId);
// Removes every timer of a window (the window layer calls it when a window is destroyed).
void killWindowTimers(HWND hwnd);
// The window layer's active window, null without a window layer.
HWND layerActiveWindow();
} // namespace win32
