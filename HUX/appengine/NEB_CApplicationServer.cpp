/*
 * Carries calls both ways between the automation object and tools in other processes. Inwards,
 * addMethods gives the host one body per wire method, which reads the arguments in wire order,
 * calls the object and hands back a closure that writes the results. Outwards, registerTool gives
 * the object a ListenerCaller, whose callbacks become one-way bus messages to the tool. m_tools
 * ties each connection's bus name to the ids it registered, so that forgetConnection and the
 * destructor can unregister them. The serving thread starts after the methods are in place and is
 * joined before the object is released.
 */
#include "NEB_CApplicationServer.h"

#include "NEB_APP_Wire.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

using NEB_APP_wire::Method;

// recordBlock copies the whole record into a block of this fixed size, so a record that outgrew it
// would write past the end; the build stops instead.
static_assert(sizeof(LUM_MMS_TUserInfo) <= NEB_APP_wire::kMemberRecordBytes, "a member record fits its block");

// A member record as it travels: the record's bytes, zeros to the block's size.
std::vector<uint8_t> recordBlock(const LUM_MMS_TUserInfo &member) {
  std::vector<uint8_t> block(NEB_APP_wire::kMemberRecordBytes, 0);
  std::memcpy(block.data(), &member, sizeof member);
  return block;
}

std::string utf8Of(LPCWSTR text) { return com::narrow(reinterpret_cast<LPCOLESTR>(text)); }

// A tool's listener as the object sees it: each call is one message to the object the tool
// exported, sent without waiting for the tool. The results are not examined.
class ListenerCaller final : public NEB_IApplicationListener {
public:
  ListenerCaller(sdbus::IConnection &connection, const std::string &tool, const std::string &path)
      : m_proxy(sdbus::createProxy(connection, tool, path)),
        m_interface(com::local::interfaceNameOf(IID_NEB_IApplicationListener)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (ppv == nullptr)
      return E_POINTER;
    *ppv = nullptr;
    // The two interfaces share the one pointer; a caller that gets it owns the reference added
    // below.
    if (!(riid == IID_IUnknown || riid == IID_NEB_IApplicationListener))
      return E_NOINTERFACE;
    *ppv = static_cast<NEB_IApplicationListener *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the object may be deleted before the return, when
    // m_refs can no longer be read.
    ULONG left = --m_refs;
    if (left == 0)
      delete this;
    return left;
  }

  STDMETHODIMP onMemberUpdate(LUM_MMS_TUserInfo *pMember) override {
    if (pMember == nullptr)
      return E_POINTER;
    std::vector<uint8_t> record = recordBlock(*pMember);
    // Capturing by reference is enough here and in the other callbacks: send runs the closure
    // before it returns.
    return send(NEB_APP_wire::kOnMemberUpdate, [&](sdbus::MethodCall &call) { call << record; });
  }
  STDMETHODIMP onMessage(unsigned int hPeer, char bLocal, LPWSTR pSourceTool, LPWSTR pTargetTool, int nSize,
                         unsigned char *pData) override {
    std::vector<uint8_t> data = bytesOf(pData, nSize);
    // The flag goes as an unsigned byte, since D-Bus has no signed one: a bLocal of -1 travels as
    // 255.
    return send(NEB_APP_wire::kOnMessage, [&](sdbus::MethodCall &call) {
      call << uint32_t(hPeer) << uint8_t(bLocal) << utf8Of(pSourceTool) << utf8Of(pTargetTool) << data;
    });
  }
  STDMETHODIMP onFiles(unsigned int hPeer, char bFlag, LPWSTR pSourceTool, LPWSTR pTargetTool, unsigned int hTransfer,
                       LPWSTR pFileName, unsigned int nFileSize, int nReserved, int nSize,
                       unsigned char *pData) override {
    std::vector<uint8_t> data = bytesOf(pData, nSize);
    return send(NEB_APP_wire::kOnFiles, [&](sdbus::MethodCall &call) {
      call << uint32_t(hPeer) << uint8_t(bFlag) << utf8Of(pSourceTool) << utf8Of(pTargetTool) << uint32_t(hTransfer)
           << utf8Of(pFileName) << uint32_t(nFileSize) << int32_t(nReserved) << data;
    });
  }
  STDMETHODIMP onFileControl(unsigned int hTransfer, unsigned int hPeer, char bFlag, LPWSTR pFirstName,
                             LPWSTR pSecondName, LUM_VREN_EFtStatus eStatus, float fDone) override {
    return send(NEB_APP_wire::kOnFileControl, [&](sdbus::MethodCall &call) {
      // D-Bus has no single-precision type, so the fraction is widened to double.
      call << uint32_t(hTransfer) << uint32_t(hPeer) << uint8_t(bFlag) << utf8Of(pFirstName) << utf8Of(pSecondName)
           << int32_t(eStatus) << double(fDone);
    });
  }

private:
  ~ListenerCaller() = default;

  static std::vector<uint8_t> bytesOf(const unsigned char *data, int size) {
    // A null pointer or a size of 0 or less gives an empty block; a negative size must not reach
    // the range constructor below.
    if (data == nullptr || size <= 0)
      return {};
    return std::vector<uint8_t>(data, data + size);
  }

  // Builds the message, lets fill append the arguments and sends it. S_OK means that the message
  // was handed over, not that the tool handled it.
  template <typename Fill> HRESULT send(const Method &method, Fill &&fill) {
    try {
      sdbus::MethodCall call = m_proxy->createMethodCall(m_interface, method.name);
      // Must be set before the call goes out: otherwise callMethod would wait for the tool to
      // answer.
      call.dontExpectReply();
      fill(call);
      m_proxy->callMethod(call);
      return S_OK;
    } catch (const sdbus::Error &) {
      return RPC_E_DISCONNECTED; // the tool has gone; its registration goes with its connection
    }
  }

  // Starts at 1, the reference of whoever creates the object; registerTool gives that one up once
  // the object has had its chance to take its own.
  std::atomic<ULONG> m_refs{1};
  std::unique_ptr<sdbus::IProxy> m_proxy;
  std::string m_interface;
};

} // namespace

NEB_CApplicationServer::NEB_CApplicationServer(NEB_IApplication *application)
    : m_pApplication(application), m_host(CLSID_NEB_CApplication, com::local::Bus::Session) {
  m_pApplication->AddRef();
}

NEB_CApplicationServer::~NEB_CApplicationServer() {
  // Serving ends and its thread is joined first, so no method body is still using the object while
  // the tools are unregistered and the reference is dropped.
  m_host.stop();
  if (m_loop.joinable())
    m_loop.join();
  // The listeners' callers use the host's connection: they go before it does.
  std::map<std::string, std::vector<int>> tools;
  {
    // The table is emptied under the lock, but the calls into the object are made without it, as
    // in forgetConnection.
    std::lock_guard guard(m_lock);
    tools.swap(m_tools);
  }
  for (const auto &entry : tools)
    for (int id : entry.second)
      m_pApplication->unregisterTool(id);
  m_pApplication->Release();
}

HRESULT NEB_CApplicationServer::start() {
  HRESULT hr = m_host.connect();
  // No thread exists yet on this path, which is why the destructor tests joinable before it joins.
  if (FAILED(hr))
    return hr;
  addMethods();
  m_host.onClientGone([this](const std::string &connection) { forgetConnection(connection); });
  m_loop = std::thread([this] { m_host.run(); });
  return S_OK;
}

void NEB_CApplicationServer::forgetConnection(const std::string &connection) {
  std::vector<int> ids;
  {
    std::lock_guard guard(m_lock);
    // A connection that registered nothing has no entry, and there is nothing to undo.
    auto found = m_tools.find(connection);
    if (found == m_tools.end())
      return;
    ids.swap(found->second);
    m_tools.erase(found);
  }
  // Ids are never reused: one the tool unregistered itself, or that a newer registration under
  // its name replaced, is no longer there and nothing happens.
  for (int id : ids)
    m_pApplication->unregisterTool(id);
}

HRESULT NEB_CApplicationServer::registerTool(sdbus::MethodCall &call, com::local::LocalServerHost::OutValues &outs) {
  std::string name;
  sdbus::ObjectPath path;
  int32_t first = 0, second = 0;
  call >> name >> path >> first >> second;
  // The tool's bus name comes from the message itself, not from its arguments; it is both the
  // listener's address and the key in m_tools.
  std::string tool = call.getSender();
  ListenerCaller *listener = nullptr;
  try {
    listener = new ListenerCaller(m_host.connection(), tool, path);
  } catch (const sdbus::Error &) {
    // A path or name for which sdbus cannot make a proxy is refused before the object hears of the
    // tool.
    return E_INVALIDARG;
  }
  std::u16string wide = com::widen(name);
  int id = -1;
  HRESULT hr = m_pApplication->registerTool(reinterpret_cast<LPWSTR>(&wide[0]), listener, first, second, &id);
  // If the object kept no reference, as after a refusal, this deletes the listener.
  listener->Release();
  if (FAILED(hr))
    return hr;
  {
    std::lock_guard guard(m_lock);
    // Recorded only after success, so the initial -1 never enters the table. A tool that registers
    // twice has both ids under its one connection.
    m_tools[tool].push_back(id);
  }
  // The id is captured by value because the closure outlives this function's locals.
  outs = [id](sdbus::MethodReply &reply) { reply << int32_t(id); };
  return S_OK;
}

void NEB_CApplicationServer::addMethods() {
  using Outs = com::local::LocalServerHost::OutValues;
  REFIID iid = IID_NEB_IApplication;
  auto add = [&](const Method &method, std::function<HRESULT(sdbus::MethodCall &, Outs &)> body) {
    m_host.addMethod(iid, method.name, method.in, method.out, std::move(body));
  };
  // The bodies hold this plain pointer without a reference of their own; the server's reference
  // covers them until the loop has ended.
  NEB_IApplication *app = m_pApplication;
  add(NEB_APP_wire::kGetVersion, [app](sdbus::MethodCall &, Outs &outs) {
    int major = 0, minor = 0;
    HRESULT hr = app->getVersion(&major, &minor);
    outs = [major, minor](sdbus::MethodReply &reply) { reply << int32_t(major) << int32_t(minor); };
    return hr;
  });
  add(NEB_APP_wire::kPostCommand, [app](sdbus::MethodCall &call, Outs &) {
    int32_t command = 0, number = 0;
    std::vector<int32_t> values;
    call >> command >> number >> values;
    // The values that came are the count; a number of 0 or less stands without values.
    if (number > 0)
      number = int32_t(values.size());
    return app->postCommand(command, number, values.empty() ? nullptr : values.data());
  });
  add(NEB_APP_wire::kGetMembers, [app](sdbus::MethodCall &, Outs &outs) {
    int count = 0;
    LUM_MMS_TUserInfo *records = nullptr;
    HRESULT hr = app->getMembers(&count, &records);
    if (FAILED(hr))
      return hr;
    std::vector<std::vector<uint8_t>> list;
    for (int i = 0; i < count; ++i)
      list.push_back(recordBlock(records[i]));
    // The object allocated the array and the caller frees it, once the records are copied into
    // blocks.
    CoTaskMemFree(records);
    outs = [list = std::move(list)](sdbus::MethodReply &reply) { reply << list; };
    return hr;
  });
  // Goes through the server rather than straight to the object, because the connection's table
  // must learn the new id.
  add(NEB_APP_wire::kRegisterTool,
      [this](sdbus::MethodCall &call, Outs &outs) { return registerTool(call, outs); });
  add(NEB_APP_wire::kUnregisterTool, [app](sdbus::MethodCall &call, Outs &) {
    int32_t id = 0;
    call >> id;
    return app->unregisterTool(id);
  });
  add(NEB_APP_wire::kSendMessage, [app](sdbus::MethodCall &call, Outs &) {
    int32_t id = 0;
    uint32_t peer = 0;
    std::string target;
    std::vector<uint8_t> data;
    call >> id >> peer >> target >> data;
    std::u16string wide = com::widen(target);
    // An empty block still names data: the object refuses null.
    unsigned char empty = 0;
    return app->sendMessage(id, peer, reinterpret_cast<LPWSTR>(&wide[0]), int(data.size()),
                            data.empty() ? &empty : data.data());
  });
  add(NEB_APP_wire::kSendFiles, [app](sdbus::MethodCall &call, Outs &outs) {
    int32_t id = 0;
    uint32_t peer = 0;
    std::string target, path;
    std::vector<uint8_t> data;
    call >> id >> peer >> target >> path >> data;
    std::u16string wideTarget = com::widen(target), widePath = com::widen(path);
    unsigned int transfer = 0;
    // Unlike in sendMessage, an empty block is passed here as null with size 0.
    HRESULT hr = app->sendFiles(id, peer, reinterpret_cast<LPWSTR>(&wideTarget[0]),
                                reinterpret_cast<LPWSTR>(&widePath[0]), int(data.size()),
                                data.empty() ? nullptr : data.data(), &transfer);
    outs = [transfer](sdbus::MethodReply &reply) { reply << uint32_t(transfer); };
    return hr;
  });
  add(NEB_APP_wire::kFileControl, [app](sdbus::MethodCall &call, Outs &outs) {
    int32_t id = 0, code = 0, result = 0;
    uint32_t transfer = 0, second = 0;
    // The result is read as well as returned: the value the tool sent is what the object finds in
    // it on entry.
    call >> id >> transfer >> second >> code >> result;
    HRESULT hr = app->fileControl(id, transfer, second, LUM_VREN_EFtControlCodes(code), &result);
    outs = [result](sdbus::MethodReply &reply) { reply << int32_t(result); };
    return hr;
  });
}
