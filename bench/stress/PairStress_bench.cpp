// Fresh pairs of devices that announce each other at the same moment, again and again: as
// soon as each side hears the other arrive it sends a burst of messages, then one side
// offers a file. Every message must arrive once and in order, the file whole, and nothing
// may stall. Each pair has a discovery port of its own, so pairs do not meet each other.
// Run several copies at once to load the machine.
//   PairStress_bench [repetitions, default 50] [pairs, default 4] [file size in kB, default 2048]
// Needs root for the namespaces; says why and ends with 0 where they cannot be made.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "NetnsBridge.h"
#include "SessionTestSupport.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DeviceHost;
using testsupport::NetnsBridge;
using Clock = std::chrono::steady_clock;

// Each repetition builds fresh device hosts, configures them, and then polls their output lines
// until every pair is done or the time limit passes. The helpers keep no state: they search a
// host's lines again on each call, while Pair remembers which one-time steps were taken. A pair
// moves from arrival to burst to offer, and is judged only after the loop, so a stalled pair is
// reported like any other failure. Times are collected from the pairs that pass.
const int kBurst = 20;
// Applies to one repetition, counted from its first announcement, not to the whole run.
const auto kStallLimit = std::chrono::minutes(2);

double seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// Gives the text after the 16-character prefix of the first arrival, which is then used to address
// the peer in "send" and "offer". Empty means no arrival yet.
std::string arrivalOf(DeviceHost &host) {
  for (const std::string &line : host.lines())
    if (line.rfind("event 1 arrived ", 0) == 0)
      return line.substr(16);
  return "";
}

// The burst texts the device heard, in the order heard.
std::vector<std::string> burstHeard(DeviceHost &host) {
  std::vector<std::string> texts;
  for (const std::string &line : host.lines()) {
    // The leading space is only for the search; at + 1 leaves it out, so the text starts at
    // "burst-" as burstComplete expects.
    size_t at = line.find(" burst-");
    if (line.rfind("event 1 message ", 0) == 0 && at != std::string::npos)
      texts.push_back(line.substr(at + 1));
  }
  return texts;
}

bool hasStatus(DeviceHost &host, int status) {
  for (const std::string &line : host.lines())
    if (line.rfind("event 1 status ", 0) == 0 && DeviceHost::field(line, "status") == std::to_string(status))
      return true;
  return false;
}

bool sameContent(const fs::path &a, const fs::path &b) {
  // The sizes must match first, because the three-iterator std::equal below reads as much from the
  // right file as the left one holds.
  if (!fs::exists(b) || fs::file_size(a) != fs::file_size(b))
    return false;
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(left), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(right));
}

struct Pair {
  std::unique_ptr<DeviceHost> a, b;
  std::unique_ptr<testsupport::TempDir> target;
  bool burstSentA = false, burstSentB = false, offered = false;
  // A default time point in doneAt means not done yet; the main loop tests for it.
  Clock::time_point arrivedAt, doneAt;
  std::string failure;
};

void sendBurst(DeviceHost &from, const std::string &huid, const std::string &tag) {
  for (int i = 0; i < kBurst; ++i)
    from.send("send 1 " + huid + " burst-" + tag + "-" + std::to_string(i));
}

bool burstComplete(DeviceHost &host, const std::string &tag) {
  std::vector<std::string> heard = burstHeard(host);
  std::vector<std::string> expected;
  for (int i = 0; i < kBurst; ++i)
    expected.push_back("burst-" + tag + "-" + std::to_string(i));
  // Equality of the whole list catches a lost, repeated, swapped or surplus message alike; for tag
  // "a" it must be burst-a-0 to burst-a-19.
  return heard == expected;
}

} // namespace

int main(int argc, char **argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 50;
  int pairs = argc > 2 ? std::atoi(argv[2]) : 4;
  long kilobytes = argc > 3 ? std::atol(argv[3]) : 2048;
  // atoi gives 0 for text that is not a number, so such arguments end up here too.
  if (repetitions <= 0 || pairs <= 0 || pairs > 60 || kilobytes <= 0) {
    std::fprintf(stderr, "usage: %s [repetitions] [pairs 1..60] [file size in kB]\n", argv[0]);
    return 2;
  }
  // Two devices a pair: pair p uses 2p and 2p + 1, so pair 3 has devices 6 and 7.
  NetnsBridge bridge(2 * pairs);
  if (!bridge.ok()) {
    std::printf("skipped: %s\n", bridge.why().c_str());
    return 0;
  }
  testsupport::TempDir work;
  fs::path source = work.path() / "pair.bin";
  {
    // The inner block closes the stream, so the file is completely written before any device
    // offers it.
    std::ofstream out(source, std::ios::binary);
    unsigned int state = 7;
    // 256 words of 4 bytes make one kB; the default 2048 gives 2,097,152 bytes. The fixed starting
    // state makes the content the same in every run.
    for (long i = 0; i < kilobytes * 256; ++i) {
      state = state * 1103515245u + 12345u;
      out.write(reinterpret_cast<const char *>(&state), sizeof(state));
    }
  }
  std::vector<double> arrivals, totals;
  int failed = 0;
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    std::vector<Pair> all(static_cast<size_t>(pairs));
    for (int p = 0; p < pairs; ++p) {
      Pair &pair = all[static_cast<size_t>(p)];
      pair.target = std::make_unique<testsupport::TempDir>();
      for (int side = 0; side < 2; ++side) {
        auto host = std::make_unique<DeviceHost>(sessiontest::hostOptions("", bridge.device(2 * p + side)));
        // Set before "start" and "net"; both sides of a pair share the port, so pair 3 uses 7603.
        host->command("pref VREN/UDPPort=" + std::to_string(7600 + p), "pref");
        host->command("start", "start");
        host->command("register 1", "registered");
        host->command("net", "net");
        (side == 0 ? pair.a : pair.b) = std::move(host);
      }
      // Lets b take the offer without a question, into the directory where the file is checked
      // afterwards.
      pair.b->command("policy 1 accept " + pair.target->path().string(), "policy");
    }
    // Every device announces at the same moment, then once a second as the presence thread does.
    auto start = Clock::now();
    auto nextAnnounce = start;
    bool allDone = false;
    while (!allDone && Clock::now() - start < kStallLimit) {
      if (Clock::now() >= nextAnnounce) {
        for (Pair &pair : all) {
          pair.a->send("announce");
          pair.b->send("announce");
        }
        // Advances from the planned time, not from now, so slow passes do not stretch the
        // interval; after a delay the missed announcements follow on the next passes.
        nextAnnounce += std::chrono::seconds(1);
      }
      // Starts true on each pass and stays so only if every pair is done.
      allDone = true;
      for (Pair &pair : all) {
        std::string aSeesB = arrivalOf(*pair.a), bSeesA = arrivalOf(*pair.b);
        if (!pair.burstSentA && !aSeesB.empty()) {
          sendBurst(*pair.a, aSeesB, "a");
          pair.burstSentA = true;
          pair.arrivedAt = Clock::now();
        }
        if (!pair.burstSentB && !bSeesA.empty()) {
          sendBurst(*pair.b, bSeesA, "b");
          pair.burstSentB = true;
        }
        // The offer follows a's burst at once, without waiting for b to receive it, so messages
        // and transfer can overlap.
        if (pair.burstSentA && !pair.offered) {
          std::string answer = pair.a->command("offer 1 " + aSeesB + " " + source.string(), "offered");
          pair.offered = true;
          if (answer.rfind("offered 0 ", 0) != 0)
            pair.failure = "offer failed: " + answer;
        }
        // Status 12 or a failed offer also ends the wait for the file, so that pair need not use
        // up the time limit; both bursts must still be complete.
        bool done = pair.offered && (hasStatus(*pair.b, 11) || hasStatus(*pair.b, 12) || !pair.failure.empty()) &&
                    burstComplete(*pair.b, "a") && burstComplete(*pair.a, "b");
        // Later passes see the pair done again, so only the first time is kept.
        if (done && pair.doneAt == Clock::time_point())
          pair.doneAt = Clock::now();
        allDone = allDone && done;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (size_t p = 0; p < all.size(); ++p) {
      Pair &pair = all[p];
      // The checks run from the earliest step to the last and the first reason found is kept, so a
      // pair that never met is not reported as a damaged file.
      std::string why = pair.failure;
      if (why.empty() && !pair.offered)
        why = "the pair never met";
      else if (why.empty() && !burstComplete(*pair.b, "a"))
        why = "burst from a incomplete or out of order";
      else if (why.empty() && !burstComplete(*pair.a, "b"))
        why = "burst from b incomplete or out of order";
      else if (why.empty() && !hasStatus(*pair.b, 11))
        why = "the transfer did not complete";
      else if (why.empty() && !sameContent(source, pair.target->path() / "pair.bin"))
        why = "the file arrived damaged";
      if (!why.empty()) {
        ++failed;
        std::printf("repetition %d pair %zu FAILED: %s\n%s%s", repetition + 1, p, why.c_str(),
                    pair.a->transcript().c_str(), pair.b->transcript().c_str());
        continue;
      }
      arrivals.push_back(seconds(pair.arrivedAt - start));
      totals.push_back(seconds(pair.doneAt - start));
    }
    // The count runs over all repetitions, so after one failure the later lines say "failures so
    // far" even if their own pairs passed.
    std::printf("repetition %d: %s\n", repetition + 1, failed == 0 ? "ok" : "failures so far");
    std::fflush(stdout);
  }
  // Sorted so that the middle element is the median and the last the maximum; with 200 samples the
  // median is index 100.
  std::sort(arrivals.begin(), arrivals.end());
  std::sort(totals.begin(), totals.end());
  std::printf("pairs: %d x %d repetitions, file %ld kB, burst %d messages each way\n", pairs, repetitions, kilobytes,
              kBurst);
  std::printf("failed pairs: %d of %d\n", failed, pairs * repetitions);
  if (!arrivals.empty())
    std::printf("arrival after the first announcement: median %.2f s, max %.2f s; burst and file done: median "
                "%.2f s, max %.2f s\n",
                arrivals[arrivals.size() / 2], arrivals.back(), totals[totals.size() / 2], totals.back());
  return failed == 0 ? 0 : 1;
}
