// Adapter configuration on Linux, in place of the management instrumentation the privileged
// service uses on Windows. Adapters are the links of the calling thread's network namespace.
// Link events come from an rtnetlink link subscription, delivered on a thread of the watch.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win32::adaptercfg {

// Arrival: a new link, or a link that comes up after being down. Removal: a deleted link.
// Media connected and disconnected: the link's carrier goes on and off.
enum class LinkEventKind { Arrival = 0, Removal = 1, MediaConnected = 3, MediaDisconnected = 4 };

struct LinkEvent {
  LinkEventKind kind;
  std::string link;
};

class LinkEventWatch {
public:
  using Callback = std::function<void(const LinkEvent &event)>;

  // Subscribes in the namespace of the calling thread; null when that fails. The links there
  // now are known: only their later changes give events.
  static std::unique_ptr<LinkEventWatch> start(Callback callback);
  // Stops the thread; no callback runs after it returns.
  ~LinkEventWatch();
  LinkEventWatch(const LinkEventWatch &) = delete;
  LinkEventWatch &operator=(const LinkEventWatch &) = delete;

private:
  struct State;
  explicit LinkEventWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

// One link as rtnetlink reports it: its kind is that of its link info ("bridge", "tun",
// "veth"...; "ppp" also for point-to-point links without one), empty when it has none.
struct LinkRecord {
  std::string name;
  int index = 0;
  std::string kind;
  unsigned flags = 0; // IFF_UP, IFF_LOWER_UP ...
  int master = 0;     // index of the link it is enslaved to, 0 when none
  bool up() const;
  bool carrier() const;
};

// The links of the calling thread's namespace; false when they cannot be read.
bool listLinks(std::vector<LinkRecord> &links);
// Sets a link up or down; false when that fails.
bool setLinkUp(const std::string &name, bool up);
// Makes listLinks fail, for tests of what callers do then.
void failLinkListsForTests(bool fail);

} // namespace win32::adaptercfg
