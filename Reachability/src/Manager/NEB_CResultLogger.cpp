#include "NEB_CResultLogger.h"

#include <ctime>

#include "LUM_CMessage.h"

namespace {

const DWORD kTakeWait = 1000;

LUM_CString dashes() {
  LUM_CString line;
  line.strfill(_T('-'), 80);
  return line;
}

LUM_CString openedText() {
  time_t now = time(nullptr);
  struct tm parts = {};
  localtime_r(&now, &parts);
  char text[64];
  snprintf(text, sizeof text, "%d-%d-%d %d:%02d:%02d", parts.tm_mon + 1, parts.tm_mday, parts.tm_year + 1900,
           parts.tm_hour, parts.tm_min, parts.tm_sec);
  return LUM_CString(text);
}

} // namespace

NEB_CResultLogger::NEB_CResultLogger(const LUM_CString &path, const LUM_CString &description,
                                     const LUM_CString &programPath, const LUM_CString &versionText, int capacity)
    : LUM_CThreadMessageQueue(capacity), m_freePlaces(capacity > 0 ? capacity : 1), m_bHeld(false),
      m_bStarted(false) {
  m_threadEnded.initialize(false, false, nullptr);
  // A file that cannot be made new and private is not written at all.
  if (createPrivateFile(path) == 0 && m_file.open(path, description, programPath, 0, 0, 0, 0, false) == 0)
    writeHeader(description, programPath, versionText);
  m_bStarted = start() == 0;
}

NEB_CResultLogger::~NEB_CResultLogger() {
  if (!m_bStarted) {
    m_file.close();
    return;
  }
  abortThread();
  releaseWriting();
  // An empty message wakes the thread out of its wait for the next line (outside the places
  // counted: nobody writes after this).
  qAddMsg(new LUM_CMessage);
  m_threadEnded.wait(INFINITE);
  waitForExit(INFINITE);
  m_file.close();
}

// The base library's log header carries version numbers; the tool's carries its version
// text, so the tool writes its six lines itself.
void NEB_CResultLogger::writeHeader(const LUM_CString &description, const LUM_CString &programPath,
                                    const LUM_CString &versionText) {
  m_file.writeLine(dashes(), false);
  m_file.writeLine(LUM_CString(_T("Description: ")) + description, false);
  m_file.writeLine(LUM_CString(_T("Application: ")) + programPath, false);
  m_file.writeLine(LUM_CString(_T("Version    : ")) + versionText, false);
  m_file.writeLine(LUM_CString(_T("Opened     : ")) + openedText(), false);
  m_file.writeLine(dashes(), false);
}

int NEB_CResultLogger::addLine(const LUM_CString &text, int milliseconds) {
  {
    std::unique_lock<std::mutex> guard(m_roomLock);
    auto hasRoom = [this] { return m_freePlaces > 0; };
    if (milliseconds < 0)
      m_roomFreed.wait(guard, hasRoom);
    else if (!m_roomFreed.wait_for(guard, std::chrono::milliseconds(milliseconds), hasRoom))
      return kNoRoom;
    --m_freePlaces;
  }
  LUM_CMessage *message = new LUM_CMessage;
  message->pushCString(text);
  // The place taken above is free in the queue: this never waits.
  qAddMsg(message);
  return kLogged;
}

void NEB_CResultLogger::holdWriting() {
  std::lock_guard<std::mutex> guard(m_holdLock);
  m_bHeld = true;
}

void NEB_CResultLogger::releaseWriting() {
  {
    std::lock_guard<std::mutex> guard(m_holdLock);
    m_bHeld = false;
  }
  m_holdChanged.notify_all();
}

bool NEB_CResultLogger::writeNext(DWORD milliseconds) {
  LUM_CMessage *message = nullptr;
  qGetMsg(message, milliseconds);
  if (message == nullptr)
    return false;
  LUM_CString text;
  if (message->getLength() != 0 && message->popCString(text) == 0 && m_file.isOpen())
    m_file.writeLine(text, true);
  delete message;
  {
    std::lock_guard<std::mutex> guard(m_roomLock);
    ++m_freePlaces;
  }
  m_roomFreed.notify_one();
  return true;
}

void NEB_CResultLogger::onTimeSlice() {
  {
    std::unique_lock<std::mutex> guard(m_holdLock);
    if (m_bHeld) {
      m_holdChanged.wait_for(guard, std::chrono::milliseconds(kTakeWait), [this] { return !m_bHeld || aborted(); });
      return;
    }
  }
  writeNext(kTakeWait);
}

void NEB_CResultLogger::onAbortedTimeSlice() {
  while (writeNext(0)) {
  }
  m_threadEnded.set();
}
