// The process's tool list.
#include "ToolRegistry.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "NEB_CWhiteboard.h"

ToolRegistry *ToolRegistry::s_pInstance = nullptr;

// The whiteboard, the one tool of the desktop client, is offered when the client has the
// whiteboard service.
ToolRegistry::ToolRegistry() {
  CAppEngine *engine = CAppEngine::existingInstance();
  CGSI *gsi = engine != nullptr ? engine->getGSI() : nullptr;
  if (gsi != nullptr && gsi->getWBSService() != nullptr)
    registerTool(NEB_CWhiteboard::getInstance());
}

ToolRegistry *ToolRegistry::getInstance() {
  if (s_pInstance == nullptr)
    s_pInstance = new ToolRegistry;
  return s_pInstance;
}

void ToolRegistry::registerTool(NEB_ITool *tool) {
  if (tool == nullptr)
    return;
  NEB_ITool *&slot = m_tools[tool->getId()];
  // The tool replaced would otherwise outlive the registry.
  if (slot != nullptr && slot != tool)
    slot->release();
  slot = tool;
}

NEB_ITool *ToolRegistry::findTool(int id) const {
  const auto found = m_tools.find(id);
  return found != m_tools.end() ? found->second : nullptr;
}

void ToolRegistry::copyTools(ToolMap &tools) const { tools = m_tools; }

void ToolRegistry::release() {
  ToolMap tools;
  tools.swap(m_tools);
  for (auto &entry : tools)
    entry.second->release();
  if (s_pInstance == this)
    s_pInstance = nullptr;
  delete this;
}
