// Link words a peer may send and the address each opens in both clients ("" for none): one
// table, run through the desktop's and the handheld's link code alike.
#pragma once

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

} // namespace linkwords
