// The wireless protocol driver, restarted by the card thread before it opens its device ("nebndis").
#pragma once

#include "NEB_CService.h"

class NEB_CNdisDriverService : public NEB_CService {
public:
  NEB_CNdisDriverService() : NEB_CService("nebndis") {}
};
