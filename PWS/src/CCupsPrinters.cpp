#include "CCupsPrinters.h"

#include "NEB_PWS_Trace.h"

#include <cups/cups.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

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
  for (unsigned char c : name)
    if (c <= ' ' || c == 127 || c == '/' || c == '\\' || c == '#' || c == '?' || c == '\'' || c == '"' || c == '%')
      return false;
  return true;
}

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
  bool ok = response && ippGetStatusCode(response.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  if (!ok)
    trace(method, "The print server refused the change of " + name + ": " + cupsLastErrorString());
  return ok;
}

// An empty list admits no one: its one entry is the group without a name, which no user is in
// (a name beginning with "@" is matched by group membership, never as a claimed user name).
bool setShared(const std::string &name, bool shared, const std::vector<std::string> &allowed) {
  if (!CCupsPrinters::reachable() || !validQueueName(name))
    return false;
  ipp_t *request = requestFor(IPP_OP_CUPS_ADD_MODIFY_PRINTER, name);
  ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-shared", shared ? 1 : 0);
  std::vector<const char *> names;
  for (const std::string &user : allowed)
    names.push_back(user.c_str());
  if (names.empty())
    names.push_back("@");
  ippAddStrings(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "requesting-user-name-allowed", int(names.size()), nullptr,
                names.data());
  return send(request, "/admin/", shared ? "publish" : "unpublish", name);
}

} // namespace

bool CCupsPrinters::reachable() {
  const char *server = getenv("CUPS_SERVER");
  const char *home = getenv("MARVANE_HOME");
  const char *machine = getenv("MARVANE_MACHINE_DIR");
  return (server && *server) || !((home && *home) || (machine && *machine));
}

bool CCupsPrinters::hasQueue(const std::string &name) {
  if (!reachable() || !validQueueName(name))
    return false;
  ipp_t *request = requestFor(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  return response && ippGetStatusCode(response.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

bool CCupsPrinters::publish(const std::string &name, const std::vector<std::string> &users) {
  return setShared(name, true, users);
}

bool CCupsPrinters::unpublish(const std::string &name) { return setShared(name, false, {"all"}); }
