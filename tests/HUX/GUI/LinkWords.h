// Link words a peer may send and the address each opens in both clients ("" for none): one
// table, run through the four places that show a peer's text with links (the desktop's chat
// transcript and pager, the handheld's chat page and pager) alike.
#pragma once

#include <string>

namespace linkwords {

struct LinkWord {
  const char *word, *opened;
};

inline constexpr LinkWord kLinkWords[] = {
    {"http://a.example", "http://a.example"},
    {"HTTPS://a.example/x?y=1", "HTTPS://a.example/x?y=1"},
    {"http://a.example:8080/x", "http://a.example:8080/x"},
    {"ftp://f.example/a", "ftp://f.example/a"},
    {"http://a.example/p@q", "http://a.example/p@q"}, // an "@" in the path is no user information
    {"www.a.example", "http://www.a.example"},
    {"WWW.A.example:8080/p?q=1", "http://WWW.A.example:8080/p?q=1"},
    {"www.a.example/p@q", "http://www.a.example/p@q"},
    {"http://user@host.example", ""},
    {"http://user:pw@host.example:8080/", ""},
    {"https://bank.example@evil.example", ""},
    {"ftp://bank.example@evil.example/", ""},
    {"http://bank.example#@evil.example", "http://bank.example#@evil.example"},
    {"www.bank.example@evil.example", "mailto:www.bank.example@evil.example"},
    {"www.bank.example:443@evil.example", ""},
    {"www.bank.example@evil.example/x", ""},
    {"www.bank.example@evil.example/a://b", ""}, // a later "://" is no scheme of the word
    {"www.bank.example@evil.example?q=c://d", ""},
    {"http://bank.example@evil.example/login", ""},
    {"http://bank.example@evil.example/?q=c://d", ""},
    {"ftp.f.example", "ftp://ftp.f.example"},
    {"ftp.f.example/pub", "ftp://ftp.f.example/pub"},
    {"ftp.bank.example@evil.example", "mailto:ftp.bank.example@evil.example"},
    {"ftp.bank.example@evil.example/a://b", ""},
    {"www.a.example/?q=c://d", "http://www.a.example/?q=c://d"},
    {"ann@evil.example/a://b", ""},
    {"http://", ""},
    {"ann@example.org", "mailto:ann@example.org"},
    {"mailto:ann@example.org", "mailto:ann@example.org"},
    {"mailto:ann@example.org:25", ""},
    {"mailto:javascript:x", ""},
    {"ann@localhost", ""},
    {"ann@host.example:8080", ""},
    {"a@b@c.example", ""},
    {"a.example", ""},
    {"javascript:alert(1)", ""},
    {"file:///etc/passwd", ""},
    {"", ""},
};

// Whether the word begins as the pagers' links begin: "http://", "ftp://", "www." or "ftp.".
inline bool startsAsPagerLink(const std::string &word) {
  std::string lowered;
  for (char c : word) lowered += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char *start : {"http://", "ftp://", "www.", "ftp."})
    if (lowered.rfind(start, 0) == 0) return true;
  return false;
}

// Whether an address would open a host named after user information: a web or file-transfer
// address with an "@" before the end of its host (a "\\" ends no host for a browser).
inline bool opensHostAfterUserInformation(const std::string &address) {
  std::string lowered;
  for (char c : address) lowered += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char *scheme : {"http://", "https://", "ftp://"}) {
    const std::string start(scheme);
    if (lowered.rfind(start, 0) == 0)
      return address.substr(start.size(), address.find_first_of("/?#", start.size()) - start.size()).find('@') !=
             std::string::npos;
  }
  return false;
}

} // namespace linkwords
