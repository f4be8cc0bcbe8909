// Link words a peer may send and what each opens in both clients: one table, run through the
// four places that show a peer's text with links (the desktop's chat transcript and pager, the
// handheld's chat page and pager) alike. A link either hands its address to the opener or opens
// nothing and says why in a box.
#pragma once

#include <string>
#include <vector>

namespace linkwords {

// What the box says for each reason a link opens nothing.
inline constexpr const char *kUserInformation = "It names a user before its host";
inline constexpr const char *kNotAnAddress = "It is not a web, file-transfer or mail address.";
inline constexpr const char *kUnreadable = "Its host or port cannot be read as a web address.";
inline constexpr const char *kHostCharacter = "Its host holds a character no host name holds";
inline constexpr const char *kEscapedHost = "Its host is written in %-escapes";
inline constexpr const char *kNumberHost = "Its host is a number, not an address of four decimal numbers";
inline constexpr const char *kBoxCaption = "Link Not Opened";

struct LinkWord {
  const char *word;
  const char *opened; // the address the opener receives, "" for none
  const char *box;    // when nothing opens: what the box says why
};

inline constexpr LinkWord kLinkWords[] = {
    {"http://a.example", "http://a.example/", nullptr},
    {"HTTPS://a.example/x?y=1", "https://a.example/x?y=1", nullptr},
    {"HtTp://A.Example/X", "http://a.example/X", nullptr},
    {"FTP://F.example/A", "ftp://f.example/A", nullptr},
    {"http://a.example:8080/x", "http://a.example:8080/x", nullptr},
    {"http://a.example:80/x", "http://a.example/x", nullptr}, // the scheme's own port is no port
    {"ftp://f.example:0021/a", "ftp://f.example/a", nullptr},
    {"http://a.example:/x", "http://a.example/x", nullptr},
    {"http://a.example:65536/", "", kUnreadable},
    {"http://a.example:8x/", "", kUnreadable},
    {"http://a.example:port/", "", kUnreadable},
    {"http://[::1]:8080/x", "http://[::1]:8080/x", nullptr},
    {"http://[::1]:8080/", "http://[::1]:8080/", nullptr},
    {"https://[2001:DB8::1]/x", "https://[2001:db8::1]/x", nullptr},
    {"http://[::ffff:192.168.1.1]/", "http://[::ffff:192.168.1.1]/", nullptr},
    // an IPv6 literal opens only as the system reads one
    {"http://[::1::2]/", "", kUnreadable},
    {"http://[1:2:3:4:5:6:7:8:9]/", "", kUnreadable},
    {"http://[12345::1]/", "", kUnreadable},
    {"http://[:1]/", "", kUnreadable},
    {"http://[fe80::1%25eth0]/", "", kUnreadable},
    {"http://[::ffff:192.168.01.1]/", "", kUnreadable},
    {"http://[::ffff:1.2.3]/", "", kUnreadable},
    {"http://[::1/", "", kUnreadable},
    // a host that ends in a number is an IPv4 address: it opens only as four decimal numbers, the
    // one form that shows the address a browser opens
    {"http://192.168.1.1:8080/x", "http://192.168.1.1:8080/x", nullptr},
    {"https://10.0.0.255./", "https://10.0.0.255./", nullptr},
    {"http://3232235777/", "", kNumberHost},
    {"http://0xC0A80101/", "", kNumberHost},
    {"http://0300.0250.1.1/", "", kNumberHost},
    {"http://192.168.1/", "", kNumberHost},
    {"http://192.168.0x1.1/", "", kNumberHost},
    {"http://192.168.1.256/", "", kNumberHost},
    {"http://1.192.168.1.1/", "", kNumberHost},
    {"http://bank.example.0x10/", "", kNumberHost},
    {"ftp.9", "", kNumberHost},
    {"www.a.example.9/x", "", kNumberHost},
    {"http://a.example.9a/", "http://a.example.9a/", nullptr}, // a last label with a letter is a name
    {"ftp://f.example/a", "ftp://f.example/a", nullptr},
    {"ftp://f.example/pub", "ftp://f.example/pub", nullptr},
    {"http://a.example/p@q", "http://a.example/p@q", nullptr}, // an "@" in the path is no user information
    {"www.a.example", "http://www.a.example/", nullptr},
    {"WWW.A.example:8080/p?q=1", "http://www.a.example:8080/p?q=1", nullptr},
    {"www.a.example/p@q", "http://www.a.example/p@q", nullptr},
    {"http://user@host.example", "", kUserInformation},
    {"http://user:pw@host.example:8080/", "", kUserInformation},
    {"https://bank.example@evil.example", "", kUserInformation},
    {"ftp://bank.example@evil.example/", "", kUserInformation},
    // every "/" and "\" after the scheme is skipped before the host, as a browser skips them
    {"http:///bank.example@evil.example/", "", kUserInformation},
    {"http:////bank.example@evil.example/", "", kUserInformation},
    {"https:///bank.example@evil.example", "", kUserInformation},
    {"ftp:///bank.example@evil.example/", "", kUserInformation},
    {"http:/\\bank.example@evil.example/", "", kUserInformation},
    {"http:\\\\bank.example@evil.example/", "", kUserInformation},
    {"http://\\bank.example@evil.example", "", kUserInformation},
    {"http:\\\\host.example\\a\\b?c\\d", "http://host.example/a/b?c\\d", nullptr},
    {"http:///host.example/a", "http://host.example/a", nullptr},
    {"http://host.example\\@evil.example", "http://host.example/@evil.example", nullptr}, // "\" ends the host
    {"http://bank.example#@evil.example", "http://bank.example/#@evil.example", nullptr},
    {"http://bank.example?@evil.example", "http://bank.example/?@evil.example", nullptr},
    // a host written in %-escapes shows one host and opens another, whatever they decode to
    {"http://bank.example%40evil.example/", "", kEscapedHost},
    {"www.bank.example%40evil.example", "", kEscapedHost},
    {"http://ex%61mple.example/", "", kEscapedHost},
    {"http://bank.example%2e%65%76%69%6c%2e%63%6f%6d/login", "", kEscapedHost},
    {"https://%62ank.example/", "", kEscapedHost},
    {"http://a.example/%2e%2e/%40x", "http://a.example/%2e%2e/%40x", nullptr}, // escapes in the path are the path's
    {"http://a%zz.example/", "", kUnreadable},
    {"http://a.example,b/", "", kUnreadable},
    {"http:///", "", kUnreadable},
    {"http://", "", kUnreadable},
    // letters beyond ASCII are letters in both builds
    {"www.caf\xC3\xA9.example", "http://www.caf\xC3\xA9.example/", nullptr},
    {"https://b\xC3\xBC" "cher.example/stra\xC3\x9F" "e?x=1", "https://b\xC3\xBC" "cher.example/stra\xC3\x9F" "e?x=1", nullptr},
    // but only letters IDNA2008 takes as they stand: look-alikes of "/", ".", "@", "?" and "#" from
    // every block show one host and open another
    {"http://bank.example\u2044account.evil.example/", "", kHostCharacter}, // fraction slash
    {"http://bank.example\u2215account.evil.example/", "", kHostCharacter}, // division slash
    {"http://bank.example\u29F8account.evil.example/", "", kHostCharacter}, // big solidus
    {"http://bank.example\u2571account.evil.example/", "", kHostCharacter}, // box drawing diagonal
    {"http://bank.example\u1735account.evil.example/", "", kHostCharacter}, // Philippine single punctuation
    {"http://bank.example\uFF0Faccount.evil.example/", "", kHostCharacter}, // fullwidth solidus
    {"https://bank.example\uFF0Flogin.evil.example/", "", kHostCharacter},
    {"www.bank.example\uFF0Flogin.evil.example", "", kHostCharacter},
    {"http://www\uFF0Ebank\uFF0Eexample/", "", kHostCharacter},           // fullwidth full stop
    {"http://www\u3002bank.example/", "", kHostCharacter},                 // ideographic full stop
    {"http://www.bank\uFE52example/", "", kHostCharacter},                 // small full stop
    {"http://www.bank\u2024example/", "", kHostCharacter},                 // one dot leader
    {"http://www.bank\u00B7example/", "", kHostCharacter},                 // middle dot not between "l"s
    {"http://www.bank\u30FBexample/", "", kHostCharacter},                 // katakana middle dot beside Latin
    {"http://www.bank\u0660example/", "", kHostCharacter},                 // Arabic-Indic zero in a Latin label
    {"http://bank.example\uFF20evil.example/", "", kHostCharacter},        // fullwidth commercial at
    {"http://bank.example\uFE6Bevil.example/", "", kHostCharacter},        // small commercial at
    {"www.bank.example\uFF20evil.example", "", kHostCharacter},
    {"http://bank.example\uFF1F.evil.example/", "", kHostCharacter},       // fullwidth question mark
    {"http://bank.example\uFE16.evil.example/", "", kHostCharacter},       // vertical question mark
    {"http://bank.example\uFF03.evil.example/", "", kHostCharacter},       // fullwidth number sign
    {"http://bank.example\uFE5F.evil.example/", "", kHostCharacter},       // small number sign
    // and no letter IDNA2008 would map, refuses or does not know
    {"http://B\xC3\x9C" "CHER.example/", "", kHostCharacter},              // capital, folded by a browser
    {"http://cafe\xCC\x81.example/", "", kHostCharacter},                 // not in normal form
    {"http://\uFF42ank.example/", "", kHostCharacter},                      // fullwidth letter
    {"http://a\u0378.example/", "", kHostCharacter},                        // unassigned
    {"http://a\U0001F600.example/", "", kHostCharacter},                    // an emoji
    {"http://-\xC3\xA9.example/", "", kHostCharacter},                     // a hyphen at a label's end
    {"http://\u30AB\u30FB\u30AB.example/", "http://\u30AB\u30FB\u30AB.example/", nullptr},
    {"http://l\u00B7l.example/", "http://l\u00B7l.example/", nullptr},
    {"http://b\xC3\xBC" "cher.example/stra\xC3\x9F" "e", "http://b\xC3\xBC" "cher.example/stra\xC3\x9F" "e", nullptr},
    {"http://\xE4\xBE\x8B\xE3\x81\x88.example/\xF0\x9F\x98\x80", "http://\xE4\xBE\x8B\xE3\x81\x88.example/\xF0\x9F\x98\x80",
     nullptr},
    {"www.bank.example@evil.example", "mailto:www.bank.example@evil.example", nullptr},
    {"www.bank.example:443@evil.example", "", kUserInformation},
    {"www.bank.example@evil.example/x", "", kUserInformation},
    {"www.bank.example@evil.example/a://b", "", kUserInformation}, // a later "://" is no scheme of the word
    {"www.bank.example@evil.example?q=c://d", "", kUserInformation},
    {"http://bank.example@evil.example/login", "", kUserInformation},
    {"http://bank.example@evil.example/?q=c://d", "", kUserInformation},
    // "ftp." words are web addresses; "ftp://" words keep their scheme
    {"ftp.f.example", "http://ftp.f.example/", nullptr},
    {"ftp.f.example/pub", "http://ftp.f.example/pub", nullptr},
    {"FTP.F.example", "http://ftp.f.example/", nullptr},
    {"ftp.bank.example@evil.example", "mailto:ftp.bank.example@evil.example", nullptr},
    {"ftp.bank.example@evil.example/a://b", "", kUserInformation},
    {"www.a.example/?q=c://d", "http://www.a.example/?q=c://d", nullptr},
    {"www.docs.example:", "http://www.docs.example/", nullptr},
    // "https://" words open over https, the whole word
    {"https://www.bank.example/login", "https://www.bank.example/login", nullptr},
    {"https://a.example:8443/p/q?r=1#s", "https://a.example:8443/p/q?r=1#s", nullptr},
    {"https://a.example:443/p", "https://a.example/p", nullptr},
    {"www.docs.example;", "", kUnreadable},
    {"ann@evil.example/a://b", "", kNotAnAddress},
    {"ann@example.org", "mailto:ann@example.org", nullptr},
    {"mailto:ann@example.org", "mailto:ann@example.org", nullptr},
    {"mailto:ann@example.org:25", "", kNotAnAddress},
    {"mailto:javascript:x", "", kNotAnAddress},
    {"ann@localhost", "", kNotAnAddress},
    {"ann@host.example:8080", "", kNotAnAddress},
    {"a@b@c.example", "", kNotAnAddress},
    {"a.example", "", kNotAnAddress},
    {"javascript:alert(1)", "", kNotAnAddress},
    {"file:///etc/passwd", "", kNotAnAddress},
    {"", "", kNotAnAddress},
};

// The link words a link shows inside other text: the outcome of each shown link is the one of the
// table above for that text.
inline const LinkWord *outcomeOf(const std::string &shown) {
  for (const LinkWord &word : kLinkWords)
    if (shown == word.word) return &word;
  return nullptr;
}

// A word with punctuation around it, between blanks: the link the marked-up text shows (the
// pagers of both clients and the handheld's chat: it ends before punctuation that ends the word),
// and the link the desktop's chat shows (the whole word from its keyword), with what that opens.
struct PunctuatedWord {
  const char *text;
  const char *marked;     // a word of kLinkWords
  const char *chat;       // the desktop chat's link
  const char *chatOpened; // its address, "" for none
  const char *chatBox;    // when nothing opens: what the box says why
};

inline constexpr PunctuatedWord kPunctuatedWords[] = {
    {"www.a.example,", "www.a.example", "www.a.example,", "", kUnreadable},
    {"www.a.example.", "www.a.example", "www.a.example.", "http://www.a.example./", nullptr},
    {"www.a.example!", "www.a.example", "www.a.example!", "", kUnreadable},
    {"www.a.example?", "www.a.example", "www.a.example?", "http://www.a.example/?", nullptr},
    {"www.docs.example;", "www.docs.example;", "www.docs.example;", "", kUnreadable},
    {"www.docs.example:", "www.docs.example:", "www.docs.example:", "http://www.docs.example/", nullptr},
    {"(www.a.example)", "www.a.example", "www.a.example)", "", kUnreadable},
    {"(http://a.example)", "http://a.example", "http://a.example)", "", kUnreadable},
    {"(http://a.example/p@q).", "http://a.example/p@q", "http://a.example/p@q).", "http://a.example/p@q).", nullptr},
    {"ftp://f.example/pub,", "ftp://f.example/pub", "ftp://f.example/pub,", "ftp://f.example/pub,", nullptr},
    {"(https://www.bank.example/login).", "https://www.bank.example/login", "https://www.bank.example/login).",
     "https://www.bank.example/login).", nullptr},
    {"(http:///bank.example@evil.example/)", "http:///bank.example@evil.example/",
     "http:///bank.example@evil.example/)", "", kUserInformation},
};

// Whether the word begins as the pagers' links begin: "http://", "https://", "ftp://", "www." or
// "ftp.".
inline bool startsAsPagerLink(const std::string &word) {
  std::string lowered;
  for (char c : word) lowered += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char *start : {"http://", "https://", "ftp://", "www.", "ftp."})
    if (lowered.rfind(start, 0) == 0) return true;
  return false;
}

// Whether an address would open a host named after user information, read as a browser reads it:
// every "/" and "\" after a web or file-transfer scheme skipped, the host up to "/", "\", "?" or
// "#".
inline bool opensHostAfterUserInformation(const std::string &address) {
  std::string lowered;
  for (char c : address) lowered += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char *scheme : {"http:", "https:", "ftp:"}) {
    const std::string start(scheme);
    if (lowered.rfind(start, 0) != 0) continue;
    const size_t host = lowered.find_first_not_of("/\\", start.size());
    if (host == std::string::npos) return false;
    return address.substr(host, address.find_first_of("/\\?#", host) - host).find('@') != std::string::npos;
  }
  return false;
}

// What one click on a link did: the addresses the opener received and the boxes shown (caption,
// ": ", text).
struct Clicked {
  std::vector<std::string> opened, boxes;
};

// The click on `shown` did what the table says for an outcome of `opened` or `box`: the opener
// received that address and no box came, or nothing opened and one box says the link was not
// opened and why. Empty when it did; else what went wrong.
inline std::string mismatch(const std::string &shown, const char *opened, const char *box, const Clicked &clicked) {
  std::string found = " opened [";
  for (const std::string &address : clicked.opened) found += address + ";";
  found += "] boxes [";
  for (const std::string &text : clicked.boxes) found += text + ";";
  found += "]";
  if (*opened != '\0') {
    if (clicked.opened != std::vector<std::string>{opened} || !clicked.boxes.empty())
      return shown + ": expected " + opened + found;
    return std::string();
  }
  const std::string said = clicked.boxes.size() == 1 ? clicked.boxes[0] : std::string();
  if (!clicked.opened.empty() || said.rfind(std::string(kBoxCaption) + ": This link was not opened:", 0) != 0 ||
      said.find(shown) == std::string::npos || box == nullptr || said.find(box) == std::string::npos)
    return shown + ": expected a box saying \"" + (box ? box : "?") + "\"" + found;
  return std::string();
}

inline std::string mismatch(const LinkWord &word, const Clicked &clicked) {
  return mismatch(word.word, word.opened, word.box, clicked);
}

} // namespace linkwords
