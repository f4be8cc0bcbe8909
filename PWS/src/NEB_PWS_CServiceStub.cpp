#include "NEB_PWS_CServiceStub.h"
#include "NEB_PWS_IServiceWire.h"

#include <string>

NEB_PWS_CServiceStub::NEB_PWS_CServiceStub(com::local::LocalServerHost &host, NEB_PWS_IService *service)
    : m_host(host), m_service(service) {}

void NEB_PWS_CServiceStub::registerMethods() {
  using Outs = com::local::LocalServerHost::OutValues;
  NEB_PWS_IService *service = m_service;
  m_host.addMethod(IID_NEB_PWS_IService, "initializeIpsec", NEB_PWS_wire::kInitializeIpsecArgs, "",
                   [service](sdbus::MethodCall &call, Outs &) {
                     int64_t restart = 0;
                     int32_t delay = 0;
                     call >> restart >> delay;
                     return service->initializeIpsec(long(restart), delay);
                   });
  m_host.addMethod(IID_NEB_PWS_IService, "shutdownIpsec", "", "",
                   [service](sdbus::MethodCall &, Outs &) { return service->shutdownIpsec(); });
  m_host.addMethod(IID_NEB_PWS_IService, "createIpsecAssociation", NEB_PWS_wire::kCreateIpsecAssociationArgs, "",
                   [service](sdbus::MethodCall &call, Outs &) {
                     std::string address;
                     std::string key;
                     call >> address >> key;
                     return service->createIpsecAssociation(com::widen(address).c_str(), com::widen(key).c_str());
                   });
  m_host.addMethod(IID_NEB_PWS_IService, "deleteIpsecAssociation", NEB_PWS_wire::kDeleteIpsecAssociationArgs, "",
                   [service](sdbus::MethodCall &call, Outs &) {
                     std::string address;
                     call >> address;
                     return service->deleteIpsecAssociation(com::widen(address).c_str());
                   });
  m_host.addMethod(IID_NEB_PWS_IService, "deleteAllIpsecAssociations", "", "",
                   [service](sdbus::MethodCall &, Outs &) { return service->deleteAllIpsecAssociations(); });
}
