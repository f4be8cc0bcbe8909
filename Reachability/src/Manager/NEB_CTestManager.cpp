/*
 * Runs reachability tests: it creates the sending, listening and pinging probes, turns their
 * callbacks into counters for each peer, and passes the results to a view and a log. Probe threads
 * call in while another thread starts and stops tests, so peers, candidates, settings and probe
 * lists are shared under m_lock. Log lines and view updates are gathered under that lock and
 * delivered after it is released. A sender that is no peer can join a running test; one heard by
 * datagram first waits as a candidate, which a separate thread drops when its deadline passes.
 * Probes are moved out of the shared lists under the lock but destroyed outside it, because their
 * destructors wait for threads that may need it.
 */
#include "NEB_CTestManager.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "LUM_CApp.h"
#include "LUM_CPeerText.h"
#include "NEB_CDiagnosticSettings.h"
#include "NEB_CMulticastConnector.h"
#include "NEB_CMulticastListener.h"
#include "NEB_CPinger.h"
#include "NEB_CProbeSocket.h"
#include "NEB_CResultLogger.h"
#include "NEB_CSystemDump.h"
#include "NEB_CSystemIPHelper.h"
#include "NEB_CTcpipConnector.h"
#include "NEB_CTcpipListener.h"
#include "NEB_CUdpConnector.h"
#include "NEB_CUdpListener.h"
#include "NEB_EProbeKind.h"
#include "NEB_ILineSink.h"

namespace {

// Counted in characters, not bytes, so that the figures after the label line up in the log even
// when a name has accented letters.
const int kLabelWidth = 30;
// A longer packet is cut by the receiver's buffer anyway.
const int kMostOverheadBytes = 1000;

// The UTF-8 text cut or padded with blanks to width characters.
std::string column(const std::string &text, int width) {
  std::string kept;
  int characters = 0;
  for (char byte : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx. They belong to the character before them
    // and are kept without being counted, so a character is never cut in half.
    bool continues = (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
    // The increment happens even when the loop breaks, which leaves characters at width + 1 and
    // keeps the padding below from running. With width 2, "abc" gives "ab"; with width 3, "a"
    // counts 1 and gets two blanks.
    if (!continues && characters++ == width)
      break;
    kept += byte;
  }
  for (; characters < width; ++characters)
    kept += ' ';
  return kept;
}

LUM_CString kindName(int kind) { return LUM_CString(NEB_getProbeKindName(kind)); }

} // namespace

// The null identity and helper make the other constructor create the real ones.
NEB_CTestManager::NEB_CTestManager(NEB_IResultView *view, bool logging)
    : NEB_CTestManager(view, logging, nullptr, nullptr) {}

NEB_CTestManager::NEB_CTestManager(NEB_IResultView *view, bool logging, std::unique_ptr<NEB_CLocalIdentity> identity,
                                   std::unique_ptr<NEB_IIPHelper> ipHelper)
    : m_pView(view), m_pIdentity(std::move(identity)), m_pIpHelper(std::move(ipHelper)), m_bShuttingDown(false),
      m_bRunning(false), m_newDevices(0), m_bNewDevicesRefused(false), m_bUnprovableLogged(false),
      m_bExpiryEnds(false), m_candidateReporter(*this), m_testNumber(1) {
  if (!m_pIdentity)
    m_pIdentity = std::make_unique<NEB_CLocalIdentity>();
  if (!m_pIpHelper)
    m_pIpHelper = std::make_unique<NEB_CSystemIPHelper>();
  construct(logging);
  // Started last: the thread uses the lock, the candidates and the end flag at once, so these must
  // be set up before it runs.
  m_expiry = std::thread([this] { expireCandidates(); });
}

// Settings are read even without logging, since the tests need them too; the log's path and header
// texts also come from them.
void NEB_CTestManager::construct(bool logging) {
  readSettingsAndIdentity();
  if (!logging)
    return;
  // The program's own folder is the install folder, which users cannot write: a bare file
  // name lies in the application's data folder.
  LUM_CString path = m_settings.logFileName;
  // A path beginning with a slash is used as it stands; "probe.log" becomes the data folder
  // followed by "/probe.log".
  if (path.leftChar() != _T('/')) {
    LUM_CString folder;
    LUM_CApp::getInstance()->getAppDataDir(folder);
    path = folder + _T("/") + path;
  }
  m_pLogger = std::make_unique<NEB_CResultLogger>(path, m_settings.description, m_settings.programPath,
                                                  m_settings.versionText, kLogQueueSize);
}

// The logger goes last, because probe threads may log until shutdown() has waited for them.
NEB_CTestManager::~NEB_CTestManager() {
  shutdown();
  m_pLogger.reset();
}

// Can run more than once: the destructor calls it again, and then the thread is no longer joinable
// and the lists are empty.
void NEB_CTestManager::shutdown() {
  {
    // Set under the lock, so that the expiry thread cannot check the flag, miss the change and
    // then wait past the notification.
    std::lock_guard<std::mutex> guard(m_lock);
    m_bExpiryEnds = true;
  }
  m_candidatesChanged.notify_all();
  // Joined without holding m_lock, which the thread needs to come out of its wait. Candidates it
  // has already taken are ended before it returns.
  if (m_expiry.joinable())
    m_expiry.join();
  std::vector<std::unique_ptr<NEB_CConnector>> connectors;
  std::vector<std::unique_ptr<NEB_CListener>> listeners;
  std::vector<std::unique_ptr<NEB_CPinger>> pingers;
  std::vector<Candidate> candidates;
  {
    // From here on a late packet is no longer counted and adds no device, so nothing refills the
    // lists once they are taken.
    std::lock_guard<std::mutex> guard(m_lock);
    m_bShuttingDown = true;
    m_bRunning = false;
    takeProbes(connectors, listeners, pingers, candidates);
  }
  // Each destructor waits for its thread, whose last callback may still log.
  connectors.clear();
  listeners.clear();
  pingers.clear();
  endCandidates(candidates);
}

// The caller holds m_lock and passes empty vectors; whatever they held would be swapped into the
// members. The caller destroys the probes after it has released the lock.
void NEB_CTestManager::takeProbes(std::vector<std::unique_ptr<NEB_CConnector>> &connectors,
                                  std::vector<std::unique_ptr<NEB_CListener>> &listeners,
                                  std::vector<std::unique_ptr<NEB_CPinger>> &pingers,
                                  std::vector<Candidate> &candidates) {
  connectors.swap(m_connectors);
  listeners.swap(m_listeners);
  pingers.swap(m_pingers);
  candidates.swap(m_candidates);
}

// Loading and identity reading are done on a local copy without the lock; the results are then
// stored in one step, so a callback sees either the old settings or the complete new ones. The
// client port comes first because load() takes it, and the identity is read with the settings just
// loaded.
void NEB_CTestManager::readSettingsAndIdentity() {
  int clientPort = m_pIdentity->readClientPort();
  NEB_TDiagnosticSettings settings;
  NEB_CDiagnosticSettings::getInstance()->load(settings, clientPort);
  m_pIdentity->read(settings);
  std::lock_guard<std::mutex> guard(m_lock);
  m_settings = settings;
  m_localAddresses = m_pIdentity->localAddresses();
  m_localNetworks = m_pIdentity->localNetworks();
  m_chosenDisplayName = m_pIdentity->chosenDisplayName();
}

// Drops the last test's probes and results, reads the settings again, builds the peers and probes,
// and only then starts them. Settings come before the payload and the peers because both are made
// from them.
void NEB_CTestManager::startTest() {
  logText(LUM_CString(_T(" ---- Test ")) + m_testNumber + _T(" starting ---"), -1);
  {
    std::vector<std::unique_ptr<NEB_CConnector>> connectors;
    std::vector<std::unique_ptr<NEB_CListener>> listeners;
    std::vector<std::unique_ptr<NEB_CPinger>> pingers;
    std::vector<Candidate> candidates;
    {
      // The old probes are destroyed at the end of the outer block, after this guard has gone, so
      // their threads can still finish a callback that takes the lock. With m_bRunning false, such
      // a callback adds no new device.
      std::lock_guard<std::mutex> guard(m_lock);
      m_bRunning = false;
      takeProbes(connectors, listeners, pingers, candidates);
      for (NEB_CPeerStatistics &peer : m_peers)
        peer.reset();
      m_peers.clear();
      m_tcpipFailures.clear();
      m_udpFailures.clear();
      m_pingFailures.clear();
      m_newDevices = 0;
      m_bNewDevicesRefused = false;
      m_bUnprovableLogged = false;
    }
  }
  readSettingsAndIdentity();
  logAllSettings();
  {
    // The payload is version, bar, display name and then the overhead as bars: version "2.1", name
    // "Desk" and an overhead of 3 give "2.1|Desk|||". senderName() on the receiving side relies on
    // this layout. An overhead of -5 counts as 0 and one of 5000 as 1000.
    std::lock_guard<std::mutex> guard(m_lock);
    LUM_CString overhead;
    overhead.strfill(_T('|'), std::min(std::max(m_settings.overheadBytes, 0), kMostOverheadBytes));
    m_payload = m_settings.versionText + _T("|") + m_chosenDisplayName + overhead;
  }
  // The peer list was cleared above, so the remembered peers are added again. Only address and
  // name are carried over; the remaining members take the struct's defaults. As m_bRunning is
  // still false, addPeer() creates the probes without starting them.
  for (const NEB_TManualPeer &manual : std::vector<NEB_TManualPeer>(m_manualPeers)) {
    NEB_TManualPeer all = {manual.address, manual.displayName};
    addPeer(all);
  }
  // The two arrays are read in step: the display name at an index belongs to the address at the
  // same index.
  if (m_settings.namedAddressesIncluded)
    for (int i = 0; i < m_settings.namedAddresses.getNumberOfElements(); ++i)
      addPeer({m_settings.namedAddresses[i], m_settings.namedDisplayNames[i]});
  Lines lines;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    createTestProbes(lines);
  }
  logLines(lines);
  lines.clear();
  // Gives the view a zeroed row for each peer before the first packet can change it.
  resetResults();

  // Only this thread destroys probes, so the pointers stay valid outside the lock.
  std::vector<NEB_CConnector *> connectors;
  std::vector<NEB_CListener *> listeners;
  std::vector<NEB_CPinger *> pingers;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto &connector : m_connectors)
      connectors.push_back(connector.get());
    for (auto &listener : m_listeners)
      listeners.push_back(listener.get());
    for (auto &pinger : m_pingers)
      pingers.push_back(pinger.get());
  }
  // A probe that fails to start is logged but does not end the test; the others still run.
  for (NEB_CConnector *connector : connectors)
    if (connector->StartSending() != 0)
      lines.push_back(LUM_CString(_T("StartSending failed returned ")) + connector->getStatusText());
  for (NEB_CPinger *pinger : pingers)
    if (pinger->StartPinging() != 0)
      lines.push_back(LUM_CString(_T("StartPinging failed returned ")) + pinger->getStatusText());
  {
    // Set before the listeners start, because a packet of an unknown sender may arrive at once and
    // acceptsNewDevice() turns it away while no test runs.
    std::lock_guard<std::mutex> guard(m_lock);
    m_bRunning = true;
  }
  for (NEB_CListener *listener : listeners)
    if (listener->StartListening() != 0)
      lines.push_back(LUM_CString(_T("StartListening failed returned ")) + listener->getStatusText());
  logLines(lines);
}

// Makes only the probes that serve all peers together; the UDP, TCP and ping probes aimed at one
// address come from addPeerLocked(). The caller holds m_lock, and nothing is started here.
void NEB_CTestManager::createTestProbes(Lines &lines) {
  int period = m_settings.period();
  if (m_settings.multicastSelected) {
    m_connectors.push_back(std::make_unique<NEB_CMulticastConnector>(
        this, m_settings.multicastGroup, m_settings.multicastPort, m_payload, period, m_settings.multicastTtl));
    lines.push_back(_T("Created NEB_CMulticastConnector"));
    m_listeners.push_back(
        std::make_unique<NEB_CMulticastListener>(this, m_settings.multicastPort, m_settings.multicastGroup));
    lines.push_back(_T("Created NEB_CMulticastListener"));
  }
  if (m_settings.udpSelected) {
    m_listeners.push_back(std::make_unique<NEB_CUdpListener>(this, m_settings.port));
    lines.push_back(_T("Created NEB_CUdpListener"));
  }
  if (m_settings.tcpSelected) {
    m_listeners.push_back(std::make_unique<NEB_CTcpipListener>(this, m_settings.port, period));
    lines.push_back(_T("Created NEB_CTcpipListener"));
  }
}

// Stops the probes but keeps them and the peers, so the statistics can still be logged; the next
// startTest() or shutdown() destroys them. The stop calls run without m_lock, which a probe's last
// callback may need.
void NEB_CTestManager::stopTest() {
  std::vector<NEB_CConnector *> connectors;
  std::vector<NEB_CListener *> listeners;
  std::vector<NEB_CPinger *> pingers;
  std::vector<Candidate> candidates;
  {
    // No new device joins once the test ends; the candidates end with it.
    std::lock_guard<std::mutex> guard(m_lock);
    m_bRunning = false;
    candidates.swap(m_candidates);
    for (auto &connector : m_connectors)
      connectors.push_back(connector.get());
    for (auto &listener : m_listeners)
      listeners.push_back(listener.get());
    for (auto &pinger : m_pingers)
      pingers.push_back(pinger.get());
  }
  Lines lines;
  for (NEB_CListener *listener : listeners)
    if (listener->StopListening() != 0)
      lines.push_back(LUM_CString(_T("StopListening failed returned ")) + listener->getStatusText());
  for (NEB_CConnector *connector : connectors)
    if (connector->StopSending() != 0)
      lines.push_back(LUM_CString(_T("StopSending failed returned ")) + connector->getStatusText());
  for (NEB_CPinger *pinger : pingers)
    if (pinger->StopPinging() != 0)
      lines.push_back(LUM_CString(_T("StopPinging failed returned ")) + pinger->getStatusText());
  endCandidates(candidates);
  logLines(lines);
  logStatistics();
  logText(LUM_CString(_T(" ---- Test ")) + m_testNumber + _T(" complete ---"), -1);
  // Raised only after the closing line, so a test's "starting" and "complete" lines carry the same
  // number.
  ++m_testNumber;
}

// While a test runs, the peer's probes start at once; otherwise they are only created.
void NEB_CTestManager::addPeer(const NEB_TManualPeer &peer) {
  Lines lines;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    LUM_CString label = peer.address + _T(" (") + peer.displayName + _T(")");
    addPeerLocked(peer.address, label, peer.udp, peer.tcpip, peer.ping, m_bRunning, true, lines);
  }
  logLines(lines);
}

// Remembered as well as added, because startTest() clears the peers and rebuilds them from this
// list.
void NEB_CTestManager::addManualPeer(const NEB_TManualPeer &peer) {
  m_manualPeers.push_back(peer);
  addPeer(peer);
}

// Adds the peer's counters and a probe for each kind that is both asked for and selected in the
// settings. The caller holds m_lock and logs the returned lines after releasing it. With proven
// given, that candidate's running probes are taken over.
void NEB_CTestManager::addPeerLocked(const LUM_CString &address, const LUM_CString &label, bool udp, bool tcpip,
                                     bool ping, bool start, bool logStartFailures, Lines &lines, Candidate *proven) {
  NEB_CPeerStatistics peer;
  peer.setAddress(address);
  peer.setLabel(label);
  m_peers.push_back(peer);
  int period = m_settings.period();
  // Both connectors log and start alike; only their class and texts differ.
  auto addConnector = [&](auto connector, const TCHAR *created, const TCHAR *startFailed) {
    lines.push_back(LUM_CString(created) + address);
    // The order of the conditions matters: the connector is started even when its failure is not
    // to be logged. It is kept in the list in either case.
    if (start && connector->StartSending() != 0 && logStartFailures)
      lines.push_back(LUM_CString(startFailed) + connector->getStatusText());
    m_connectors.push_back(std::move(connector));
  };
  if (udp && m_settings.udpSelected)
    addConnector(std::make_unique<NEB_CUdpConnector>(this, address, m_settings.port, m_payload, period),
                 _T("Created NEB_CUdpConnector to "), _T("UDP StartSending failed returned "));
  // A proven connector is already sending, so it is moved in without a second start. It goes on
  // reporting to the candidate reporter, which passes its failures on now that the address is
  // among the peers. Candidates have no UDP connector, so that one is made new above.
  if (proven != nullptr && proven->tcpip) {
    lines.push_back(LUM_CString(_T("Created NEB_CTcpipConnector to ")) + address);
    m_connectors.push_back(std::move(proven->tcpip));
  } else if (tcpip && m_settings.tcpSelected) {
    addConnector(std::make_unique<NEB_CTcpipConnector>(this, address, m_settings.port, m_payload, period),
                 _T("Created NEB_CTcpipConnector to "), _T("TCPIP StartSending failed returned "));
  }
  if (proven != nullptr && proven->pinger) {
    lines.push_back(LUM_CString(_T("Created NEB_CPinger to ")) + address);
    m_pingers.push_back(std::move(proven->pinger));
  } else if (ping && m_settings.pingSelected) {
    auto pinger = std::make_unique<NEB_CPinger>(this, address, period, m_settings.overheadBytes);
    lines.push_back(LUM_CString(_T("Created NEB_CPinger to ")) + address);
    if (start && pinger->StartPinging() != 0 && logStartFailures)
      lines.push_back(LUM_CString(_T("StartPinging failed returned ")) + pinger->getStatusText());
    m_pingers.push_back(std::move(pinger));
  }
}

// Clears the counters under the lock and sends zeros for columns 0 to 3 of each peer once it is
// released.
void NEB_CTestManager::resetResults() {
  std::vector<Update> updates;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (NEB_CPeerStatistics &peer : m_peers) {
      peer.reset();
      for (int column = 0; column < 4; ++column)
        updates.push_back({peer.getLabel(), 0, column, 0, 0});
    }
  }
  show(updates);
}

void NEB_CTestManager::logStatistics() {
  Lines lines;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const NEB_CPeerStatistics &peer : m_peers)
      lines.push_back(statisticsLine(peer));
  }
  logLines(lines);
}

LUM_CString NEB_CTestManager::statisticsLine(const NEB_CPeerStatistics &peer) {
  std::string label = column(static_cast<const char *>(peer.getLabel().mb_str()), kLabelWidth);
  // The counters hold totals and losses, while the log shows received / total: a total of 120 with
  // 5 lost prints as 115 / 120. The cast matches %lld, since int64_t is not long long on every
  // platform.
  auto received = [](int64_t total, int64_t lost) { return static_cast<long long>(total - lost); };
  char figures[400];
  snprintf(figures, sizeof figures,
           " Quality: %3d%% Multicast: %5lld / %-5lld Tcpip: %5lld / %-5lld Udp: %5lld / %-5lld Ping: %5lld / %-5lld",
           peer.getQuality(), received(peer.getMulticastTotal(), peer.getMulticastLost()),
           static_cast<long long>(peer.getMulticastTotal()), received(peer.getTcpipTotal(), peer.getTcpipLost()),
           static_cast<long long>(peer.getTcpipTotal()), received(peer.getUdpTotal(), peer.getUdpLost()),
           static_cast<long long>(peer.getUdpTotal()), received(peer.getPingTotal(), peer.getPingLost()),
           static_cast<long long>(peer.getPingTotal()));
  return LUM_CString(("S Name: " + label + figures).c_str());
}

// Without a logger the result is 0, the same as for a queued line, so callers need not ask whether
// logging is on.
int NEB_CTestManager::logText(const LUM_CString &text, int milliseconds) {
  if (!m_pLogger)
    return 0;
  return m_pLogger->addLine(text, milliseconds);
}

// Waits without limit for room in the queue, so no line is dropped. Call it without m_lock, or a
// full queue would hold up every callback that needs the lock.
void NEB_CTestManager::logLines(const Lines &lines) {
  for (const LUM_CString &line : lines)
    logText(line, -1);
}

// A probe thread waits at most one period for room; a line it could not queue is replaced
// by a line saying so, which waits as long as it must.
void NEB_CTestManager::logEvent(const LUM_CString &line, int period) {
  if (logText(line, period) == kLogError)
    logText(LUM_CString(_T("LOG ERROR: Failed to log ")) + line + _T(" fast enough"), -1);
}

// Called without m_lock, so a view may call back into methods such as getLocalAddressText(), which
// lock the same non-recursive mutex.
void NEB_CTestManager::show(const std::vector<Update> &updates) {
  if (m_pView == nullptr)
    return;
  for (const Update &update : updates)
    m_pView->updateResult(update.label, update.quality, update.column, update.received, update.total);
}

// Each address is followed by a blank and the name part begins with one, so two blanks stand
// before the bracket; without addresses the text is just " (Desk)".
LUM_CString NEB_CTestManager::getLocalAddressText() {
  std::lock_guard<std::mutex> guard(m_lock);
  LUM_CString text;
  for (const LUM_CString &address : m_localAddresses)
    text += address + _T(" ");
  return text + _T(" (") + m_chosenDisplayName + _T(")");
}

LUM_CString NEB_CTestManager::getSystemInfoText() {
  NEB_CSystemDump dump(m_settings, *m_pIdentity, *m_pIpHelper);
  return dump.getSystemInfoText();
}

void NEB_CTestManager::logAllSettings() {
  if (!m_pLogger)
    return;
  // Passes each line of the dump straight to the log, waiting for room as long as needed.
  class LogSink : public NEB_ILineSink {
  public:
    explicit LogSink(NEB_CTestManager &manager) : m_manager(manager) {}
    void addLine(const LUM_CString &line) override { m_manager.logText(line, -1); }

  private:
    NEB_CTestManager &m_manager;
  } sink(*this);
  NEB_CSystemDump(m_settings, *m_pIdentity, *m_pIpHelper).logAllSettings(sink);
}

// True only for the first failure since the address was last forgotten; it records the address in
// the same step. The caller holds m_lock.
bool NEB_CTestManager::firstFailure(std::vector<LUM_CString> &logged, const LUM_CString &address) {
  if (std::find(logged.begin(), logged.end(), address) != logged.end())
    return false;
  logged.push_back(address);
  return true;
}

// A success makes the next failure count as a first one again. An address that is not listed
// changes nothing.
void NEB_CTestManager::forget(std::vector<LUM_CString> &logged, const LUM_CString &address) {
  logged.erase(std::remove(logged.begin(), logged.end(), address), logged.end());
}

// Failures of the TCP and UDP connectors and the pinger are logged once for each address until one
// succeeds; other kinds are logged every time. Three failed sends, a good one and another failure
// give two lines.
void NEB_CTestManager::onProbeError(int kind, int, const LUM_CString &address, DWORD, const LUM_CString &text) {
  LUM_CString line;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const TCHAR *what = nullptr;
    std::vector<LUM_CString> *logged = nullptr;
    switch (kind) {
    case NEB_EProbeKind_TCPIP_CONNECTOR:
      what = _T("tcpip send");
      logged = &m_tcpipFailures;
      break;
    case NEB_EProbeKind_UDP_CONNECTOR:
      what = _T("udp send");
      logged = &m_udpFailures;
      break;
    case NEB_EProbeKind_PINGER:
      what = _T("ping");
      logged = &m_pingFailures;
      break;
    default:
      break;
    }
    if (logged == nullptr)
      line = LUM_CString(_T("SOCKET ERROR: on ")) + kindName(kind) + _T(" ( ") + address + _T(" ) :") + text;
    else if (firstFailure(*logged, address))
      line = LUM_CString(_T("SOCKET ERROR: (logged only once until successfull ")) + what +
             _T(" to this address to avoid filling the logfile) on ") + kindName(kind) + _T(" ( ") + address +
             _T(" ) :") + text;
  }
  // Empty for a repeated failure, which is therefore not logged.
  if (!line.isEmpty())
    logText(line, -1);
}

// Does three things: ends the silence about failures to this address, takes a candidate in as a
// peer when its TCP connector has sent, and logs the event if the settings ask for it.
void NEB_CTestManager::onPacketSent(int kind, int, const LUM_CString &address, int sequence,
                                    const LUM_CString &payload) {
  bool logEvents, logData;
  int period;
  Lines lines;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (kind == NEB_EProbeKind_TCPIP_CONNECTOR)
      forget(m_tcpipFailures, address);
    else if (kind == NEB_EProbeKind_UDP_CONNECTOR)
      forget(m_udpFailures, address);
    // A packet went over a completed connection: the candidate is real.
    auto candidate = findCandidate(address);
    // A UDP send is left out because it succeeds whether or not anyone is there. Once the test has
    // stopped, no candidate becomes a peer.
    if (kind == NEB_EProbeKind_TCPIP_CONNECTOR && candidate != m_candidates.end() && m_bRunning && !m_bShuttingDown)
      prove(candidate, lines);
    // Copied under the lock because startTest() may replace the settings while this thread is
    // building its line.
    logEvents = m_settings.logEvents;
    logData = m_settings.logDataPackets;
    period = m_settings.period();
  }
  logLines(lines);
  if (!logEvents)
    return;
  LUM_CString line = LUM_CString(_T("E :")) + kindName(kind) + _T(" sent seq # ") + sequence + _T(" to ") + address;
  if (logData)
    line += LUM_CString(_T("Data sent: ")) + LUM_CPeerText::plainText(payload, -1);
  logEvent(line, period);
}

// Logs the event first, then counts the packet for its peer or looks at the unknown sender. The
// lock is taken twice, so that waiting for room in the log between the two steps blocks no other
// thread.
void NEB_CTestManager::onPacketReceived(int kind, int, const LUM_CString &sender, int sequence,
                                        const LUM_CString &payload) {
  bool logEvents, logData;
  int period;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // An echo reply is the pinger's success, so its next failure is logged again.
    if (kind == NEB_EProbeKind_PINGER)
      forget(m_pingFailures, sender);
    logEvents = m_settings.logEvents;
    logData = m_settings.logDataPackets;
    period = m_settings.period();
  }
  if (logEvents) {
    LUM_CString line =
        LUM_CString(_T("E :")) + kindName(kind) + _T(" received seq # ") + sequence + _T(" from ") + sender;
    // A peer's text never breaks the log into lines of its own making.
    if (logData)
      line += LUM_CString(_T("Data received: ")) + LUM_CPeerText::plainText(payload, -1);
    logEvent(line, period);
  }

  // The statistics and the view number their columns separately, so each kind is mapped to both.
  // Kinds that do not receive test packets leave through the default case and are not counted.
  int counter, viewColumn;
  switch (kind) {
  case NEB_EProbeKind_MULTICAST_LISTENER:
    counter = NEB_CPeerStatistics::MULTICAST, viewColumn = NEB_IResultView::MULTICAST;
    break;
  case NEB_EProbeKind_UDP_LISTENER:
    counter = NEB_CPeerStatistics::UDP, viewColumn = NEB_IResultView::UDP;
    break;
  case NEB_EProbeKind_TCPIP_LISTENER:
    counter = NEB_CPeerStatistics::TCPIP, viewColumn = NEB_IResultView::TCPIP;
    break;
  case NEB_EProbeKind_PINGER:
    counter = NEB_CPeerStatistics::PING, viewColumn = NEB_IResultView::PING;
    break;
  default:
    return;
  }
  std::vector<Update> updates;
  Lines lines;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bShuttingDown)
      return;
    // Addresses are compared as text. If two peers have the same address, the first takes the
    // packets.
    auto peer = std::find_if(m_peers.begin(), m_peers.end(),
                             [&](const NEB_CPeerStatistics &each) { return each.getAddress() == sender; });
    if (peer != m_peers.end()) {
      // The counter works from the sequence number, so total and lost are read only after the
      // update. The view gets total - lost as received: 10 with 2 lost shows 8.
      peer->update(counter, sequence);
      int64_t total = 0, lost = 0;
      switch (counter) {
      case NEB_CPeerStatistics::MULTICAST:
        total = peer->getMulticastTotal(), lost = peer->getMulticastLost();
        break;
      case NEB_CPeerStatistics::UDP:
        total = peer->getUdpTotal(), lost = peer->getUdpLost();
        break;
      case NEB_CPeerStatistics::TCPIP:
        total = peer->getTcpipTotal(), lost = peer->getTcpipLost();
        break;
      default:
        total = peer->getPingTotal(), lost = peer->getPingLost();
        break;
      }
      updates.push_back({peer->getLabel(), peer->getQuality(), viewColumn, total - lost, total});
    } else if (m_settings.anyoneInReach) {
      takeNewSender(kind, sender, payload, lines);
    }
  }
  show(updates);
  logLines(lines);
}

// A packet of a sender that is no peer. Only a sender that completed a TCP connection is
// known to own its address; one heard over UDP or multicast must answer first, and its
// packets are not counted meanwhile.
void NEB_CTestManager::takeNewSender(int kind, const LUM_CString &sender, const LUM_CString &payload, Lines &lines) {
  // For a waiting candidate, an echo reply or its own TCP connection is the proof. Further
  // datagrams are ignored: they neither count nor extend the deadline, and no second candidate
  // arises for the address.
  auto candidate = findCandidate(sender);
  if (candidate != m_candidates.end()) {
    if ((kind == NEB_EProbeKind_PINGER || kind == NEB_EProbeKind_TCPIP_LISTENER) && m_bRunning)
      prove(candidate, lines);
    return;
  }
  // An echo reply of a candidate whose time ran out: it will be heard again.
  if (kind == NEB_EProbeKind_PINGER || !acceptsNewDevice(sender, lines))
    return;
  // The completed connection is proof enough, so this sender skips the candidate stage.
  if (kind == NEB_EProbeKind_TCPIP_LISTENER)
    addNewDevice(sender, senderName(payload), lines);
  else
    addCandidate(sender, payload, lines);
}

// Only while a test runs, only a sender on one of this device's networks that is not this
// device, and only so many at once: forged datagrams must not aim probes at any host.
bool NEB_CTestManager::acceptsNewDevice(const LUM_CString &sender, Lines &lines) {
  unsigned long address = 0;
  if (!m_bRunning || !NEB_CProbeSocket::parseAddress(sender, address))
    return false;
  if (std::find(m_localAddresses.begin(), m_localAddresses.end(), sender) != m_localAddresses.end())
    return false;
  bool onNetwork = false;
  for (const NEB_TLocalAddress &local : m_localNetworks) {
    if (local.address == address)
      return false;
    if ((local.address & local.mask) == (address & local.mask))
      onNetwork = true;
  }
  if (!onNetwork)
    return false;
  // Waiting candidates take places too, so the limit also bounds the probes sent to senders that
  // never answer. An expired candidate frees its place; an accepted device keeps it until the next
  // startTest().
  if (m_newDevices + static_cast<int>(m_candidates.size()) < kMaxNewDevices)
    return true;
  // Logged once a test, or every further packet of a refused sender would add a line.
  if (!m_bNewDevicesRefused) {
    m_bNewDevicesRefused = true;
    lines.push_back(LUM_CString(_T("New device not added: address ")) + sender + _T(" (at most ") + kMaxNewDevices +
                    _T(" new devices a test)"));
  }
  return false;
}

void NEB_CTestManager::addNewDevice(const LUM_CString &sender, const LUM_CString &name, Lines &lines,
                                    Candidate *proven) {
  // A proven candidate has already left m_candidates, so the sum checked against the limit stays
  // the same when it becomes a device.
  ++m_newDevices;
  LUM_CString label = sender;
  LUM_CString line = LUM_CString(_T("New device discovered: address ")) + sender;
  // Without a name, the label is the address alone.
  if (!name.isEmpty()) {
    label += LUM_CString(_T(" (")) + name + _T(")");
    line += LUM_CString(_T(" name: ")) + name;
  }
  lines.push_back(line);
  // The packet that revealed the device is not counted.
  addPeerLocked(sender, label, true, true, true, true, false, lines, proven);
}

// Only the probes that an answer proves anything by: a UDP datagram is sent whether or not
// anyone is there.
void NEB_CTestManager::addCandidate(const LUM_CString &sender, const LUM_CString &payload, Lines &lines) {
  // Without TCP and ping no answer could ever be heard, so no candidate is made; the reason is
  // logged once a test.
  if (!m_settings.tcpSelected && !m_settings.pingSelected) {
    if (!m_bUnprovableLogged) {
      m_bUnprovableLogged = true;
      lines.push_back(LUM_CString(_T("New device not added: address ")) + sender +
                      _T(" (neither tcpip nor ping is selected to hear it answer)"));
    }
    return;
  }
  int period = m_settings.period();
  // A period shorter than kMinimumPeriod still gives the candidate kMinimumPeriod to answer; a
  // longer one gives it the whole period.
  int answerTime = period < NEB_CConnector::kMinimumPeriod ? NEB_CConnector::kMinimumPeriod : period;
  Candidate candidate;
  candidate.address = sender;
  candidate.name = senderName(payload);
  candidate.deadline = Clock::now() + std::chrono::milliseconds(answerTime);
  if (m_settings.tcpSelected) {
    candidate.tcpip =
        std::make_unique<NEB_CTcpipConnector>(&m_candidateReporter, sender, m_settings.port, m_payload, period);
    // The probe may fail or report before the candidate is in the list. The caller holds m_lock,
    // so a report that needs the lock waits until the candidate can be found. The start result is
    // not used: a probe that did not start proves nothing, and the candidate expires.
    candidate.tcpip->StartSending();
  }
  if (m_settings.pingSelected) {
    candidate.pinger = std::make_unique<NEB_CPinger>(&m_candidateReporter, sender, period, m_settings.overheadBytes);
    candidate.pinger->StartPinging();
  }
  m_candidates.push_back(std::move(candidate));
  // The expiry thread may be waiting without limit or for another deadline; this makes it work out
  // the earliest one again.
  m_candidatesChanged.notify_all();
}

// A candidate that does not answer is no failure (a forged one never will): its probes'
// failures count only once it is a peer. One may come while its probe is being destroyed.
void NEB_CTestManager::CandidateReporter::onProbeError(int kind, int port, const LUM_CString &address, DWORD code,
                                                       const LUM_CString &text) {
  {
    // The guard ends before the call below, because the manager's onProbeError() locks the same
    // mutex, which a thread cannot take twice.
    std::lock_guard<std::mutex> guard(m_manager.m_lock);
    if (std::none_of(m_manager.m_peers.begin(), m_manager.m_peers.end(),
                     [&](const NEB_CPeerStatistics &peer) { return peer.getAddress() == address; }))
      return;
  }
  m_manager.onProbeError(kind, port, address, code, text);
}

// The caller holds m_lock; the iterator is good only until m_candidates changes. An address has at
// most one candidate, since takeNewSender() looks here before adding.
std::vector<NEB_CTestManager::Candidate>::iterator NEB_CTestManager::findCandidate(const LUM_CString &address) {
  return std::find_if(m_candidates.begin(), m_candidates.end(),
                      [&](const Candidate &each) { return each.address == address; });
}

void NEB_CTestManager::prove(std::vector<Candidate>::iterator candidate, Lines &lines) {
  // Moved out before the erase, which would otherwise destroy the probes. That must not happen
  // here: m_lock is held, and the calling thread may be the probe's own, for which its destructor
  // waits. addPeerLocked() then takes both probes, so nothing is left to destroy on return.
  Candidate proven = std::move(*candidate);
  m_candidates.erase(candidate);
  addNewDevice(proven.address, proven.name, lines, &proven);
}

// Tells all probes to end before clear() waits for any of them, so that their threads can finish
// side by side. The caller must not hold m_lock.
void NEB_CTestManager::endCandidates(std::vector<Candidate> &candidates) {
  for (Candidate &candidate : candidates) {
    if (candidate.tcpip)
      candidate.tcpip->beginShutdown();
    if (candidate.pinger)
      candidate.pinger->beginShutdown();
  }
  candidates.clear();
}

// Sleeps until the earliest deadline and drops the candidates that have reached it. With deadlines
// 400 and 900 ms away, it wakes for the first, ends that candidate and then waits for the second.
// A wake-up without cause is harmless, since each round looks at the list afresh.
void NEB_CTestManager::expireCandidates() {
  std::unique_lock<std::mutex> guard(m_lock);
  while (!m_bExpiryEnds) {
    // The greatest time point stands for "no candidate waiting" and leads to the wait without
    // limit below.
    Clock::time_point now = Clock::now(), next = Clock::time_point::max();
    std::vector<Candidate> expired;
    for (auto each = m_candidates.begin(); each != m_candidates.end();) {
      if (each->deadline <= now) {
        expired.push_back(std::move(*each));
        each = m_candidates.erase(each);
      } else {
        next = std::min(next, each->deadline);
        ++each;
      }
    }
    if (!expired.empty()) {
      // A probe's destructor waits for its thread, which may be waiting for the lock.
      guard.unlock();
      endCandidates(expired);
      // Taken again before the loop condition reads m_bExpiryEnds. The list may have changed in
      // the meantime, so the round starts over instead of using the old next.
      guard.lock();
      continue;
    }
    if (next == Clock::time_point::max())
      m_candidatesChanged.wait(guard);
    else
      m_candidatesChanged.wait_until(guard, next);
  }
}

// Takes the name out of a payload laid out as in startTest(): in "2.1|Desk|||" the first separator
// is at index 3, the rest is "Desk|||", and its first bar at 4 leaves "Desk". A colon after the
// version works as well. Without a separator the name is empty.
LUM_CString NEB_CTestManager::senderName(const LUM_CString &payload) {
  int versionEnd = payload.strpbrk(_T("|:"));
  if (versionEnd < 0)
    return LUM_CString();
  LUM_CString name(payload.c_str() + versionEnd + 1);
  // No bar follows the name when the sender adds no overhead; the rest of the payload is then the
  // name.
  int nameEnd = name.strchr(_T('|'));
  if (nameEnd >= 0)
    name = LUM_CString(name, nameEnd);
  // The text comes from another device and ends up in labels and log lines, so it is made plain
  // and limited in length first.
  return LUM_CPeerText::plainText(name, kMaxNameLength);
}
