// Receiver of trace texts (the debug service registers one to relay traces to peers).
// Registered with LUM_CError::addClient; owned by whoever registers it.
#pragma once

class LUM_CString;

class LUM_CErrorClient {
public:
  // text: the short trace text; mask: the mask bits of the trace call.
  // Called on the tracing thread, outside the handler's lock. Traces made from here are dropped.
  virtual void onTraceMessage(const LUM_CString &text, unsigned int mask) = 0;

protected:
  ~LUM_CErrorClient() = default;
};
