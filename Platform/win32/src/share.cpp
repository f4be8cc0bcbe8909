// Share and printer stand-in: one file each under the machine folder (see win32_share.h).
#include "win32_share.h"
#include "file_write.h"
#include "win32_svc.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace win32::shares {

namespace {

// Stores shares and printers as small key=value text files, one per name, in two folders under the
// machine folder. The writers check the names and texts, format the whole record and hand it to
// writeFile; the readers go through readLines and pass over keys they do not know. Nothing is kept
// in memory between calls, so each call works from the files as they are. enumShares also lists
// shared printers, which it reads through getPrinter.
std::filesystem::path folder(const char *kind) { return std::filesystem::path(machineStateFolder()) / kind; }

// Names become file names: no separators, no dot names, no control characters or line breaks.
bool storableName(const std::string &name) {
  if (name.empty() || name.size() > 255 || name[0] == '.')
    return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
      return false;
  return true;
}

// A record keeps one value to a line: a line break inside a value would cut it short and let the
// rest be read as a key of its own.
bool oneLine(const std::string &text) { return text.find_first_of("\r\n") == std::string::npos; }

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The lower-case name picks the file, so "Docs" and "DOCS" are one share; the name line inside
// keeps the spelling that was given. Printer files keep their case.
std::filesystem::path shareFile(const std::string &name) { return folder("shares") / (lower(name) + ".share"); }
std::filesystem::path printerFile(const std::string &name) { return folder("printers") / (name + ".printer"); }

// The acl line is written apart from the entries, so that a list that is present but empty can be
// told from no list at all.
void writeAccess(std::ostream &out, const AccessList &access) {
  out << "acl=" << (access.present ? 1 : 0) << "\n";
  for (const AccessEntry &entry : access.entries)
    out << "entry=" << entry.trustee << " " << entry.mask << "\n";
}

// True means the key belongs to the access list, even when an entry without a blank was dropped.
bool readAccess(const std::string &key, const std::string &value, AccessList &access) {
  if (key == "acl") {
    access.present = value == "1";
    return true;
  }
  if (key != "entry")
    return false;
  // The mask follows the last blank, so a trustee may hold blanks itself: "Print Users 7" gives
  // the trustee "Print Users" and the mask 7.
  size_t blank = value.rfind(' ');
  if (blank != std::string::npos)
    access.entries.push_back({value.substr(0, blank), DWORD(strtoul(value.c_str() + blank + 1, nullptr, 10))});
  return true;
}

// One line a name, so that any name the print server takes is kept as it is.
void writeQueueUsers(std::ostream &out, const QueueUsers &users) {
  // Without the saved mark nothing is written, so names still in the lists do not reach the file.
  if (!users.saved)
    return;
  out << "queueusers=1\n";
  for (const std::string &name : users.allowed)
    out << "queueallowed=" << name << "\n";
  for (const std::string &name : users.denied)
    out << "queuedenied=" << name << "\n";
}

// False hands the key back to getPrinter, which then offers it to readAccess.
bool readQueueUsers(const std::string &key, const std::string &value, QueueUsers &users) {
  if (key == "queueusers")
    users.saved = value == "1";
  else if (key == "queueallowed")
    users.allowed.push_back(value);
  else if (key == "queuedenied")
    users.denied.push_back(value);
  else
    return false;
  return true;
}

bool storable(const QueueUsers &users) {
  for (const auto *list : {&users.allowed, &users.denied})
    for (const std::string &name : *list)
      if (!oneLine(name))
        return false;
  return true;
}

// Splits at the first '=', so a value may hold more of them: "path=/srv/a=b" gives "path" and
// "/srv/a=b". Lines without one are skipped. False means the file could not be opened; an empty
// file still gives true.
template <typename F> bool readLines(const std::filesystem::path &path, F &&take) {
  std::ifstream in(path);
  if (!in)
    return false;
  std::string line;
  while (std::getline(in, line)) {
    size_t equals = line.find('=');
    if (equals != std::string::npos)
      take(line.substr(0, equals), line.substr(equals + 1));
  }
  return true;
}

// Written whole to a new file beside it, flushed to the disk and renamed over the old one, and the
// folder flushed: at every moment the file is the old text or the new.
bool writeFile(const std::filesystem::path &path, const std::string &text) {
  // A folder that cannot be made needs no check here, as opening the draft in it then fails.
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  // The draft is in the same folder because a rename replaces a file in one step only within one
  // file system. Its last extension is ".new", so the listings pass over a draft left behind by a
  // crash.
  std::filesystem::path draft = path;
  draft += ".new";
  const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  // The text must be on the disk before the rename; otherwise a power cut could leave the real
  // name on a file without its text.
  bool written = detail::writeAll(fd, text) && fsync(fd) == 0;
  // close comes first in the condition so that the descriptor is closed after a failed write too.
  written = ::close(fd) == 0 && written;
  if (!written || rename(draft.c_str(), path.c_str()) != 0) {
    unlink(draft.c_str());
    return false;
  }
  // Renamed, the new text is what the file holds: flushing the folder only makes the rename last
  // a power cut, and its failure does not undo it.
  const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    ::close(folder);
  }
  return true;
}

bool storable(const ShareRecord &share) {
  return storableName(share.name) && oneLine(share.path) && oneLine(share.remark);
}

std::string formatShare(const ShareRecord &share) {
  std::ostringstream text;
  text << "name=" << share.name << "\npath=" << share.path << "\nremark=" << share.remark << "\ntype=" << share.type
       << "\nowner=" << share.owner << "\n";
  writeAccess(text, share.access);
  return text.str();
}

bool readShare(const std::filesystem::path &path, ShareRecord &share) {
  // Starts from a fresh record because readAccess appends: a reused one would keep the entries of
  // the share read before.
  share = ShareRecord();
  return readLines(path, [&](const std::string &key, const std::string &value) {
    if (key == "name")
      share.name = value;
    else if (key == "path")
      share.path = value;
    else if (key == "remark")
      share.remark = value;
    else if (key == "type")
      share.type = DWORD(strtoul(value.c_str(), nullptr, 10));
    else if (key == "owner")
      share.owner = uid_t(strtoul(value.c_str(), nullptr, 10));
    else
      readAccess(key, value, share.access);
  });
}

} // namespace

DWORD addShare(const ShareRecord &share) {
  if (!storable(share))
    return ERROR_INVALID_NAME;
  if (std::filesystem::exists(shareFile(share.name)))
    return NERR_DuplicateShare;
  return writeFile(shareFile(share.name), formatShare(share)) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// A name that cannot be stored gets the same answer as one that has no file.
DWORD getShare(const std::string &name, ShareRecord &share) {
  if (!storableName(name) || !readShare(shareFile(name), share))
    return NERR_NetNameNotFound;
  return ERROR_SUCCESS;
}

// Replaces the whole record and merges nothing from the old file, so a caller changing one field
// starts from what getShare returns.
DWORD setShare(const ShareRecord &share) {
  if (!storable(share))
    return ERROR_INVALID_NAME;
  if (!std::filesystem::exists(shareFile(share.name)))
    return NERR_NetNameNotFound;
  return writeFile(shareFile(share.name), formatShare(share)) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

DWORD deleteShare(const std::string &name) {
  std::error_code ignored;
  if (!storableName(name) || !std::filesystem::remove(shareFile(name), ignored))
    return NERR_NetNameNotFound;
  return ERROR_SUCCESS;
}

DWORD enumShares(std::vector<ShareRecord> &shares) {
  shares.clear();
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const char *kind : {"shares", "printers"}) {
    // A folder that is not there means that nothing of its kind has been stored yet, which is no
    // error.
    if (!std::filesystem::exists(folder(kind)))
      continue;
    std::vector<std::filesystem::path> found;
    for (const auto &entry : std::filesystem::directory_iterator(folder(kind), error))
      found.push_back(entry.path());
    if (error)
      return ERROR_ACCESS_DENIED;
    // Directory order is unspecified, so each folder is sorted by path; shares come before
    // printers in the result.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  // A file that cannot be read is left out and does not fail the whole list.
  for (const std::filesystem::path &file : files) {
    if (file.extension() == ".share") {
      ShareRecord share;
      if (readShare(file, share))
        shares.push_back(share);
    } else if (file.extension() == ".printer") {
      PrinterRecord printer;
      // The entry is built from the printer record on each call and has no .share file, so
      // getShare does not find it there.
      if (getPrinter(file.stem().string(), printer) == ERROR_SUCCESS && printer.shared)
        shares.push_back({printer.shareName, printer.name, "", STYPE_PRINTQ, printer.owner, printer.access});
    }
  }
  return ERROR_SUCCESS;
}

DWORD getPrinter(const std::string &name, PrinterRecord &printer) {
  printer = PrinterRecord();
  // The file does not hold the printer's name: it comes from the argument, and is set even when
  // the call fails.
  printer.name = name;
  bool read = storableName(name) && readLines(printerFile(name), [&](const std::string &key, const std::string &value) {
                if (key == "shared")
                  printer.shared = value == "1";
                else if (key == "sharename")
                  printer.shareName = value;
                else if (key == "owner")
                  printer.owner = uid_t(strtoul(value.c_str(), nullptr, 10));
                else if (key == "pending")
                  printer.pending = value == "1";
                else if (!readQueueUsers(key, value, printer.queueUsers))
                  readAccess(key, value, printer.access);
              });
  return read ? ERROR_SUCCESS : ERROR_INVALID_PRINTER_NAME;
}

DWORD enumPrinters(std::vector<PrinterRecord> &printers) {
  printers.clear();
  if (!std::filesystem::exists(folder("printers")))
    return ERROR_SUCCESS;
  std::error_code error;
  std::vector<std::filesystem::path> found;
  for (const auto &entry : std::filesystem::directory_iterator(folder("printers"), error))
    if (entry.path().extension() == ".printer")
      found.push_back(entry.path());
  if (error)
    return ERROR_ACCESS_DENIED;
  std::sort(found.begin(), found.end());
  // stem() takes off only the last extension, so "lab.2.printer" gives back the printer "lab.2".
  for (const std::filesystem::path &file : found) {
    PrinterRecord printer;
    if (getPrinter(file.stem().string(), printer) == ERROR_SUCCESS)
      printers.push_back(printer);
  }
  return ERROR_SUCCESS;
}

// Creates the printer or replaces it whole; unlike setShare it does not ask for an existing file.
DWORD setPrinter(const PrinterRecord &printer) {
  if (!storableName(printer.name) || !oneLine(printer.shareName) || !storable(printer.queueUsers))
    return ERROR_INVALID_PRINTER_NAME;
  std::ostringstream text;
  text << "shared=" << (printer.shared ? 1 : 0) << "\nsharename=" << printer.shareName << "\nowner=" << printer.owner
       << "\n";
  writeAccess(text, printer.access);
  writeQueueUsers(text, printer.queueUsers);
  // Written only when set; without the line getPrinter leaves the field at its default.
  if (printer.pending)
    text << "pending=1\n";
  return writeFile(printerFile(printer.name), text.str()) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

} // namespace win32::shares
