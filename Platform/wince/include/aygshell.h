// The handheld shell's extensions. The system imports them by ordinal from "aygshell.dll",
// which the window layer answers (LoadLibrary, GetProcAddress with MAKEINTRESOURCE(n)):
//   21  BOOL (HWND, SIPSTATE)        the window's wish for the input panel
//   56  BOOL (PSHINITDLGINFO)         dialog set-up: full-screen or screen-sized
//   69  BOOL (HWND, DWORD)            called with the value 2 after a window is set up;
//                                     accepted, changes nothing here
// Any other ordinal answers NULL, which the callers take as "not present".
#pragma once

#include "sipapi.h"
#include "win32_ui.h"

typedef enum tagSIPSTATE {
  SIP_UP = 0,
  SIP_DOWN = 1,
  SIP_FORCEDOWN = 2,
  SIP_UNCHANGED = 3,
  SIP_INPUTDIALOG = 4
} SIPSTATE;

#define SHIDIM_FLAGS 0x0001u
#define SHIDIF_DONEBUTTON 0x0001u
#define SHIDIF_SIZEDLG 0x0002u
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004u

typedef struct tagSHINITDLGINFO {
  DWORD dwMask;
  HWND hDlg;
  DWORD dwFlags;
} SHINITDLGINFO, *PSHINITDLGINFO;

#define AYGSHELL_SIP_PREFERENCE 21
#define AYGSHELL_INIT_DIALOG 56
#define AYGSHELL_WINDOW_SETUP 69
typedef BOOL (*SHSIPPREFERENCEPROC)(HWND, SIPSTATE);
typedef BOOL (*SHINITDIALOGPROC)(PSHINITDLGINFO);
typedef BOOL (*SHWINDOWSETUPPROC)(HWND, DWORD);

// A shortcut in the start-up folder, "\windows\startUp\<name>.lnk" (any case), becomes the
// desktop autostart entry "<name>.desktop" in the user session's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart; never the device home), which runs the
// target at login (one program path; a pair of quotes around it is dropped). The name is a file name only: no folder, no "." or "..", no
// control character; a target with a control character is refused. Other folders: FALSE.
BOOL SHCreateShortcut(LPWSTR shortcut, LPWSTR target);
