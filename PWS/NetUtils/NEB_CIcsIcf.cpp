/*
 * Answers bridge questions from a fresh link list on each call, so no state is kept between calls.
 */
#include "NEB_CIcsIcf.h"

#include "win32_adaptercfg.h"

using win32::adaptercfg::LinkRecord;

HRESULT NEB_CIcsIcf::initialize() { return S_OK; }

void NEB_CIcsIcf::uninitialize() {}

HRESULT NEB_CIcsIcf::findBridge(int &bFound, int &nStatus) {
  bFound = 0;
  std::vector<LinkRecord> links;
  if (!win32::adaptercfg::listLinks(links))
    return E_FAIL;
  for (const LinkRecord &link : links) {
    if (link.kind != "bridge")
      continue;
    bFound = 1;
    // A bridge that is down reports disconnected whatever its carrier; nStatus is left alone when
    // there is no bridge.
    nStatus = !link.up() ? NEB_NETCON_DISCONNECTED : link.carrier() ? NEB_NETCON_CONNECTED : NEB_NETCON_MEDIA_DISCONNECTED;
    return S_OK;
  }
  return S_OK;
}

HRESULT NEB_CIcsIcf::isAdapterBridged(LPCWSTR pGuid, int &bBridged) {
  bBridged = 0;
  if (!pGuid)
    return E_POINTER;
  std::vector<LinkRecord> links;
  if (!win32::adaptercfg::listLinks(links))
    return E_FAIL;
  std::string name = win32::toUtf8(pGuid);
  for (const LinkRecord &link : links) {
    if (link.name != name)
      continue;
    // Master 0 means no master; otherwise its index must lead to a link of kind bridge in the same
    // list.
    for (const LinkRecord &master : links)
      if (link.master != 0 && master.index == link.master && master.kind == "bridge")
        bBridged = 1;
    break;
  }
  return S_OK;
}
