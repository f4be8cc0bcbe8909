// One SYNC_DATA message being filled: the items of one author on one page, in ascending action
// number. The owner adds items while they fit and closes the batch when it has grown past the
// batch size or the author's actions are done; then it starts again empty.
#pragma once

#include "WBS_Messages.h"

class WBS_CSyncBatch {
public:
  // A batch is closed once its body passes this many bytes after an item.
  static const unsigned int BATCH_BYTES = 5000;

  WBS_CSyncBatch(const LUM_CString &sessionId, const LUM_CString &pageId, const LUM_CString &authorUid);

  // Whether an item with that much data still fits the frame once the batch is closed.
  bool fits(unsigned int dataBytes) const;
  void add(unsigned char eType, unsigned int action, const unsigned char *data, unsigned int dataBytes);
  bool full() const { return m_cBody.size() > BATCH_BYTES; }
  int count() const { return m_iCount; }
  // The completed message; the batch is empty again.
  LUM_CMessage close();

private:
  LUM_CString m_cSessionId;
  LUM_CString m_cPageId;
  LUM_CString m_cAuthorUid;
  unsigned int m_uTrailerBytes;
  LUM_CMessage m_cBody;
  int m_iCount = 0;
};
