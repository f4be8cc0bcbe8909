// Adapter events from link changes in a namespace of the test's own: the event layer's exact
// sequence for one veth end, and the sink's hand-over to the card-event listener.
#include "NEB_CWmiUtils.h"

#include "../netcfg/NetnsFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using win32::adaptercfg::LinkEvent;
using win32::adaptercfg::LinkEventKind;
using win32::adaptercfg::LinkEventWatch;

const auto kWaitLimit = std::chrono::seconds(30);

template <typename Item> class Recorder {
public:
  void add(Item item) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_items.push_back(std::move(item));
    m_changed.notify_all();
  }
  // Waits until at least count items matched keep; answers those that did.
  std::vector<Item> waitFor(size_t count, const std::function<bool(const Item &)> &keep) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, kWaitLimit, [&] { return matching(keep).size() >= count; });
    return matching(keep);
  }

private:
  std::vector<Item> matching(const std::function<bool(const Item &)> &keep) const {
    std::vector<Item> kept;
    for (const Item &item : m_items)
      if (keep(item))
        kept.push_back(item);
    return kept;
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Item> m_items;
};

class LinkEvents : public netcfgtest::NetnsFixture {
protected:
  bool ip(std::vector<std::string> args) {
    args.insert(args.begin(), {netcfgtest::ipTool(), "-n", "mvnetcfg-" + std::to_string(getpid())});
    return netcfgtest::runTool(args);
  }
};

TEST_F(LinkEvents, OneLinkGivesExactlyItsSequence) {
  Recorder<LinkEvent> events;
  runInside([&] {
    auto watch = LinkEventWatch::start([&](const LinkEvent &event) { events.add(event); });
    ASSERT_NE(nullptr, watch);
    auto ofE = [](const LinkEvent &event) { return event.link == "mvE"; };
    struct Step {
      std::vector<std::string> command;
      size_t eventsSoFar;
    };
    const std::vector<Step> steps = {
        {{"link", "add", "mvE", "type", "veth", "peer", "name", "mvF"}, 1}, // arrival
        {{"link", "set", "mvF", "up"}, 1},                                   // mvE still down: nothing
        {{"link", "set", "mvE", "up"}, 3},                                   // arrival, connected
        {{"link", "set", "mvE", "down"}, 4},                                 // disconnected
        {{"link", "set", "mvE", "up"}, 6},                                   // arrival, connected
        {{"link", "set", "mvF", "down"}, 7},                                 // peer down: disconnected
        {{"link", "del", "mvE"}, 8},                                         // removal
    };
    for (const Step &step : steps) {
      ASSERT_TRUE(ip(step.command)) << step.command[2] << " " << step.command.back();
      events.waitFor(step.eventsSoFar, ofE);
    }
    std::vector<LinkEventKind> kinds;
    for (const LinkEvent &event : events.waitFor(8, ofE))
      kinds.push_back(event.kind);
    const std::vector<LinkEventKind> expected = {
        LinkEventKind::Arrival,           LinkEventKind::Arrival,           LinkEventKind::MediaConnected,
        LinkEventKind::MediaDisconnected, LinkEventKind::Arrival,           LinkEventKind::MediaConnected,
        LinkEventKind::MediaDisconnected, LinkEventKind::Removal};
    EXPECT_EQ(expected, kinds);
    // Links that were there before the watch started give nothing.
    EXPECT_TRUE(events.waitFor(0, [](const LinkEvent &event) { return event.link == "mvA"; }).empty());
  });
}

struct CardEvent {
  std::u16string name;
  int type;
};

class RecordingListener : public NEB_ICardEventListener {
public:
  void onCardEvent(const WCHAR *pwszAdapterName, int nEventType) override {
    events.add({pwszAdapterName ? pwszAdapterName : u"(null)", nEventType});
  }
  Recorder<CardEvent> events;
};

TEST_F(LinkEvents, SinkHandsDeviceNamesToTheListenerUntilUninitialized) {
  RecordingListener listener;
  runInside([&] {
    NEB_CWmiUtils wmi;
    EXPECT_FALSE(wmi.registerNdisEvents(&listener)); // not initialised
    ASSERT_TRUE(wmi.Initialize());
    ASSERT_TRUE(wmi.registerNdisEvents(&listener));
    EXPECT_FALSE(wmi.registerNdisEvents(&listener)); // already registered
    ASSERT_TRUE(ip({"link", "add", "mvE", "type", "veth", "peer", "name", "mvF"}));
    ASSERT_TRUE(ip({"link", "set", "mvF", "up"}));
    ASSERT_TRUE(ip({"link", "set", "mvE", "up"}));
    auto any = [](const CardEvent &) { return true; };
    std::vector<CardEvent> seen = listener.events.waitFor(5, any);
    // Arrival of both ends, mvF's arrival again as it comes up, then the carrier of both ends.
    ASSERT_GE(seen.size(), 5u);
    int arrivalsOfE = 0, connected = 0;
    for (const CardEvent &event : seen) {
      arrivalsOfE += event.type == 0 && event.name == u"\\DEVICE\\{mvE}";
      if (event.type == 3) {
        ++connected;
        EXPECT_EQ(u"", event.name); // media events name no adapter
      }
    }
    EXPECT_GE(arrivalsOfE, 1);
    listener.events.waitFor(2, [](const CardEvent &event) { return event.type == 3; });
    wmi.Uninitialize();
    size_t before = listener.events.waitFor(0, any).size();
    ASSERT_TRUE(ip({"link", "del", "mvE"}));
    usleep(200 * 1000);
    EXPECT_EQ(before, listener.events.waitFor(0, any).size());
    // A null listener is refused, and the registration stays taken until Uninitialize.
    ASSERT_TRUE(wmi.Initialize());
    EXPECT_FALSE(wmi.registerNdisEvents(nullptr));
    EXPECT_FALSE(wmi.registerNdisEvents(&listener));
    wmi.Uninitialize();
    EXPECT_TRUE(wmi.Initialize());
    EXPECT_TRUE(wmi.registerNdisEvents(&listener));
  });
}

} // namespace
