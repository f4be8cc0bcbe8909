// The automation sink's reading of peers' tool messages under the sanitizer: every cut of a good
// message, oversized and mistyped ones, fed through the sink's worker, end as errors and touch
// no byte outside the message.
#include "NEB_APP_Messages.h"
#include "NEB_CAppEventSink.h"

#include <gtest/gtest.h>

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

} // namespace
