// The membership service in the device host. The service library beside the host is
// registered into the device's own hive and created through COM, as a client creates it:
//   mms create                 "mms create <hresult>"
//   mms release                "mms release"
//   mms <method> <args>        "mms <method> <hresult> <outs>" for the methods of the table
// Events: "mms event update <huid> <initial> status=<s> real=<s> device=<t> security=<s>
// files=<shares a folder: 0|1> ip=<ip> name=<friendly name>", "mms event error <code>",
// "mms event detailed <type> <code>", "mms event resources <peer> web|share" (after rscListen).
// "mms enableLogging <type> <0|1>" and "mms getHistoryDir" reach the transaction logger.
// "mms event attribute <huid> <service> <attribute> <value>", "mms event network <name>",
// "mms event authrequest <huid> <handle> <timeout>", "mms event authstatus <huid> <handle>
// <initiator> <status>".
// Other issues add their methods to kMethods.
#include "AclEntries.h"
#include "DeviceHostCommands.h"
#include "ServiceLibrary.h"

#include "LUM_MMS_IResourceMgr.h"
#include "LUM_MMS_IService.h"
#include "LUM_MMS_TACLEntry.h"

#include "atlcom.h"
#include "com_runtime.h"


#include <cstdlib>
#include <map>
#include <string>

// The ATL module object. ATL code refers to it by this exact name, so it must stay outside the
// unnamed namespace and be defined just once in the program; the other command files therefore
// define none.
CComModule _Module;

namespace {
using devicehost::say;

using devicehost::aclEntries;
using devicehost::aclText;
using devicehost::hr;
using devicehost::utf8;

// Turns the membership service's events into output lines. The interface's methods all need a body
// before the class can be instantiated, so events that aren't reported still get one that returns
// S_OK. Strings and records from the service are read during the call only and never stored.
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_MMS_IServiceEvents {
public:
  // Lets the service query the sink for its event interface; without the entry that query would
  // fail and no events could be delivered.
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_LUM_MMS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onRemoteUserUpdate(LUM_MMS_TUserInfo *info, char initial) override {
    // initial is reduced to 0 or 1 whatever non-zero value arrives, while the enums print as their
    // numbers. The friendly name is placed last because it may contain blanks: everything after
    // "name=" belongs to it.
    say("mms event update " + std::to_string(info->nId) + " " + (initial ? "1" : "0") +
        " status=" + std::to_string(info->eStatus) + " real=" + std::to_string(info->eRealStatus) +
        " device=" + std::to_string(info->eDeviceType) + " security=" + std::to_string(info->eSecurityStatus) +
        " files=" + std::to_string(int(info->bEnableSharedFiles)) + " ip=" + utf8(info->wszIPAddress) +
        " name=" + utf8(info->wszFriendlyName));
    return S_OK;
  }
  STDMETHODIMP onUserAttributeUpdate(unsigned int huid, LPWSTR service, LPWSTR attribute, LPWSTR value) override {
    // The value ends the line, so blanks inside it don't shift the other fields.
    say("mms event attribute " + std::to_string(huid) + " " + utf8(service) + " " + utf8(attribute) + " " + utf8(value));
    return S_OK;
  }
  STDMETHODIMP onError(LUM_MMS_EErrorCode code) override {
    say("mms event error " + std::to_string(code));
    return S_OK;
  }
  STDMETHODIMP onAuthenticationRequest(unsigned int huid, unsigned int handle, int timeout) override {
    // The handle printed here is the number that "controlAuthentication" and
    // "deriveDynamicFingerprints" expect as their first argument.
    say("mms event authrequest " + std::to_string(huid) + " " + std::to_string(handle) + " " + std::to_string(timeout));
    return S_OK;
  }
  STDMETHODIMP onAuthenticationStatus(unsigned int huid, unsigned int handle, char initiator,
                                      LUM_MMS_EAuthStatuses status) override {
    // Any non-zero initiator is printed as 1.
    say("mms event authstatus " + std::to_string(huid) + " " + std::to_string(handle) + " " +
        (initiator ? "1" : "0") + " " + std::to_string(status));
    return S_OK;
  }
  // Invitations are accepted without an output line, as are their status changes below.
  STDMETHODIMP onNetworkInvitation(unsigned int, unsigned int, LPWSTR, int) override { return S_OK; }
  STDMETHODIMP onNetworkInvitationStatus(unsigned int, unsigned int, char, LUM_MMS_ENetworkStatuses) override {
    return S_OK;
  }
  STDMETHODIMP onNetworkChanged(LPWSTR network) override {
    say("mms event network " + utf8(network));
    return S_OK;
  }
  // Only type and code are printed; the count and the string array that come with them are
  // ignored.
  STDMETHODIMP onDetailedError(LUM_MMS_EErrorType type, unsigned long code, int, LPWSTR *) override {
    say("mms event detailed " + std::to_string(type) + " " + std::to_string(code));
    return S_OK;
  }
};

// Resource list updates as event lines: "mms event resources <peer> web|share".
class ResourceListener : public CComObjectRootEx<CComMultiThreadModel>, public LUM_MMS_IResourceMgrListener {
public:
  // The resource manager gets this object through its own listener interface, not through the
  // connection point that serves Sink.
  BEGIN_COM_MAP(ResourceListener)
  COM_INTERFACE_ENTRY(LUM_MMS_IResourceMgrListener)
  END_COM_MAP()

  STDMETHODIMP onResourceListUpdate(unsigned int hPeer, LUM_MMS_EResourceType eType) override {
    // A two-way choice: web pages print "web", and every other resource type prints "share".
    say("mms event resources " + std::to_string(hPeer) +
        (eType == LUM_MMS_EResourceType_WEB_PAGE ? " web" : " share"));
    return S_OK;
  }
  // Connection and share request results have no output line; S_OK just acknowledges them.
  STDMETHODIMP onConnectStatus(unsigned int, unsigned int, unsigned int, LUM_MMS_EResourceConnStatus) override {
    return S_OK;
  }
  STDMETHODIMP onShareRequestStatus(unsigned int, unsigned int, LUM_MMS_ENetworkShareType, LUM_MMS_EShareRequestType,
                                    LUM_MMS_EShareRequestStatus) override {
    return S_OK;
  }
};

// Fetched from the service by the first rsc command that needs it and reused until release(). It
// belongs to the current service, so it must be dropped together with it.
CComPtr<LUM_MMS_IResourceMgr> s_resources;
// Kept so that release() can remove the same object that "rscListen" added.
CComPtr<LUM_MMS_IResourceMgrListener> s_resourceListener;
CComPtr<LUM_MMS_IService> s_service;
CComPtr<IConnectionPoint> s_point;
// Goes with s_point; unadvise() needs both to end the event connection.
DWORD s_cookie = 0;

// Registers the membership library, creates the service and connects a Sink to its events. The
// three statics passed at the end are the ones release() clears up again.
HRESULT create() {
  return devicehost::createAdvised<Sink, _LUM_MMS_IServiceEvents>({"LUM_MMS"}, CLSID_LUM_MMS_CService, IID_LUM_MMS_IService, IID__LUM_MMS_IServiceEvents, s_service, s_point,
                                                     s_cookie);
}

// Undoes things in reverse: the listener is removed while manager and service are still held, then
// the event connection is ended, and the service goes last. Clearing s_resources also makes the
// rsc commands fetch a new manager after the next create().
void release() {
  // Both are checked because "rscUpdateWeb" and "rscPeerPages" can fetch the manager without any
  // listener having been added. Releasing an empty CComPtr below does nothing.
  if (s_resources && s_resourceListener)
    s_resources->removeListener(s_resourceListener);
  s_resourceListener.Release();
  s_resources.Release();
  devicehost::unadvise(s_point, s_cookie);
  s_service.Release();
}

// Returns what is left of the line, without leading blanks but with inner and trailing ones. This
// lets names contain blanks, and it means that numbers and single words have to be read before it.
// If nothing is left the result is empty.
std::string restOf(std::istringstream &in) {
  std::string text;
  std::getline(in >> std::ws, text);
  return text;
}

// Formats a record for both user info commands. The name comes last since it may contain blanks; a
// zeroed record prints zeros and empty texts.
std::string record(const LUM_MMS_TUserInfo &info) {
  return "status=" + std::to_string(info.eStatus) + " real=" + std::to_string(info.eRealStatus) +
         " device=" + std::to_string(info.eDeviceType) + " ip=" + utf8(info.wszIPAddress) +
         " email=" + utf8(info.wszEmailAddr) + " name=" + utf8(info.wszFriendlyName);
}

// Returns a temporary. Calling data() on it inside the argument list is fine, because the string
// lives until the whole call expression ends; a pointer stored for a later statement would dangle.
std::u16string wideRest(std::istringstream &in) { return com::widen(restOf(in)); }

// " <name>" per name, "|" between them, each string and the array freed.
std::string nameList(int count, LPWSTR *names) {
  // Takes over the array: it must not be used or freed again afterwards. Two names "Team A" and
  // "Team B" give " Team A|Team B", where the bar keeps names with blanks apart. For count 0 the
  // text is empty and only the array pointer is freed, which may be null.
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += (i == 0 ? " " : "|") + utf8(names[i]);
    CoTaskMemFree(names[i]);
  }
  CoTaskMemFree(names);
  return text;
}

// Reads its arguments from the stream, calls the service and returns the text of the answer.
typedef std::function<std::string(LUM_MMS_IService &, std::istringstream &)> Method;

// Each method answers "<hresult> <outs>".
const std::map<std::string, Method> kMethods = {
    {"activate", [](LUM_MMS_IService &s, std::istringstream &) { return hr(s.activate()); }},
    {"deactivate", [](LUM_MMS_IService &s, std::istringstream &) { return hr(s.deactivate()); }},
    {"reactivate", [](LUM_MMS_IService &s, std::istringstream &) { return hr(s.reactivate()); }},
    {"refresh", [](LUM_MMS_IService &s, std::istringstream &) { return hr(s.refresh()); }},
    // Groups and access lists. A name (blanks allowed) comes last; a rename is "old|new";
    // entries are "-" or comma-separated "u<handle>" / "g<group>".
    {"createGroup", [](LUM_MMS_IService &s, std::istringstream &in) { return hr(s.createGroup(wideRest(in).data())); }},
    {"deleteGroup", [](LUM_MMS_IService &s, std::istringstream &in) { return hr(s.deleteGroup(wideRest(in).data())); }},
    {"addMember",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       // The handle is read first because the name takes the rest of the line, although the
       // interface wants the name first.
       unsigned int huid = 0;
       in >> huid;
       return hr(s.addMember(wideRest(in).data(), huid));
     }},
    {"deleteMember",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0;
       in >> huid;
       return hr(s.deleteMember(wideRest(in).data(), huid));
     }},
    {"modifyGroupName",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       std::string both = restOf(in);
       // Splits at the first bar: "Old team|New team" has it at position 8, so the parts are "Old
       // team" and "New team". Without a bar, substr(0, npos) makes the whole text the old name
       // and the new name is empty.
       size_t bar = both.find('|');
       std::u16string from = com::widen(both.substr(0, bar));
       std::u16string to = com::widen(bar == std::string::npos ? "" : both.substr(bar + 1));
       return hr(s.modifyGroupName(from.data(), to.data()));
     }},
    {"listGroups",
     [](LUM_MMS_IService &s, std::istringstream &) {
       int count = 0;
       LPWSTR *names = nullptr;
       HRESULT result = s.listGroups(&count, &names);
       // nameList() both prints and frees the array, so no CoTaskMemFree follows here.
       return hr(result) + " " + std::to_string(count) + nameList(count, names);
     }},
    {"listMembers",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int count = 0;
       unsigned int *handles = nullptr;
       // The group name is the whole remaining line. Count and array start as 0 and null, so a
       // call that sets neither prints 0 and frees nothing.
       HRESULT result = s.listMembers(wideRest(in).data(), &count, &handles);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; i < count; ++i)
         text += " " + std::to_string(handles[i]);
       CoTaskMemFree(handles);
       return text;
     }},
    {"setACLContents",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int service = 0;
       std::string list;
       in >> service >> list;
       // The entries form one word without blanks, because the list name after them takes the rest
       // of the line.
       std::vector<LUM_MMS_TACLEntry> entries = aclEntries(list);
       // With no entries the service gets count 0 and an explicit null pointer.
       return hr(s.setACLContents(LUM_VREN_EServiceIds(service), wideRest(in).data(), int(entries.size()),
                                  entries.empty() ? nullptr : entries.data()));
     }},
    {"getACL",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int service = 0, count = 0;
       in >> service;
       LUM_MMS_TACLEntry *records = nullptr;
       HRESULT result = s.getACL(LUM_VREN_EServiceIds(service), wideRest(in).data(), &count, &records);
       // aclText() reads the records, so the text has to be complete before they are freed.
       std::string text = hr(result) + " " + std::to_string(count) + aclText(count, records);
       CoTaskMemFree(records);
       return text;
     }},
    {"checkUserInACL",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int service = 0;
       unsigned int huid = 0;
       in >> service >> huid;
       // Starts at 0, so a failing call that doesn't set it prints 0; the HRESULT in front tells
       // this from a real refusal.
       char admitted = 0;
       // The command gives the handle before the name so that the name can contain blanks; the
       // interface takes them the other way round.
       HRESULT result = s.checkUserInACL(LUM_VREN_EServiceIds(service), wideRest(in).data(), huid, &admitted);
       return hr(result) + " " + std::to_string(int(admitted));
     }},
    {"doesACLExist",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int service = 0;
       in >> service;
       char exists = 0;
       HRESULT result = s.doesACLExist(LUM_VREN_EServiceIds(service), wideRest(in).data(), &exists);
       return hr(result) + " " + std::to_string(int(exists));
     }},
    {"deleteACL",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int service = 0;
       in >> service;
       return hr(s.deleteACL(LUM_VREN_EServiceIds(service), wideRest(in).data()));
     }},
    {"getGroupsAndACLs",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0;
       in >> huid;
       int groups = 0, lists = 0;
       LPWSTR *groupNames = nullptr, *listNames = nullptr;
       HRESULT result = s.getGroupsAndACLs(huid, &groups, &groupNames, &lists, &listNames);
       // The two nameList() calls may run in either order, since each reads and frees only its own
       // array. Two groups and no lists give "groups=2 A|B acls=0" after the HRESULT.
       return hr(result) + " groups=" + std::to_string(groups) + nameList(groups, groupNames) +
              " acls=" + std::to_string(lists) + nameList(lists, listNames);
     }},
    // Resource lists: "rscListen" adds a listener; "rscUpdateWeb <name>=<url>;..." replaces
    // the local web pages; "rscPeerPages <peer>" lists a peer's pages as "<name>=<url>".
    {"rscListen",
     [](LUM_MMS_IService &s, std::istringstream &) {
       // Fetches the manager only when none is held. Writing through & into a filled CComPtr would
       // overwrite the pointer without releasing it.
       if (!s_resources) {
         HRESULT result = s.getResourceMgr(&s_resources);
         if (FAILED(result))
           return hr(result);
       }
       CComObject<ResourceListener> *listener = nullptr;
       CComObject<ResourceListener>::CreateInstance(&listener);
       // CreateInstance returns an object with a reference count of zero. Storing it here takes
       // the first reference; if it were passed on without one, a balanced AddRef and Release
       // during addListener() would delete it.
       s_resourceListener = listener;
       return hr(s_resources->addListener(listener));
     }},
    {"rscUpdateWeb",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       if (!s_resources)
         s.getResourceMgr(&s_resources);
       std::vector<LUM_MMS_TSharedResource> pages;
       std::istringstream items(restOf(in));
       std::string item;
       // Empty text gives no pages at all, which replaces the list with an empty one. A final ";"
       // adds no page, but an empty item between two separators does.
       while (std::getline(items, item, ';')) {
         // Only the first "=" separates name from address, so further ones stay in the address.
         // Without any, the whole item is the name and the address is empty.
         size_t equals = item.find('=');
         LUM_MMS_TSharedResource page{};
         page.eType = LUM_MMS_EResourceType_WEB_PAGE;
         // Numbers the pages from 0 in the order given: the size is taken before the page is
         // added, so the second page gets 1.
         page.hResource = unsigned(pages.size());
         page.bEnabled = 1;
         page.bCanBeRemoved = 1;
         // Widened first and cut afterwards, so the limit counts 16-bit units, not UTF-8 bytes.
         // The cut bounds what the copies below write into the record's fixed arrays.
         std::u16string name = com::widen(item.substr(0, equals)).substr(0, LUM_MMS_RESOURCE_NAME_MAX);
         std::u16string url = com::widen(equals == std::string::npos ? "" : item.substr(equals + 1))
                                  .substr(0, LUM_MMS_RESOURCE_URL_MAX);
         // Only the characters are copied, without a terminator; the zeros behind a shorter text
         // come from the page{} initialization.
         std::copy(name.begin(), name.end(), page.wszDisplayName);
         std::copy(url.begin(), url.end(), page.wszURL);
         pages.push_back(page);
       }
       return hr(s_resources->updateResourceList(LUM_MMS_EResourceType_WEB_PAGE, int(pages.size()),
                                                 pages.empty() ? nullptr : pages.data()));
     }},
    {"rscPeerPages",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       if (!s_resources)
         s.getResourceMgr(&s_resources);
       unsigned int huid = 0;
       in >> huid;
       int count = 0;
       // The names and addresses are arrays inside the records, so a single free of the whole
       // block is enough once the text is built.
       LUM_MMS_TSharedResource *records = nullptr;
       HRESULT result = s_resources->getPeerResourceList(huid, LUM_MMS_EResourceType_WEB_PAGE, &count, &records);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; i < count; ++i)
         text += " " + utf8(records[i].wszDisplayName) + "=" + utf8(records[i].wszURL);
       CoTaskMemFree(records);
       return text;
     }},
    {"removeFromGroupsAndACLs",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0;
       in >> huid;
       return hr(s.removeFromGroupsAndACLs(huid));
     }},
    {"getUserInfo",
     [](LUM_MMS_IService &s, std::istringstream &) {
       // Zeroed first, so that a call which fails without filling it still leaves something
       // defined for record() to print.
       LUM_MMS_TUserInfo info{};
       HRESULT result = s.getUserInfo(&info);
       return hr(result) + " " + record(info);
     }},
    {"getRemoteUserInfo",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0;
       in >> huid;
       LUM_MMS_TUserInfo info{};
       HRESULT result = s.getRemoteUserInfo(huid, &info);
       return hr(result) + " " + record(info);
     }},
    {"setUserFriendlyName",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       std::u16string name = com::widen(restOf(in));
       return hr(s.setUserFriendlyName(name.data()));
     }},
    {"setUserEmailAddr",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       std::u16string address = com::widen(restOf(in));
       return hr(s.setUserEmailAddr(address.data()));
     }},
    {"setUserDND",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       // Read as an int, because reading into a char would take the digit's character code; the
       // conversion to the interface's char happens in the call.
       int on = 0;
       in >> on;
       return hr(s.setUserDND(char(on)));
     }},
    {"setUserAway",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int on = 0;
       in >> on;
       return hr(s.setUserAway(char(on)));
     }},
    {"setPublicStatus",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int status = 0;
       in >> status;
       return hr(s.setPublicStatus(LUM_MMS_EPublicStatus(status)));
     }},
    {"getOnlineUsers",
     [](LUM_MMS_IService &s, std::istringstream &) {
       int count = 0;
       unsigned int *handles = nullptr;
       // The handles arrive in one allocated block that this side frees after printing them.
       HRESULT result = s.getOnlineUsers(&count, &handles);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; i < count; ++i)
         text += " " + std::to_string(handles[i]);
       CoTaskMemFree(handles);
       return text;
     }},
    {"enableLogging",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int type = 0, on = 0;
       in >> type >> on;
       // The smart pointer drops the logger when the handler returns, so no logger is held between
       // commands.
       CComPtr<LUM_MMS_ITransactionLogger> logger;
       HRESULT result = s.getTransactionLogger(&logger);
       // If the logger can't be obtained, that failure is the answer and the pointer isn't used;
       // otherwise the result of enableLogging() is reported.
       return hr(SUCCEEDED(result) ? logger->enableLogging(LUM_MMS_ETransactionType(type), char(on)) : result);
     }},
    {"getHistoryDir",
     [](LUM_MMS_IService &s, std::istringstream &) {
       CComPtr<LUM_MMS_ITransactionLogger> logger;
       HRESULT result = s.getTransactionLogger(&logger);
       LPWSTR folder = nullptr;
       if (SUCCEEDED(result))
         result = logger->getHistoryDir(&folder);
       // The text is copied out before the service's buffer is freed, and the answer is put
       // together from the copy.
       std::string text = utf8(folder);
       CoTaskMemFree(folder);
       return hr(result) + " " + text;
     }},
    {"listUserInfo",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0;
       in >> huid;
       LPWSTR text = nullptr;
       HRESULT result = s.listUserInfo(huid, &text);
       std::string listing = utf8(text);
       CoTaskMemFree(text);
       // The listing has several lines, but an answer must be one. Each control character becomes
       // one blank, so a "\r\n" pair turns into two.
       for (char &ch : listing)
         if (ch == '\r' || ch == '\n' || ch == '\t')
           ch = ' ';
       return hr(result) + " " + listing;
     }},
    // Attributes, networks and authentication: texts are single words.
    {"setUserAttribute",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       // All three are single words: a value with a blank would be cut at it, and a missing word
       // is passed as an empty string.
       std::string service, attribute, value;
       in >> service >> attribute >> value;
       // Named strings give the call writable buffers that last until it returns.
       std::u16string a = com::widen(service), b = com::widen(attribute), c = com::widen(value);
       return hr(s.setUserAttribute(a.data(), b.data(), c.data()));
     }},
    {"getRemoteUserAttribute",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0;
       std::string service, attribute;
       in >> huid >> service >> attribute;
       std::u16string a = com::widen(service), b = com::widen(attribute);
       LPWSTR value = nullptr;
       HRESULT result = s.getRemoteUserAttribute(huid, a.data(), b.data(), &value);
       std::string text = utf8(value);
       // The buffer comes from the service and is freed here, after its text was copied.
       CoTaskMemFree(value);
       return hr(result) + " " + text;
     }},
    {"setCurrentNetwork",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       std::u16string name = com::widen(restOf(in));
       return hr(s.setCurrentNetwork(name.data()));
     }},
    {"getRemoteNetwork",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0;
       in >> huid;
       LUM_MMS_TUserInfo info{};
       HRESULT result = s.getRemoteUserInfo(huid, &info);
       // There is no separate service call for this: the network name is taken from the same user
       // record that "getRemoteUserInfo" reads, and that command doesn't print it.
       return hr(result) + " " + utf8(info.wszNetworkName);
     }},
    {"startAuthentication",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0, handle = 0;
       in >> huid;
       HRESULT result = s.startAuthentication(huid, &handle);
       // The printed handle names this authentication in the commands below that take one; it
       // stays 0 if the call sets none.
       return hr(result) + " " + std::to_string(handle);
     }},
    {"controlAuthentication",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int handle = 0;
       // The parameter may be left out: extraction at the end of the line doesn't touch it, so it
       // stays 0.
       int code = 0, parameter = 0;
       in >> handle >> code >> parameter;
       return hr(s.controlAuthentication(handle, LUM_MMS_EAuthCodes(code), parameter));
     }},
    {"deriveDynamicFingerprints",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int handle = 0;
       in >> handle;
       // Three bytes for each side. They print as six decimal numbers, this device's three first,
       // and as zeros if the call leaves them unset.
       unsigned char mine[3] = {}, theirs[3] = {};
       HRESULT result = s.deriveDynamicFingerprints(handle, mine, theirs);
       std::string text = hr(result);
       for (unsigned char n : mine)
         text += " " + std::to_string(n);
       for (unsigned char n : theirs)
         text += " " + std::to_string(n);
       return text;
     }},
    {"isValidCertificatePresent",
     [](LUM_MMS_IService &s, std::istringstream &) {
       char present = 0;
       HRESULT result = s.isValidCertificatePresent(&present);
       return hr(result) + " " + std::to_string(int(present));
     }},
    {"generateLocalCertificate",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       std::string user, device;
       int days = 0;
       in >> user >> device >> days;
       std::u16string a = com::widen(user), b = com::widen(device);
       // Both names are single words in the command; the day count is passed on as typed, or as 0
       // when missing.
       return hr(s.generateLocalCertificate(a.data(), b.data(), days));
     }},
    {"getTrustedCertificateInfos",
     [](LUM_MMS_IService &s, std::istringstream &) {
       int count = 0;
       LUM_MMS_TCertificateInfo *infos = nullptr;
       HRESULT result = s.getTrustedCertificateInfos(&count, &infos);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; i < count; ++i)
         text += " " + utf8(infos[i].m_szUserName);
       // Only the array itself is freed, and only after the user names were copied into the text.
       CoTaskMemFree(infos);
       return text;
     }},
};

// Gives the shared runner this service's prefix, pointer and table, along with the functions for
// "create" and "release".
bool run(const std::string &command, std::istringstream &in) {
  return devicehost::runServiceCommand("mms", command, in, s_service, kMethods, create, release);
}

// Its constructor runs during static initialization and adds the "mms" commands to the host's
// tables. Being defined last in the file, it runs after kMethods and the pointers above are
// constructed.
struct Join {
  Join() { devicehost::commandTables().push_back({run, release}); }
} s_join;
} // namespace
