// 1 KB data messages between two TCP endpoints on loopback, side by side with plain TCP
// doing the same: round-trip latency (100 echoes in a row, each sent when the previous
// answer arrives, on the thread that reads it) and frames per second (a burst, then one
// acknowledgement). The ratios endpoint/plain are printed at the end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "TransportFixture.h"

using namespace transport_test;

namespace {

const size_t kMessageSize = 1024;
const int kBurst = 1000;
// Round trips per measured step: each one starts when the previous answer arrives.
const int kRoundTrips = 100;

// ---- plain TCP: a server thread that echoes fixed-size records or acknowledges a burst ----

class PlainServer {
public:
  PlainServer() {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr *>(&local), sizeof(local));
    listen(m_listen, 1);
    socklen_t length = sizeof(local);
    getsockname(m_listen, reinterpret_cast<sockaddr *>(&local), &length);
    m_port = ntohs(local.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~PlainServer() {
    m_thread.join();
    ::close(m_listen);
  }
  unsigned short port() const { return m_port; }

private:
  static bool readAll(int fd, unsigned char *bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
      ssize_t n = recv(fd, bytes + done, count - done, 0);
      if (n <= 0)
        return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Each record: 1 byte mode ('e' echo, 'b' burst member, 'l' last of a burst) + payload.
  void serve() {
    int fd = accept(m_listen, nullptr, nullptr);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    std::vector<unsigned char> record(kMessageSize + 1);
    while (readAll(fd, record.data(), record.size())) {
      if (record[0] == 'e')
        ::send(fd, record.data(), record.size(), MSG_NOSIGNAL);
      else if (record[0] == 'l')
        ::send(fd, "a", 1, MSG_NOSIGNAL);
    }
    ::close(fd);
  }

  int m_listen;
  unsigned short m_port;
  std::thread m_thread;
};

// The client sleeps in its read until the answer is there. On the endpoint side the answer
// is read by the client endpoint's own socket thread, which sleeps the same way; the
// benchmark thread only watches a counter that thread raises.
class PlainClient {
public:
  explicit PlainClient(unsigned short port) : m_peer(port), m_record(kMessageSize + 1, 'x') {}
  void roundTrips() {
    m_record[0] = 'e';
    for (int i = 0; i < kRoundTrips; ++i) {
      m_peer.write(m_record);
      readAll(m_record.size());
    }
  }
  void burst() {
    for (int i = 0; i < kBurst; ++i) {
      m_record[0] = i + 1 == kBurst ? 'l' : 'b';
      m_peer.write(m_record);
    }
    readAll(1);
  }

private:
  void readAll(size_t count) {
    size_t done = 0;
    while (done < count) {
      ssize_t n = recv(m_peer.fd(), m_answer, std::min(sizeof(m_answer), count - done), 0);
      if (n <= 0)
        return;
      done += static_cast<size_t>(n);
    }
  }

  unsigned char m_answer[kMessageSize + 1];
  RawPeer m_peer;
  std::vector<unsigned char> m_record;
};

// ---- endpoints: the accepting side echoes or acknowledges through its own endpoint ----

class ServingListener : public RecordingListener {
public:
  void onReceiveEpMsg(nia_CEndpoint *endpoint, LUM_CMessage &message) override {
    unsigned char mode = message.data()[0];
    if (mode == 'b')
      return;
    if (mode == 'l') {
      LUM_CMessage ack;
      ack.pushByte('a');
      endpoint->sendDataMsg(ack);
      return;
    }
    endpoint->sendDataMsg(message);
  }
};

// On the client endpoint's socket thread, as a service would answer: each echo that arrives
// sends the next request until the run of round trips is done.
class SignallingListener : public RecordingListener {
public:
  void onReceiveEpMsg(nia_CEndpoint *endpoint, LUM_CMessage &) override {
    if (pending.fetch_sub(1, std::memory_order_acq_rel) > 1) {
      LUM_CMessage next(kMessageSize + 2);
      next.push(payload.data(), static_cast<unsigned int>(payload.size()));
      next.data()[0] = 'e';
      endpoint->sendDataMsg(next);
      return;
    }
    arrived.fetch_add(1, std::memory_order_release);
  }
  std::atomic<long> arrived{0};
  std::atomic<int> pending{0};
  std::vector<unsigned char> payload = std::vector<unsigned char>(kMessageSize, 'x');
};

class EndpointPair {
public:
  EndpointPair() : m_listenSocket(m_connector, m_serverListener, m_serverHandler) {
    m_listenSocket.start();
    m_client = new CTcpipEndpoint(&m_connector);
    m_client->setConnectionListener(&m_clientListener);
    m_client->setConnectHandler(&m_clientHandler);
    m_client->setInitiatingSide(true);
    m_client->Create(0, 0, 1);
    m_connector.track(m_client);
    m_client->Connect(_T("127.0.0.1"), m_listenSocket.port(), false);
    m_clientHandler.waitEstablished(1);
    m_serverHandler.waitEstablished(1);
  }
  ~EndpointPair() {
    m_connector.closeAll();
    m_connector.waitAllGone();
  }
  void roundTrips() {
    long target = m_clientListener.arrived.load(std::memory_order_acquire) + 1;
    m_clientListener.pending.store(kRoundTrips, std::memory_order_release);
    send('e');
    waitFor(target);
  }
  void burst() {
    long target = m_clientListener.arrived.load(std::memory_order_acquire) + 1;
    m_clientListener.pending.store(1, std::memory_order_release);
    for (int i = 0; i < kBurst; ++i)
      send(i + 1 == kBurst ? 'l' : 'b');
    waitFor(target);
  }

private:
  void send(unsigned char mode) {
    // A service's 1 KB payload as the router hands it over.
    LUM_CMessage message(kMessageSize + 2);
    message.push(m_payload.data(), static_cast<unsigned int>(m_payload.size()));
    message.data()[0] = mode;
    m_client->sendDataMsg(message);
  }
  // The answer arrives on the client endpoint's own socket thread (woken as the plain
  // client's read is); the benchmark thread watches for it without sleeping.
  void waitFor(long target) {
    while (m_clientListener.arrived.load(std::memory_order_acquire) < target)
      std::this_thread::yield(); // leaves the core to the socket threads on a busy machine
  }

  FakeConnector m_connector;
  ServingListener m_serverListener;
  SignallingListener m_clientListener;
  RecordingConnectHandler m_serverHandler, m_clientHandler;
  TestListenSocket m_listenSocket;
  CTcpipEndpoint *m_client = nullptr;
  std::vector<unsigned char> m_payload = std::vector<unsigned char>(kMessageSize, 'x');
};

void BM_PlainTcp_RoundTrip(benchmark::State &state) {
  PlainServer server;
  auto client = std::make_unique<PlainClient>(server.port());
  for (auto _ : state)
    client->roundTrips();
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
  client.reset();
}

void BM_Endpoint_RoundTrip(benchmark::State &state) {
  EndpointPair pair;
  for (auto _ : state)
    pair.roundTrips();
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

void BM_PlainTcp_Frames(benchmark::State &state) {
  PlainServer server;
  auto client = std::make_unique<PlainClient>(server.port());
  for (auto _ : state)
    client->burst();
  state.SetItemsProcessed(state.iterations() * kBurst);
  client.reset();
}

void BM_Endpoint_Frames(benchmark::State &state) {
  EndpointPair pair;
  for (auto _ : state)
    pair.burst();
  state.SetItemsProcessed(state.iterations() * kBurst);
}

// Both transports in turns within one run, so that both see the same load on the machine;
// the counter is the endpoint's time over the plain time.
template <typename Plain, typename Mine> void pairedRatio(benchmark::State &state, Plain plain, Mine mine) {
  using Clock = std::chrono::steady_clock;
  Clock::duration plainTime{}, mineTime{};
  for (auto _ : state) {
    auto start = Clock::now();
    plain();
    auto middle = Clock::now();
    mine();
    mineTime += Clock::now() - middle;
    plainTime += middle - start;
  }
  state.counters["ratio"] = plainTime.count() > 0 ? double(mineTime.count()) / double(plainTime.count()) : 0;
}

void BM_Paired_RoundTrip(benchmark::State &state) {
  PlainServer server;
  auto client = std::make_unique<PlainClient>(server.port());
  EndpointPair pair;
  pairedRatio(state, [&] { client->roundTrips(); }, [&] { pair.roundTrips(); });
  client.reset();
}

void BM_Paired_Frames(benchmark::State &state) {
  PlainServer server;
  auto client = std::make_unique<PlainClient>(server.port());
  EndpointPair pair;
  pairedRatio(state, [&] { client->burst(); }, [&] { pair.burst(); });
  client.reset();
}

BENCHMARK(BM_PlainTcp_RoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Endpoint_RoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainTcp_Frames)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Endpoint_Frames)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Paired_RoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Paired_Frames)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each benchmark's median real time per iteration for the ratios: the machine may be
// shared, and the median of several runs is steadier than one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
        auto counter = run.counters.find("ratio");
        if (counter != run.counters.end())
          paired[run.run_name.function_name] = counter->second.value;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::map<std::string, double> paired;
};

double ratio(const std::map<std::string, double> &times, const std::string &mine, const std::string &plain) {
  auto a = times.find(mine), b = times.find(plain);
  if (a == times.end() || b == times.end() || b->second <= 0)
    return 0;
  return a->second / b->second;
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nendpoint / plain TCP, 1 KB messages, medians (target: at most 2.0):\n");
  std::printf("  round-trip latency ratio: %.2f\n",
              ratio(reporter.times, "BM_Endpoint_RoundTrip", "BM_PlainTcp_RoundTrip"));
  std::printf("  time per frame ratio:     %.2f\n",
              ratio(reporter.times, "BM_Endpoint_Frames", "BM_PlainTcp_Frames"));
  std::printf("taken in turns within one run (steadier on a shared machine):\n");
  std::printf("  round-trip latency ratio: %.2f\n", reporter.paired["BM_Paired_RoundTrip"]);
  std::printf("  time per frame ratio:     %.2f\n", reporter.paired["BM_Paired_Frames"]);
  benchmark::Shutdown();
  return 0;
}
