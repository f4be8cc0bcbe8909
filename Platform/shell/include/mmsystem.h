// Sounds: wave files, wave resources and the system's own sounds, all through the sound sink
// of the platform layer (win32::setSoundSink).
#pragma once

#include "windows.h"
#include "win32_ctl.h"
#include "win32_res.h"
#include "win32_ui.h"

#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u
#define SND_NOWAIT 0x00002000u
#define SND_ALIAS 0x00010000u
#define SND_FILENAME 0x00020000u
#define SND_RESOURCE 0x00040004u

// A file (SND_FILENAME, or a name that is no alias), a "WAVE" resource of the module
// (SND_RESOURCE), or a system sound's alias. A sound that cannot be found plays the default
// sound unless SND_NODEFAULT; a null name stops nothing (no sound plays for long here) and
// succeeds.
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
BOOL sndPlaySoundA(LPCSTR sound, UINT flags);
BOOL sndPlaySoundW(LPCWSTR sound, UINT flags);
#ifdef UNICODE
#define PlaySound PlaySoundW
#define sndPlaySound sndPlaySoundW
#else
#define PlaySound PlaySoundA
#define sndPlaySound sndPlaySoundA
#endif

namespace shell {
// Plays through the desktop's sound service (libcanberra when it is installed): the sink a
// session installs. Tests install a recording sink instead.
void useDesktopSounds();
} // namespace shell
