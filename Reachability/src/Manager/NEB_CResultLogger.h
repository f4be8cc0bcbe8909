// The tool's log: a thread that writes the lines handed to it, in order, each with the
// time of day, into a file that begins with a header saying what wrote it. Writers queue
// lines in a bounded queue and wait for room as long as they are willing to: a writer first
// takes one of the free places (counted here, so that no wait outlasts its limit), then
// queues its line into it.
#pragma once

#include <condition_variable>
#include <mutex>

#include "LUM_CLogFile.h"
#include "LUM_CString.h"
#include "LUM_CThreadMessageQueue.h"
#include "NEB_CEvent.h"

class NEB_CResultLogger : public LUM_CThreadMessageQueue {
public:
  enum { kLogged = 0, kNoRoom = 700 };

  // Makes the file anew (readable by its owner only: it holds the registry dump), writes the
  // header and starts the thread.
  NEB_CResultLogger(const LUM_CString &path, const LUM_CString &description, const LUM_CString &programPath,
                    const LUM_CString &versionText, int capacity);
  // Writes every queued line, then closes the file.
  ~NEB_CResultLogger() override;

  // Queues a line; waits up to milliseconds (-1 without limit) for room. 0, or 700 when no
  // room came.
  int addLine(const LUM_CString &text, int milliseconds);

  // Keeps the thread from taking further lines until released (tests fill the queue so).
  void holdWriting();
  void releaseWriting();

protected:
  void onTimeSlice() override;
  void onAbortedTimeSlice() override;

private:
  // Takes one line (waiting up to milliseconds) and writes it; false when none came.
  bool writeNext(DWORD milliseconds);
  void writeHeader(const LUM_CString &description, const LUM_CString &programPath, const LUM_CString &versionText);
  // Platform part: removes the file and creates it empty for its owner only; 0 or an error
  // number.
  static int createPrivateFile(const LUM_CString &path);

  LUM_CLogFile m_file;
  NEB_CEvent m_threadEnded;
  std::mutex m_roomLock;
  std::condition_variable m_roomFreed;
  int m_freePlaces; // places not yet taken by a writer; never more than the queue has free
  std::mutex m_holdLock;
  std::condition_variable m_holdChanged;
  bool m_bHeld;
  bool m_bStarted;
};
