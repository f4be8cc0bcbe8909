// The chat page's texts.
#include "CEChatText.h"

#include "GUI_LinkAddress.h"
#include "NEB_CTextFormat.h"

#include <string>

namespace {

using Text = std::u16string;

// The cast relies on TCHAR being a 16-bit unit, as char16_t is. The text is copied up to its first
// null.
Text text(const CString &s) { return Text(reinterpret_cast<const char16_t *>(static_cast<LPCTSTR>(s))); }
CString cstring(const Text &s) { return CString(reinterpret_cast<LPCTSTR>(s.c_str())); }

Text lower(Text s) {
  for (char16_t &c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

// Only the text is lowered, so the prefix has to be given in lower case.
bool startsWith(const Text &s, const Text &prefix) { return lower(s.substr(0, prefix.size())) == prefix; }

} // namespace

CString CEChatText::escapeHtml(const CString &plain) {
  Text out;
  for (char16_t c : text(plain)) {
    switch (c) {
    case u'&': out += u"&amp;"; break;
    case u'"': out += u"&quot;"; break;
    case u'<': out += u"&lt;"; break;
    case u'>': out += u"&gt;"; break;
    default: out += c;
    }
  }
  return cstring(out);
}

CString CEChatText::unescapeHtml(const CString &html) {
  static const struct {
    const char16_t *entity;
    char16_t character;
  } kEntities[] = {{u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}};
  const Text in = text(html);
  Text out;
  for (size_t i = 0; i < in.size();) {
    bool decoded = false;
    for (const auto &entity : kEntities) {
      const Text name(entity.entity);
      // A decoded entity is stepped over whole and its result is not read again: "&amp;lt;"
      // becomes "&lt;", not "<".
      if (in.compare(i, name.size(), name) == 0) {
        out += entity.character;
        i += name.size();
        decoded = true;
        break;
      }
    }
    if (!decoded) out += in[i++];
  }
  return cstring(out);
}

CString CEChatText::plainText(const CString &html) {
  const Text in = text(html);
  Text kept;
  for (size_t i = 0; i < in.size();) {
    // A '<' that no '>' follows is ordinary text, so "a < b" comes through unchanged.
    const size_t close = in[i] == u'<' ? in.find(u'>', i) : Text::npos;
    if (close == Text::npos) {
      kept += in[i++];
      continue;
    }
    Text tag = lower(in.substr(i + 1, close - i - 1));
    while (!tag.empty() && (tag.back() == u'/' || tag.back() == u' ')) tag.pop_back();
    // Case, trailing spaces and slashes are gone by now, so "<BR />" breaks the line as "<br>"
    // does.
    if (tag == u"br") kept += u'\n';
    i = close + 1;
  }
  // Entities are decoded only after the tags are gone; the other way round, a written "&lt;b&gt;"
  // would turn into a tag and vanish.
  return unescapeHtml(cstring(kept));
}

CString CEChatText::markup(const CString &plain) { return toMarkupText(plain, 1); }

bool CEChatText::linkTarget(const CString &shown, CString &target) { return gui::linkAddress(shown, target); }

int CEChatText::imageNumber(const CString &url, const CString &format) {
  Text link = text(url);
  if (startsWith(link, u"http://")) link = link.substr(7);
  const Text pattern = text(format);
  const size_t hole = pattern.find(u"%d");
  // The 2 is the length of "%d". With the format "a%db", "a12b" gives 12, "ab" gives -1 and "x12b"
  // gives 0.
  if (hole == Text::npos || link.size() < pattern.size() - 2) return 0;
  if (link.compare(0, hole, pattern, 0, hole) != 0) return 0;
  const Text tail = pattern.substr(hole + 2);
  if (link.size() < hole + tail.size() || link.compare(link.size() - tail.size(), tail.size(), tail) != 0) return 0;
  const Text digits = link.substr(hole, link.size() - hole - tail.size());
  // Six digits at most keep the number well within an int.
  if (digits.empty() || digits.size() > 6) return -1;
  int number = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    number = number * 10 + (c - u'0');
  }
  if (number == 0) return -1;
  return number;
}
