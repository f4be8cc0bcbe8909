// 128-bit identifier of a device: time low, time high and two random words. Its text
// form is the four numbers as 8 lower-case hexadecimal digits each, joined by '-'.
#pragma once

#include <cstdint>

#include "LUM_CObject.h"
#include "LUM_CString.h"

class LUM_CUid : public LUM_CObject {
public:
  LUM_CUid();
  LUM_CUid(uint32_t timeLow, uint32_t timeHigh, uint32_t random1, uint32_t random2);
  LUM_CUid(const LUM_CUid &other);
  // Text this process wrote itself; anything else goes through assignFrom.
  LUM_CUid(const LUM_CString &text);
  virtual ~LUM_CUid();

  LUM_CUid &operator=(const LUM_CUid &other);
  LUM_CUid &operator=(const LUM_CString &text);
  bool operator==(const LUM_CUid &other) const;

  // 0, or 381 with the id unchanged when the text is not a UID.
  int assignFrom(const LUM_CString &text);
  static bool isValidUid(const LUM_CString &text);

  // 0, or 382 with the id unchanged when no random numbers can be had.
  int generate();

  uint32_t getTimeLow() const { return m_uTimeLow; }
  uint32_t getTimeHigh() const { return m_uTimeHigh; }
  uint32_t getRandom1() const { return m_uRandom1; }
  uint32_t getRandom2() const { return m_uRandom2; }

  operator const LUM_CString &() const { return m_cText; }

private:
  void buildText();

  uint32_t m_uTimeLow = 0;
  uint32_t m_uTimeHigh = 0;
  uint32_t m_uRandom1 = 0;
  uint32_t m_uRandom2 = 0;
  LUM_CString m_cText;
};
