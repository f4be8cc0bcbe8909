// The heart of the reachability tool. It reads the settings and this device's names and
// addresses, makes the probes of each test, takes every probe's reports, keeps one
// statistics record per peer and shows each change through the result view, finds new
// devices in the packets that arrive, and writes the log through its logging thread.
//
// Threads: startTest, stopTest, addPeer, addManualPeer, resetResults, logStatistics and
// destruction run on one controlling thread (the dialog's); the reporter calls come on the
// probe threads. One lock (m_lock) guards the peer table, the probe lists, the candidates,
// the logged failures and what the reporter calls read of the settings. Probes are made
// under it but stopped and destroyed outside it: a probe's thread may be waiting for the
// lock in a callback while its stop or destructor waits for that thread. The view and the
// logger are called outside it. Only the controlling thread destroys the probes of the
// lists; probe threads only add them (new devices). The probes of a candidate that did not
// answer in time are destroyed by the manager's expiry thread; they are never in the lists.
//
// A sender heard over UDP or multicast may have forged its address: it becomes a candidate,
// probed by TCP and ping for one period, and a new device only once a connection to it
// completed or it answered an echo. A sender that completed a TCP connection to this device
// is a new device at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "LUM_CPeerText.h"
#include "LUM_CString.h"
#include "NEB_CLocalAddresses.h"
#include "NEB_CLocalIdentity.h"
#include "NEB_CPeerStatistics.h"
#include "NEB_IIPHelper.h"
#include "NEB_IProbeReporter.h"
#include "NEB_IResultView.h"
#include "NEB_TDiagnosticSettings.h"
#include "NEB_TManualPeer.h"

class NEB_CConnector;
class NEB_CListener;
class NEB_CPinger;
class NEB_CResultLogger;

class NEB_CTestManager : public NEB_IProbeReporter {
public:
  // New devices and candidates a test holds at once; packets of further ones are ignored.
  static const int kMaxNewDevices = 64;
  // Characters of a sender's name kept for its label and the log.
  static const int kMaxNameLength = LUM_CPeerText::kNameCharacters;
  static const int kLogQueueSize = 100;
  enum { kLogError = 700 };

  // view: not owned, may be null. logging: the log file is made anew and written.
  NEB_CTestManager(NEB_IResultView *view, bool logging);
  virtual ~NEB_CTestManager();

  void startTest();
  void stopTest();
  void addPeer(const NEB_TManualPeer &peer);
  // The peer stays for every later test.
  void addManualPeer(const NEB_TManualPeer &peer);
  void resetResults();
  void logStatistics();
  // Hands a line to the log, waiting up to milliseconds (-1: no limit) for room; 0, or 700
  // when there was none. 0 at once when logging is off.
  virtual int logText(const LUM_CString &text, int milliseconds);

  // "10.77.0.1 10.77.0.5  (ann-pc)": the local addresses and the chosen display name.
  LUM_CString getLocalAddressText();
  LUM_CString getSystemInfoText();
  void logAllSettings();

  void onProbeError(int kind, int port, const LUM_CString &address, DWORD code, const LUM_CString &text) override;
  void onPacketReceived(int kind, int port, const LUM_CString &sender, int sequence,
                        const LUM_CString &payload) override;
  void onPacketSent(int kind, int port, const LUM_CString &address, int sequence, const LUM_CString &payload) override;

  // One statistics line: "S Name: " and the label cut or padded to 30 characters, then the
  // quality and each counter's received and total figures.
  static LUM_CString statisticsLine(const NEB_CPeerStatistics &peer);
  // The display name a packet's payload carries ("Version 1|Ann|||": "Ann"), cleaned as
  // every peer's name is shown (LUM_CPeerText) and cut at kMaxNameLength characters.
  static LUM_CString senderName(const LUM_CString &payload);

protected:
  // For tests: this device's names and addresses and the IP helper of the dump come from
  // the given objects (null: the system's).
  NEB_CTestManager(NEB_IResultView *view, bool logging, std::unique_ptr<NEB_CLocalIdentity> identity,
                   std::unique_ptr<NEB_IIPHelper> ipHelper);

  NEB_CResultLogger *resultLogger() const { return m_pLogger.get(); }
  // Ends every probe (their callbacks with them); later calls do nothing. A derived class
  // that overrides a reporter call calls it first in its destructor.
  void shutdown();

private:
  typedef std::vector<LUM_CString> Lines;
  typedef std::chrono::steady_clock Clock;
  // A sender not yet known to be real, and the probes that ask it to answer.
  struct Candidate {
    LUM_CString address;
    LUM_CString name;
    Clock::time_point deadline;
    std::unique_ptr<NEB_CConnector> tcpip;
    std::unique_ptr<NEB_CPinger> pinger;
  };
  // The reporter of a candidate's probes: what they send and receive goes to the manager,
  // their failures only once the candidate is a peer.
  class CandidateReporter : public NEB_IProbeReporter {
  public:
    explicit CandidateReporter(NEB_CTestManager &manager) : m_manager(manager) {}
    void onProbeError(int kind, int port, const LUM_CString &address, DWORD code, const LUM_CString &text) override;
    void onPacketReceived(int kind, int port, const LUM_CString &sender, int sequence,
                          const LUM_CString &payload) override {
      m_manager.onPacketReceived(kind, port, sender, sequence, payload);
    }
    void onPacketSent(int kind, int port, const LUM_CString &address, int sequence,
                      const LUM_CString &payload) override {
      m_manager.onPacketSent(kind, port, address, sequence, payload);
    }

  private:
    NEB_CTestManager &m_manager;
  };
  struct Update {
    LUM_CString label;
    int quality;
    int column;
    int64_t received;
    int64_t total;
  };

  void construct(bool logging);
  // Settings and identity read again; the results are taken over under the lock.
  void readSettingsAndIdentity();
  // Appends the peer and makes its probes (under the lock); started at once when start is
  // set. The log lines go to lines.
  // The probes of a proven candidate, when given, are taken over instead of made.
  void addPeerLocked(const LUM_CString &address, const LUM_CString &label, bool udp, bool tcpip, bool ping, bool start,
                     bool logStartFailures, Lines &lines, Candidate *proven = nullptr);
  void createTestProbes(Lines &lines);
  // A packet of a sender that is in no peer record (new device, candidate, or neither).
  void takeNewSender(int kind, const LUM_CString &sender, const LUM_CString &payload, Lines &lines);
  bool acceptsNewDevice(const LUM_CString &sender, Lines &lines);
  void addNewDevice(const LUM_CString &sender, const LUM_CString &name, Lines &lines, Candidate *proven = nullptr);
  // The sender as a candidate: its TCP connector and pinger start at once.
  void addCandidate(const LUM_CString &sender, const LUM_CString &payload, Lines &lines);
  std::vector<Candidate>::iterator findCandidate(const LUM_CString &address);
  // The candidate answered: it becomes a new device with the probes it has.
  void prove(std::vector<Candidate>::iterator candidate, Lines &lines);
  // The expiry thread: destroys the candidates whose time is up, until the manager ends.
  void expireCandidates();
  // Destroys the candidates, outside the lock: every probe is told to end before any is waited
  // for, so that each ends at once rather than after all those before it.
  static void endCandidates(std::vector<Candidate> &candidates);
  // Once per address until it succeeds again: true when the failure is to be logged.
  static bool firstFailure(std::vector<LUM_CString> &logged, const LUM_CString &address);
  static void forget(std::vector<LUM_CString> &logged, const LUM_CString &address);
  void logLines(const Lines &lines);
  void logEvent(const LUM_CString &line, int period);
  void show(const std::vector<Update> &updates);
  // Takes the probes out of the lists (under the lock) so that they can be stopped or
  // destroyed outside it.
  void takeProbes(std::vector<std::unique_ptr<NEB_CConnector>> &connectors,
                  std::vector<std::unique_ptr<NEB_CListener>> &listeners,
                  std::vector<std::unique_ptr<NEB_CPinger>> &pingers, std::vector<Candidate> &candidates);

  NEB_IResultView *m_pView;
  std::unique_ptr<NEB_CLocalIdentity> m_pIdentity; // the controlling thread's only
  std::unique_ptr<NEB_IIPHelper> m_pIpHelper;
  std::unique_ptr<NEB_CResultLogger> m_pLogger;

  std::mutex m_lock;
  std::vector<std::unique_ptr<NEB_CConnector>> m_connectors;
  std::vector<std::unique_ptr<NEB_CListener>> m_listeners;
  std::vector<std::unique_ptr<NEB_CPinger>> m_pingers;
  std::vector<NEB_CPeerStatistics> m_peers;
  std::vector<LUM_CString> m_localAddresses;
  std::vector<NEB_TLocalAddress> m_localNetworks;
  NEB_TDiagnosticSettings m_settings; // written under the lock by the controlling thread
  bool m_bShuttingDown;
  bool m_bRunning;
  LUM_CString m_payload;
  LUM_CString m_chosenDisplayName;
  std::vector<LUM_CString> m_tcpipFailures;
  std::vector<LUM_CString> m_udpFailures;
  std::vector<LUM_CString> m_pingFailures;
  int m_newDevices;
  bool m_bNewDevicesRefused;
  bool m_bUnprovableLogged;
  std::vector<Candidate> m_candidates;
  std::condition_variable m_candidatesChanged; // with m_lock
  bool m_bExpiryEnds;
  std::thread m_expiry;
  CandidateReporter m_candidateReporter;
  int m_testNumber;
  std::vector<NEB_TManualPeer> m_manualPeers; // the controlling thread's only
};
