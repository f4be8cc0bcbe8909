// The window session: the processes of one user share registered names, handle numbers
// that never collide, and their top-level windows. Only the window layer's sources
// include this header.
#pragma once

#include "wm_internal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wm::session {

// Joins the session once (no session: every call below answers as if alone).
void join();
bool joined();
// Counts the sessions joined: what a process cached of an earlier one no longer holds.
unsigned generation();
// The folder the session lives in, empty without one.
std::string folder();
// The next window handle: the process's slot in the high bits, never a number another
// process of the session used since the slot's file was made.
uintptr_t nextHandle();
// A registered name's number, fixed by the first process that asked; 0 without a session
// or when the name table is full or unreadable.
UINT registerName(const u16 &name);
// The name registered under a number by any process of the session, or empty.
u16 nameOf(UINT id);

// Another process's window as its owner describes it.
struct Remote {
  uint32_t handle = 0;
  uint32_t process = 0;
  uint32_t thread = 0;
  bool visible = false;
  u16 className;
  u16 title;
};
// Whether hwnd carries another process's slot (it may be gone).
bool isRemote(HWND hwnd);
// Every top-level window of the other processes, hidden ones too, front to back per process.
std::vector<Remote> topLevels();
bool describe(HWND hwnd, Remote &out); // false when the window is gone
// Only integers cross: false for messages whose fields may carry pointers. A program's own
// messages may be sent; the receiving process takes only those it declared.
bool crossesProcesses(UINT msg);
bool acceptedFromOtherProcess(UINT msg);
void declareCrossing(UINT msg, bool allowed);
LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
bool post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
bool setForeground(HWND hwnd);
bool show(HWND hwnd, int cmd);

} // namespace wm::session
