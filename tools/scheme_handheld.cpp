// The handheld client's pictures, drawn at build time by marvane-scheme --handheld from the same
// icon theme art and product logo as the desktop's scheme, at the sizes the handheld loads them:
// its icons (the shared image lists, the application and tray icons, the caption's close box,
// the message box's and the panes' buttons), its two background bitmaps (45 x 44, 8 bits a pixel,
// a quiet grey weave) and its alert sound; the same bytes every build.
#include "scheme_handheld.h"
#include "scheme_bytes.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using scheme::Icon;
using scheme::Look;
using scheme::put16;
using scheme::put32;
using scheme::Size;
using scheme::write;

// An 8-bit bitmap file with a palette of two tones: a fine diagonal weave of the darker grey
// over the lighter one, which tiles without seams.
std::string weaveBitmapFile(uint32_t ground, uint32_t thread, int w, int h) {
  const int stride = ((w + 3) / 4) * 4;
  std::string out = "BM";
  put32(out, uint32_t(14 + 40 + 256 * 4 + stride * h));
  put32(out, 0);
  put32(out, 14 + 40 + 256 * 4);
  put32(out, 40);
  put32(out, uint32_t(w));
  put32(out, uint32_t(h));
  put16(out, 1);
  put16(out, 8);
  put32(out, 0);
  put32(out, uint32_t(stride * h));
  put32(out, 0);
  put32(out, 0);
  put32(out, 256);
  put32(out, 0);
  for (int i = 0; i < 256; ++i) put32(out, i == 1 ? thread : ground);
  for (int y = h - 1; y >= 0; --y) {
    std::string row(size_t(stride), '\0');
    for (int x = 0; x < w; ++x) row[size_t(x)] = char((x + y) % 4 == 0 ? 1 : 0);
    out += row;
  }
  return out;
}

// A short chime: 16-bit mono PCM at 11025 Hz, a falling square tone with a linear fade (integer
// arithmetic only, so every build writes the same bytes).
std::string chimeFile() {
  const int rate = 11025, samples = rate / 5;
  std::string data;
  for (int i = 0; i < samples; ++i) {
    const int period = 12 + i / 600;
    const int level = 6000 * (samples - i) / samples;
    put16(data, uint32_t(uint16_t(int16_t((i / (period / 2)) % 2 ? level : -level))));
  }
  std::string out = "RIFF";
  put32(out, uint32_t(36 + data.size()));
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, uint32_t(rate));
  put32(out, uint32_t(rate * 2));
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, uint32_t(data.size()));
  return out + data;
}

struct HandheldIcon {
  int id;
  Icon icon;
};

const std::vector<Size> k32 = {{32, 32}}, k16 = {{16, 16}}, k12 = {{12, 12}}, k8 = {{8, 8}};
const std::vector<Size> k32and16 = {{32, 32}, {16, 16}}, k16and12 = {{16, 16}, {12, 12}};

// A device of the user list with its presence mark: none online, a pause sign idle, a clock
// away, a stop sign for do not disturb, the device in grey offline.
std::vector<HandheldIcon> deviceRow(const char *device, std::initializer_list<int> ids) {
  const char *marks[] = {"", "actions/media-playback-pause", "actions/appointment", "actions/process-stop", ""};
  std::vector<HandheldIcon> row;
  int status = 0;
  for (int id : ids) {
    if (status == 0) row.push_back({id, {device, k16}});
    else if (status == 4) row.push_back({id, {device, k16, Look::Grey}});
    else row.push_back({id, {marks[status], k16, Look::Badge, device}});
    ++status;
  }
  return row;
}

// Every icon of the handheld client, by resource id, with the sizes it is loaded at. The
// image lists of the shared resources hold them by index: the 16-pixel user icons (devices by
// presence, pane titles), the 12-pixel button and notification pictures, the 8-pixel security
// marks and the 32-pixel transfer pictures.
std::vector<HandheldIcon> handheldIcons() {
  std::vector<HandheldIcon> icons = {
      {104, {"logo", k32and16}},  // the program
      {202, {"logo", k32and16}},  // the program's own windows: security, certificates
      {154, {"apps/internet-group-chat", k16, Look::Badge, "logo"}},      // tray: a chat runs
      {155, {"status/network-transmit-receive", k16, Look::Badge, "logo"}}, // tray: files move
      {156, {"status/dialog-information", k16, Look::Badge, "logo"}},
      {198, {"mimetypes/text-x-generic", k32}}, // a file transfer
      {196, {"devices/printer", {{32, 32}, {16, 16}}}},
      {121, {"actions/mail-forward", k16}},  // Send Files
      {122, {"actions/list-remove", k16}},
      {137, {"apps/accessories-text-editor", k16}}, // sticky note
      {144, {"apps/system-users", k16and12}},        // a group
      {158, {"places/folder-remote", k16}},          // shared folders and pages
      {159, {"places/folder", k16and12}},
      {192, {"actions/edit-find", k16and12}}, // a filter
      {215, {"apps/office-calendar", k16}},
      {238, {"mimetypes/text-html", k16}}, // a shared web page
      // notifications: a request (a question), a notice, a warning, a file, a sticky note
      {105, {"apps/help-browser", k12}},
      {108, {"actions/document-properties", k12}}, // also the Details and View buttons
      {109, {"status/dialog-warning", k12}},
      {107, {"mimetypes/text-x-generic", k12}},
      {124, {"apps/accessories-text-editor", k12}},
      // answers: accept and yes a check, decline, no, cancel and close a cross
      {111, {"own/marvane-check", k12}},
      {110, {"own/marvane-cross", k12}},
      {112, {"apps/internet-mail", k12}},       // accept by e-mail
      {128, {"apps/internet-group-chat", k12}}, // chat, invite to a chat
      {127, {"apps/config-users", k12}},
      {129, {"actions/contact-new", k12}}, // add users
      {130, {"actions/list-remove", k12}}, // remove a user
      {131, {"actions/document-open", k12}}, // add files
      {132, {"actions/list-remove", k12}},   // remove a file
      {126, {"actions/mail-reply-sender", k12}}, // reply with a sticky note
      {143, {"apps/system-users", k12}},         // groups
      {149, {"apps/config-users", k12}},         // all users, in group mode
      {146, {"actions/mail-send-receive", k12}}, // file and print status
      {147, {"apps/internet-group-chat", k12}},
      {148, {"actions/lock", k12}},
      {152, {"actions/view-refresh", k12}},
      {157, {"actions/go-jump", k12}},
      {160, {"places/network-workgroup", k12}},
      {163, {"actions/document-save", k12}},
      {174, {"apps/config-users", k12}}, // a recipient
      // the calendar's modes: its users, free slots, each user's day, a new appointment
      {216, {"apps/config-users", k12}},
      {217, {"apps/office-calendar", k12}},
      {218, {"mimetypes/x-office-spreadsheet", k12}},
      {219, {"actions/appointment-new", k12}},
      {243, {"categories/applications-system", k12}}, // chat operations
      // security marks of the user lists
      {240, {"actions/lock", k8}},
      {239, {"emblems/emblem-unreadable", k8}},
      {241, {"actions/lock", k8, Look::Grey}},
      {242, {"emblems/emblem-unreadable", k8, Look::Grey}},
      // buttons by resource
      {165, {"own/marvane-cross", k16}}, // a caption's close box, up and held down
      {166, {"own/marvane-cross", k16, Look::Pressed}},
      {200, {"actions/view-refresh", k12}},
      {203, {"actions/edit-delete", k12}},
      {161, {"actions/go-up", k12}},
      {183, {"actions/go-previous", k12}},
      {185, {"actions/go-previous", k12, Look::Pressed}},
      {187, {"actions/go-next", k12}},
      {189, {"actions/go-next", k12, Look::Pressed}},
      {176, {"actions/go-previous", k12}},
      {178, {"actions/go-previous", k12, Look::Pressed}},
      {180, {"actions/go-next", k12}},
      {181, {"actions/go-next", k12, Look::Pressed}},
      // the message box
      {204, {"apps/help-browser", k16}},
      {205, {"status/dialog-information", k16}},
      {206, {"status/dialog-warning", k16}},
      {207, {"status/dialog-error", k16}},
      {209, {"actions/system-lock-screen", k16}}, // authentication
  };
  for (auto row : {deviceRow("devices/computer", {115, 138, 134, 133, 116}),
                   deviceRow("devices/multimedia-player", {113, 140, 136, 135, 117}),
                   deviceRow("devices/video-display", {224, 220, 223, 221, 222})})
    icons.insert(icons.end(), row.begin(), row.end());
  return icons;
}

} // namespace

int drawHandheld(const std::string &resources, const std::string &scriptIn, const std::string &scriptOut,
                 const scheme::Tools &tools) {
  bool ok = true;
  std::stringstream script;
  std::ifstream in(scriptIn);
  script << in.rdbuf() << "\n";
  ok &= bool(in);
  for (const HandheldIcon &icon : handheldIcons()) {
    const std::string file = "ce" + std::to_string(icon.id) + ".ico";
    ok = ok && scheme::writeIcon(tools, icon.icon, resources + "/" + file);
    script << icon.id << " ICON \"" << file << "\"\n";
  }
  // the panes' ground and the dialogs' body: the system's light greys
  const struct {
    int id;
    uint32_t ground, thread;
  } weaves[] = {{139, 0xF4F4F2, 0xE6E6E2}, {208, 0xEEEEEA, 0xDEDED8}};
  for (const auto &weave : weaves) {
    const std::string file = "ce" + std::to_string(weave.id) + ".bmp";
    ok &= write(resources + "/" + file, weaveBitmapFile(weave.ground, weave.thread, 45, 44));
    script << weave.id << " BITMAP \"" << file << "\"\n";
  }
  ok &= write(resources + "/ce114.wav", chimeFile());
  script << "114 WAVE \"ce114.wav\"\n";
  return ok && write(scriptOut, script.str()) ? 0 : 1;
}

