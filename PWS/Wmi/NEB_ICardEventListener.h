// Receives adapter events: 0 arrival, 1 removal, 2 power resumed, 3 media connected,
// 4 media disconnected. The adapter name may be null.
#pragma once

#include <windows.h>

class NEB_ICardEventListener {
public:
  virtual ~NEB_ICardEventListener() = default;
  virtual void onCardEvent(const WCHAR *pwszAdapterName, int nEventType) = 0;
};
