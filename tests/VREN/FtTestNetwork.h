// In-process stand-ins for the network around file transfer engines: each engine's
// outgoing service messages are carried, byte for byte, to the engine of the peer they
// are addressed to and delivered there on a thread of that connection (as a socket
// thread would), and each engine's statuses and requests reach a recording test service
// that stores finished entries in a target folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CFileTransferMgr.h"
#include "DeviceHome.h"
#include "TempDir.h"
#include "LUM_CApp.h"
#include "LUM_CArray.h"
#include "LUM_CMessage.h"
#include "LUM_CString.h"
#include "LUM_CThread.h"

namespace fttest {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

inline std::string text(const LUM_CString &value) { return std::string((const char *)value.mb_str()); }
inline LUM_CString lum(const std::string &value) { return LUM_CString(value.c_str()); }
inline Bytes bytesOf(const LUM_CMessage &message) { return Bytes(message.data(), message.data() + message.size()); }
inline LUM_CMessage messageOf(const Bytes &bytes) {
  LUM_CMessage message;
  if (!bytes.empty())
    message.push(bytes.data(), (unsigned int)bytes.size());
  return message;
}

// One FtTransferMsg as it left an engine: its handle, event code and the payload left.
struct Frame {
  unsigned long seq = 0; // order among all engines' sends
  LUM_VREN_HUid to = 0;
  int kind = 0;
  unsigned int handle = 0;
  int event = 0;
  Bytes payload; // without kind, handle and event
  Bytes whole;   // the engine's message before the service envelope
  std::thread::id thread; // the thread that sent it
};

inline Frame parseFrame(LUM_VREN_HUid to, const Bytes &bytes) {
  Frame frame;
  frame.to = to;
  frame.whole = bytes;
  LUM_CMessage message = messageOf(bytes);
  frame.kind = message.size() > 0 ? message.popByte() : 0;
  if (frame.kind == 2) {
    frame.handle = message.popUnsigned();
    frame.event = message.size() > 0 ? message.popByte() : 0;
  }
  frame.payload = bytesOf(message);
  return frame;
}

struct Status {
  unsigned int handle;
  LUM_VREN_HUid huid;
  bool receiving;
  int item;
  std::string name;
  std::string path;
  bool isFolder;
  int status;
  float fraction;
};

struct Request {
  unsigned int handle;
  LUM_VREN_HUid huid;
  std::string text;
  std::vector<LUM_VREN_TFtFileInfo> items;
  bool compress;
  int tag;
  Bytes attached;
};

class Engine;

// A service of one device: keeps everything it hears and stores finished entries.
class Recorder {
public:
  explicit Recorder(fs::path target) : m_target(std::move(target)) { fs::create_directories(m_target); }

  // What the service answers to an offer; default: ACCEPT at once.
  std::function<void(Engine &, const Request &)> onRequest;
  // The answer to FILE_FINISHED at the receiver after storing; default 0.
  std::function<int(const Status &)> finishedAnswer;
  // Called for every status, after it is recorded, on the transfer's thread.
  std::function<void(Engine &, const Status &)> onStatus;

  void request(Engine &engine, const Request &request);
  int status(Engine &engine, const Status &status);

  std::vector<Status> statuses() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_statuses;
  }
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
  }
  int count(int status, int handle = -1) {
    std::lock_guard<std::mutex> guard(m_lock);
    int n = 0;
    for (const Status &s : m_statuses)
      n += s.status == status && (handle < 0 || s.handle == (unsigned)handle);
    return n;
  }
  // Polls, so that conditions on things other than statuses are seen too.
  bool waitFor(const std::function<bool()> &done, int milliseconds = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool waitForStatus(int status, int times = 1, int milliseconds = 5000) {
    return waitFor([&] { return count(status) >= times; }, milliseconds);
  }
  const fs::path &target() const { return m_target; }

private:
  void store(const Status &status);

  fs::path m_target;
  std::mutex m_lock;
  std::vector<Status> m_statuses;
  std::vector<Request> m_requests;
};

// A file transfer engine whose messages travel through a Network.
class Network;

class Engine : public CFileTransferMgr {
public:
  Engine(Network &network, std::string name, Recorder &recorder)
      : CFileTransferMgr(nullptr), m_network(network), m_name(std::move(name)), m_recorder(recorder) {}
  ~Engine() override { shutdown(); }

  int sendMsg(LUM_VREN_HUid huid, int source, int destination, LUM_CMessage &message) override;
  int notifySvcFileTransferRequest(int, unsigned int handle, LUM_VREN_HUid huid, bool, const LUM_CString &offerText,
                                   LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress, int tag,
                                   LUM_CMessage &attached) override {
    Request request{handle, huid, text(offerText), {}, compress, tag, bytesOf(attached)};
    for (int i = 0; i < items.getNumberOfElements(); ++i)
      request.items.push_back(items[i]);
    m_recorder.request(*this, request);
    return 0;
  }
  int notifySvcFileTransferStatus(int, unsigned int handle, LUM_VREN_HUid huid, bool receiving, int item,
                                  const LUM_CString &name, const LUM_CString &path, bool isFolder,
                                  LUM_VREN_EFtStatus status, float fraction, int &answer) override {
    answer = m_recorder.status(*this, {handle, huid, receiving, item, text(name), text(path), isFolder, status,
                                       fraction});
    return 0;
  }

  // A message of the peer's manager, as the socket thread of its connection hands it on.
  int receive(LUM_VREN_HUid from, LUM_CMessage message) { return onReceiveMessage(from, message, true); }
  int control(unsigned int handle, LUM_VREN_HUid huid, LUM_VREN_EFtControlCodes code) {
    int result = 0;
    return sendFileControl(0, handle, huid, code, result);
  }
  unsigned int offer(const std::vector<LUM_VREN_HUid> &peers, const std::vector<fs::path> &paths,
                     bool compress = false, int *code = nullptr, int tag = 7) {
    LUM_CArray<LUM_VREN_HUid> peerList;
    for (LUM_VREN_HUid peer : peers)
      peerList.add(peer);
    LUM_CArray<LUM_CString> pathList;
    for (const fs::path &path : paths)
      pathList.add(lum(path.string()));
    LUM_CMessage attached;
    attached.pushInt(4242);
    unsigned int handle = 0;
    int result = sendFiles(LUM_VREN_EServiceIds_FTS, LUM_VREN_EServiceIds_FTS, LUM_CString("offer"), peerList,
                           pathList, compress, tag, attached, handle);
    if (code)
      *code = result;
    return handle;
  }
  // Everything this engine sent, in order.
  std::vector<Frame> frames() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frames;
  }
  std::vector<Frame> framesWithEvent(int event) {
    std::vector<Frame> found;
    for (const Frame &frame : frames())
      if (frame.kind == 2 && frame.event == event)
        found.push_back(frame);
    return found;
  }
  const std::string &name() const { return m_name; }

private:
  Network &m_network;
  std::string m_name;
  Recorder &m_recorder;
  std::mutex m_lock;
  std::vector<Frame> m_frames;
};

// Connections between engines. Each engine has an inbox served by a thread of its own;
// a held inbox keeps what arrives until it is released.
class Network {
public:
  ~Network() { stop(); }

  // a knows b as huidOfB, b knows a as huidOfA.
  void connect(Engine &a, LUM_VREN_HUid huidOfB, Engine &b, LUM_VREN_HUid huidOfA) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_routes[{&a, huidOfB}] = {&b, huidOfA};
    m_routes[{&b, huidOfA}] = {&a, huidOfB};
    inbox(a);
    inbox(b);
  }
  // Messages from engine `from` to huid are handed to a test function instead.
  void tap(Engine &from, std::function<void(LUM_VREN_HUid, const Bytes &)> sink) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_taps[&from] = std::move(sink);
  }
  void hold(Engine &engine, bool held) {
    std::unique_lock<std::mutex> routes(m_lock);
    Inbox &box = inbox(engine);
    routes.unlock();
    std::lock_guard<std::mutex> guard(box.lock);
    box.held = held;
    box.changed.notify_all();
  }
  // Delivers one envelope-wrapped message as the service manager would.
  void deliver(Engine &to, LUM_VREN_HUid from, const Bytes &bytes) {
    std::unique_lock<std::mutex> routes(m_lock);
    if (m_stopped)
      return;
    Inbox &box = inbox(to);
    routes.unlock();
    std::lock_guard<std::mutex> guard(box.lock);
    box.queue.push_back({from, bytes});
    box.changed.notify_all();
  }
  // Sends from engine `from` to huid fail, as to a peer whose connection is gone.
  void refuse(Engine &from, LUM_VREN_HUid huid) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_refused.insert({&from, huid});
  }
  // 0, or the service manager's code for a send that failed.
  int route(Engine &from, LUM_VREN_HUid huid, const Bytes &bytes) {
    std::function<void(LUM_VREN_HUid, const Bytes &)> sink;
    std::pair<Engine *, LUM_VREN_HUid> target{nullptr, 0};
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_refused.count({&from, huid}) != 0)
        return LUM_VREN_INVALID_HUID;
      auto tapped = m_taps.find(&from);
      if (tapped != m_taps.end())
        sink = tapped->second;
      auto found = m_routes.find({&from, huid});
      if (found != m_routes.end())
        target = found->second;
    }
    if (sink) {
      sink(huid, bytes);
      return 0;
    }
    if (target.first != nullptr)
      deliver(*target.first, target.second, bytes);
    return 0;
  }
  void stop() {
    std::vector<std::unique_ptr<Inbox>> boxes;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_stopped = true;
      for (auto &entry : m_inboxes)
        boxes.push_back(std::move(entry.second));
      m_inboxes.clear();
    }
    for (auto &box : boxes) {
      {
        std::lock_guard<std::mutex> guard(box->lock);
        box->stopping = true;
        box->held = false;
        box->changed.notify_all();
      }
      box->thread.join();
    }
  }

private:
  struct Inbox {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<LUM_VREN_HUid, Bytes>> queue;
    bool held = false;
    bool stopping = false;
    std::thread thread;
  };

  Inbox &inbox(Engine &engine) {
    std::unique_ptr<Inbox> &box = m_inboxes[&engine];
    if (!box) {
      box = std::make_unique<Inbox>();
      Inbox *raw = box.get();
      raw->thread = std::thread([raw, &engine] { serve(*raw, engine); });
    }
    return *box;
  }
  static void serve(Inbox &box, Engine &engine) {
    for (;;) {
      std::pair<LUM_VREN_HUid, Bytes> next;
      {
        std::unique_lock<std::mutex> guard(box.lock);
        box.changed.wait(guard, [&] { return box.stopping || (!box.held && !box.queue.empty()); });
        if (box.queue.empty() || box.held)
          return;
        next = std::move(box.queue.front());
        box.queue.pop_front();
      }
      LUM_CMessage message = messageOf(next.second);
      unsigned char destination = message.popByte();
      message.popByte(); // source
      // As a socket's worker: what the message handed it to do once it lets go of the
      // socket is done before it reads again.
      LUM_CThread::WorkAfterTurn turn;
      if (destination == LUM_VREN_EServiceIds_VREN_FTS)
        engine.onReceiveMessage(next.first, message, true);
    }
  }

  std::mutex m_lock;
  std::map<std::pair<Engine *, LUM_VREN_HUid>, std::pair<Engine *, LUM_VREN_HUid>> m_routes;
  std::map<Engine *, std::function<void(LUM_VREN_HUid, const Bytes &)>> m_taps;
  std::set<std::pair<Engine *, LUM_VREN_HUid>> m_refused;
  std::map<Engine *, std::unique_ptr<Inbox>> m_inboxes;
  bool m_stopped = false;
};

inline std::atomic<unsigned long> &sendSequence() {
  static std::atomic<unsigned long> sequence{0};
  return sequence;
}

inline int Engine::sendMsg(LUM_VREN_HUid huid, int source, int destination, LUM_CMessage &message) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_frames.push_back(parseFrame(huid, bytesOf(message)));
    m_frames.back().seq = ++sendSequence();
    m_frames.back().thread = std::this_thread::get_id();
  }
  message.pushByte((unsigned char)source);
  message.pushByte((unsigned char)destination);
  return m_network.route(*this, huid, bytesOf(message));
}

inline void Recorder::request(Engine &engine, const Request &request) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.push_back(request);
  }
  if (onRequest)
    onRequest(engine, request);
  else
    engine.control(request.handle, request.huid, LUM_VREN_EFtControlCodes_ACCEPT);
}

inline int Recorder::status(Engine &engine, const Status &status) {
  int answer = 0;
  if (status.receiving && status.status == LUM_VREN_EFtStatus_FILE_FINISHED) {
    store(status);
    if (finishedAnswer)
      answer = finishedAnswer(status);
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_statuses.push_back(status);
  }
  if (getenv("FT_TEST_TRACE"))
    fprintf(stderr, "%s h=%u huid=%u recv=%d item=%d name=%s status=%d answer=%d\n", engine.name().c_str(),
            status.handle, status.huid, status.receiving, status.item, status.name.c_str(), status.status, answer);
  if (onStatus)
    onStatus(engine, status);
  return answer;
}

// Stores an entry below the target folder under its relative name, as a service does.
inline void Recorder::store(const Status &status) {
  std::string relative = status.name;
  for (char &ch : relative)
    if (ch == '\\')
      ch = '/';
  fs::path place = m_target / relative;
  if (status.isFolder) {
    fs::create_directories(place);
    return;
  }
  fs::create_directories(place.parent_path());
  std::error_code ignored;
  fs::copy_file(status.path, place, fs::copy_options::overwrite_existing, ignored);
  fs::remove(status.path, ignored);
}

// A device home for the test process and the application object over it.
class FtEnvironment {
public:
  FtEnvironment() {
    LUM_CApp::getInstance()->initialize();
    LUM_CString folder;
    LUM_CApp::getInstance()->getAppTempDir(folder);
    m_temp = text(folder);
  }
  // The next test's application object takes its folders from that test's home.
  ~FtEnvironment() { LUM_CApp::getInstance()->shutdown(); }
  testsupport::DeviceHome &home() { return m_home; }
  const fs::path &appTemp() const { return m_temp; }
  // Files directly in the application's temporary folder.
  std::vector<std::string> tempFiles() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(m_temp, ignored))
      names.push_back(entry.path().filename().string());
    return names;
  }

private:
  testsupport::DeviceHome m_home;
  fs::path m_temp;
};

inline void writeFile(const fs::path &path, size_t size, unsigned seed = 1) {
  fs::create_directories(path.parent_path());
  std::string data(size, '\0');
  unsigned value = seed;
  for (size_t i = 0; i < size; ++i) {
    value = value * 1103515245u + 12345u;
    data[i] = (char)(value >> 16);
  }
  FILE *file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  if (size > 0)
    fwrite(data.data(), 1, size, file);
  fclose(file);
}

inline std::string readFile(const fs::path &path) {
  std::string data;
  FILE *file = fopen(path.c_str(), "rb");
  if (file == nullptr)
    return "<missing>";
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
    data.append(buffer, got);
  fclose(file);
  return data;
}

// Devices of one test: an engine with its service each, connected through one network.
class FtFixture : public ::testing::Test {
protected:
  struct Device {
    std::unique_ptr<Recorder> service;
    std::unique_ptr<Engine> engine;
  };

  Engine &device(const std::string &name) {
    Device device;
    device.service = std::make_unique<Recorder>(m_work / ("target-" + name));
    device.engine = std::make_unique<Engine>(m_net, name, *device.service);
    m_devices.push_back(std::move(device));
    return *m_devices.back().engine;
  }
  Recorder &service(Engine &engine) {
    for (Device &device : m_devices)
      if (device.engine.get() == &engine)
        return *device.service;
    throw std::logic_error("no such device");
  }
  fs::path source(const std::string &name) const { return m_work / "source" / name; }

  // Every engine is shut down before the network stops, and the network stops before any
  // engine goes, so that no message reaches an engine that is gone.
  void TearDown() override {
    for (Device &device : m_devices)
      device.engine->shutdown();
    m_net.stop();
  }

  FtEnvironment m_env;
  testsupport::TempDir m_work;
  Network m_net;
  std::vector<Device> m_devices;
};

// Builders of what a peer's manager sends.
inline LUM_CMessage offerMessage(const std::vector<LUM_VREN_TFtFileInfo> &items, unsigned int senderHandle,
                                 bool compress = false, int version = 3) {
  LUM_CMessage message;
  message.pushInt(4242); // attached
  message.pushInt(7);    // tag
  message.pushByte(compress ? 1 : 0);
  message.pushUnsigned(senderHandle);
  for (int i = (int)items.size() - 1; i >= 0; --i) {
    message.pushByte(items[i].m_bIsFolder ? 1 : 0);
    message.pushUnsigned(items[i].m_uSize);
    message.pushCString(items[i].m_cName);
  }
  message.pushInt((int)items.size());
  message.pushCString(LUM_CString("offer"));
  message.pushByte(LUM_VREN_EServiceIds_FTS);
  message.pushByte(LUM_VREN_EServiceIds_FTS);
  message.pushInt(version);
  message.pushByte(1);
  return message;
}

inline LUM_VREN_TFtFileInfo item(const std::string &name, unsigned int size, bool isFolder = false) {
  LUM_VREN_TFtFileInfo info;
  info.m_cName = lum(name);
  info.m_uSize = size;
  info.m_bIsFolder = isFolder;
  return info;
}

// Finishes an FtTransferMsg whose payload the caller has pushed.
inline LUM_CMessage &event(LUM_CMessage &message, unsigned int handle, int code) {
  message.pushByte((unsigned char)code);
  message.pushUnsigned(handle);
  message.pushByte(2);
  return message;
}

inline LUM_CMessage fileStart(unsigned int handle, const std::string &name, unsigned long size, const Bytes &data) {
  LUM_CMessage message;
  message.pushByte(0);
  unsigned char *block = message.pushDirty((unsigned int)data.size());
  if (!data.empty())
    memcpy(block, data.data(), data.size());
  message.pushULong(size);
  message.pushCString(lum(name));
  return event(message, handle, VREN_EFtEvent_FILE_START);
}

inline LUM_CMessage dataChunk(unsigned int handle, const Bytes &data, bool asksAcknowledgement = false) {
  LUM_CMessage message;
  message.pushByte(asksAcknowledgement ? 1 : 0);
  unsigned char *block = message.pushDirty((unsigned int)data.size());
  if (!data.empty())
    memcpy(block, data.data(), data.size());
  return event(message, handle, VREN_EFtEvent_DATA);
}

inline LUM_CMessage endOfEntry(unsigned int handle, bool lastOfItem) {
  LUM_CMessage message;
  message.pushByte(lastOfItem ? 1 : 0);
  return event(message, handle, VREN_EFtEvent_END_OF_ENTRY);
}

inline LUM_CMessage bare(unsigned int handle, int code) {
  LUM_CMessage message;
  return event(message, handle, code);
}

// The length of the data block of a FILE_START payload (name, size and block popped).
inline unsigned int fileStartBlock(const Frame &frame) {
  LUM_CMessage message = messageOf(frame.payload);
  LUM_CString name;
  message.popCString(name);
  message.popULong();
  unsigned int length = 0;
  message.popDirty(length);
  return length;
}

inline std::vector<std::string> filesBelow(const fs::path &folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    names.push_back(fs::relative(it->path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace fttest
