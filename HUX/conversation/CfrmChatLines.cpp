#include "CfrmChatLines.h"

#include "GUI_LinkAddress.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

std::string narrow(const CString &text) { return std::string(static_cast<LPCTSTR>(text)); }

std::string lower(std::string text) {
  for (char &c : text)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A link whose target is exactly the text it shows: the value quoted (the escaped text holds no
// quote), so nothing after it in the word can become another attribute.
std::string anchor(const std::string &target, const std::string &shown) {
  return "<a href=\"" + target + "\">" + shown + "</a>";
}

// The length of the white-space character at i, 0 when there is none. White space is what the
// transcript view takes for it (and so ends an unquoted value there): the ASCII blanks TAB, LF,
// VT, FF, CR and SPACE and Unicode's separators, the no-break space included, in UTF-8.
size_t whiteSpaceAt(const std::string &s, size_t i) {
  const auto byte = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned c = byte(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D))
    return 1;
  if (c == 0xC2 && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0))
    return 2; // NEL, NO-BREAK SPACE
  const unsigned b = byte(i + 1), d = byte(i + 2);
  if (c == 0xE1 && b == 0x9A && d == 0x80)
    return 3; // OGHAM SPACE MARK
  if (c == 0xE2 && b == 0x80 && ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF))
    return 3; // the typographic spaces, LINE and PARAGRAPH SEPARATOR, NARROW NO-BREAK SPACE
  if ((c == 0xE2 && b == 0x81 && d == 0x9F) || (c == 0xE3 && b == 0x80 && d == 0x80))
    return 3; // MEDIUM MATHEMATICAL SPACE, IDEOGRAPHIC SPACE
  return 0;
}

bool isWordEnd(const std::string &s, size_t i) { return i >= s.size() || s[i] == '<' || whiteSpaceAt(s, i) != 0; }

// The first white space or "<" at or after `from`; the text's end when there is none.
size_t wordEnd(const std::string &s, size_t from) {
  while (!isWordEnd(s, from))
    ++from;
  return from;
}

// Where the word holding `at` starts: after the last white space or ">" between `from` and `at`.
size_t wordStart(const std::string &s, size_t from, size_t at) {
  size_t start = from;
  for (size_t i = from; i < at;) {
    const size_t white = whiteSpaceAt(s, i);
    if (white != 0 || s[i] == '>') {
      i += white != 0 ? white : 1;
      start = i;
    } else {
      ++i;
    }
  }
  return start;
}

// Whether white space ends just before `at` (a character of it never starts inside another).
bool whiteSpaceBefore(const std::string &s, size_t at) {
  for (size_t length = 1; length <= 3 && length <= at; ++length)
    if (whiteSpaceAt(s, at - length) == length)
      return true;
  return false;
}

// The "@" pass at `at`: appends to `out` and returns where the next search starts.
size_t linkAddress(const std::string &in, size_t pos, size_t at, size_t end, std::string &out) {
  const bool linkable = at > 0 && !whiteSpaceBefore(in, at) && in[at - 1] != ':' && in[at - 1] != '>' &&
                        !isWordEnd(in, at + 1);
  if (!linkable) {
    out += in.substr(pos, end - pos);
    return end;
  }
  const size_t start = wordStart(in, pos, at);
  const size_t stop = std::min(wordEnd(in, start + 1), end);
  const std::string address = in.substr(start, stop - start);
  if (address.find("href=") != std::string::npos) {
    out += in.substr(pos, stop - pos);
  } else {
    out += in.substr(pos, start - pos);
    out += anchor("mailto:" + address, address);
  }
  return stop;
}

} // namespace

CString CfrmChatLines::escapeHtml(const CString &text) {
  std::string out;
  for (char c : narrow(text)) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c;
    }
  }
  return out.c_str();
}

CString CfrmChatLines::unescapeHtml(const CString &text) {
  static const struct {
    const char *entity;
    char character;
  } kEntities[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
  const std::string in = narrow(text);
  std::string out;
  for (size_t i = 0; i < in.size();) {
    bool replaced = false;
    for (const auto &e : kEntities)
      if (in.compare(i, std::char_traits<char>::length(e.entity), e.entity) == 0) {
        out += e.character;
        i += std::char_traits<char>::length(e.entity);
        replaced = true;
        break;
      }
    if (!replaced)
      out += in[i++];
  }
  return out.c_str();
}

CString CfrmChatLines::receivedText(const CString &text) { return escapeHtml(unescapeHtml(text)); }

CString CfrmChatLines::linkKeyword(const CString &text, const char *keyword) {
  const std::string in = narrow(text) + " ", search = lower(in), key = keyword;
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t at = search.find(key, pos);
    if (at == std::string::npos) {
      out += in.substr(pos);
      break;
    }
    const size_t end = wordEnd(in, at);
    if (key == "@") {
      pos = linkAddress(in, pos, at, end, out);
      continue;
    }
    const bool afterScheme = at >= 3 && in.compare(at - 3, 3, "://") == 0;
    const bool linkable = key != "www." || (!afterScheme && !isWordEnd(in, at + key.size()));
    if (linkable)
      out += in.substr(pos, at - pos) + anchor(in.substr(at, end - at), in.substr(at, end - at));
    else
      out += in.substr(pos, end - pos);
    pos = end;
  }
  out.pop_back(); // the blank appended for the search
  return out.c_str();
}

CString CfrmChatLines::linkLine(const CString &line) {
  std::string current = narrow(line);
  for (const char *keyword : {"http:", "https:", "ftp:", "www.", "@"}) {
    std::string out;
    bool inLink = false;
    for (size_t i = 0; i < current.size();) {
      if (current[i] == '<') {
        size_t close = current.find('>', i);
        close = close == std::string::npos ? current.size() : close + 1;
        const std::string tag = lower(current.substr(i, close - i));
        if (tag.rfind("<a ", 0) == 0 || tag == "<a>")
          inLink = true;
        else if (tag.rfind("</a", 0) == 0)
          inLink = false;
        out += current.substr(i, close - i);
        i = close;
        continue;
      }
      size_t next = current.find('<', i);
      if (next == std::string::npos)
        next = current.size();
      const std::string run = current.substr(i, next - i);
      out += inLink ? run : narrow(linkKeyword(run.c_str(), keyword));
      i = next;
    }
    current = out;
  }
  return current.c_str();
}

CString CfrmChatLines::timeStamp(bool enabled, const SYSTEMTIME &now) {
  if (!enabled)
    return CString();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", now.wHour, now.wMinute, now.wSecond);
  return stamp;
}

CString CfrmChatLines::messageLine(const CString &stamp, const CString &name, const CString &text,
                                   bool unauthenticated, const CString &unauthenticatedLabel) {
  CString line = "<br><FONT FACE=Tahoma SIZE=2><b>" + stamp + escapeHtml(name) + "</b>: ";
  if (unauthenticated) {
    char colour[64];
    std::snprintf(colour, sizeof colour, "<FONT FACE=Tahoma SIZE=2 COLOR=\"#%02X%02X%02X\"><i><b>", 198, 0, 0);
    line += CString("</FONT>") + colour + unauthenticatedLabel + "</b> " + text + "</i>";
  } else {
    line += text;
  }
  return line + "</FONT>";
}

CString CfrmChatLines::statusLine(const CString &stamp, const CString &text, bool noBreak) {
  return CString(noBreak ? "" : "<br>") + "<FONT FACE=Tahoma SIZE=2><b>" + stamp + "</b><i>* " + text + " *</i></FONT>";
}

CString CfrmChatLines::imageReference(const CString &path) {
  std::string name = narrow(path);
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos)
    name = name.substr(slash + 1);
  std::string out;
  for (char c : name) {
    if (c == '%' || c == ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return escapeHtml(out.c_str());
}

CString CfrmChatLines::imageLine(const CString &messageLine, const CString &path) {
  return messageLine + "<br><img src=\"" + imageReference(path) + "\">";
}

bool CfrmChatLines::linkTarget(const CString &href, CString &target) {
  // the value as the view hands it over is the escaped text: the address is what it shows
  return gui::linkAddress(unescapeHtml(href), target);
}
