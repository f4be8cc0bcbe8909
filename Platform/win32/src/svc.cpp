// Service control manager stand-in: each service is a small text file under the machine
// folder, changed under an exclusive lock so that several processes can drive it at once.
#include "win32_svc.h"
#include "svc_systemd.h"
#include "win32_error.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Answers the Windows service calls from one of two backends: systemd when it is selected,
// otherwise one text record per service under the machine folder. A handle holds only the manager
// mark or a service name, with no open file or lock, so the calls look the service up again each
// time. With records, a call builds a LockedRecord, which locks and parses the file, and the lock
// goes when that object does. No timer drives the pending states: each QueryServiceStatus moves
// them on by one step. Failures are left in SetLastError, with FALSE or a null handle returned.
struct SC_HANDLE__ {
  bool manager = false;
  std::string name;
};

namespace win32 {

// The machine variable wins over the home one, and an empty variable counts as unset. With only
// MARVANE_HOME=/srv/m the result is /srv/m/machine.
std::string machineStateFolder() {
  const char *machine = getenv("MARVANE_MACHINE_DIR");
  if (machine && *machine)
    return machine;
  const char *home = getenv("MARVANE_HOME");
  if (home && *home)
    return std::string(home) + "/machine";
  return "/var/lib/marvane";
}

// Returns a descriptor the caller must close, or -1 with errno set. The file is created when
// absent, and a symbolic link as the last part of the path is refused.
int openLockFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return -1;
  struct stat file {};
  // The checks use the open descriptor and not the path, so they concern the very file that will
  // be locked. Whoever can open a file can also flock it, hence no access for group and others:
  // 0644 & 077 is 044, so such a file is set to 0600.
  if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != geteuid() ||
      ((file.st_mode & 077) != 0 && fchmod(fd, 0600) != 0)) {
    ::close(fd);
    // Set after close, which may change errno itself.
    errno = EPERM;
    return -1;
  }
  return fd;
}

// Tries without blocking until the time is up, since flock has no time limit of its own. On false,
// errno is EWOULDBLOCK when the time ran out and otherwise flock's own error. The steady clock
// keeps the limit right when the system time is changed.
bool lockWithin(int fd, int operation, int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (auto pause = std::chrono::milliseconds(1);;) {
    if (flock(fd, operation | LOCK_NB) == 0)
      return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
      return false;
    // The time is checked after a try, so a limit of 0 still tries once.
    if (std::chrono::steady_clock::now() >= until) {
      errno = EWOULDBLOCK;
      return false;
    }
    // The pauses run 1, 2, 4, 8, 16 and then 20 milliseconds: a short hold is noticed quickly and
    // a long one costs few wake-ups.
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Without the systemd backend no service counts as packaged, whatever unit files the machine has.
bool servicePackaged(const std::string &name) { return systemd::selected() && systemd::packaged(name); }

namespace {

std::filesystem::path serviceFolder() { return std::filesystem::path(machineStateFolder()) / "services"; }

// Service names become file names: only plain characters are accepted.
bool validName(const std::string &name) {
  if (name.empty() || name.size() > 255)
    return false;
  // The cast is needed because isalnum is undefined for negative values, which a plain char above
  // 0x7F can be. Slashes fail this test, so a name cannot lead out of the service folder.
  for (char c : name)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ' '))
      return false;
  return name != "." && name != "..";
}

std::filesystem::path servicePath(const std::string &name) { return serviceFolder() / (name + ".svc"); }

std::string formatRecord(const ServiceRecord &record) {
  std::ostringstream text;
  text << "start=" << record.startType << "\nstate=" << record.state << "\ncheckpoint=" << record.checkPoint
       << "\nwaithint=" << record.waitHint << "\npending=" << record.pendingQueries << "\nremaining=" << record.remainingQueries
       << "\nonstart=" << record.onStart << "\nonstop=" << record.onStop << "\n";
  // The service type and error control are stored only along with one of these texts; a record
  // that has none of them keeps the short form.
  if (!record.binaryPath.empty() || !record.displayName.empty() || !record.description.empty())
    text << "type=" << record.serviceType << "\nerrorcontrol=" << record.errorControl << "\ndisplay=" << record.displayName
         << "\ndescription=" << record.description << "\nbinary=" << record.binaryPath << "\n";
  return text.str();
}

// Keys that are absent leave their fields as they were, and unknown keys are ignored, so short and
// long records are both read.
void parseRecord(const std::string &text, ServiceRecord &record) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    auto equals = line.find('=');
    if (equals == std::string::npos)
      continue;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    // Worked out for each line, but used only by the number keys; text keys take the value as it
    // stands.
    DWORD number = static_cast<DWORD>(strtoul(value.c_str(), nullptr, 10));
    if (key == "start")
      record.startType = number;
    else if (key == "state")
      record.state = number;
    else if (key == "checkpoint")
      record.checkPoint = number;
    else if (key == "waithint")
      record.waitHint = number;
    else if (key == "pending")
      record.pendingQueries = number;
    else if (key == "remaining")
      record.remainingQueries = number;
    else if (key == "onstart")
      record.onStart = value;
    else if (key == "onstop")
      record.onStop = value;
    else if (key == "type")
      record.serviceType = number;
    else if (key == "errorcontrol")
      record.errorControl = number;
    else if (key == "display")
      record.displayName = value;
    else if (key == "description")
      record.description = value;
    else if (key == "binary")
      record.binaryPath = value;
  }
}

// Holds one service file open and locked while it is read, changed and written back.
class LockedRecord {
public:
  // Afterwards exists() tells whether the record is held. flock ties a lock to each opening of the
  // file, so a second LockedRecord for the same service in the same thread would wait for the
  // first until its turn ran out.
  explicit LockedRecord(const std::string &name) {
    if (!validName(name))
      return;
    // Opened without O_CREAT, so asking for an unknown service does not make a record for it.
    m_fd = open(servicePath(name).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
      return;
    // Records made open to every account (earlier) are closed to them: none but the owner may
    // hold a record's lock, and the turn waits a while at most.
    struct stat file {};
    if (fstat(m_fd, &file) == 0 && file.st_uid == geteuid() && (file.st_mode & 077) != 0)
      fchmod(m_fd, 0600);
    // A lock that was not obtained is marked busy, so that missing() does not report a service as
    // absent when its file is there.
    if (!lockWithin(m_fd, LOCK_EX, kTurnMilliseconds)) {
      close(m_fd);
      m_fd = -1;
      m_busy = true;
      return;
    }
    // Read only once the lock is held; text read earlier could be out of date by the time it is
    // saved.
    std::string text;
    char buffer[1024];
    ssize_t got;
    while ((got = read(m_fd, buffer, sizeof(buffer))) > 0)
      text.append(buffer, static_cast<size_t>(got));
    // The file does not hold the service name, so it is taken from the argument.
    m_record.name = name;
    parseRecord(text, m_record);
  }
  // Closing the descriptor also gives up the lock.
  ~LockedRecord() {
    if (m_fd >= 0)
      close(m_fd);
  }
  // A copy would close the same descriptor a second time and drop the lock under the first object.
  LockedRecord(const LockedRecord &) = delete;
  LockedRecord &operator=(const LockedRecord &) = delete;

  bool exists() const { return m_fd >= 0; }
  // Why there is no record: another process holds it longer than a turn, or there is none.
  DWORD missing() const { return m_busy ? ERROR_SERVICE_DATABASE_LOCKED : ERROR_SERVICE_DOES_NOT_EXIST; }
  ServiceRecord &record() { return m_record; }
  // Call only when exists() is true.
  bool save() {
    std::string text = formatRecord(m_record);
    // Reading left the offset at the end of the old text. Cutting the file does not move it, so
    // without the seek the new text would follow a run of zero bytes.
    if (ftruncate(m_fd, 0) != 0 || lseek(m_fd, 0, SEEK_SET) != 0)
      return false;
    return write(m_fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

private:
  int m_fd = -1;
  bool m_busy = false;
  ServiceRecord m_record;
};

} // namespace

// Hands out a copy and lets go of the lock on return. Another process may change the service
// before that copy is written back.
bool readServiceRecord(const std::string &name, ServiceRecord &record) {
  LockedRecord locked(name);
  if (!locked.exists())
    return false;
  record = locked.record();
  return true;
}

// Creates the record or replaces it whole, with no merging of the fields already stored.
bool writeServiceRecord(const ServiceRecord &record) {
  if (!validName(record.name))
    return false;
  std::error_code error;
  std::filesystem::create_directories(serviceFolder(), error);
  // Only makes sure that the file exists. It is not truncated here because the lock is not yet
  // held and another process may be reading it.
  int fd = open(servicePath(record.name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  // LockedRecord opens the file for itself, so this descriptor has done its work.
  close(fd);
  LockedRecord locked(record.name);
  if (!locked.exists())
    return false;
  locked.record() = record;
  return locked.save();
}

bool removeServiceRecord(const std::string &name) {
  std::error_code error;
  return validName(name) && std::filesystem::remove(servicePath(name), error);
}

} // namespace win32

using win32::LockedRecord;

namespace {

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Refuses null and the manager handle, which carries no service name.
bool isService(SC_HANDLE handle) { return handle && !handle->manager; }

void fillStatus(const win32::ServiceRecord &record, LPSERVICE_STATUS status) {
  // ControlService passes its status pointer on unchecked, so null is allowed here.
  if (!status)
    return;
  memset(status, 0, sizeof(*status));
  status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status->dwCurrentState = record.state;
  status->dwControlsAccepted = record.state == SERVICE_RUNNING ? 1 : 0;
  status->dwCheckPoint = record.checkPoint;
  status->dwWaitHint = record.waitHint;
}

// A pending service moves on by one step per status query.
void advance(win32::ServiceRecord &record) {
  if (record.state != SERVICE_START_PENDING && record.state != SERVICE_STOP_PENDING)
    return;
  // The service stays in the stop-pending state with an unchanged checkpoint, however often it is
  // queried.
  if (record.state == SERVICE_STOP_PENDING && record.onStop == "hang")
    return;
  // With two pending queries, the first query leaves 1 remaining at checkpoint 1, the second 0 at
  // checkpoint 2, and the third ends the pending state and resets the checkpoint to 0.
  if (record.remainingQueries > 0) {
    --record.remainingQueries;
    ++record.checkPoint;
    return;
  }
  record.checkPoint = 0;
  // With "exit" the service goes through its pending phase like others but ends up stopped.
  if (record.state == SERVICE_START_PENDING)
    record.state = record.onStart == "exit" ? SERVICE_STOPPED : SERVICE_RUNNING;
  else
    record.state = SERVICE_STOPPED;
}

} // namespace

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR, DWORD) {
  // Only the local machine is served: a null or empty name means this one, and any other is
  // refused.
  if (machineName && *machineName) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto *handle = new SC_HANDLE__;
  handle->manager = true;
  return handle;
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD) {
  if (!manager || !manager->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A null name fails this test under either backend and is refused by the next branch.
  if (serviceName && win32::systemd::selected()) {
    DWORD error = win32::systemd::exists(serviceName);
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return nullptr;
    }
  } else if (!serviceName) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  } else if (LockedRecord record(serviceName); !record.exists()) {
    SetLastError(record.missing());
    return nullptr;
  }
  // The caller owns the handle and frees it with CloseServiceHandle. The lock used for the lookup
  // is already gone.
  auto *handle = new SC_HANDLE__;
  handle->name = serviceName;
  return handle;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (!handle)
    return fail(ERROR_INVALID_HANDLE);
  // Frees the handle only; the service keeps its state.
  delete handle;
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
  if (!isService(service) || !status)
    return fail(ERROR_INVALID_HANDLE);
  if (win32::systemd::selected()) {
    win32::ServiceRecord record;
    DWORD error = win32::systemd::state(service->name, record.state);
    if (error != ERROR_SUCCESS)
      return fail(error);
    fillStatus(record, status);
    return TRUE;
  }
  LockedRecord locked(service->name);
  if (!locked.exists())
    return fail(locked.missing());
  // Advancing before the answer is filled in means that a start with no pending queries shows as
  // running at the first query.
  advance(locked.record());
  locked.save();
  fillStatus(locked.record(), status);
  return TRUE;
}

BOOL StartServiceA(SC_HANDLE service, DWORD, LPCSTR *) {
  if (!isService(service))
    return fail(ERROR_INVALID_HANDLE);
  if (win32::systemd::selected()) {
    DWORD error = win32::systemd::start(service->name);
    return error == ERROR_SUCCESS ? TRUE : fail(error);
  }
  LockedRecord locked(service->name);
  if (!locked.exists())
    return fail(locked.missing());
  win32::ServiceRecord &record = locked.record();
  // Checked before the state, so a disabled service is reported as disabled even while it runs.
  if (record.startType == SERVICE_DISABLED)
    return fail(ERROR_SERVICE_DISABLED);
  if (record.state != SERVICE_STOPPED)
    return fail(ERROR_SERVICE_ALREADY_RUNNING);
  if (record.onStart == "refuse")
    return fail(ERROR_SERVICE_REQUEST_TIMEOUT);
  // Stays pending until a status query moves it on, even with no pending queries; ControlService,
  // by contrast, may stop a service at once.
  record.state = SERVICE_START_PENDING;
  record.checkPoint = 0;
  // The counter is filled again for each start, as advance uses it up while pendingQueries keeps
  // the configured number.
  record.remainingQueries = record.pendingQueries;
  if (!locked.save())
    return fail(ERROR_CANTWRITE);
  return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
  if (!isService(service))
    return fail(ERROR_INVALID_HANDLE);
  if (win32::systemd::selected()) {
    win32::ServiceRecord record;
    // Controls other than interrogate and stop leave this value in place and so are refused.
    DWORD error = ERROR_INVALID_PARAMETER;
    if (control == SERVICE_CONTROL_INTERROGATE)
      error = win32::systemd::state(service->name, record.state);
    else if (control == SERVICE_CONTROL_STOP) {
      error = win32::systemd::stop(service->name);
      // systemd is asked to stop the unit without waiting for it, so the answer is pending and a
      // later query shows the end.
      record.state = SERVICE_STOP_PENDING;
    }
    if (error != ERROR_SUCCESS)
      return fail(error);
    fillStatus(record, status);
    return TRUE;
  }
  LockedRecord locked(service->name);
  if (!locked.exists())
    return fail(locked.missing());
  win32::ServiceRecord &record = locked.record();
  // Reports the state as stored: unlike QueryServiceStatus it does not move a pending service on.
  if (control == SERVICE_CONTROL_INTERROGATE) {
    fillStatus(record, status);
    return TRUE;
  }
  if (control != SERVICE_CONTROL_STOP)
    return fail(ERROR_INVALID_PARAMETER);
  // Only a stopped service is turned away here. A stop sent during a pending start or stop is
  // accepted and begins the count again.
  if (record.state == SERVICE_STOPPED)
    return fail(ERROR_SERVICE_NOT_ACTIVE);
  if (record.onStop == "refuse")
    return fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  record.state = SERVICE_STOP_PENDING;
  record.checkPoint = 0;
  record.remainingQueries = record.pendingQueries;
  // A service without a pending phase has stopped by the time the control is answered.
  if (record.pendingQueries == 0 && record.onStop != "hang")
    record.state = SERVICE_STOPPED;
  if (!locked.save())
    return fail(ERROR_CANTWRITE);
  fillStatus(record, status);
  return TRUE;
}

// Only the start type is acted on; the other settings are accepted and ignored.
BOOL ChangeServiceConfigA(SC_HANDLE service, DWORD, DWORD startType, DWORD, LPCSTR, LPCSTR, LPDWORD, LPCSTR,
                          LPCSTR, LPCSTR, LPCSTR) {
  if (!isService(service))
    return fail(ERROR_INVALID_HANDLE);
  if (win32::systemd::selected()) {
    // Must come before the range check, because SERVICE_NO_CHANGE is the largest DWORD and would
    // be refused as above SERVICE_DISABLED.
    if (startType == SERVICE_NO_CHANGE)
      return TRUE;
    if (startType > SERVICE_DISABLED)
      return fail(ERROR_INVALID_PARAMETER);
    DWORD error = win32::systemd::setStartType(service->name, startType);
    return error == ERROR_SUCCESS ? TRUE : fail(error);
  }
  LockedRecord locked(service->name);
  if (!locked.exists())
    return fail(locked.missing());
  if (startType != SERVICE_NO_CHANGE) {
    if (startType > SERVICE_DISABLED)
      return fail(ERROR_INVALID_PARAMETER);
    locked.record().startType = startType;
  }
  return locked.save() ? TRUE : fail(ERROR_CANTWRITE);
}

BOOL QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD bufSize, LPDWORD bytesNeeded) {
  if (!isService(service))
    return fail(ERROR_INVALID_HANDLE);
  win32::ServiceRecord record;
  if (win32::systemd::selected()) {
    DWORD error = win32::systemd::startType(service->name, record.startType);
    if (error != ERROR_SUCCESS)
      return fail(error);
  } else {
    // The inner block limits the lock to the time needed to copy the record.
    LockedRecord locked(service->name);
    if (!locked.exists())
      return fail(locked.missing());
    record = locked.record();
  }
  // The record and one shared empty text for every string field.
  const DWORD needed = sizeof(QUERY_SERVICE_CONFIGA) + 1;
  // Set before the size is checked, so a caller may first pass no buffer, learn the size from the
  // failed call and then call again.
  if (bytesNeeded)
    *bytesNeeded = needed;
  if (!config || bufSize < needed)
    return fail(ERROR_INSUFFICIENT_BUFFER);
  // Clears the struct and the one byte behind it, which thereby becomes the empty text.
  memset(config, 0, needed);
  // The text lies in the caller's buffer right after the struct, so the pointers hold as long as
  // that buffer does.
  char *empty = reinterpret_cast<char *>(config + 1);
  config->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  config->dwStartType = record.startType;
  config->lpBinaryPathName = empty;
  config->lpLoadOrderGroup = empty;
  config->lpDependencies = empty;
  config->lpServiceStartName = empty;
  config->lpDisplayName = empty;
  return TRUE;
}

namespace {

// Null passes, as it stands for a text that was not given.
bool oneLine(LPCSTR text) { return !text || std::strpbrk(text, "\r\n") == nullptr; }

} // namespace

SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD, DWORD serviceType,
                         DWORD startType, DWORD errorControl, LPCSTR binaryPathName, LPCSTR, LPDWORD tagId, LPCSTR,
                         LPCSTR, LPCSTR) {
  if (!manager || !manager->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The texts must be single lines because the record and the systemd unit both store them within
  // one line.
  if (!serviceName || !win32::validName(serviceName) || !binaryPathName || !*binaryPathName || !oneLine(displayName) ||
      !oneLine(binaryPathName) || startType > SERVICE_DISABLED) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (tagId)
    *tagId = 0;
  win32::ServiceRecord record;
  record.name = serviceName;
  // Without a display name the service name is shown; an empty one is kept as given.
  record.displayName = displayName ? displayName : serviceName;
  record.binaryPath = binaryPathName;
  record.serviceType = serviceType;
  record.startType = startType;
  record.errorControl = errorControl;
  // A record that is there (or held by another longer than a turn) is not made again.
  auto found = [&] {
    LockedRecord existing(serviceName);
    return existing.exists() ? DWORD(ERROR_SERVICE_EXISTS) : existing.missing();
  };
  DWORD error = ERROR_SUCCESS;
  if (win32::systemd::selected())
    error = win32::systemd::create(record);
  else if (const DWORD there = found(); there != ERROR_SERVICE_DOES_NOT_EXIST)
    error = there;
  else if (!win32::writeServiceRecord(record))
    error = ERROR_INVALID_NAME;
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return nullptr;
  }
  auto *handle = new SC_HANDLE__;
  handle->name = serviceName;
  return handle;
}

// The handle stays allocated and still has to be closed; with records, later calls through it
// report that the service does not exist.
BOOL DeleteService(SC_HANDLE service) {
  if (!isService(service))
    return fail(ERROR_INVALID_HANDLE);
  if (win32::systemd::selected()) {
    DWORD error = win32::systemd::remove(service->name);
    return error == ERROR_SUCCESS ? TRUE : fail(error);
  }
  return win32::removeServiceRecord(service->name) ? TRUE : fail(ERROR_SERVICE_DOES_NOT_EXIST);
}

BOOL ChangeServiceConfig2A(SC_HANDLE service, DWORD infoLevel, LPVOID info) {
  if (!isService(service))
    return fail(ERROR_INVALID_HANDLE);
  if (infoLevel != SERVICE_CONFIG_DESCRIPTION || !info)
    return fail(ERROR_INVALID_PARAMETER);
  // A null text clears the description.
  LPCSTR text = static_cast<LPSERVICE_DESCRIPTIONA>(info)->lpDescription;
  std::string description = text ? text : "";
  if (!oneLine(description.c_str()))
    return fail(ERROR_INVALID_PARAMETER);
  if (win32::systemd::selected()) {
    DWORD error = win32::systemd::describe(service->name, description);
    return error == ERROR_SUCCESS ? TRUE : fail(error);
  }
  LockedRecord locked(service->name);
  if (!locked.exists())
    return fail(locked.missing());
  locked.record().description = description;
  return locked.save() ? TRUE : fail(ERROR_CANTWRITE);
}
