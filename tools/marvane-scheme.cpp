// Draws the desktop client's scheme pictures at build time: the icons of the "scheme" folder,
// main.bmp, and the program's icons 1 and 677 and bitmap 4; and the brand library's pictures
// from their own art. Each scheme picture is a freedesktop icon theme's scalable
// art (Tango's look) or the product's own logo, rendered by rsvg-convert at each size the scheme
// needs; switched-off devices and disabled links are the same art in
// grey, and the presence marks sit small in the corner of a clear icon, to lie over a user.
//
//   marvane-scheme <scheme folder> <resource folder> <strings script> <resource script out>
//                  <icon theme folder> <logo svg> <rsvg-convert>
//   marvane-scheme icon <icon out> <logo svg> <rsvg-convert>   the program's icon alone
//   marvane-scheme brand <folder out> <rsvg-convert> <name>=<svg>...
//     the brand library's pictures, each a 24-bit bitmap file at its art's size
//   marvane-scheme --handheld <resource folder> <resource script> <resource script out>
//                  <icon theme folder> <logo svg> <rsvg-convert>
//     the handheld client's pictures (scheme_handheld.cpp)
//
// The resource script written is the strings script followed by the picture resources, named
// without their folder.
#include "scheme_handheld.h"
#include "scheme_bytes.h"
#include "scheme_picture.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using scheme::Icon;
using scheme::Look;
using scheme::Picture;
using scheme::Size;
using scheme::Tools;
using scheme::write;

struct SchemeIcon {
  const char *name;
  Icon icon;
};

const std::vector<Size> k16 = {{16, 16}};

const SchemeIcon kIcons[] = {
    {"about.ico", {"status/dialog-information", k16}},
    {"accept.ico", {"actions/list-add", k16}},
    {"deny.ico", {"actions/edit-delete", k16}},
    {"cancel.ico", {"actions/process-stop", k16}},
    {"email.ico", {"apps/internet-mail", k16}},
    {"ok.ico", {"actions/go-jump", k16}},
    {"close.ico", {"actions/system-log-out", k16}},
    {"reply.ico", {"actions/mail-reply-sender", k16}},
    {"folder.ico", {"places/folder", k16}},
    {"file.ico", {"mimetypes/text-x-generic", k16}},
    {"folderup.ico", {"actions/go-up", k16}},
    {"folderopen.ico", {"status/folder-open", k16}},
    {"printer.ico", {"devices/printer", k16}},
    {"hyperlink.ico", {"apps/internet-web-browser", k16}},
    {"hyperlink-disabled.ico", {"apps/internet-web-browser", k16, Look::Grey}},
    {"Calendar.ico", {"apps/office-calendar", k16}},
    {"NetMeeting.ico", {"apps/internet-group-chat", k16}},
    {"creategroup.ico", {"actions/address-book-new", k16}},
    {"delgroup.ico", {"actions/list-remove", k16}},
    {"adduser.ico", {"actions/contact-new", k16}},
    {"removeuser.ico", {"actions/edit-clear", k16}},
    {"copy.ico", {"actions/edit-copy", k16}},
    {"paste.ico", {"actions/edit-paste", k16}},
    {"ics.ico", {"places/network-server", k16}},
    {"help.ico", {"apps/help-browser", k16}},
    {"save.ico", {"actions/document-save", k16}},
    {"desktopon.ico", {"devices/computer", k16}},
    {"desktopoff.ico", {"devices/computer", k16, Look::Grey}},
    {"portableon.ico", {"devices/battery", k16}},
    {"portableoff.ico", {"devices/battery", k16, Look::Grey}},
    {"tableton.ico", {"devices/multimedia-player", k16}},
    {"tabletoff.ico", {"devices/multimedia-player", k16, Look::Grey}},
    {"user.ico", {"apps/config-users", k16}},
    {"group.ico", {"places/network-workgroup", k16}},
    // presence: a clock for away, a stop sign for do not disturb, a pause sign for idle (told
    // apart by their shapes, in grey too)
    {"awayover.ico", {"actions/appointment", k16, Look::Corner}},
    {"dndover.ico", {"actions/process-stop", k16, Look::Corner}},
    {"idleover.ico", {"actions/media-playback-pause", k16, Look::Corner}},
    {"statusaway.ico", {"actions/appointment", k16}},
    {"statusdnd.ico", {"actions/process-stop", k16}},
    {"statusidle.ico", {"actions/media-playback-pause", k16}},
    {"tabletaway.ico", {"actions/appointment", k16}},
    {"tabletdnd.ico", {"actions/process-stop", k16}},
    {"tabletidle.ico", {"actions/media-playback-pause", k16}},
    {"sharedfolder.ico", {"places/folder-remote", k16}},
    {"sharedprinter.ico", {"devices/printer-remote", k16}},
    {"filter.ico", {"actions/edit-find", k16}},
    {"refresh.ico", {"actions/view-refresh", k16}},
    {"dbselect.ico", {"mimetypes/x-office-address-book", k16}},
    {"replicate.ico", {"actions/mail-send-receive", k16}},
    {"certificate.ico", {"mimetypes/application-certificate", {{16, 16}, {32, 32}}}},
    {"lock.ico", {"actions/system-lock-screen", {{16, 16}, {32, 32}}}},
    {"lockflag.ico", {"actions/lock", {{8, 8}}}},
    {"brokenlockflag.ico", {"emblems/emblem-unreadable", {{8, 8}}}},
    {"offlinelockflag.ico", {"actions/lock", {{8, 8}}, Look::Grey}},
    {"offlinebrokenlockflag.ico", {"emblems/emblem-unreadable", {{8, 8}}, Look::Grey}},
    {"text.ico", {"apps/accessories-text-editor", k16}},
    {"image.ico", {"mimetypes/image-x-generic", k16}},
    {"browseimage.ico", {"actions/document-open", k16}},
    {"recognize.ico", {"actions/format-text-bold", k16}},
    {"erase.ico", {"actions/edit-clear", k16}},
    {"userquestion.ico", {"apps/help-browser", k16}},
    {"userinformation.ico", {"status/dialog-information", k16}},
    {"userwarning.ico", {"status/dialog-warning", k16}},
    {"draw.ico", {"categories/applications-graphics", k16}},
    {"drawsend.ico", {"actions/mail-forward", k16}},
    {"arrowdown.ico", {"actions/go-down", {{8, 16}}}},
    {"ADHOC_Enabled.ico", {"devices/network-wireless", k16}},
    {"ADHOC_Disabled.ico", {"devices/network-wireless", k16, Look::Grey}},
    {"ICSCLIENT.ico", {"places/network-workgroup", k16}},
    {"ICSHOST.ico", {"places/network-server", k16}},
    {"doubleup.ico", {"actions/go-top", {{12, 12}}}},
    {"doubledown.ico", {"actions/go-bottom", {{12, 12}}}},
    {"snaptogrid.ico", {"actions/view-fullscreen", {{12, 12}}}},
    {"closebox.ico", {"actions/process-stop", {{12, 12}}}},
};

// A 24-bit bitmap file: the logo in the middle of a light ground.
bool bitmapFile(const Tools &t, int w, int h, std::string &out) {
  Picture p;
  if (!scheme::picture(t, Icon{"logo", {{w, h}}}, Size{w, h}, p)) return false;
  out = scheme::bitmapOf(p, 0xF0);
  return true;
}

bool writeBitmap(const Tools &t, int w, int h, const std::string &path) {
  std::string bytes;
  return bitmapFile(t, w, h, bytes) && write(path, bytes);
}

// The brand library's pictures: each "name=art.svg" drawn at the art's own size into
// "name.bmp" in the folder, the art laid over white.
bool writeBrand(const std::string &folder, const std::string &rsvg, const std::vector<std::string> &pictures) {
  for (const std::string &named : pictures) {
    const size_t equals = named.find('=');
    if (equals == std::string::npos) {
      std::cerr << "marvane-scheme: a brand picture is named as name=art.svg, not " << named << "\n";
      return false;
    }
    const std::string out = folder + "/" + named.substr(0, equals) + ".bmp";
    Picture p;
    if (!scheme::renderWhole(rsvg, named.substr(equals + 1), out, p) || !write(out, scheme::bitmapOf(p, 0xFF)))
      return false;
  }
  return true;
}

const Icon kApplication{"logo", {{32, 32}, {16, 16}}};

} // namespace

int main(int argc, char **argv) {
  if (argc == 8 && std::string(argv[1]) == "--handheld")
    return drawHandheld(argv[2], argv[3], argv[4], Tools{argv[5], argv[6], argv[7], argv[2]});
  if (argc == 5 && std::string(argv[1]) == "icon") {
    const std::string out = argv[2];
    const Tools tools{std::string(), argv[3], argv[4], out.substr(0, out.find_last_of('/'))};
    return scheme::writeIcon(tools, kApplication, out) ? 0 : 1;
  }
  if (argc >= 5 && std::string(argv[1]) == "brand")
    return writeBrand(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc)) ? 0 : 1;
  if (argc != 8) {
    std::cerr << "usage: marvane-scheme <scheme folder> <resource folder> <strings script> <resource script out> "
                 "<icon theme folder> <logo svg> <rsvg-convert>\n"
                 "       marvane-scheme --handheld <resource folder> <resource script> <resource script out> "
                 "<icon theme folder> <logo svg> <rsvg-convert>\n";
    return 2;
  }
  const std::string scheme = argv[1], resources = argv[2];
  const Tools tools{argv[5], argv[6], argv[7], resources};
  bool ok = true;
  for (const SchemeIcon &icon : kIcons) ok = ok && scheme::writeIcon(tools, icon.icon, scheme + "/" + icon.name);
  ok = ok && writeBitmap(tools, 64, 48, scheme + "/main.bmp");
  ok = ok && scheme::writeIcon(tools, kApplication, resources + "/icon1.ico");
  ok = ok && scheme::writeIcon(tools, Icon{"logo", {{32, 32}}}, resources + "/icon677.ico");
  ok = ok && writeBitmap(tools, 32, 32, resources + "/bitmap4.bmp");
  std::ifstream strings(argv[3]);
  std::stringstream script;
  // the pictures are named without their folder: the resource compiler is given it
  script << strings.rdbuf() << "\n1 ICON \"icon1.ico\"\n677 ICON \"icon677.ico\"\n4 BITMAP \"bitmap4.bmp\"\n";
  ok = ok && bool(strings) && write(argv[4], script.str());
  return ok ? 0 : 1;
}
