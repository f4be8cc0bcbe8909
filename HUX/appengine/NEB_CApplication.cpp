/*
 * Serves the tools that reach the client through automation: it keeps each registered tool with
 * its listener and remembers which tool owns which file transfer. Outgoing calls are checked and
 * passed to the sink or posted to the engine's window; the sink's worker comes back through the
 * fire methods, which find tools by name or by transfer and call their listeners. m_mutex guards
 * both tables and is held during sends but not during listener calls. FinalConstruct creates the
 * membership service before the sink, and FinalRelease takes them down in the opposite order.
 */
#include "NEB_CApplication.h"

#include "CAppEngine.h"
#include "COutOfProcCommandInfo.h"
#include "LUM_CError.h"
#include "NEB_APP_Messages.h"
#include "NEB_CAppEventSink.h"
#include "win32_string.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

// One count for all objects in the process; atomic, because getToolCount reads it without a mutex.
std::atomic<int> g_toolCount{0};

void applicationTrace(const char *method, const std::string &text) {
  if ((LUM_CError::getCumulativeTraceMask() & 0x800000) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  LUM_CError::m_pcErrorHandlerGlb->trace(0x800000, LUM_ETraceDirection_INFO, __FILE__, __LINE__, "NEB_CApplication",
                                         method, text.c_str());
}

// Tool names compare without regard to case (ASCII letters).
bool sameName(const std::u16string &a, const std::u16string &b) {
  if (a.size() != b.size())
    return false;
  // Only A to Z are folded, on both sides: "Chat" equals "CHAT", while the two cases of an
  // accented letter differ.
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z')
      x = char16_t(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z')
      y = char16_t(y - u'A' + u'a');
    if (x != y)
      return false;
  }
  return true;
}

std::u16string wideOf(LPCWSTR text) {
  std::u16string out;
  for (; text != nullptr && *text != 0; ++text)
    out += char16_t(*text);
  return out;
}

LUM_CString narrowOf(const std::u16string &text) { return LUM_CString(win32::toUtf8(text).c_str()); }

// Points into the string's own buffer, so the string must outlive the call. An empty string still
// gives a pointer to its terminator, not null.
LPWSTR callText(std::u16string &text) { return reinterpret_cast<LPWSTR>(&text[0]); }

// Holds the object's mutex for a scope.
class MutexHold {
public:
  explicit MutexHold(NEB_CMutex &mutex) : m_mutex(mutex) { m_mutex.get(); }
  ~MutexHold() { m_mutex.release(); }
  MutexHold(const MutexHold &) = delete;
  MutexHold &operator=(const MutexHold &) = delete;

private:
  NEB_CMutex &m_mutex;
};

// Tells fireFileControl when to forget a transfer; a status not listed leaves it in the table for
// later ones.
bool endsTransfer(LUM_VREN_EFtStatus status) {
  switch (status) {
  case LUM_VREN_EFtStatus_CANCELLED:
  case LUM_VREN_EFtStatus_PEER_CANCELLED:
  case LUM_VREN_EFtStatus_TIMED_OUT:
  case LUM_VREN_EFtStatus_CLOSED: // the last status of every transfer, denied and completed ones too
  case LUM_VREN_EFtStatus_CONNECTION_ERROR:
  case LUM_VREN_EFtStatus_FILE_ERROR:
  case LUM_VREN_EFtStatus_PEER_ERROR:
    return true;
  default:
    return false;
  }
}

} // namespace

// Windows gives the same number for the same text throughout the session, so a window that
// registers this name recognises the posted message.
NEB_CApplication::NEB_CApplication() : m_uLaunchCommand(RegisterWindowMessageA("WM_LAUNCH_COMMAND")) {}

int NEB_CApplication::getToolCount() { return g_toolCount.load(); }

HRESULT NEB_CApplication::FinalConstruct() {
  HRESULT result = CoCreateInstance(CLSID_LUM_MMS_CService, nullptr, CLSCTX_INPROC_SERVER, IID_LUM_MMS_IService,
                                    reinterpret_cast<void **>(&m_pMembership));
  if (FAILED(result)) {
    applicationTrace("FinalConstruct", "Failed to create MMS reference: " + std::to_string(unsigned(result) & 0xFFFF));
    m_pMembership = nullptr;
    return result;
  }
  CComObject<NEB_CAppEventSink> *sink = nullptr;
  result = CComObject<NEB_CAppEventSink>::CreateInstance(&sink);
  if (FAILED(result)) {
    applicationTrace("FinalConstruct", "Failed to create app event sink: " + std::to_string(unsigned(result) & 0xFFFF));
    return result;
  }
  // CreateInstance hands the object over with a count of 0. The reference must be taken before
  // activate, which adds one of its own and drops it on failure.
  sink->AddRef();
  m_pSink = sink;
  return m_pSink->activate(this, m_pMembership);
}

void NEB_CApplication::FinalRelease() {
  // Done without the mutex: deactivate waits for the worker, which may be in a fire method that
  // needs the mutex. Once it returns, the worker can no longer touch the tables cleared below.
  if (m_pSink != nullptr) {
    m_pSink->deactivate();
    static_cast<CComObject<NEB_CAppEventSink> *>(m_pSink)->Release();
    m_pSink = nullptr;
  }
  {
    MutexHold hold(m_mutex);
    for (auto &entry : m_tools)
      entry.second.listener->Release();
    g_toolCount -= int(m_tools.size());
    m_tools.clear();
    m_transfers.clear();
  }
  // Released after the sink, since deactivate still uses the service to end its subscription.
  if (m_pMembership != nullptr) {
    m_pMembership->Release();
    m_pMembership = nullptr;
  }
}

STDMETHODIMP NEB_CApplication::getVersion(int *pMajor, int *pMinor) {
  if (pMajor != nullptr)
    *pMajor = 1;
  if (pMinor != nullptr)
    *pMinor = 0;
  return S_OK;
}

STDMETHODIMP NEB_CApplication::postCommand(int nCommand, int nValues, int *pValues) {
  auto *command = new (std::nothrow) COutOfProcCommandInfo;
  if (command == nullptr)
    return E_OUTOFMEMORY;
  command->m_nCommand = nCommand;
  // A number of 0 or less stays as it is, without values: the main window reads a negative one
  // as "every user".
  command->m_nValues = nValues > 0 && pValues == nullptr ? 0 : nValues;
  command->m_pValues = nullptr;
  // Copied because pValues belongs to the caller and the window handles the posted message later.
  // A count of 3 with a null pValues has become 0 by now, while -1 is still -1.
  if (command->m_nValues > 0) {
    command->m_pValues = new int[size_t(command->m_nValues)];
    std::memcpy(command->m_pValues, pValues, sizeof(int) * size_t(command->m_nValues));
  }
  CAppEngine *engine = CAppEngine::getInstance();
  HWND window = engine != nullptr ? engine->GetSafeHwnd() : nullptr;
  // After a successful post the command belongs to the window; otherwise it is deleted here. The
  // tool gets S_OK in both cases.
  if (window == nullptr || !::PostMessageA(window, m_uLaunchCommand, reinterpret_cast<WPARAM>(command), 0))
    delete command;
  return S_OK;
}

// Gives the local user's record first and then one for each online user: two online users make a
// block of three and a count of 3. A failure after the pointer check leaves the outputs at 0 and
// null.
STDMETHODIMP NEB_CApplication::getMembers(int *pCount, LUM_MMS_TUserInfo **ppMembers) {
  if (pCount == nullptr || ppMembers == nullptr)
    return E_POINTER;
  *pCount = 0;
  *ppMembers = nullptr;
  if (m_pMembership == nullptr)
    return E_FAIL;
  int count = 0;
  unsigned int *ids = nullptr;
  HRESULT result = m_pMembership->getOnlineUsers(&count, &ids);
  if (FAILED(result)) {
    CoTaskMemFree(ids);
    return result;
  }
  if (count < 0)
    count = 0;
  auto *block = static_cast<LUM_MMS_TUserInfo *>(CoTaskMemAlloc(sizeof(LUM_MMS_TUserInfo) * size_t(count + 1)));
  if (block == nullptr) {
    CoTaskMemFree(ids);
    return E_OUTOFMEMORY;
  }
  std::memset(static_cast<void *>(block), 0, sizeof(LUM_MMS_TUserInfo) * size_t(count + 1));
  result = m_pMembership->getUserInfo(&block[0]);
  // The first failure ends the loop and the whole block is freed below, so the caller gets a full
  // list or none.
  for (int i = 0; i < count && SUCCEEDED(result); ++i)
    result = m_pMembership->getRemoteUserInfo(ids[i], &block[i + 1]);
  CoTaskMemFree(ids);
  if (FAILED(result)) {
    CoTaskMemFree(block);
    return result;
  }
  *pCount = count + 1;
  *ppMembers = block;
  return S_OK;
}

// Called with the mutex held. Drops the reference registerTool took. The tool's transfers stay in
// m_transfers; fireFileControl discards their events and erases each at its last status.
void NEB_CApplication::removeTool(int id) {
  auto found = m_tools.find(id);
  if (found == m_tools.end())
    return;
  found->second.listener->Release();
  m_tools.erase(found);
  --g_toolCount;
}

// Called with the mutex held; the pointer is good only while the mutex is held and the entry stays
// in the table.
NEB_CApplication::Tool *NEB_CApplication::findTool(int id) {
  auto found = m_tools.find(id);
  return found == m_tools.end() ? nullptr : &found->second;
}

STDMETHODIMP NEB_CApplication::registerTool(LPWSTR pName, NEB_IApplicationListener *pListener, int nFirst,
                                            int nSecond, int *pToolId) {
  if (pName == nullptr || pListener == nullptr || pToolId == nullptr)
    return E_POINTER;
  MutexHold hold(m_mutex);
  std::u16string name = wideOf(pName);
  // A name has one owner: registering "CHAT" removes an earlier "Chat". The iterator moves on
  // before removeTool erases the entry, which would otherwise invalidate it.
  for (auto at = m_tools.begin(); at != m_tools.end();) {
    int id = at->first;
    bool same = sameName(at->second.name, name);
    ++at;
    if (same)
      removeTool(id);
  }
  Tool tool;
  tool.name = name;
  tool.listener = pListener;
  pListener->AddRef();
  tool.first = nFirst;
  tool.second = nSecond;
  // Ids count up, so a call with a replaced tool's old id does not reach its successor.
  tool.id = m_nNextToolId++;
  m_tools[tool.id] = tool;
  ++g_toolCount;
  *pToolId = tool.id;
  return S_OK;
}

STDMETHODIMP NEB_CApplication::unregisterTool(int nToolId) {
  MutexHold hold(m_mutex);
  removeTool(nToolId);
  return S_OK;
}

// A middleware failure reaches the tool as its code in facility 4: a tool must learn that its
// message did not leave.
STDMETHODIMP NEB_CApplication::sendMessage(int nToolId, unsigned int hPeer, LPWSTR pTargetTool, int nSize,
                                           unsigned char *pData) {
  MutexHold hold(m_mutex);
  // Data is required even at size 0, unlike in sendFiles, which accepts null there.
  if (pData == nullptr || pTargetTool == nullptr)
    return E_POINTER;
  // 10000 bytes pass; 10001 gives 0x80040001, and an unknown tool id below gives 0x80040000.
  if (nSize < 0 || unsigned(nSize) > NEB_TOOL_DATA_MAX)
    return HRESULT(0x80040001u);
  Tool *tool = findTool(nToolId);
  if (tool == nullptr)
    return HRESULT(0x80040000u);
  int sent = m_pSink != nullptr
                 ? m_pSink->sendMessage(narrowOf(tool->name), hPeer, narrowOf(wideOf(pTargetTool)), unsigned(nSize),
                                        pData)
                 : 1;
  // 0 means sent. A middleware code of 5 becomes 0x80040005; a null sink counts as code 1.
  return sent == 0 ? S_OK : HRESULT(unsigned(sent) | 0x80040000u);
}

STDMETHODIMP NEB_CApplication::sendFiles(int nToolId, unsigned int hPeer, LPWSTR pTargetTool, LPWSTR pFilePath,
                                         int nSize, unsigned char *pData, unsigned int *phTransfer) {
  MutexHold hold(m_mutex);
  if (pTargetTool == nullptr || pFilePath == nullptr || phTransfer == nullptr)
    return E_POINTER;
  if (nSize < 0 || unsigned(nSize) > NEB_TOOL_DATA_MAX || (nSize > 0 && pData == nullptr))
    return HRESULT(0x80040001u);
  Tool *tool = findTool(nToolId);
  if (tool == nullptr)
    return HRESULT(0x80040000u);
  unsigned int transfer = 0;
  int sent = m_pSink != nullptr ? m_pSink->sendFiles(narrowOf(tool->name), hPeer, narrowOf(wideOf(pTargetTool)),
                                                     narrowOf(wideOf(pFilePath)), unsigned(nSize), pData, transfer)
                                : 1;
  if (sent != 0)
    return HRESULT(unsigned(sent) | 0x80040000u);
  *phTransfer = transfer;
  // Makes the tool the owner, which fileControl checks and fireFileControl routes by. The mutex is
  // held since before the send, so an early status event waits in fireFileControl until this entry
  // exists.
  m_transfers[transfer] = nToolId;
  return S_OK;
}

STDMETHODIMP NEB_CApplication::fileControl(int nToolId, unsigned int hTransfer, unsigned int hSecond,
                                           LUM_VREN_EFtControlCodes eCode, int *pResult) {
  MutexHold hold(m_mutex);
  if (pResult == nullptr)
    return E_POINTER;
  // Only the owner's call goes through. For another tool or a finished transfer *pResult stays as
  // it was and the answer is still S_OK.
  auto found = m_transfers.find(hTransfer);
  if (found != m_transfers.end() && found->second == nToolId && m_pSink != nullptr)
    m_pSink->sendFileControl(hTransfer, hSecond, eCode, *pResult);
  return S_OK;
}

// The fires look the tools up under the mutex and call their listeners without it: a listener
// may wait on a thread that itself waits for the object (a tool's listener on the bus is reached
// through the connection whose thread serves that tool's own calls into the object).

std::vector<int> NEB_CApplication::toolIds(const std::u16string *name) {
  // Gives ids rather than pointers, since an entry may go once the mutex is released; a null name
  // selects every tool.
  MutexHold hold(m_mutex);
  std::vector<int> ids;
  for (auto &entry : m_tools)
    if (name == nullptr || sameName(entry.second.name, *name))
      ids.push_back(entry.first);
  return ids;
}

NEB_IApplicationListener *NEB_CApplication::holdListener(int id) {
  MutexHold hold(m_mutex);
  Tool *tool = findTool(id);
  if (tool == nullptr)
    return nullptr;
  // The reference is taken under the mutex, so an unregisterTool on another thread cannot drop the
  // last one during the call. The caller releases it.
  tool->listener->AddRef();
  return tool->listener;
}

void NEB_CApplication::fireMemberUpdate(LUM_MMS_TUserInfo &member) {
  // A listener may register or unregister tools from inside its call: each is looked up again.
  for (int id : toolIds(nullptr)) {
    NEB_IApplicationListener *listener = holdListener(id);
    if (listener == nullptr)
      continue;
    listener->onMemberUpdate(&member);
    listener->Release();
  }
}

void NEB_CApplication::fireMessage(unsigned int peer, unsigned char local, const std::u16string &source,
                                   const std::u16string &target, const std::vector<unsigned char> &data) {
  // registerTool keeps names unique, so at most one id comes back; with no match the message is
  // dropped.
  for (int id : toolIds(&target)) {
    NEB_IApplicationListener *listener = holdListener(id);
    if (listener == nullptr)
      continue;
    // The interface takes writable buffers, so the listener gets copies. Empty data goes out as
    // null with size 0.
    std::u16string from = source, to = target;
    std::vector<unsigned char> copy = data;
    listener->onMessage(peer, char(local), callText(from), callText(to), int(copy.size()),
                        copy.empty() ? nullptr : copy.data());
    listener->Release();
  }
}

void NEB_CApplication::fireFiles(unsigned int peer, char flag, const std::u16string &source,
                                 const std::u16string &target, unsigned int transfer, const std::u16string &fileName,
                                 unsigned int fileSize, const std::vector<unsigned char> &data) {
  for (int id : toolIds(&target)) {
    NEB_IApplicationListener *listener = nullptr;
    {
      MutexHold hold(m_mutex);
      Tool *tool = findTool(id);
      if (tool == nullptr)
        continue;
      // Recorded before the listener is called, so that it can already use fileControl from inside
      // onFiles.
      m_transfers[transfer] = id;
      listener = tool->listener;
      listener->AddRef();
    }
    std::u16string from = source, to = target, name = fileName;
    std::vector<unsigned char> copy = data;
    listener->onFiles(peer, flag, callText(from), callText(to), transfer, callText(name), fileSize, 0,
                      int(copy.size()), copy.empty() ? nullptr : copy.data());
    listener->Release();
  }
}

void NEB_CApplication::fireFileControl(unsigned int transfer, unsigned int peer, char flag, const std::u16string &first,
                                       const std::u16string &second, LUM_VREN_EFtStatus status, float fraction) {
  NEB_IApplicationListener *listener = nullptr;
  {
    MutexHold hold(m_mutex);
    auto found = m_transfers.find(transfer);
    if (found == m_transfers.end())
      return;
    // Looked up before the erase, which would invalidate found.
    Tool *tool = findTool(found->second);
    // The last status is still delivered after the erase, but a fileControl made from inside that
    // callback no longer finds the transfer.
    if (endsTransfer(status))
      m_transfers.erase(found);
    if (tool == nullptr)
      return;
    listener = tool->listener;
    listener->AddRef();
  }
  std::u16string a = first, b = second;
  listener->onFileControl(transfer, peer, flag, callText(a), callText(b), status, fraction);
  listener->Release();
}

size_t NEB_CApplication::transferCount() {
  MutexHold hold(m_mutex);
  return m_transfers.size();
}
