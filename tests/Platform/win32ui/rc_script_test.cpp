// marvane-rc on what resource editors write: the layer's style and class names, the
// combo box's explicit type, the preprocessor's conditions, memory options, '\' in file
// names, VS_VERSION_INFO, and errors that name their line.
#include "rc_compiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Owns one temporary directory and deletes it with everything inside on destruction. Pass it by
// reference, as compileText does: a copy's destructor would remove the directory under the
// original.
struct Dir {
  std::string path;
  Dir() {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/marvane-rcs-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Dir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string write(const std::string &name, const std::string &text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Binary mode keeps the bytes exactly as given.
    std::ofstream(path + "/" + name, std::ios::binary) << text;
    return path + "/" + name;
  }
};

struct Bytes {
  std::vector<uint8_t> b;
  // Appends the low 16 bits, low byte first, and drops the rest: w(0x85) gives 85 00. Returning
  // *this allows the chained calls below.
  Bytes &w(uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  Bytes &d(uint32_t v) { return w(v & 0xFFFF).w(v >> 16); }
  // The terminating zero is always written, so an empty string still takes two bytes.
  Bytes &s(const std::u16string &t) {
    for (char16_t c : t) w(c);
    return w(0);
  }
  // Pads relative to the start of b, so a resource has to be built in a single Bytes from its
  // first byte.
  Bytes &align() {
    while (b.size() % 4) b.push_back(0);
    return *this;
  }
};

struct Ctl {
  uint32_t style, exStyle;
  uint16_t id;
  uint16_t atom;           // 0: by name
  std::u16string cls, text;
};

// A plain DIALOG 0, 0, 40, 20 with its controls, as the classic layout has it.
std::vector<uint8_t> dialogBytes(uint32_t style, uint32_t exStyle, const std::vector<Ctl> &controls) {
  Bytes o;
  // After the size come zero words for no menu and the default class, then an empty title: 24
  // bytes in all. No font fields follow, because the styles passed here lack DS_SETFONT.
  o.d(style).d(exStyle).w(uint32_t(controls.size())).w(0).w(0).w(40).w(20).w(0).w(0).s(u"");
  for (const Ctl &c : controls) {
    // Padding goes before each control, never after the last one. A control with an atom and no
    // text takes 26 bytes, so one starting at 24 ends at 50 and the next starts at 52.
    o.align().d(c.style).d(c.exStyle).w(0).w(0).w(10).w(10).w(c.id);
    // 0xFFFF marks the next word as a predefined class atom instead of the first character of a
    // class name.
    if (c.atom) o.w(0xFFFF).w(c.atom);
    else o.s(c.cls);
    o.s(c.text).w(0);
  }
  return o.b;
}

std::vector<rc::Resource> compileText(Dir &dir, const std::string &script, std::string &error) {
  std::vector<rc::Resource> out;
  error.clear();
  // Resources produced before a failure are dropped, so a later find returns null and the caller
  // prints the error.
  if (!rc::compile(dir.write("t.rc", script), {}, out, error)) out.clear();
  return out;
}

// The result points into rs and is valid only while that vector lives unchanged. Resources named
// by a string are skipped, whatever their nameId holds.
const rc::Resource *find(const std::vector<rc::Resource> &rs, uint32_t type, uint32_t id) {
  for (const auto &r : rs)
    if (r.typeId == type && r.nameId == id && r.name.empty()) return &r;
  return nullptr;
}

// Styles expected when the script states none: popup, border and system menu for the window, child
// and visible for a control.
const uint32_t kPopup = 0x80880000u, kChild = 0x50000000u;

TEST(ResourceScripts, FragmentsEqualHandWrittenBytes) {
  Dir dir;
  struct Case {
    const char *what, *body;
    uint32_t exStyle;
    std::vector<Ctl> controls;
  } cases[] = {
      {"a list view by its header names",
       "CONTROL \"\", 1, WC_LISTVIEW, LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER, 0, 0, 10, 10", 0,
       {{kChild | 0x00800000u | 0x0001 | 0x0008, 0, 1, 0, u"SysListView32", u""}}},
      {"a toolbar, its class macro and styles",
       "CONTROL \"\", 2, TOOLBARCLASSNAME, TBSTYLE_FLAT | CCS_NODIVIDER | TBSTYLE_TOOLTIPS, 0, 0, 10, 10", 0,
       {{kChild | 0x0800 | 0x0040 | 0x0100, 0, 2, 0, u"ToolbarWindow32", u""}}},
      {"a trackbar and an up-down",
       "CONTROL \"\", 3, TRACKBAR_CLASS, TBS_AUTOTICKS, 0, 0, 10, 10\n"
       "CONTROL \"\", 4, UPDOWN_CLASS, UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 10, 10",
       0,
       {{kChild | 0x0001, 0, 3, 0, u"msctls_trackbar32", u""}, {kChild | 0x0002 | 0x0004, 0, 4, 0, u"msctls_updown32", u""}}},
      {"a combo box keeps CBS_SIMPLE without a type", "COMBOBOX 5, 0, 0, 10, 10", 0,
       {{kChild | 0x00010000u | 0x0001, 0, 5, 0x85, u"", u""}}},
      {"an explicit drop-down replaces it", "COMBOBOX 5, 0, 0, 10, 10, CBS_DROPDOWN | CBS_SORT", 0,
       {{kChild | 0x00010000u | 0x0002 | 0x0100, 0, 5, 0x85, u"", u""}}},
      {"and so does a drop-down list", "COMBOBOX 5, 0, 0, 10, 10, CBS_DROPDOWNLIST | WS_VSCROLL", 0,
       {{kChild | 0x00010000u | 0x0003 | 0x00200000u, 0, 5, 0x85, u"", u""}}},
      {"products in numbers", "CONTROL \"\", 6, \"Button\", BS_PUSHBUTTON, 0, 0, 2 * 5, 5 * 2 | 0", 0,
       {{kChild, 0, 6, 0x80, u"", u""}}},
  };
  for (const Case &c : cases) {
    std::string error;
    // Every case reuses dialog 7 and overwrites the same t.rc. For the combo box, merging
    // CBS_DROPDOWN (2) into the default CBS_SIMPLE (1) would give 3, a drop-down list, so the
    // expected bytes show replacement.
    auto rs = compileText(dir, std::string("7 DIALOG DISCARDABLE 0, 0, 40, 20\nBEGIN\n") + c.body + "\nEND\n", error);
    const rc::Resource *r = find(rs, 5, 7);
    ASSERT_TRUE(r) << c.what << ": " << error;
    EXPECT_EQ(r->data, dialogBytes(kPopup, c.exStyle, c.controls)) << c.what;
  }
  // extended styles editors write for the window itself
  std::string error;
  auto rs = compileText(dir, "7 DIALOG 0, 0, 40, 20\nEXSTYLE WS_EX_ACCEPTFILES | WS_EX_CAPTIONOKBTN\nBEGIN\nEND\n", error);
  ASSERT_TRUE(find(rs, 5, 7)) << error;
  EXPECT_EQ(find(rs, 5, 7)->data, dialogBytes(kPopup, 0x80000010u, {}));
}

TEST(ResourceScripts, ConditionsMemoryOptionsAndFileNames) {
  Dir dir;
  mkdir((dir.path + "/sub").c_str(), 0700);
  dir.write("sub/data.bin", "abc");
  dir.write("sub/ids.h", "#define IDR_DATA 40\n");
  // In the first #if, 3 * 2 is below 8 and LEVEL is defined, so the #elif yields 2. LEVEL > 0 also
  // holds but must be skipped, as a branch was already taken. The second chain falls through to 7.
  // The script itself sees one backslash in the first data.bin name and two in the other.
  const char *script =
      "#include \"sub\\ids.h\"\n"
      "#define LEVEL 3\n"
      "#if LEVEL * 2 >= 8 || !defined(LEVEL)\n"
      "1 RCDATA BEGIN 1 END\n"
      "#elif LEVEL == 3 && defined(IDR_DATA)\n"
      "2 RCDATA BEGIN 2 END\n"
      "#elif LEVEL > 0\n"
      "3 RCDATA BEGIN 3 END\n"
      "#else\n"
      "4 RCDATA BEGIN 4 END\n"
      "#endif\n"
      "#if LEVEL != 3\n"
      "5 RCDATA BEGIN 5 END\n"
      "#elif LEVEL < 2\n"
      "6 RCDATA BEGIN 6 END\n"
      "#else\n"
      "7 RCDATA BEGIN 7 END\n"
      "#endif\n"
      "IDR_DATA BLOB MOVEABLE PURE \"sub\\data.bin\"\n"
      "41 BLOB DISCARDABLE \"sub\\\\data.bin\"\n"
      "VS_VERSION_INFO VERSIONINFO\n FILEVERSION 1,0,0,0\nBEGIN\nEND\n";
  std::string error;
  auto rs = compileText(dir, script, error);
  ASSERT_TRUE(error.empty()) << error;
  std::vector<uint32_t> rcdata;
  for (auto &r : rs)
    if (r.typeId == 10) rcdata.push_back(r.nameId);
  // Comparing whole vectors also checks that resources come out in script order.
  EXPECT_EQ(rcdata, (std::vector<uint32_t>{2, 7}));
  // Counted because the checks in the loop would pass unnoticed if no BLOB came out.
  int blobs = 0;
  for (auto &r : rs)
    if (r.typeName == u"BLOB") {
      EXPECT_EQ(r.data, (std::vector<uint8_t>{'a', 'b', 'c'}));
      EXPECT_TRUE(r.nameId == 40 || r.nameId == 41);
      ++blobs;
    }
  EXPECT_EQ(blobs, 2);
  // VS_VERSION_INFO is the number 1, where the version readers look
  EXPECT_TRUE(find(rs, 16, 1));
}

TEST(ResourceScripts, ErrorsNameTheirLine) {
  Dir dir;
  struct Case {
    // where is the text the error must contain; an empty one means the script must compile.
    const char *what, *script, *where;
  } cases[] = {
      {"a duplicate resource", "1 RCDATA BEGIN 1 END\n\n2 RCDATA BEGIN 1 END\n1 RCDATA BEGIN 1 END\n", "line 4"},
      {"an unknown class macro", "7 DIALOG 0,0,40,20\nBEGIN\nCONTROL \"\", 1, WC_NOSUCHCLASS, 0, 0,0,1,1\nEND\n", "line 3"},
      {"an include found nowhere", "// ids\n#include \"missing.h\"\n", ":2:"},
      {"the layer's own headers are known", "#include <commctrl.h>\n#include \"afxres.h\"\n#include <windows.h>\n1 RCDATA BEGIN 1 END\n", ""},
      {"#elif without #if", "\n\n#elif 1\n", ":3:"},
      {"a broken condition", "#if 1 +\n#endif\n", ":1:"},
  };
  for (const Case &c : cases) {
    std::string error;
    auto rs = compileText(dir, c.script, error);
    // Handled apart because searching for an empty string always succeeds, which would let any
    // error through.
    if (!*c.where) {
      EXPECT_TRUE(error.empty()) << c.what << ": " << error;
      continue;
    }
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_NE(error.find(c.where), std::string::npos) << c.what << ": " << error;
  }
}

} // namespace
