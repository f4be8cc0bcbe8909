// The wireless configuration service, stopped while the card thread drives the adapter ("wzcsvc").
#pragma once

#include "NEB_CService.h"

class NEB_CWzcService : public NEB_CService {
public:
  NEB_CWzcService() : NEB_CService("wzcsvc") {}
};
