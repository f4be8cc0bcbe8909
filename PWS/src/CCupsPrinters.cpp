/*
 * Builds IPP requests that publish or withdraw a print queue with its user list, and turns the
 * server's answers back into Queue records. Changes run through setShared(), which assembles one
 * request and hands it to send(); queries run through ask() and queues(), which both normalise the
 * server's lists in takeUsers(). Between the two, sharedUsers() and ownUsers() work out which list
 * a queue should carry, without contacting the server. An empty list means different things on
 * each side: in QueueUsers it stands for no restriction of that kind, while an empty allowed
 * UserList admits nobody. No state is kept between calls, so each answer reflects the server at
 * that moment.
 */
#include "CCupsPrinters.h"

#include "CMarvaneUser.h"
#include "NEB_PWS_Trace.h"

#include "win32_string.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

namespace {

// Owns responses only. Requests stay raw pointers because cupsDoRequest() frees the request it is
// given, whatever the outcome, and a second ippDelete() would free it twice.
struct IppFree {
  void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppFree>;

void trace(const char *method, const std::string &text) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CCupsPrinters", method, LUM_CString(text.c_str()));
}

// Checked before a name becomes part of a request's URI, so that it only ever names a queue.
bool validQueueName(const std::string &name) {
  if (name.empty() || name.size() > 127)
    return false;
  // The unsigned type matters: as signed chars, the bytes of a non-ASCII UTF-8 name would be
  // negative and fail the test against the space.
  for (unsigned char c : name)
    if (c <= ' ' || c == 127 || c == '/' || c == '\\' || c == '#' || c == '?' || c == '\'' || c == '"' || c == '%')
      return false;
  return true;
}

// The caller must pass the returned request on to cupsDoRequest(), which releases it. Callers
// check the name with validQueueName() first.
ipp_t *requestFor(ipp_op_t operation, const std::string &name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   name.c_str());
  ipp_t *request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

bool send(ipp_t *request, const char *resource, const char *method, const std::string &name) {
  IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, resource));
  // IPP success codes run from zero up to this constant, so an answer such as "ok, but some
  // attributes were ignored" also counts as done. A missing response is a failure.
  bool ok = response && ippGetStatusCode(response.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  if (!ok)
    trace(method, "The print server refused the change of " + name + ": " + cupsLastErrorString());
  return ok;
}

// An empty allowed list admits no one: its one entry is the group without a name, which no user
// is in (a name beginning with "@" is matched by group membership, never as a claimed user
// name). An empty denied list refuses no one.
bool setShared(const std::string &name, bool shared, const CCupsPrinters::UserList &users) {
  // Both tests come before the request is allocated, so this early return has nothing to free.
  if (!CCupsPrinters::reachable() || !validQueueName(name))
    return false;
  ipp_t *request = requestFor(IPP_OP_CUPS_ADD_MODIFY_PRINTER, name);
  // The flag and the user list travel in the same request, so the queue is not published first and
  // restricted afterwards.
  ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-shared", shared ? 1 : 0);
  // These pointers borrow from users.names, which must stay unchanged until ippAddStrings() has
  // copied the strings.
  std::vector<const char *> names;
  for (const std::string &user : users.names)
    names.push_back(user.c_str());
  if (names.empty())
    names.push_back(users.deny ? "none" : "@");
  ippAddStrings(request, IPP_TAG_PRINTER, IPP_TAG_NAME,
                users.deny ? "requesting-user-name-denied" : "requesting-user-name-allowed", int(names.size()), nullptr,
                names.data());
  return send(request, "/admin/", shared ? "publish" : "unpublish", name);
}

// An attribute that is absent, or present with a type other than a name, gives an empty vector,
// the same as one without values.
std::vector<std::string> valuesOf(ipp_t *response, const char *attribute) {
  std::vector<std::string> values;
  ipp_attribute_t *found = ippFindAttribute(response, attribute, IPP_TAG_NAME);
  for (int i = 0; found != nullptr && i < ippGetCount(found); ++i)
    if (const char *value = ippGetString(found, i, nullptr))
      values.push_back(value);
  return values;
}

bool everyone(const std::vector<std::string> &names) {
  return std::find(names.begin(), names.end(), "all") != names.end();
}

} // namespace

// An empty variable counts as unset. With MARVANE_HOME set and CUPS_SERVER unset the result is
// false; setting CUPS_SERVER as well makes it true.
bool CCupsPrinters::reachable() {
  const char *server = getenv("CUPS_SERVER");
  const char *home = getenv("MARVANE_HOME");
  const char *machine = getenv("MARVANE_MACHINE_DIR");
  return (server && *server) || !((home && *home) || (machine && *machine));
}

namespace {

// The order is relied on: indexes 2 and 3 are used below as the allowed and denied attributes, and
// both queries pass the count 4.
const char *const kQueueAttributes[] = {"printer-name", "printer-is-shared", "requesting-user-name-allowed",
                                        "requesting-user-name-denied"};

// The lists as the server names them; "all" and a denied "none" are the words for no list.
void takeUsers(const std::vector<std::string> &allowed, const std::vector<std::string> &denied,
               win32::shares::QueueUsers &users) {
  // An allowed {"all"} with a denied {"none"} ends as two empty lists, still marked saved. "all"
  // clears the allowed list wherever it stands in it, but "none" is dropped only as the sole
  // denied entry.
  users = win32::shares::QueueUsers();
  users.saved = true;
  users.allowed = allowed;
  users.denied = denied;
  if (everyone(users.allowed))
    users.allowed.clear();
  if (users.denied == std::vector<std::string>{"none"})
    users.denied.clear();
}

} // namespace

CCupsPrinters::Answer CCupsPrinters::ask(const std::string &name, Queue &queue) {
  // Reset first, so any result other than kQueue leaves the caller with an unshared queue without
  // lists.
  queue = Queue();
  if (!reachable() || !validQueueName(name))
    return kNoQueue;
  ipp_t *request = requestFor(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kQueueAttributes);
  IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  const ipp_status_t status = response ? ippGetStatusCode(response.get()) : cupsLastError();
  // Only a real response can say that the queue does not exist. The same status taken from
  // cupsLastError() without a response falls through to kNoAnswer.
  if (response && status == IPP_STATUS_ERROR_NOT_FOUND)
    return kNoQueue;
  if (!response || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
    trace("ask", "The print server did not tell what it has of " + name + ": " + cupsLastErrorString());
    return kNoAnswer;
  }
  ipp_attribute_t *shared = ippFindAttribute(response.get(), "printer-is-shared", IPP_TAG_BOOLEAN);
  queue.shared = shared != nullptr && ippGetBoolean(shared, 0);
  takeUsers(valuesOf(response.get(), kQueueAttributes[2]), valuesOf(response.get(), kQueueAttributes[3]), queue.users);
  return kQueue;
}

bool CCupsPrinters::queues(std::vector<std::pair<std::string, Queue>> &all) {
  all.clear();
  // A device without a print server has no queues, which is a successful, empty result and not a
  // failure.
  if (!reachable())
    return true;
  ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kQueueAttributes);
  IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  const ipp_status_t status = response ? ippGetStatusCode(response.get()) : cupsLastError();
  // A server without queues answers "not found".
  if (response && status == IPP_STATUS_ERROR_NOT_FOUND)
    return true;
  if (!response || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
    trace("queues", std::string("The print server did not list its queues: ") + cupsLastErrorString());
    return false;
  }
  // Each queue is one group of printer attributes.
  std::string name;
  bool shared = false;
  std::vector<std::string> allowed, denied;
  // Closes the group read so far and clears the collected values, so the next queue cannot inherit
  // a flag or list it did not send. A group without a name is dropped, which also makes repeated
  // calls harmless.
  const auto take = [&] {
    if (!name.empty()) {
      Queue queue;
      queue.shared = shared;
      takeUsers(allowed, denied, queue.users);
      all.emplace_back(name, queue);
    }
    name.clear();
    shared = false;
    allowed.clear();
    denied.clear();
  };
  for (ipp_attribute_t *attribute = ippFirstAttribute(response.get()); attribute != nullptr;
       attribute = ippNextAttribute(response.get())) {
    const char *attributeName = ippGetName(attribute);
    // Groups are divided by a nameless separator attribute, so reaching one, or an attribute of
    // another group, completes the current queue.
    if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER || attributeName == nullptr) {
      take();
      continue;
    }
    const std::string key = attributeName;
    if (key == "printer-name" && ippGetValueTag(attribute) == IPP_TAG_NAME && ippGetString(attribute, 0, nullptr))
      name = ippGetString(attribute, 0, nullptr);
    else if (key == "printer-is-shared" && ippGetValueTag(attribute) == IPP_TAG_BOOLEAN)
      shared = ippGetBoolean(attribute, 0);
    else if ((key == kQueueAttributes[2] || key == kQueueAttributes[3]) && ippGetValueTag(attribute) == IPP_TAG_NAME)
      for (int i = 0; i < ippGetCount(attribute); ++i)
        if (const char *value = ippGetString(attribute, i, nullptr))
          (key == kQueueAttributes[2] ? allowed : denied).push_back(value);
  }
  // No separator follows the last group. For queues A and B, the separator stores A and this call
  // stores B.
  take();
  return true;
}

// A queue open to everyone gives false even when published, because takeUsers() has turned its
// "all" into an empty list.
bool CCupsPrinters::sharedToAccount(const Queue &queue) {
  const std::vector<std::string> &allowed = queue.users.allowed;
  return queue.shared && std::find(allowed.begin(), allowed.end(), CMarvaneUser::kAccountName) != allowed.end();
}

bool CCupsPrinters::hasQueue(const std::string &name) {
  Queue queue;
  return ask(name, queue) == kQueue;
}

// On false, `users` keeps what the caller had in it.
bool CCupsPrinters::readUsers(const std::string &name, win32::shares::QueueUsers &users) {
  Queue queue;
  if (ask(name, queue) != kQueue)
    return false;
  users = queue.users;
  return true;
}

CCupsPrinters::UserList CCupsPrinters::sharedUsers(const std::vector<std::string> &admitted,
                                                   const win32::shares::QueueUsers &own) {
  // "all" from the share must not lift the queue's own refusals: a denied {"u1"} stays refused. An
  // allowed list of its own, however, gives way to "all".
  if (everyone(admitted))
    return own.allowed.empty() && !own.denied.empty() ? UserList{true, own.denied} : UserList{false, {"all"}};
  if (!own.allowed.empty()) {
    // The set removes duplicates: admitted {"u2"} and own allowed {"u1", "u2"} give {"u1", "u2"}.
    std::set<std::string> names(admitted.begin(), admitted.end());
    names.insert(own.allowed.begin(), own.allowed.end());
    return {false, std::vector<std::string>(names.begin(), names.end())};
  }
  // A queue that refused only some users, or no one (no lists of its own), stays open to everyone
  // else: the share's accounts leave its refused list, and the peer account joins it while the
  // share does not admit it.
  UserList list{true, {}};
  for (const std::string &user : own.denied)
    if (std::find(admitted.begin(), admitted.end(), user) == admitted.end())
      list.names.push_back(user);
  // The second test keeps the peer from being listed twice when the queue already refused it. If
  // nothing remains to refuse, the empty denied list goes out as "none".
  const std::string peer = CMarvaneUser::kAccountName;
  if (std::find(admitted.begin(), admitted.end(), peer) == admitted.end() &&
      std::find(list.names.begin(), list.names.end(), peer) == list.names.end())
    list.names.push_back(peer);
  return list;
}

CCupsPrinters::UserList CCupsPrinters::ownUsers(const win32::shares::QueueUsers &own) {
  // An allowed list takes precedence when both are kept, since a UserList can carry only one.
  if (!own.allowed.empty())
    return {false, own.allowed};
  if (!own.denied.empty())
    return {true, own.denied};
  // "all" has to be spelled out, because setShared() sends an empty allowed list as one that
  // admits nobody.
  return {false, {"all"}};
}

bool CCupsPrinters::publish(const std::string &name, const std::vector<std::string> &admitted,
                            const win32::shares::QueueUsers &own) {
  return setShared(name, true, sharedUsers(admitted, own));
}

bool CCupsPrinters::unpublish(const std::string &name, const win32::shares::QueueUsers &own) {
  return setShared(name, false, ownUsers(own));
}

bool CCupsPrinters::unpublishLeavingOut(const std::string &name, const std::vector<std::string> &admitted) {
  win32::shares::QueueUsers now;
  if (!readUsers(name, now))
    return false;
  // This default stands when the server has neither list and the share did not admit "all".
  UserList list{false, {"all"}};
  if (now.allowed.empty() && now.denied.empty() && everyone(admitted)) {
    list = {false, {}}; // the share's "all" was the only list
  } else if (!now.allowed.empty()) {
    // With {"u1", "u2"} on the server and "u2" admitted, "u1" remains. If every name was admitted,
    // the list stays empty and the queue refuses all jobs; it does not fall back to "all".
    list = {false, {}};
    for (const std::string &user : now.allowed)
      if (std::find(admitted.begin(), admitted.end(), user) == admitted.end())
        list.names.push_back(user);
  } else if (!now.denied.empty()) {
    list = {true, now.denied};
  }
  return setShared(name, false, list);
}

bool CCupsPrinters::acceptableUserName(const std::string &name) {
  if (name.empty() || name.size() > 255)
    return false;
  // One unit per byte is always enough: UTF-8 sequences of one to three bytes become one UTF-16
  // unit, and four bytes become two.
  std::u16string units(name.size(), u'\0');
  const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), int(name.size()),
                                        reinterpret_cast<LPWSTR>(units.data()), int(units.size()));
  // With MB_ERR_INVALID_CHARS malformed UTF-8 converts to nothing, so it is refused here.
  if (count <= 0)
    return false;
  // Without this cut, the unused zero units after a multi-byte character would be taken for
  // control characters below, and valid names would be refused.
  units.resize(size_t(count));
  return std::none_of(units.begin(), units.end(), [](char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); });
}

// The pointer refers into `users`, so it is valid only while those lists live unchanged. Allowed
// names are searched before denied ones.
const std::string *CCupsPrinters::unacceptableName(const win32::shares::QueueUsers &users) {
  for (const auto *list : {&users.allowed, &users.denied})
    for (const std::string &name : *list)
      if (!acceptableUserName(name))
        return &name;
  return nullptr;
}
