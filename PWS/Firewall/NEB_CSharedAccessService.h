// The service behind the firewall and connection sharing ("SharedAccess").
#pragma once

#include "NEB_CService.h"

class NEB_CSharedAccessService : public NEB_CService {
public:
  NEB_CSharedAccessService() : NEB_CService("SharedAccess") {}
};
