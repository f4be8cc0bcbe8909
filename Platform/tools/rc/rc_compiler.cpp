// The resource script compiler: preprocessing (#include, #define, #if[n]def), the
// statements, and the binary layouts.
#include "rc_compiler.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace rc {
namespace {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Constants scripts use without including the platform's headers.
const std::map<std::string, long long> &builtins() {
  static const std::map<std::string, long long> m = {
      {"WS_OVERLAPPED", 0},          {"WS_POPUP", 0x80000000LL},     {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000},   {"WS_VISIBLE", 0x10000000},     {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
      {"WS_CAPTION", 0x00C00000},    {"WS_BORDER", 0x00800000},      {"WS_DLGFRAME", 0x00400000},
      {"WS_VSCROLL", 0x00200000},    {"WS_HSCROLL", 0x00100000},     {"WS_SYSMENU", 0x00080000},
      {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000},       {"WS_TABSTOP", 0x00010000},
      {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000}, {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
      {"WS_POPUPWINDOW", 0x80880000LL}, {"WS_EX_DLGMODALFRAME", 1},   {"WS_EX_NOPARENTNOTIFY", 4},
      {"WS_EX_TOPMOST", 8},          {"WS_EX_TOOLWINDOW", 0x80},     {"WS_EX_WINDOWEDGE", 0x100},
      {"WS_EX_CLIENTEDGE", 0x200},   {"WS_EX_CONTEXTHELP", 0x400},   {"WS_EX_CONTROLPARENT", 0x10000},
      {"WS_EX_STATICEDGE", 0x20000}, {"WS_EX_APPWINDOW", 0x40000},   {"WS_EX_TRANSPARENT", 0x20},
      {"WS_EX_ACCEPTFILES", 0x10},   {"WS_EX_CAPTIONOKBTN", 0x80000000LL}, {"VS_VERSION_INFO", 1},
      {"DS_ABSALIGN", 1},            {"DS_SYSMODAL", 2},             {"DS_3DLOOK", 4},
      {"DS_FIXEDSYS", 8},            {"DS_NOFAILCREATE", 0x10},      {"DS_LOCALEDIT", 0x20},
      {"DS_SETFONT", 0x40},          {"DS_MODALFRAME", 0x80},        {"DS_NOIDLEMSG", 0x100},
      {"DS_SETFOREGROUND", 0x200},   {"DS_CONTROL", 0x400},          {"DS_CENTER", 0x800},
      {"DS_CENTERMOUSE", 0x1000},    {"DS_CONTEXTHELP", 0x2000},     {"DS_SHELLFONT", 0x48},
      {"BS_PUSHBUTTON", 0},          {"BS_DEFPUSHBUTTON", 1},        {"BS_CHECKBOX", 2},
      {"BS_AUTOCHECKBOX", 3},        {"BS_RADIOBUTTON", 4},          {"BS_3STATE", 5},
      {"BS_AUTO3STATE", 6},          {"BS_GROUPBOX", 7},             {"BS_AUTORADIOBUTTON", 9},
      {"BS_OWNERDRAW", 0xB},         {"BS_LEFTTEXT", 0x20},          {"BS_ICON", 0x40},
      {"BS_BITMAP", 0x80},           {"BS_LEFT", 0x100},             {"BS_RIGHT", 0x200},
      {"BS_CENTER", 0x300},          {"BS_PUSHLIKE", 0x1000},        {"BS_MULTILINE", 0x2000},
      {"BS_FLAT", 0x8000},           {"ES_LEFT", 0},                 {"ES_CENTER", 1},
      {"ES_RIGHT", 2},               {"ES_MULTILINE", 4},            {"ES_UPPERCASE", 8},
      {"ES_LOWERCASE", 0x10},        {"ES_PASSWORD", 0x20},          {"ES_AUTOVSCROLL", 0x40},
      {"ES_AUTOHSCROLL", 0x80},      {"ES_NOHIDESEL", 0x100},        {"ES_READONLY", 0x800},
      {"ES_WANTRETURN", 0x1000},     {"ES_NUMBER", 0x2000},          {"SS_LEFT", 0},
      {"SS_CENTER", 1},              {"SS_RIGHT", 2},                {"SS_ICON", 3},
      {"SS_BLACKRECT", 4},           {"SS_ETCHEDHORZ", 0x10},        {"SS_ETCHEDVERT", 0x11},
      {"SS_ETCHEDFRAME", 0x12},      {"SS_NOPREFIX", 0x80},          {"SS_NOTIFY", 0x100},
      {"SS_CENTERIMAGE", 0x200},     {"SS_SUNKEN", 0x1000},          {"SS_LEFTNOWORDWRAP", 0xC},
      {"CBS_SIMPLE", 1},             {"CBS_DROPDOWN", 2},            {"CBS_DROPDOWNLIST", 3},
      {"CBS_AUTOHSCROLL", 0x40},     {"CBS_SORT", 0x100},            {"CBS_HASSTRINGS", 0x200},
      {"LBS_NOTIFY", 1},             {"LBS_SORT", 2},                {"LBS_NOINTEGRALHEIGHT", 0x100},
      {"SBS_HORZ", 0},               {"SBS_VERT", 1},                {"IDOK", 1},
      {"IDCANCEL", 2},               {"IDABORT", 3},                 {"IDRETRY", 4},
      {"IDIGNORE", 5},               {"IDYES", 6},                   {"IDNO", 7},
      {"IDCLOSE", 8},                {"IDHELP", 9},                  {"IDC_STATIC", -1},
      {"VS_FF_DEBUG", 1},            {"VS_FF_PRERELEASE", 2},        {"VS_FF_PATCHED", 4},
      {"VS_FFI_FILEFLAGSMASK", 0x3F}, {"VOS_NT_WINDOWS32", 0x40004},  {"VOS__WINDOWS32", 4},
      {"VOS_UNKNOWN", 0},            {"VFT_APP", 1},                 {"VFT_DLL", 2},
      {"VFT_UNKNOWN", 0},            {"VFT2_UNKNOWN", 0},            {"LANG_NEUTRAL", 0},
      {"LANG_ENGLISH", 9},           {"LANG_GERMAN", 7},             {"SUBLANG_NEUTRAL", 0},
      {"SUBLANG_DEFAULT", 1},        {"SUBLANG_ENGLISH_US", 1},      {"SUBLANG_GERMAN", 1},
  };
  return m;
}

// Headers scripts include that stand for the window layer's own: their constants are
// known without reading them.
bool knownHeader(std::string name) {
  for (char &c : name) c = char(tolower(static_cast<unsigned char>(c)));
  static const char *known[] = {"windows.h", "winres.h", "winresrc.h", "afxres.h", "winuser.h", "commctrl.h",
                                "win32_ctl.h", "win32_ui.h", "win32_dlg.h", "win32_res.h", "winver.h", "dlgs.h"};
  for (const char *k : known)
    if (name == k) return true;
  return false;
}

// A file name as written: '\' and '\\' both separate folders.
std::string pathOf(const std::string &raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\') {
      if (i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
      out += '/';
    } else {
      out += raw[i];
    }
  }
  return out;
}

std::string upper(std::string s) {
  for (char &c : s) c = char(toupper(static_cast<unsigned char>(c)));
  return s;
}

std::u16string utf16(const std::string &s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    int extra = 0;
    if (c >= 0xF0) { cp = c & 7; extra = 3; }
    else if (c >= 0xE0) { cp = c & 15; extra = 2; }
    else if (c >= 0xC0) { cp = c & 31; extra = 1; }
    else if (c >= 0x80) throw Error("text is not UTF-8");
    if (i + size_t(extra) >= s.size() + (extra ? 0 : 1) && extra) throw Error("text is not UTF-8");
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((d & 0xC0) != 0x80) throw Error("text is not UTF-8");
      cp = (cp << 6) | (d & 0x3F);
    }
    i += size_t(extra) + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

void appendUtf8(std::string &s, uint32_t cp) {
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
}

// Bytes out.
struct Out {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void text(const std::u16string &s) {
    for (char16_t c : s) u16(c);
    u16(0);
  }
  void align4() {
    while (b.size() % 4) b.push_back(0);
  }
  void setU16(size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  }
};

// Tokens.
enum class T { End, Name, Number, String, Punct };
struct Token {
  T kind = T::End;
  std::string text;
  std::string raw; // a string's characters as written, escapes undone (file names)
  long long value = 0;
  int line = 0;
};

class Compiler {
public:
  Compiler(std::vector<std::string> dirs) : dirs_(std::move(dirs)) {}

  void run(const std::string &path, std::vector<Resource> &out) {
    out_ = &out;
    preprocess(path, 0);
    pos_ = 0;
    while (peek().kind != T::End) statement();
  }

private:
  std::vector<std::string> dirs_;
  std::map<std::string, std::string> defines_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  std::vector<Resource> *out_ = nullptr;
  uint16_t lang_ = 0x0409;
  uint32_t nextIconId_ = 1;
  int stmtLine_ = 0;
  std::string baseDir_;
  std::map<uint32_t, std::vector<std::pair<uint32_t, std::u16string>>> strings_;

  // Preprocessing: lines starting with '#'; everything else is tokenised.
  void preprocess(const std::string &path, int depth) {
    if (depth > 16) throw Error("includes nest too deep at " + path);
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Error("cannot read " + path);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string src = ss.str();
    std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (depth == 0) baseDir_ = dir;
    // strip comments
    std::string clean;
    for (size_t i = 0; i < src.size(); ++i) {
      if (src[i] == '"') {
        size_t j = i + 1;
        while (j < src.size() && src[j] != '\n') {
          if (src[j] == '"' && j + 1 < src.size() && src[j + 1] == '"') { j += 2; continue; }
          if (src[j] == '\\') { j += 2; continue; }
          if (src[j] == '"') break;
          ++j;
        }
        clean.append(src, i, std::min(j + 1, src.size()) - i);
        i = std::min(j, src.size());
        continue;
      }
      if (src.compare(i, 2, "//") == 0) {
        while (i < src.size() && src[i] != '\n') ++i;
        clean += '\n';
        continue;
      }
      if (src.compare(i, 2, "/*") == 0) {
        size_t e = src.find("*/", i + 2);
        for (size_t k = i; k < (e == std::string::npos ? src.size() : e); ++k)
          if (src[k] == '\n') clean += '\n';
        i = e == std::string::npos ? src.size() : e + 1;
        continue;
      }
      clean += src[i];
    }
    std::istringstream lines(clean);
    std::string line;
    int lineNo = 0;
    // per open #if: whether its lines are read, and whether a branch was taken
    struct Cond {
      bool active, taken;
    };
    std::vector<Cond> conds{{true, true}};
    auto outer = [&] { return conds.size() < 2 || conds[conds.size() - 2].active; };
    auto where = [&] { return path + ":" + std::to_string(lineNo) + ": "; };
    while (std::getline(lines, line)) {
      ++lineNo;
      size_t first = line.find_first_not_of(" \t\r");
      if (first != std::string::npos && line[first] == '#') {
        std::istringstream d(line.substr(first + 1));
        std::string word;
        d >> word;
        if (word == "ifdef" || word == "ifndef") {
          std::string name;
          d >> name;
          bool def = knownName(name);
          bool on = conds.back().active && (word == "ifdef" ? def : !def);
          conds.push_back({on, on});
        } else if (word == "if") {
          std::string rest;
          std::getline(d, rest);
          bool on = conds.back().active && condition(rest, where()) != 0;
          conds.push_back({on, on});
        } else if (word == "elif") {
          if (conds.size() < 2) throw Error(where() + "#elif without #if");
          std::string rest;
          std::getline(d, rest);
          Cond &c = conds.back();
          bool on = !c.taken && outer() && condition(rest, where()) != 0;
          c.active = on;
          c.taken = c.taken || on;
        } else if (word == "else") {
          if (conds.size() < 2) throw Error(where() + "#else without #if");
          Cond &c = conds.back();
          c.active = !c.taken && outer();
          c.taken = true;
        } else if (word == "endif") {
          if (conds.size() < 2) throw Error(where() + "#endif without #if");
          conds.pop_back();
        } else if (!conds.back().active) {
          continue;
        } else if (word == "define") {
          std::string name, value;
          d >> name;
          std::getline(d, value);
          size_t a = value.find_first_not_of(" \t\r");
          value = a == std::string::npos ? "" : value.substr(a);
          while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
          defines_[name] = value;
        } else if (word == "undef") {
          std::string name;
          d >> name;
          defines_.erase(name);
        } else if (word == "include") {
          std::string rest;
          std::getline(d, rest);
          size_t a = rest.find_first_of("\"<"), b = rest.find_last_of("\">");
          if (a == std::string::npos || b <= a) throw Error(path + ":" + std::to_string(lineNo) + ": bad #include");
          std::string name = pathOf(rest.substr(a + 1, b - a - 1));
          std::string found;
          std::vector<std::string> tries{dir + name};
          for (auto &i : dirs_) tries.push_back(i + "/" + name);
          for (auto &t : tries)
            if (std::ifstream(t)) {
              found = t;
              break;
            }
          if (found.empty()) {
            // the platform's own headers are known without reading them
            std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
            if (knownHeader(base)) continue;
            throw Error(where() + "cannot find include file " + name);
          }
          preprocess(found, depth + 1);
        }
        continue;
      }
      if (!conds.back().active) continue;
      tokenize(line, lineNo);
    }
    if (conds.size() != 1) throw Error(path + ": #if without #endif");
  }

  long long condition(const std::string &s, const std::string &where) {
    std::vector<Token> saved;
    saved.swap(tokens_);
    size_t savedPos = pos_;
    tokenize(s, 0);
    pos_ = 0;
    long long v = 0;
    try {
      v = tokens_.empty() ? 0 : logicalOr();
      if (peek().kind != T::End) fail("unexpected '" + peek().text + "' in #if");
    } catch (const Error &e) {
      tokens_.swap(saved);
      pos_ = savedPos;
      std::string what = e.what();
      if (what.rfind("line 0: ", 0) == 0) what = what.substr(8);
      throw Error(where + what);
    }
    tokens_.swap(saved);
    pos_ = savedPos;
    return v;
  }
  bool isPair(const char *two) {
    return peek().kind == T::Punct && peek(1).kind == T::Punct && peek().text[0] == two[0] && peek(1).text[0] == two[1];
  }
  long long logicalOr() {
    long long v = logicalAnd();
    while (isPair("||")) {
      pos_ += 2;
      long long r = logicalAnd();
      v = (v || r) ? 1 : 0;
    }
    return v;
  }
  long long logicalAnd() {
    long long v = comparison();
    while (isPair("&&")) {
      pos_ += 2;
      long long r = comparison();
      v = (v && r) ? 1 : 0;
    }
    return v;
  }
  long long comparison() {
    long long v = expr();
    for (;;) {
      if (isPair("==")) { pos_ += 2; v = v == expr(); }
      else if (isPair("!=")) { pos_ += 2; v = v != expr(); }
      else if (isPair("<=")) { pos_ += 2; v = v <= expr(); }
      else if (isPair(">=")) { pos_ += 2; v = v >= expr(); }
      else if (isPunct("<")) { ++pos_; v = v < expr(); }
      else if (isPunct(">")) { ++pos_; v = v > expr(); }
      else return v;
    }
  }

  void tokenize(const std::string &line, int lineNo) {
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (isspace(static_cast<unsigned char>(c))) { ++i; continue; }
      Token t;
      t.line = lineNo;
      if (c == '"' || ((c == 'L' || c == 'l') && i + 1 < line.size() && line[i + 1] == '"')) {
        if (c != '"') ++i;
        ++i;
        const size_t rawStart = i;
        std::string s;
        bool closed = false;
        while (i < line.size()) {
          char ch = line[i];
          if (ch == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') { s += '"'; i += 2; continue; }
            closed = true;
            ++i;
            break;
          }
          if (ch == '\\' && i + 1 < line.size()) {
            char e = line[i + 1];
            i += 2;
            switch (e) {
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            case 'r': s += '\r'; break;
            case 'a': s += '\b'; break;
            case '\\': s += '\\'; break;
            case '"': s += '"'; break;
            case '0': {
              int v = 0, n = 0;
              while (n < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7') v = v * 8 + (line[i++] - '0'), ++n;
              appendUtf8(s, uint32_t(v));
              break;
            }
            case 'x': {
              int v = 0, n = 0;
              while (n < 4 && i < line.size() && isxdigit(static_cast<unsigned char>(line[i]))) {
                v = v * 16 + (isdigit(static_cast<unsigned char>(line[i])) ? line[i] - '0' : (tolower(line[i]) - 'a' + 10));
                ++i;
                ++n;
              }
              appendUtf8(s, uint32_t(v)); // an escape names a character
              break;
            }
            default: s += '\\'; s += e;
            }
            continue;
          }
          s += ch;
          ++i;
        }
        if (!closed) throw Error("line " + std::to_string(lineNo) + ": unterminated string");
        t.kind = T::String;
        t.text = s;
        t.raw = line.substr(rawStart, i - 1 - rawStart);
        for (size_t q = t.raw.find("\"\""); q != std::string::npos; q = t.raw.find("\"\"", q + 1)) t.raw.erase(q, 1);
      } else if (isdigit(static_cast<unsigned char>(c))) {
        size_t j = i;
        while (j < line.size() && (isalnum(static_cast<unsigned char>(line[j])))) ++j;
        std::string num = line.substr(i, j - i);
        while (!num.empty() && (toupper(num.back()) == 'L' || toupper(num.back()) == 'U')) num.pop_back();
        try {
          t.value = std::stoll(num, nullptr, 0);
        } catch (...) {
          throw Error("line " + std::to_string(lineNo) + ": bad number " + num);
        }
        t.kind = T::Number;
        t.text = num;
        i = j;
      } else if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
        size_t j = i;
        while (j < line.size() && (isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_' || line[j] == '.')) ++j;
        t.kind = T::Name;
        t.text = line.substr(i, j - i);
        i = j;
      } else {
        t.kind = T::Punct;
        t.text = std::string(1, c);
        ++i;
      }
      tokens_.push_back(t);
    }
  }

  // Parsing.
  const Token &peek(size_t ahead = 0) {
    static const Token end;
    return pos_ + ahead < tokens_.size() ? tokens_[pos_ + ahead] : end;
  }
  Token next() {
    Token t = peek();
    if (t.kind == T::End) throw Error("unexpected end of script");
    ++pos_;
    return t;
  }
  [[noreturn]] void fail(const std::string &what) {
    throw Error("line " + std::to_string(peek().line) + ": " + what + (peek().kind == T::End ? "" : " near '" + peek().text + "'"));
  }
  bool isPunct(const char *p) { return peek().kind == T::Punct && peek().text == p; }
  bool isWord(const char *w) { return peek().kind == T::Name && upper(peek().text) == w; }
  void comma() {
    if (isPunct(",")) ++pos_;
  }
  void begin() {
    if (isWord("BEGIN") || isPunct("{")) { ++pos_; return; }
    fail("BEGIN expected");
  }
  bool atEnd() { return isWord("END") || isPunct("}"); }
  void end() {
    if (!atEnd()) fail("END expected");
    ++pos_;
  }

  long long defineValue(const std::string &name, int depth) {
    auto it = defines_.find(name);
    if (it != defines_.end()) {
      if (depth > 32) throw Error("#define " + name + " refers to itself");
      std::vector<Token> saved;
      saved.swap(tokens_);
      size_t savedPos = pos_;
      tokenize(it->second, 0);
      pos_ = 0;
      long long v = 0;
      if (!tokens_.empty()) v = expr(depth + 1);
      tokens_.swap(saved);
      pos_ = savedPos;
      return v;
    }
    auto b = builtins().find(name);
    if (b != builtins().end()) return b->second;
    auto h = headerConstants().find(name);
    if (h != headerConstants().end()) return h->second;
    fail("unknown name " + name);
  }
  bool knownName(const std::string &n) {
    return defines_.count(n) || builtins().count(n) || headerConstants().count(n);
  }

  long long primary(int depth = 0) {
    if (isPunct("(")) {
      ++pos_;
      long long v = expr(depth);
      if (!isPunct(")")) fail(") expected");
      ++pos_;
      return v;
    }
    if (isPunct("-")) { ++pos_; return -primary(depth); }
    if (isPunct("~")) { ++pos_; return ~primary(depth); }
    if (isPunct("!")) { ++pos_; return !primary(depth); }
    if (peek().kind == T::Number) return next().value;
    if (peek().kind == T::Name) {
      std::string n = next().text;
      if (n == "defined") {
        bool paren = isPunct("(");
        if (paren) ++pos_;
        std::string d = next().text;
        if (paren) ++pos_;
        return knownName(d);
      }
      return defineValue(n, depth);
    }
    fail("number expected");
  }
  // a | b, a + b, a - b, a & b, NOT x (clears bits, also from a seeded default)
  long long expr(int depth = 0, long long seed = 0, bool seeded = false) {
    long long v = seed, cleared = 0;
    bool have = seeded;
    char op = '|';
    for (;;) {
      bool negate = false;
      if (isWord("NOT")) {
        ++pos_;
        negate = true;
      }
      long long t = product(depth);
      if (negate) cleared |= t;
      else if (!have) v = t;
      else if (op == '|') v |= t;
      else if (op == '+') v += t;
      else if (op == '-') v -= t;
      else if (op == '&') v &= t;
      if (!negate) have = true;
      if ((isPunct("|") && !isPair("||")) || isPunct("+") || isPunct("-") || (isPunct("&") && !isPair("&&"))) {
        op = next().text[0];
        continue;
      }
      break;
    }
    return v & ~cleared;
  }
  long long product(int depth) {
    long long v = primary(depth);
    while (isPunct("*")) {
      ++pos_;
      v *= primary(depth);
    }
    return v;
  }
  // an expression that may start the list (after a comma)
  long long number() { return expr(); }

  // A resource name: a number, a known name, or a new name (kept as a string).
  void resourceName(Token t, uint32_t &id, std::u16string &name) {
    if (t.kind == T::Number) {
      id = uint32_t(t.value) & 0xFFFF;
      return;
    }
    if (t.kind == T::Name && knownName(t.text)) {
      id = uint32_t(defineValue(t.text, 0)) & 0xFFFF;
      return;
    }
    if (t.kind == T::Name || t.kind == T::String) {
      name = utf16(upper(t.text));
      return;
    }
    fail("resource name expected");
  }

  void add(uint32_t typeId, const std::u16string &typeName, uint32_t nameId, const std::u16string &name,
           std::vector<uint8_t> data) {
    if (typeId != 6)
      for (const Resource &o : *out_)
        if (o.typeId == typeId && o.typeName == typeName && o.nameId == nameId && o.name == name && o.lang == lang_)
          throw Error("line " + std::to_string(stmtLine_) + ": duplicate resource");
    Resource r;
    r.typeId = typeId;
    r.typeName = typeName;
    r.nameId = nameId;
    r.name = name;
    r.lang = lang_;
    r.data = std::move(data);
    out_->push_back(std::move(r));
  }

  std::vector<uint8_t> readFile(const std::string &name) {
    std::vector<std::string> tries{baseDir_ + name};
    for (auto &d : dirs_) tries.push_back(d + "/" + name);
    for (auto &t : tries) {
      std::ifstream f(t, std::ios::binary);
      if (!f) continue;
      std::vector<uint8_t> v((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      if (v.size() > (64u << 20)) throw Error(name + " is too large");
      return v;
    }
    throw Error("cannot read " + name);
  }

  void statement() {
    if (isWord("LANGUAGE")) {
      ++pos_;
      long long primaryLang = number();
      comma();
      long long sub = number();
      lang_ = uint16_t((sub << 10) | primaryLang);
      return;
    }
    if (isWord("STRINGTABLE")) {
      ++pos_;
      while (!isWord("BEGIN") && !isPunct("{")) next(); // options
      begin();
      while (!atEnd()) {
        uint32_t id = uint32_t(number()) & 0xFFFF;
        comma();
        if (peek().kind != T::String) fail("string expected");
        std::u16string s = utf16(next().text);
        auto &block = strings_[id / 16 + 1];
        for (auto &e : block)
          if (e.first == id) fail("string " + std::to_string(id) + " given twice");
        block.push_back({id, s});
      }
      end();
      flushStrings();
      return;
    }
    Token nameTok = next();
    stmtLine_ = nameTok.line;
    if (peek().kind != T::Name && peek().kind != T::Number) fail("resource type expected");
    Token typeTok = next();
    std::string type = upper(typeTok.text);
    // the old memory options mean nothing here
    while (isWord("DISCARDABLE") || isWord("MOVEABLE") || isWord("FIXED") || isWord("PURE") || isWord("IMPURE") ||
           isWord("PRELOAD") || isWord("LOADONCALL") || isWord("SHARED") || isWord("NONSHARED"))
      ++pos_;
    uint32_t id = 0;
    std::u16string name;
    resourceName(nameTok, id, name);
    if (type == "DIALOG" || type == "DIALOGEX") dialog(id, name, type == "DIALOGEX");
    else if (type == "MENU") menu(id, name);
    else if (type == "ICON") icon(id, name);
    else if (type == "BITMAP") bitmap(id, name);
    else if (type == "VERSIONINFO") version(id, name);
    else if (type == "DLGINIT") rawWords(240, u"", id, name);
    else if (type == "RCDATA") rawWords(10, u"", id, name);
    else if (type == "ACCELERATORS" || type == "CURSOR" || type == "MENUEX" || type == "TEXTINCLUDE") fail(type + " is not supported");
    else {
      // a type of the script's own ("WAVE") or a numbered one, from a file or inline data
      uint32_t tid = 0;
      std::u16string tname;
      resourceName(typeTok, tid, tname);
      if (peek().kind == T::String) add(tid, tname, id, name, readFile(pathOf(next().raw)));
      else rawWords(tid, tname, id, name);
    }
  }

  void flushStrings() {
    // blocks are rebuilt whole: 16 entries of a length and the characters
    out_->erase(std::remove_if(out_->begin(), out_->end(), [](const Resource &r) { return r.typeId == 6; }), out_->end());
    for (auto &blk : strings_) {
      Out o;
      for (uint32_t i = 0; i < 16; ++i) {
        uint32_t sid = (blk.first - 1) * 16 + i;
        const std::u16string *s = nullptr;
        for (auto &e : blk.second)
          if (e.first == sid) s = &e.second;
        if (s && s->size() > 0xFFFF) fail("string too long");
        o.u16(s ? uint32_t(s->size()) : 0);
        if (s)
          for (char16_t c : *s) o.u16(c);
      }
      add(6, u"", blk.first, u"", o.b);
    }
  }

  void nameOrOrdinal(Out &o, const Token &t) {
    if (t.kind == T::String) {
      o.text(utf16(t.text));
    } else {
      o.u16(0xFFFF);
      o.u16(uint32_t(t.kind == T::Number ? t.value : defineValue(t.text, 0)));
    }
  }

  struct Control {
    uint32_t style = 0, exStyle = 0, help = 0, id = 0;
    long long x = 0, y = 0, cx = 0, cy = 0;
    Token cls, text;
    bool hasText = true;
  };

  void dialog(uint32_t id, const std::u16string &name, bool ex) {
    long long x = number(); comma();
    long long y = number(); comma();
    long long cx = number(); comma();
    long long cy = number();
    uint32_t help = 0;
    if (ex && isPunct(",")) { ++pos_; help = uint32_t(number()); }
    uint32_t style = 0x80880000u; // WS_POPUP | WS_BORDER | WS_SYSMENU
    bool styleGiven = false;
    uint32_t exStyle = 0;
    std::u16string caption, face;
    Token menuTok, classTok;
    bool hasCaption = false, hasFont = false;
    long long points = 0, weight = 0, italic = 0, charset = 1;
    for (;;) {
      if (isWord("STYLE")) { ++pos_; style = uint32_t(number()); styleGiven = true; }
      else if (isWord("EXSTYLE")) { ++pos_; exStyle = uint32_t(number()); }
      else if (isWord("CAPTION")) { ++pos_; caption = utf16(next().text); hasCaption = true; }
      else if (isWord("FONT")) {
        ++pos_;
        points = number(); comma();
        face = utf16(next().text);
        hasFont = true;
        if (isPunct(",")) { ++pos_; weight = number(); }
        if (isPunct(",")) { ++pos_; italic = number(); }
        if (isPunct(",")) { ++pos_; charset = number(); }
      } else if (isWord("CLASS")) { ++pos_; classTok = next(); }
      else if (isWord("MENU")) { ++pos_; menuTok = next(); }
      else if (isWord("LANGUAGE")) { ++pos_; number(); comma(); number(); }
      else if (isWord("CHARACTERISTICS") || isWord("VERSION")) { ++pos_; number(); }
      else break;
    }
    if (hasCaption && !styleGiven) style |= 0x00C00000u;
    if (hasFont) style |= 0x40u;
    std::vector<Control> controls;
    begin();
    while (!atEnd()) controls.push_back(control(ex));
    end();
    Out o;
    if (ex) {
      o.u16(1);
      o.u16(0xFFFF);
      o.u32(help);
      o.u32(exStyle);
      o.u32(style);
    } else {
      o.u32(style);
      o.u32(exStyle);
    }
    o.u16(uint32_t(controls.size()));
    o.u16(uint32_t(x)); o.u16(uint32_t(y)); o.u16(uint32_t(cx)); o.u16(uint32_t(cy));
    if (menuTok.kind == T::End) o.u16(0);
    else if (menuTok.kind == T::Name && !knownName(menuTok.text)) o.text(utf16(upper(menuTok.text)));
    else nameOrOrdinal(o, menuTok);
    if (classTok.kind == T::End) o.u16(0);
    else nameOrOrdinal(o, classTok);
    o.text(caption);
    if (hasFont) {
      o.u16(uint32_t(points));
      if (ex) {
        o.u16(uint32_t(weight));
        o.u8(uint8_t(italic));
        o.u8(uint8_t(charset));
      }
      o.text(face);
    }
    for (const Control &c : controls) {
      o.align4();
      if (ex) {
        o.u32(c.help);
        o.u32(c.exStyle);
        o.u32(c.style);
      } else {
        o.u32(c.style);
        o.u32(c.exStyle);
      }
      o.u16(uint32_t(c.x)); o.u16(uint32_t(c.y)); o.u16(uint32_t(c.cx)); o.u16(uint32_t(c.cy));
      if (ex) o.u32(c.id);
      else o.u16(c.id);
      // the standard classes go by their numbers
      static const std::map<std::string, uint32_t> atoms = {{"BUTTON", 0x80}, {"EDIT", 0x81}, {"STATIC", 0x82},
                                                            {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
      auto a = atoms.find(upper(c.cls.text));
      if (a != atoms.end()) {
        o.u16(0xFFFF);
        o.u16(a->second);
      } else {
        o.text(utf16(c.cls.text));
      }
      if (!c.hasText) o.u16(0);
      else if (c.text.kind == T::String) o.text(utf16(c.text.text));
      else nameOrOrdinal(o, c.text);
      o.u16(0); // no creation data
    }
    add(5, u"", id, name, o.b);
  }

  // A control's class: a string, or a name the layer's headers or the script define.
  Token className(Token t) {
    if (t.kind != T::Name) return t;
    auto h = headerClassNames().find(t.text);
    std::string value;
    if (h != headerClassNames().end()) {
      value = h->second;
    } else {
      auto d = defines_.find(t.text);
      if (d == defines_.end() || d->second.size() < 2 || d->second.front() != '"' || d->second.back() != '"')
        throw Error("line " + std::to_string(t.line) + ": unknown control class " + t.text);
      value = d->second.substr(1, d->second.size() - 2);
    }
    t.kind = T::String;
    t.text = value;
    return t;
  }

  Control control(bool ex) {
    std::string kw = upper(next().text);
    Control c;
    Token cls;
    cls.kind = T::String;
    uint32_t base = 0x50000000u; // WS_CHILD | WS_VISIBLE
    auto rect = [&] {
      c.x = number(); comma();
      c.y = number(); comma();
      c.cx = number(); comma();
      c.cy = number();
    };
    auto tail = [&](uint32_t def) {
      c.style = base | def;
      if (isPunct(",")) {
        ++pos_;
        if (kw == "COMBOBOX") {
          // an explicit CBS type replaces the CBS_SIMPLE default
          c.style = uint32_t(expr(0, base | (def & ~3u), true));
          if (!(c.style & 3)) c.style |= def & 3;
        } else {
          c.style = uint32_t(expr(0, base | def, true));
        }
      }
      if (isPunct(",")) { ++pos_; c.exStyle = uint32_t(number()); }
      if (ex && isPunct(",")) { ++pos_; c.help = uint32_t(number()); }
    };
    auto textIdRect = [&]() {
      c.text = next();
      comma();
      c.id = uint32_t(number());
      comma();
      rect();
    };
    struct Short {
      const char *kw, *cls;
      uint32_t style;
      bool text;
    };
    static const Short shorts[] = {
        {"LTEXT", "Static", 0x00020000u, true},        {"RTEXT", "Static", 0x00020002u, true},
        {"CTEXT", "Static", 0x00020001u, true},        {"PUSHBUTTON", "Button", 0x00010000u, true},
        {"DEFPUSHBUTTON", "Button", 0x00010001u, true}, {"CHECKBOX", "Button", 0x00010002u, true},
        {"AUTOCHECKBOX", "Button", 0x00010003u, true},  {"RADIOBUTTON", "Button", 0x00000004u, true},
        {"AUTORADIOBUTTON", "Button", 0x00000009u, true}, {"STATE3", "Button", 0x00010005u, true},
        {"AUTO3STATE", "Button", 0x00010006u, true},    {"GROUPBOX", "Button", 0x00000007u, true},
        {"EDITTEXT", "Edit", 0x00810000u, false},       {"COMBOBOX", "ComboBox", 0x00010001u, false},
        {"LISTBOX", "ListBox", 0x00800001u, false},     {"SCROLLBAR", "ScrollBar", 0x00000000u, false},
    };
    if (kw == "CONTROL") {
      c.text = next();
      comma();
      c.id = uint32_t(number());
      comma();
      c.cls = className(next());
      comma();
      c.style = uint32_t(expr(0, base, true));
      comma();
      rect();
      if (isPunct(",")) { ++pos_; c.exStyle = uint32_t(number()); }
      if (ex && isPunct(",")) { ++pos_; c.help = uint32_t(number()); }
      return c;
    }
    if (kw == "ICON") {
      c.text = next();
      comma();
      c.id = uint32_t(number());
      comma();
      c.x = number(); comma();
      c.y = number();
      c.cls.kind = T::String;
      c.cls.text = "Static";
      if (isPunct(",")) { ++pos_; c.cx = number(); comma(); c.cy = number(); }
      tail(0x3);
      return c;
    }
    for (const Short &s : shorts) {
      if (kw != s.kw) continue;
      c.cls.kind = T::String;
      c.cls.text = s.cls;
      if (s.text) {
        textIdRect();
      } else {
        c.hasText = false;
        c.id = uint32_t(number());
        comma();
        rect();
      }
      tail(s.style);
      return c;
    }
    fail("control expected");
  }

  void menu(uint32_t id, const std::u16string &name) {
    Out o;
    o.u16(0);
    o.u16(0);
    begin();
    menuItems(o);
    end();
    add(4, u"", id, name, o.b);
  }

  void menuItems(Out &o) {
    struct Item {
      bool popup = false;
      uint32_t flags = 0, id = 0;
      std::u16string text;
      Out children;
    };
    std::vector<Item> items;
    while (!atEnd()) {
      Item it;
      if (isWord("POPUP")) {
        ++pos_;
        it.popup = true;
        it.text = utf16(next().text);
        it.flags = 0x10 | menuOptions();
        begin();
        menuItems(it.children);
        end();
      } else if (isWord("MENUITEM")) {
        ++pos_;
        if (isWord("SEPARATOR")) {
          ++pos_;
        } else {
          it.text = utf16(next().text);
          comma();
          it.id = uint32_t(number()) & 0xFFFF;
          it.flags = menuOptions();
        }
      } else {
        fail("MENUITEM or POPUP expected");
      }
      items.push_back(std::move(it));
    }
    for (size_t i = 0; i < items.size(); ++i) {
      Item &it = items[i];
      uint32_t flags = it.flags | (i + 1 == items.size() ? 0x80 : 0);
      o.u16(flags);
      if (!it.popup) o.u16(it.id);
      o.text(it.text);
      o.b.insert(o.b.end(), it.children.b.begin(), it.children.b.end());
    }
  }

  uint32_t menuOptions() {
    uint32_t f = 0;
    while (isPunct(",") || isWord("CHECKED") || isWord("GRAYED") || isWord("INACTIVE") || isWord("MENUBARBREAK") ||
           isWord("MENUBREAK") || isWord("HELP")) {
      if (isPunct(",")) { ++pos_; continue; }
      std::string w = upper(next().text);
      if (w == "CHECKED") f |= 0x08;
      else if (w == "GRAYED") f |= 0x01;
      else if (w == "INACTIVE") f |= 0x02;
      else if (w == "MENUBARBREAK") f |= 0x20;
      else if (w == "MENUBREAK") f |= 0x40;
      else if (w == "HELP") f |= 0x4000;
    }
    return f;
  }

  static uint16_t le16(const std::vector<uint8_t> &v, size_t at) { return uint16_t(v[at] | (v[at + 1] << 8)); }
  static uint32_t le32(const std::vector<uint8_t> &v, size_t at) {
    return uint32_t(v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (uint32_t(v[at + 3]) << 24));
  }

  // An .ico file: each image becomes an icon resource, and the group lists them.
  void icon(uint32_t id, const std::u16string &name) {
    std::string file = pathOf(next().raw);
    std::vector<uint8_t> f = readFile(file);
    if (f.size() < 6 || le16(f, 0) != 0 || le16(f, 2) != 1) throw Error(file + ": not an icon file");
    size_t count = le16(f, 4);
    if (count == 0 || 6 + count * 16 > f.size()) throw Error(file + ": damaged icon directory");
    Out group;
    group.u16(0);
    group.u16(1);
    group.u16(uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
      size_t e = 6 + i * 16;
      uint32_t bytes = le32(f, e + 8), offset = le32(f, e + 12);
      if (offset < 6 + count * 16 || offset > f.size() || bytes > f.size() - offset || bytes < 40)
        throw Error(file + ": damaged icon image " + std::to_string(i));
      uint32_t iconId = nextIconId_++;
      add(3, u"", iconId, u"", std::vector<uint8_t>(f.begin() + offset, f.begin() + offset + bytes));
      for (int k = 0; k < 4; ++k) group.u8(f[e + size_t(k)]);
      group.u16(le16(f, e + 4));
      group.u16(le16(f, e + 6));
      group.u32(bytes);
      group.u16(iconId);
    }
    add(14, u"", id, name, group.b);
  }

  void bitmap(uint32_t id, const std::u16string &name) {
    std::string file = pathOf(next().raw);
    std::vector<uint8_t> f = readFile(file);
    if (f.size() < 14 + 40 || f[0] != 'B' || f[1] != 'M') throw Error(file + ": not a bitmap file");
    uint32_t hsize = le32(f, 14);
    if (hsize < 40 || hsize > f.size() - 14) throw Error(file + ": damaged bitmap header");
    // a bitmap resource is the file without its file header
    add(2, u"", id, name, std::vector<uint8_t>(f.begin() + 14, f.end()));
  }

  void rawWords(uint32_t typeId, const std::u16string &typeName, uint32_t id, const std::u16string &name) {
    Out o;
    begin();
    while (!atEnd()) {
      if (peek().kind == T::String) {
        for (char c : next().text) o.u8(uint8_t(c));
      } else {
        o.u16(uint32_t(number()));
      }
      comma();
    }
    end();
    add(typeId, typeName, id, name, o.b);
  }

  // VERSIONINFO: the fixed part, then blocks of string and variable values.
  struct VNode {
    std::u16string key;
    uint16_t type = 1;
    std::vector<uint8_t> value;
    uint16_t valueLength = 0;
    std::vector<VNode> children;
  };

  static void writeNode(Out &o, const VNode &n) {
    o.align4();
    size_t start = o.b.size();
    o.u16(0);
    o.u16(n.valueLength);
    o.u16(n.type);
    o.text(n.key);
    o.align4();
    o.b.insert(o.b.end(), n.value.begin(), n.value.end());
    for (const VNode &c : n.children) writeNode(o, c);
    o.setU16(start, uint32_t(o.b.size() - start));
  }

  void versionBlock(VNode &parent) {
    begin();
    while (!atEnd()) {
      if (isWord("BLOCK")) {
        ++pos_;
        VNode b;
        b.key = utf16(next().text);
        versionBlock(b);
        parent.children.push_back(std::move(b));
      } else if (isWord("VALUE")) {
        ++pos_;
        VNode v;
        v.key = utf16(next().text);
        comma();
        if (peek().kind == T::String) {
          std::u16string s = utf16(next().text);
          Out val;
          val.text(s);
          v.value = val.b;
          v.valueLength = uint16_t(s.size() + 1);
          v.type = 1;
        } else {
          Out val;
          while (peek().kind != T::End && !isWord("VALUE") && !isWord("BLOCK") && !atEnd()) {
            val.u16(uint32_t(number()));
            comma();
          }
          v.value = val.b;
          v.valueLength = uint16_t(val.b.size());
          v.type = 0;
        }
        parent.children.push_back(std::move(v));
      } else {
        fail("BLOCK or VALUE expected");
      }
    }
    end();
  }

  void version(uint32_t id, const std::u16string &name) {
    uint32_t fixed[13] = {0xFEEF04BDu, 0x00010000u, 0, 0, 0, 0, 0x3F, 0, 0x40004, 1, 0, 0, 0};
    for (;;) {
      auto two = [&](int at) {
        long long a = number(); comma();
        long long b = number(); comma();
        long long c = number(); comma();
        long long d = number();
        fixed[at] = uint32_t((a << 16) | (b & 0xFFFF));
        fixed[at + 1] = uint32_t((c << 16) | (d & 0xFFFF));
      };
      if (isWord("FILEVERSION")) { ++pos_; two(2); }
      else if (isWord("PRODUCTVERSION")) { ++pos_; two(4); }
      else if (isWord("FILEFLAGSMASK")) { ++pos_; fixed[6] = uint32_t(number()); }
      else if (isWord("FILEFLAGS")) { ++pos_; fixed[7] = uint32_t(number()); }
      else if (isWord("FILEOS")) { ++pos_; fixed[8] = uint32_t(number()); }
      else if (isWord("FILETYPE")) { ++pos_; fixed[9] = uint32_t(number()); }
      else if (isWord("FILESUBTYPE")) { ++pos_; fixed[10] = uint32_t(number()); }
      else break;
    }
    VNode root;
    root.key = u"VS_VERSION_INFO";
    root.type = 0;
    root.valueLength = 52;
    Out v;
    for (uint32_t f : fixed) v.u32(f);
    root.value = v.b;
    versionBlock(root);
    // the "StringFileInfo" and "VarFileInfo" blocks themselves carry no value
    for (VNode &b : root.children) {
      if (b.key == u"VarFileInfo") b.type = 1;
    }
    Out o;
    writeNode(o, root);
    add(16, u"", id, name, o.b);
  }
};

} // namespace

bool compile(const std::string &scriptPath, const std::vector<std::string> &includeDirs, std::vector<Resource> &out,
             std::string &error) {
  try {
    Compiler c(includeDirs);
    c.run(scriptPath, out);
    return true;
  } catch (const std::exception &e) {
    error = e.what();
    return false;
  }
}

std::vector<uint8_t> pack(const std::vector<Resource> &resources) {
  Out o;
  o.u8('M'); o.u8('R'); o.u8('S'); o.u8('C');
  o.u32(1);
  o.u32(uint32_t(resources.size()));
  size_t table = o.b.size();
  o.b.resize(table + resources.size() * 24, 0);
  auto putName = [&](uint32_t id, const std::u16string &name) -> uint32_t {
    if (name.empty()) return id;
    o.align4();
    uint32_t at = uint32_t(o.b.size());
    o.u16(uint32_t(name.size()));
    for (char16_t c : name) o.u16(c);
    return 0x80000000u | at;
  };
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource &r = resources[i];
    uint32_t type = putName(r.typeId, r.typeName);
    uint32_t name = putName(r.nameId, r.name);
    o.align4();
    uint32_t offset = uint32_t(o.b.size());
    o.b.insert(o.b.end(), r.data.begin(), r.data.end());
    uint32_t words[6] = {type, name, r.lang, offset, uint32_t(r.data.size()), 0};
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j < 4; ++j) o.b[table + i * 24 + size_t(k) * 4 + size_t(j)] = uint8_t(words[k] >> (8 * j));
  }
  return o.b;
}

std::string emitSource(const std::vector<uint8_t> &block) {
  std::ostringstream s;
  s << "// Made by marvane-rc: this module's resources.\n"
       "__attribute__((section(\".marvane_rsrc\"), used, aligned(16)))\n"
       "static const unsigned char marvane_resources[] = {";
  for (size_t i = 0; i < block.size(); ++i) {
    if (i % 20 == 0) s << "\n ";
    s << ' ' << unsigned(block[i]) << ',';
  }
  s << "\n};\n";
  return s.str();
}

} // namespace rc
