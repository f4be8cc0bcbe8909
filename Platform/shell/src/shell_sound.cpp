// PlaySound: finds the sound and hands it to the platform's sound sink.
#include "mmsystem.h"
#include "shell_internal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>
#include <unistd.h>

using namespace shellimpl;

namespace {
using Kind = win32::SoundEvent::Kind;

BOOL playDefault(DWORD flags) {
  if (flags & SND_NODEFAULT) return FALSE;
  win32::SoundEvent e;
  e.kind = Kind::Default;
  e.name = "SystemDefault";
  e.async = flags & SND_ASYNC;
  win32::playSound(e);
  return FALSE; // the sound asked for was not there
}

std::string resourceName(LPCWSTR name) {
  // A numeric resource id travels in the pointer itself and must not be read as text: id 101
  // becomes "#101".
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  return utf8(w(name));
}

BOOL playResource(LPCWSTR name, HMODULE module, DWORD flags) {
  HRSRC res = FindResourceW(module, name, reinterpret_cast<LPCWSTR>(u"WAVE"));
  HGLOBAL mem = res ? LoadResource(module, res) : nullptr;
  if (!mem) return playDefault(flags);
  win32::SoundEvent e;
  e.kind = Kind::Resource;
  e.name = resourceName(name);
  // The event carries the resource's address rather than a copy; the desktop sink below uses that
  // address as the key of its temporary files.
  e.data = LockResource(mem);
  e.bytes = SizeofResource(module, res);
  e.async = flags & SND_ASYNC;
  win32::playSound(e);
  return TRUE;
}

// The system sounds the callers name by alias.
bool knownAlias(const std::string &name) {
  static const char *const aliases[] = {"SystemDefault", "SystemAsterisk", "SystemExclamation", "SystemHand",
                                        "SystemQuestion", "SystemStart", "SystemExit", ".Default"};
  for (const char *a : aliases)
    if (strcasecmp(a, name.c_str()) == 0) return true;
  return false;
}

BOOL play(LPCWSTR sound, HMODULE module, DWORD flags) {
  if (!sound) return TRUE; // stops what plays: nothing plays for long here
  // SND_RESOURCE (0x40004) includes the SND_MEMORY bit (0x4), so the whole mask is compared, and
  // before the memory test. Testing for any common bit would take a memory request for a resource.
  if ((flags & SND_RESOURCE) == SND_RESOURCE) return playResource(sound, module, flags);
  if (flags & SND_MEMORY) return FALSE; // nobody hands sounds over in memory
  std::string name = utf8(w(sound));
  // A name without SND_FILENAME or SND_ALIAS is tried as an alias first and then as a file; with
  // SND_ALIAS an unknown name goes to the fallback and the disk is not asked.
  if (!(flags & SND_FILENAME) && knownAlias(name)) {
    win32::SoundEvent e;
    e.kind = Kind::Default;
    e.name = name;
    e.async = flags & SND_ASYNC;
    win32::playSound(e);
    return TRUE;
  }
  if ((flags & SND_ALIAS) || !isFile(name)) return playDefault(flags);
  win32::SoundEvent e;
  e.kind = Kind::File;
  e.name = name;
  e.async = flags & SND_ASYNC;
  win32::playSound(e);
  return TRUE;
}
} // namespace

BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags) { return play(sound, module, flags); }
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags) {
  // Null and numeric ids hold no characters to convert, so they pass through unchanged; w() would
  // read an id as an address.
  if (!sound || IS_INTRESOURCE(sound)) return play(reinterpret_cast<LPCWSTR>(sound), module, flags);
  u16 wide = w(sound);
  return play(reinterpret_cast<LPCWSTR>(wide.c_str()), module, flags);
}
BOOL sndPlaySoundW(LPCWSTR sound, UINT flags) { return PlaySoundW(sound, nullptr, flags); }
BOOL sndPlaySoundA(LPCSTR sound, UINT flags) { return PlaySoundA(sound, nullptr, flags); }

// ---- the desktop's sound service ---------------------------------------------------------------
namespace {
struct Canberra {
  void *lib = nullptr;
  void *context = nullptr;
  int (*play)(void *, uint32_t, ...) = nullptr;
};

Canberra *canberra() {
  static Canberra *c = [] {
    auto *k = new Canberra;
    k->lib = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!k->lib) return k;
    auto create = reinterpret_cast<int (*)(void **)>(dlsym(k->lib, "ca_context_create"));
    k->play = reinterpret_cast<int (*)(void *, uint32_t, ...)>(dlsym(k->lib, "ca_context_play"));
    // A null play is the one sign of failure, whether the library, a symbol or the context is
    // missing. The result is kept for the process, so a failed load is not tried again.
    if (!create || !k->play || create(&k->context) != 0) k->play = nullptr;
    return k;
  }();
  return c;
}

const char *eventId(const win32::SoundEvent &e) {
  if (e.kind == Kind::Beep) {
    // The icon kind sits in bits 4 to 7, above the button bits: 0x31 & 0xF0 is 0x30,
    // MB_ICONEXCLAMATION, which gives "dialog-warning".
    switch (e.beepType & 0xF0) {
    case MB_ICONHAND: return "dialog-error";
    case MB_ICONEXCLAMATION: return "dialog-warning";
    case MB_ICONQUESTION: return "dialog-question";
    case MB_ICONASTERISK: return "dialog-information";
    default: return "bell";
    }
  }
  return "message";
}

// A resource's wave data goes through a private temporary file: the service plays files.
std::string waveFile(const win32::SoundEvent &e) {
  const char *tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/marvane-sound-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return std::string();
  // A short write counts as failure, and the partial file is removed so that no cut sound is
  // played.
  bool ok = ::write(fd, e.data, e.bytes) == ssize_t(e.bytes);
  ::close(fd);
  if (!ok) {
    ::unlink(path.c_str());
    return std::string();
  }
  return path;
}
} // namespace

void shell::useDesktopSounds() {
  win32::setSoundSink([](const win32::SoundEvent &e) {
    Canberra *c = canberra();
    if (!c->play) return;
    static std::mutex m;
    std::lock_guard<std::mutex> g(m);
    if (e.kind == Kind::File) {
      c->play(c->context, 0, "media.filename", e.name.c_str(), nullptr);
    } else if (e.kind == Kind::Resource && e.data && e.bytes) {
      // one file per resource for the session: the service reads it while it plays
      static auto *files = new std::map<const void *, std::string>;
      // A new key gets an empty path, which means no file yet; after a failed write it stays
      // empty, so the next play tries again.
      std::string &file = (*files)[e.data];
      if (file.empty()) {
        file = waveFile(e);
        if (file.empty()) return;
        // The initializer of the static runs once, so one exit handler is registered however many
        // files follow. The map is never deleted and is still there when the handler walks it.
        static bool cleanup = (std::atexit([] {
                                 for (auto &f : *files) ::unlink(f.second.c_str());
                               }),
                               true);
        (void)cleanup;
      }
      c->play(c->context, 0, "media.filename", file.c_str(), nullptr);
    } else {
      c->play(c->context, 0, "event.id", eventId(e), nullptr);
    }
  });
}
