// Names that peers send (a folder to list, files to fetch, a put destination, an offered
// file's name) are relative to a folder of this device. These helpers turn them into local
// paths that never leave that folder: every part is checked, and nothing below the folder is
// reached through a symbolic link or a hidden entry.
#pragma once

#include "FTS_Messages.h"
#include "LUM_CString.h"

#include <string>
#include <vector>

// The parts of a peer's name split on "\" and "/". One leading separator (the wire's form
// "\sub\file") and, when trailingAllowed, one final separator are accepted; an empty name has
// no parts. False for an empty, "." or ".." part, a ":" or a control character.
bool FTS_splitPeerName(const LUM_CString &name, bool trailingAllowed, std::vector<std::string> &parts);
// An offered file's name: relative as it stands, without a leading separator.
bool FTS_splitOfferedName(const LUM_CString &name, bool trailingAllowed, std::vector<std::string> &parts);

// The folder followed by the parts. False when an entry on the way (each part, the last one
// included) exists and is a symbolic link, or when a part is hidden (begins with ".") or the
// last is a shortcut ("lnk"); entries that do not exist yet are fine.
bool FTS_pathBelow(const std::string &folder, const std::vector<std::string> &parts, std::string &path);

// UTF-8 path of a string of either width, and back.
std::string FTS_utf8(const LUM_CString &text);
LUM_CString FTS_fromUtf8(const std::string &text);

// A folder without its final "/".
std::string FTS_withoutFinalSeparator(std::string folder);

// The entries of a folder as a listing shows them: hidden entries, shortcuts ("lnk") and
// symbolic links left out; files only when foldersOnly is false. Sorted without regard to
// case, files last to first, then folders last to first (the order they are pushed in).
std::vector<FTS_TListEntry> FTS_listFolder(const std::string &folder, bool foldersOnly);
