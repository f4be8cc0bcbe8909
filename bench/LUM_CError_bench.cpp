// Tracing is called everywhere: a trace nobody listens to must cost next to nothing, and
// one that reaches a client must not be dominated by text building.
#include <benchmark/benchmark.h>

#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "LUM_CString.h"

namespace {

class NullClient : public LUM_CErrorClient {
public:
  // Handing the text to DoNotOptimize keeps the compiler from dropping it as unused.
  void onTraceMessage(const LUM_CString &text, unsigned int) override { benchmark::DoNotOptimize(text.c_str()); }
};

void BM_TraceNobodyListens(benchmark::State &state) {
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  // Set once outside the loop, so that the loop times trace() alone.
  handler->setTraceMask(0);
  for (auto _ : state)
    benchmark::DoNotOptimize(handler->trace(0x10, 2, "LUM/src/CThread/portable/LUM_CThread", 120, "LUM_CThread",
                                            "onTimeSlice", "tick"));
}
BENCHMARK(BM_TraceNobodyListens);

void BM_TraceToOneClient(benchmark::State &state) {
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  NullClient client;
  // The value matches the first argument of trace() below; change both together, or the loop may
  // no longer time a delivered trace.
  handler->addClient(&client, 0x10);
  for (auto _ : state)
    benchmark::DoNotOptimize(handler->trace(0x10, 2, "LUM/src/CThread/portable/LUM_CThread", 120, "LUM_CThread",
                                            "onTimeSlice", "tick"));
  // The client lives on this function's stack, so the global handler has to let go of it before
  // the return.
  handler->removeClient(&client);
}
BENCHMARK(BM_TraceToOneClient);

void BM_StringMessageBuilding(benchmark::State &state) {
  // Made outside the loop, so that its construction is not timed with the joining.
  const LUM_CString className("LUM_CFile");
  for (auto _ : state) {
    LUM_CString text = LUM_CString("Could not open ") + className + " (" + 5 + ") at offset " + 4096u;
    benchmark::DoNotOptimize(text.c_str());
  }
}
BENCHMARK(BM_StringMessageBuilding);

} // namespace
