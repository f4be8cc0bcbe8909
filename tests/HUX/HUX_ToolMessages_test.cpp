// The automation sink's reading of peers' tool messages under the sanitizer: every cut of a good
// message, oversized and mistyped ones, fed through the sink's worker, end as errors and touch
// no byte outside the message. And the automation object's tool table while its listeners
// change it from inside their calls.
#include "NEB_APP_Messages.h"
#include "NEB_CAppEventSink.h"
#include "NEB_CApplication.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

LUM_CMessage goodMessage(NEB_EToolMessageType type) {
  std::vector<unsigned char> data(40, 3);
  LUM_CMessage message;
  NEB_APP_buildToolMessage(message, type, "Pen", "Draw", data.data(), unsigned(data.size()));
  return message;
}

TEST(ToolMessageReader, EveryCutOfAGoodMessageIsAnError) {
  LUM_CMessage good = goodMessage(NEB_EToolMessageType_MESSAGE);
  for (unsigned int keep = 0; keep < good.size(); ++keep) {
    LUM_CMessage cut;
    if (keep > 0)
      cut.push(good.data() + good.size() - keep, keep);
    NEB_TToolMessage read;
    int detail = 0;
    EXPECT_NE(NEB_EToolRead_OK, NEB_APP_readToolMessage(cut, NEB_EToolMessageType_MESSAGE, read, detail)) << keep;
  }
  LUM_CMessage whole = good;
  NEB_TToolMessage read;
  int detail = 0;
  ASSERT_EQ(NEB_EToolRead_OK, NEB_APP_readToolMessage(whole, NEB_EToolMessageType_MESSAGE, read, detail));
  EXPECT_EQ(40u, read.data.size());
}

// The sink's worker without an automation object: whatever a peer sends is read and dropped.
TEST(ToolMessageReader, TheSinksWorkerReadsHostileInputSafely) {
  CComObject<NEB_CAppEventSink> *sink = nullptr;
  ASSERT_EQ(S_OK, CComObject<NEB_CAppEventSink>::CreateInstance(&sink));
  sink->AddRef();
  sink->start();
  LUM_CMessage good = goodMessage(NEB_EToolMessageType_MESSAGE);
  for (unsigned int keep = 0; keep <= good.size(); ++keep) {
    LUM_CMessage cut;
    if (keep > 0)
      cut.push(good.data() + good.size() - keep, keep);
    sink->onReceiveMsg(7, NEB_CAppEventSink::SERVICE_ID, cut, true);
  }
  LUM_CMessage offer = goodMessage(NEB_EToolMessageType_OFFER);
  for (unsigned int keep = 0; keep <= offer.size(); ++keep) {
    LUM_CMessage cut;
    if (keep > 0)
      cut.push(offer.data() + offer.size() - keep, keep);
    LUM_CArray<LUM_VREN_TFtFileInfo> items;
    LUM_VREN_TFtFileInfo item;
    item.m_cName = "a.bin";
    item.m_uSize = 5;
    item.m_bIsFolder = keep % 2 == 1;
    items.add(item);
    sink->onFileTransferRequest(9, 7, true, "offer", items, false, 0, cut);
  }
  LUM_CArray<LUM_VREN_TFtFileInfo> none;
  LUM_CMessage empty;
  sink->onFileTransferRequest(9, 7, true, "offer", none, false, 0, empty);
  int answer = 1;
  sink->onFileTransferStatus(9, 7, true, 0, "a", "b", false, LUM_VREN_EFtStatus_CLOSED, 1.0f, answer);
  EXPECT_EQ(0, answer);
  sink->stop(); // takes every queued message first
  sink->Release();
}

// A tool's listener whose member update runs an action (it may unregister tools).
class MemberListener : public NEB_IApplicationListener {
public:
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    *object = iid == IID_IUnknown || iid == IID_NEB_IApplicationListener ? this : nullptr;
    if (*object == nullptr)
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++references); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--references); }
  STDMETHODIMP onMemberUpdate(LUM_MMS_TUserInfo *) override {
    ++updates;
    if (inside)
      inside();
    return S_OK;
  }
  STDMETHODIMP onMessage(unsigned int, char, LPWSTR, LPWSTR, int, unsigned char *) override { return S_OK; }
  STDMETHODIMP onFiles(unsigned int, char, LPWSTR, LPWSTR, unsigned int, LPWSTR, unsigned int, int, int,
                       unsigned char *) override {
    return S_OK;
  }
  STDMETHODIMP onFileControl(unsigned int, unsigned int, char, LPWSTR, LPWSTR, LUM_VREN_EFtStatus, float) override {
    return S_OK;
  }
  int references = 0, updates = 0;
  std::function<void()> inside;
};

// Listeners that unregister tools, their own and the next one's, while a member update is handed
// round: the tools still registered hear it once, the ones gone never, and no listener is
// released while it is being called.
TEST(ToolTable, ListenersUnregisterToolsWhileAMemberUpdateGoesRound) {
  // the table alone: the object as it is before it reaches the membership service
  auto *app = new CComObject<NEB_CApplication>();
  app->AddRef();
  MemberListener listeners[4];
  int ids[4] = {};
  for (int i = 0; i < 4; ++i) {
    std::u16string name = u"Tool" + std::u16string(1, char16_t('A' + i));
    ASSERT_EQ(S_OK, app->registerTool(reinterpret_cast<LPWSTR>(&name[0]), &listeners[i], 1, 2, &ids[i]));
  }
  listeners[0].inside = [&] { app->unregisterTool(ids[0]); };
  listeners[1].inside = [&] {
    app->unregisterTool(ids[1]);
    app->unregisterTool(ids[2]);
    EXPECT_GT(listeners[1].references, 0) << "the listener being called is held until its call returns";
  };
  LUM_MMS_TUserInfo member{};
  app->fireMemberUpdate(member);
  EXPECT_EQ(1, listeners[0].updates);
  EXPECT_EQ(1, listeners[1].updates);
  EXPECT_EQ(0, listeners[2].updates) << "unregistered before its turn";
  EXPECT_EQ(1, listeners[3].updates);
  app->fireMemberUpdate(member);
  EXPECT_EQ(1, listeners[0].updates);
  EXPECT_EQ(2, listeners[3].updates);
  app->Release();
  for (const MemberListener &listener : listeners)
    EXPECT_EQ(0, listener.references);
}

} // namespace
