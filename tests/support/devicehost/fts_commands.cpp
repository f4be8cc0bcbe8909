// The file transfer service in the device host, created through COM after "mms create" (which
// registers the membership service it uses):
//   fts create | fts release                      "fts create <hresult>", "fts release"
//   fts send <huid>[,<huid>...] <path>...          "fts send <hresult> handle=<h>"
//   fts put <huid> <destination> <path>...         "fts put <hresult> handle=<h>"
//   fts reply <h> <0 accept|1 mail|2 deny|3 timeout> [<folder>]
//   fts overwrite <h> <0 yes|1 yes to all|2 no|3 cancel>
//   fts saveas <h> <name> | fts cancel <h> | fts cancelwith <h> <huid>
//   fts receivefolder <folder> | fts sharedfolder <folder> | fts sharing <0|1>
//   fts writeable <0|1> | fts everyone <0|1> | fts compression <0|1> | fts timeout <seconds>
//   fts list <huid> <0|1 folders only> [<folder>] | fts get <huid> <name>...
//   fts acl <entries> | fts getacl                 the shared folder's access list ("-" or
//                                                  "u<handle>,g<group>,..."; "fts getacl
//                                                  <hresult> <n> u<handle>|g<group>...")
//   fts active                                     "fts active <hresult> <n> <h>:<recv>:<type>..."
//   fts nodac                                      this thread can no longer read files its
//                                                  mode forbids, even as root
// Each answers "fts <method> <hresult>..." on one line.
// Events, one line each:
//   "fts event update <h> <user> <recv> <index> <status> <percent> <name>|<path>"
//   "fts event query <h> <sender> <auth> <timeout> <name>,... | <message>"
//   "fts event start <h> <sender> <name>,..."
//   "fts event put <h> <sender> <destination> <name>,..."
//   "fts event list <user> <status> <writeable> <count> <folder> <name>,..."
//   "fts event progress <user> <percent>"
//   "fts event error <status> <user> <normal> <name>,..."
#include "AclEntries.h"
#include "DeviceHostCommands.h"
#include "ServiceLibrary.h"

#include "LUM_FTS_IService.h"

#include "atlcom.h"
#include "com_runtime.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {
using devicehost::say;

using devicehost::hr;
using devicehost::utf8;

// Joins the wszFileName of n records with commas and no blanks: two records "a.txt" and "b.txt"
// give "a.txt,b.txt". With n at 0 the loop doesn't run, so the result is empty and infos isn't
// read.
std::string namesOf(short n, const LUM_FTS_TRequestInfo *infos) {
  std::string text;
  for (short i = 0; i < n; ++i)
    text += (i ? "," : "") + utf8(infos[i].wszFileName);
  return text;
}

// Receives the service's events over the connection that create() sets up and turns each into one
// say() line. No state is kept: a handler copies what it prints into a string before it returns,
// so no pointer passed in by the service outlives the call. CComMultiThreadModel makes the
// reference count interlocked, so references may be taken and dropped on different threads.
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_FTS_IServiceEvents {
public:
  // QueryInterface answers only for the interfaces listed here, besides IUnknown, so a further
  // event interface would need its own entry.
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_LUM_FTS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onFTSTransactionUpdate(unsigned int h, unsigned int user, char recv, int index, LPWSTR name,
                                      LPWSTR path, LUM_FTS_EStatus status, unsigned int percent) override {
    // recv is a char that holds a number and is cast to int so that it prints as digits. Name and
    // path come last with "|" between them, since either may contain blanks.
    say("fts event update " + std::to_string(h) + " " + std::to_string(user) + " " + std::to_string(int(recv)) + " " +
        std::to_string(index) + " " + std::to_string(status) + " " + std::to_string(percent) + " " + utf8(name) +
        "|" + utf8(path));
    return S_OK;
  }
  // The unnamed char argument isn't reported. A null message is allowed for: the line then ends
  // right after the bar and its blank.
  STDMETHODIMP onFTSTransactionQuery(unsigned int h, unsigned int sender, char auth, short n,
                                     LUM_FTS_TRequestInfo *infos, char, int timeout, LPWSTR message) override {
    say("fts event query " + std::to_string(h) + " " + std::to_string(sender) + " " + std::to_string(int(auth)) + " " +
        std::to_string(timeout) + " " + namesOf(n, infos) + " | " + (message != nullptr ? utf8(message) : ""));
    return S_OK;
  }
  // The records are LUM_FTS_TFileShareInfo, which namesOf() doesn't take, so the names are joined
  // here in the same form. The count is printed before the folder, so an empty list shows as 0
  // with nothing after the folder.
  STDMETHODIMP onSharedFileListUpdate(unsigned int user, int n, LUM_FTS_TFileShareInfo *infos,
                                      LUM_FTS_EFileShareStatus status, LPWSTR folder, char writeable) override {
    std::string names;
    for (int i = 0; i < n; ++i)
      names += (i ? "," : "") + utf8(infos[i].wszFileName);
    say("fts event list " + std::to_string(user) + " " + std::to_string(status) + " " +
        std::to_string(int(writeable)) + " " + std::to_string(n) + " " + utf8(folder) + " " + names);
    return S_OK;
  }
  STDMETHODIMP onSharedFileTransactionStart(unsigned int h, unsigned int sender, short n,
                                            LUM_FTS_TRequestInfo *infos) override {
    say("fts event start " + std::to_string(h) + " " + std::to_string(sender) + " " + namesOf(n, infos));
    return S_OK;
  }
  // files is an array of plain string pointers, not of records, hence the separate loop.
  STDMETHODIMP onSharedFileTransactionError(LUM_FTS_EFileShareStatus status, unsigned int user, short n,
                                            LPWSTR *files, char normal) override {
    std::string names;
    for (short i = 0; i < n; ++i)
      names += (i ? "," : "") + utf8(files[i]);
    say("fts event error " + std::to_string(status) + " " + std::to_string(user) + " " + std::to_string(int(normal)) +
        " " + names);
    return S_OK;
  }
  // Only handle, sender, destination and names reach the line; the unnamed arguments are dropped.
  STDMETHODIMP onSharedFolderPutQuery(unsigned int h, unsigned int sender, short n, LUM_FTS_TRequestInfo *infos, char,
                                      int, LPWSTR, LPWSTR destination) override {
    say("fts event put " + std::to_string(h) + " " + std::to_string(sender) + " " + utf8(destination) + " " +
        namesOf(n, infos));
    return S_OK;
  }
  STDMETHODIMP onSharedFileListProgress(unsigned int user, int progress) override {
    say("fts event progress " + std::to_string(user) + " " + std::to_string(progress));
    return S_OK;
  }
};

// The one service object the commands work on. create() passes it on to be filled, run() hands it
// to the shared runner, and release() empties it.
CComPtr<LUM_FTS_IService> s_service;
CComPtr<IConnectionPoint> s_point;
// Belongs to s_point: release() needs the pair to end the event connection, so neither may be
// changed alone.
DWORD s_cookie = 0;

// Names only its own library, where the dbg and ims versions also name LUM_MMS. That is why this
// service depends on an earlier command having registered the membership service.
HRESULT create() {
  return devicehost::createAdvised<Sink, _LUM_FTS_IServiceEvents>({"LUM_FTS"}, CLSID_LUM_FTS_CService, IID_LUM_FTS_IService, IID__LUM_FTS_IServiceEvents, s_service, s_point,
                                                     s_cookie);
}

// The event connection is ended first, while the service is still held; dropping the service first
// could leave the sink connected to an object nobody here refers to.
void release() {
  devicehost::unadvise(s_point, s_cookie);
  s_service.Release();
}

// Takes every remaining word up to the end of the command, so it has to be the last read. Blanks
// separate the items: a path containing one would arrive as two entries.
std::vector<std::string> words(std::istringstream &in) {
  std::vector<std::string> list;
  for (std::string word; in >> word;)
    list.push_back(word);
  return list;
}

// Splits at commas: "5,7" gives {5, 7}, and empty text gives an empty list. Each part must start
// with a number, because std::stoul throws on an empty or non-numeric part such as the middle of
// "5,,7".
std::vector<unsigned int> handles(const std::string &text) {
  std::vector<unsigned int> list;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    list.push_back(unsigned(std::stoul(part)));
  return list;
}

// Wide copies that live as long as the call.
struct WideList {
  // Two passes are needed. Adding to texts can move the strings, and a short string keeps its
  // characters inside the object itself, so a pointer taken during the first loop could dangle.
  // Pointers are taken only once texts has its final size.
  explicit WideList(const std::vector<std::string> &items) {
    for (const std::string &item : items)
      texts.push_back(com::widen(item));
    for (std::u16string &text : texts)
      pointers.push_back(text.data());
  }
  std::vector<std::u16string> texts;
  // Borrowed from texts, entry for entry. They stay valid only while this object lives and texts
  // isn't changed; a copied WideList would still point into the original.
  std::vector<LPWSTR> pointers;
};

// Reads its own arguments from the stream and returns the answer text, which begins with the
// HRESULT.
typedef std::function<std::string(LUM_FTS_IService &, std::istringstream &)> Method;

// Reads the switch as an int, because reading "1" straight into a char would give the character
// code 49 instead of the value 1. A missing argument leaves 0. The call runs before setter()
// returns, so the lambdas below may capture by reference.
std::string setter(std::istringstream &in, const std::function<HRESULT(char)> &call) {
  int value = 0;
  in >> value;
  return hr(call(char(value)));
}

// Maps the word after "fts" to its handler. The handlers keep no state of their own; what they
// share is the service passed in.
const std::map<std::string, Method> kMethods = {
    {"send",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       std::string users;
       in >> users;
       // The handle list is a single word, so everything after it is a path: "5,7 a.txt b.txt"
       // gives two peers and two files.
       std::vector<unsigned int> peers = handles(users);
       WideList files(words(in));
       // Starts at 0, so a call that fails without setting it is reported as handle=0.
       unsigned int handle = 0;
       // Both counts are narrowed to short for the interface. The cast on the fixed text only
       // removes const, since the parameter is a non-const pointer.
       HRESULT result = s.startTransaction(short(peers.size()), peers.data(), short(files.pointers.size()),
                                           files.pointers.data(), const_cast<LPWSTR>(u"files"), &handle);
       return hr(result) + " handle=" + std::to_string(handle);
     }},
    {"put",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       unsigned int user = 0;
       std::string destination;
       in >> user >> destination;
       // Kept in a named string so that the writable buffer passed below lasts through the call.
       std::u16string wideDestination = com::widen(destination);
       WideList files(words(in));
       unsigned int handle = 0;
       HRESULT result = s.startSharedFolderPut(user, short(files.pointers.size()), files.pointers.data(), nullptr,
                                               wideDestination.data(), &handle);
       return hr(result) + " handle=" + std::to_string(handle);
     }},
    {"reply",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       unsigned int handle = 0;
       int reply = 0;
       std::string folder;
       in >> handle >> reply >> folder;
       std::u16string wide = com::widen(folder);
       // The folder is optional, and leaving it out passes null rather than an empty string, so
       // the service can tell the two apart.
       return hr(s.replyTransaction(handle, LUM_FTS_EUserReply(reply), folder.empty() ? nullptr : wide.data()));
     }},
    {"overwrite",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       unsigned int handle = 0;
       int option = 0;
       in >> handle >> option;
       // The number is converted to the enum as it stands, with no range check on this side.
       return hr(s.handleFileOverwrite(handle, LUM_FTS_EFileOverwriteOptions(option)));
     }},
    {"saveas",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       unsigned int handle = 0;
       std::string name;
       in >> handle >> name;
       std::u16string wide = com::widen(name);
       return hr(s.handleFileSaveAs(handle, wide.data()));
     }},
    {"cancel",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       unsigned int handle = 0;
       in >> handle;
       return hr(s.cancelTransaction(handle));
     }},
    {"cancelwith",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       unsigned int handle = 0, user = 0;
       in >> handle >> user;
       return hr(s.cancelTransactionWith(handle, user));
     }},
    {"acl",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       std::string list;
       in >> list;
       std::vector<LUM_MMS_TACLEntry> entries = devicehost::aclEntries(list);
       // An empty list is sent as count 0 with an explicit null, because data() of an empty vector
       // needn't be null.
       return hr(s.setSharedFolderACL(int(entries.size()), entries.empty() ? nullptr : entries.data()));
     }},
    {"getacl",
     [](LUM_FTS_IService &s, std::istringstream &) {
       int count = 0;
       LUM_MMS_TACLEntry *records = nullptr;
       HRESULT result = s.getSharedFolderACL(&count, &records);
       // The text is built before the records are freed, since aclText() reads them. If the call
       // sets nothing, the count stays 0 and CoTaskMemFree gets null, which it ignores.
       std::string text = hr(result) + " " + std::to_string(count) + devicehost::aclText(count, records);
       CoTaskMemFree(records);
       return text;
     }},
    {"receivefolder",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       std::string folder;
       in >> folder;
       // The folder is a single word. With none given an empty string is passed, not null as in
       // "reply".
       std::u16string wide = com::widen(folder);
       return hr(s.setReceiveFolder(wide.data()));
     }},
    {"sharedfolder",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       std::string folder;
       in >> folder;
       std::u16string wide = com::widen(folder);
       return hr(s.setSharedFolder(wide.data()));
     }},
    {"sharing", [](LUM_FTS_IService &s, std::istringstream &in) {
       return setter(in, [&](char v) { return s.setFolderSharingEnabled(v); });
     }},
    {"writeable", [](LUM_FTS_IService &s, std::istringstream &in) {
       return setter(in, [&](char v) { return s.setSharedFolderWriteable(v); });
     }},
    {"everyone", [](LUM_FTS_IService &s, std::istringstream &in) {
       return setter(in, [&](char v) { return s.setFolderSharedWithEveryone(v); });
     }},
    {"compression", [](LUM_FTS_IService &s, std::istringstream &in) {
       return setter(in, [&](char v) { return s.setCompression(v); });
     }},
    {"timeout",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       unsigned int seconds = 0;
       in >> seconds;
       return hr(s.setQueryTimeout(seconds));
     }},
    {"list",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       unsigned int user = 0;
       int foldersOnly = 0;
       std::string folder;
       in >> user >> foldersOnly >> folder;
       std::u16string wide = com::widen(folder);
       // The folder is read last because it may be left out, but the interface takes it before the
       // flag. When omitted it goes as an empty string.
       return hr(s.getSharedFileList(user, wide.data(), char(foldersOnly)));
     }},
    {"get",
     [](LUM_FTS_IService &s, std::istringstream &in) {
       unsigned int user = 0;
       in >> user;
       WideList names(words(in));
       // The interface declares the name array as short **. The cast changes only the pointer
       // type; the entries remain the 16-bit strings held by names, which must live until the call
       // returns.
       return hr(s.getSharedFiles(user, short(names.pointers.size()),
                                  reinterpret_cast<short **>(names.pointers.data())));
     }},
    {"active",
     [](LUM_FTS_IService &s, std::istringstream &) {
       int count = 0;
       LUM_FTS_TActiveTransaction *records = nullptr;
       HRESULT result = s.getActiveTransactions(&count, &records);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; i < count; ++i) {
         text += " " + std::to_string(i) + ":" + std::to_string(int(records[i].bReceiveMode)) + ":" +
                 std::to_string(records[i].eTType);
         // Each record owns a separately allocated cHUID block. It has to be freed before the
         // record array, because the pointer to it is stored there.
         CoTaskMemFree(records[i].cHUID);
       }
       CoTaskMemFree(records);
       return text;
     }},
    {"nodac",
     [](LUM_FTS_IService &, std::istringstream &) {
       // Version 3 of the capability call uses two 32-bit data blocks, hence data[2], and pid 0
       // means the calling thread. Other threads already running keep their rights.
       __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
       __user_cap_data_struct data[2] = {};
       syscall(SYS_capget, &header, data);
       // The current sets are read first so that only these two bits change. They are bits 1 and
       // 2, so the mask is 2 | 4 = 6, in the first block. Only the effective set is cut; the
       // permitted set stays as it was.
       data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
       return hr(syscall(SYS_capset, &header, data) == 0 ? S_OK : E_FAIL);
     }},
};

// Ties the shared runner to the "fts" prefix and to this file's service, table, create() and
// release().
bool run(const std::string &command, std::istringstream &in) {
  return devicehost::runServiceCommand("fts", command, in, s_service, kMethods, create, release);
}

// Constructing s_join during static initialization adds this file's commands to the host, so no
// other code has to name them. It is defined last, which means kMethods and the service pointers
// are already constructed when run and release are published.
struct Join {
  Join() { devicehost::commandTables().push_back({run, release}); }
} s_join;
} // namespace
