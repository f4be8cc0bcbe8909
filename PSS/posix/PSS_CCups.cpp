#include "PSS_CCups.h"
#include "PSS_CCupsLibrary.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Every call goes through CUPS_HTTP_DEFAULT: libcups keeps that connection per thread, to the
// server the environment names, so threads never share one. Without libcups there is no server.

namespace {

// Only answers of the opened library are ever freed.
struct IppFree {
  void operator()(ipp_t *ipp) const { PSS_CCupsLibrary::get()->ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppFree>;

bool succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// The names the server itself accepts for a queue. Checked before a name becomes part of a
// request's URI, so that a name can only ever address a queue.
bool validQueueName(const std::string &name) {
  if (name.empty() || name.size() > 127)
    return false;
  for (unsigned char c : name)
    if (c <= ' ' || c == 127 || c == '/' || c == '\\' || c == '#' || c == '?' || c == '\'' || c == '"')
      return false;
  return true;
}

std::string printerUri(const PSS_CCupsLibrary &cups, const std::string &name) {
  char uri[HTTP_MAX_URI];
  cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups.ippPort(),
                        "/printers/%s", name.c_str());
  return uri;
}

// Sends a request about one queue (and one job, when jobId > 0) and returns the answer when
// the server granted it.
IppPtr askAboutQueue(ipp_op_t operation, const std::string &printer, int jobId,
                     const char *const *attributes, int attributeCount) {
  const PSS_CCupsLibrary *cups = PSS_CCupsLibrary::get();
  if (cups == nullptr)
    return nullptr;
  ipp_t *request = cups->ippNewRequest(operation);
  cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     printerUri(*cups, printer).c_str());
  if (jobId > 0)
    cups->ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups->cupsUser());
  if (attributeCount > 0)
    cups->ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", attributeCount, nullptr,
                        attributes);
  IppPtr response(cups->cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  if (!response || !succeeded(cups->ippGetStatusCode(response.get())))
    return nullptr;
  return response;
}

PSS_ECupsJobState fromIpp(int state) {
  switch (state) {
  case IPP_JSTATE_PENDING:
  case IPP_JSTATE_HELD:
    return PSS_ECupsJobState::Pending;
  case IPP_JSTATE_PROCESSING:
    return PSS_ECupsJobState::Processing;
  case IPP_JSTATE_COMPLETED:
    return PSS_ECupsJobState::Completed;
  case IPP_JSTATE_STOPPED:
  case IPP_JSTATE_CANCELED:
  case IPP_JSTATE_ABORTED:
    return PSS_ECupsJobState::Failed;
  default:
    return PSS_ECupsJobState::Unknown;
  }
}

std::string homeFolder() {
  const char *home = std::getenv("HOME");
  if (home != nullptr && *home != 0)
    return home;
  struct passwd *entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// One line of an lpoptions file: "Dest name[/instance] options" or "Default ...".
struct OptionsLine {
  std::string keyword, destination, rest;
  bool parsed = false;
};

OptionsLine parseOptionsLine(const std::string &text) {
  OptionsLine line;
  std::istringstream words(text);
  words >> line.keyword >> line.destination;
  if (strcasecmp(line.keyword.c_str(), "Dest") != 0 && strcasecmp(line.keyword.c_str(), "Default") != 0)
    return line;
  if (line.destination.empty())
    return line;
  std::string::size_type at = text.find(line.destination, text.find(line.keyword) + line.keyword.size());
  line.rest = text.substr(at + line.destination.size());
  line.parsed = true;
  return line;
}

// The file's lines with the queue made the default: the former default becomes an ordinary
// entry and every option already kept for either stays with it.
std::string withDefault(const std::string &content, const std::string &name) {
  std::istringstream in(content);
  std::string text, out;
  bool placed = false;
  while (std::getline(in, text)) {
    OptionsLine line = parseOptionsLine(text);
    if (!line.parsed) {
      out += text + "\n";
      continue;
    }
    bool isQueue = !placed && strcasecmp(line.destination.c_str(), name.c_str()) == 0;
    out += std::string(isQueue ? "Default " : "Dest ") + line.destination + line.rest + "\n";
    placed = placed || isQueue;
  }
  if (!placed)
    out += "Default " + name + "\n";
  return out;
}

bool writeWhole(const std::string &path, const std::string &content) {
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0)
    return false;
  bool ok = fchmod(fd, 0644) == 0;
  for (size_t done = 0; ok && done < content.size();) {
    ssize_t put = write(fd, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    ok = put > 0;
    done += ok ? size_t(put) : 0;
  }
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0)
    return true;
  unlink(temporary.c_str());
  return false;
}

} // namespace

std::vector<PSS_TCupsPrinter> PSS_CCups::printers() {
  const PSS_CCupsLibrary *cups = PSS_CCupsLibrary::get();
  if (cups == nullptr)
    return {};
  cups_dest_t *dests = nullptr;
  int count = cups->cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  // The destinations carry the user's own default too; the flag here is the server's.
  std::string serverDefault = defaultPrinter();
  std::vector<PSS_TCupsPrinter> result;
  for (int i = 0; i < count; ++i) {
    if (dests[i].instance != nullptr)
      continue;
    result.push_back({dests[i].name, strcasecmp(dests[i].name, serverDefault.c_str()) == 0});
  }
  cups->cupsFreeDests(count, dests);
  return result;
}

std::string PSS_CCups::defaultPrinter() {
  const PSS_CCupsLibrary *cups = PSS_CCupsLibrary::get();
  if (cups == nullptr)
    return {};
  ipp_t *request = cups->ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  static const char *const wanted[] = {"printer-name"};
  cups->ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
  IppPtr response(cups->cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  if (!response || !succeeded(cups->ippGetStatusCode(response.get())))
    return {};
  ipp_attribute_t *name = cups->ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
  const char *text = name != nullptr ? cups->ippGetString(name, 0, nullptr) : nullptr;
  return text != nullptr ? text : "";
}

bool PSS_CCups::setUserDefault(const std::string &name) {
  if (!validQueueName(name))
    return false;
  bool known = false;
  for (const PSS_TCupsPrinter &printer : printers())
    known = known || strcasecmp(printer.name.c_str(), name.c_str()) == 0;
  std::string home = homeFolder();
  if (!known || home.empty())
    return false;
  // Where the client tools keep each user's own choices; the folder is the user's alone.
  std::string folder = home + "/.cups";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  std::string path = folder + "/lpoptions";
  std::string content;
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return false;
    std::ostringstream whole;
    whole << in.rdbuf();
    content = whole.str();
  }
  return writeWhole(path, withDefault(content, name));
}

int PSS_CCups::printFile(const std::string &printer, const std::string &path, const std::string &title) {
  const PSS_CCupsLibrary *cups = PSS_CCupsLibrary::get();
  if (cups == nullptr || !validQueueName(printer))
    return 0;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  int job = cups->cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), 0, nullptr);
  bool started = job > 0 && cups->cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, title.c_str(),
                                                    CUPS_FORMAT_AUTO, 1) == HTTP_STATUS_CONTINUE;
  bool ok = started;
  char buffer[65536];
  while (ok) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = cups->cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, size_t(got)) == HTTP_STATUS_CONTINUE;
  }
  close(fd);
  // A started document is finished even after a failure, or the connection stays mid-request.
  if (started)
    ok = succeeded(cups->cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str())) && ok;
  if (ok)
    return job;
  // A job whose document did not arrive whole must neither print nor wait for more.
  if (job > 0)
    cups->cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
  return 0;
}

PSS_ECupsJobState PSS_CCups::jobState(const std::string &printer, int jobId) {
  if (!validQueueName(printer) || jobId <= 0)
    return PSS_ECupsJobState::Unknown;
  static const char *const wanted[] = {"job-state"};
  IppPtr response = askAboutQueue(IPP_OP_GET_JOB_ATTRIBUTES, printer, jobId, wanted, 1);
  if (!response)
    return PSS_ECupsJobState::Unknown;
  const PSS_CCupsLibrary *cups = PSS_CCupsLibrary::get();
  ipp_attribute_t *state = cups->ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
  return state != nullptr ? fromIpp(cups->ippGetInteger(state, 0)) : PSS_ECupsJobState::Unknown;
}

bool PSS_CCups::cancelJob(const std::string &printer, int jobId) {
  const PSS_CCupsLibrary *cups = PSS_CCupsLibrary::get();
  if (cups == nullptr || !validQueueName(printer) || jobId <= 0)
    return false;
  return succeeded(cups->cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), jobId, 0));
}
