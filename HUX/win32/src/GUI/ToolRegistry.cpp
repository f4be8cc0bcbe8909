// The process's tool list.
#include "ToolRegistry.h"

ToolRegistry *ToolRegistry::s_pInstance = nullptr;

// The whiteboard, the one tool of the desktop client, is filed here once it is a tool of its
// own; until then chat windows offer no tools unless a caller registers one.
ToolRegistry::ToolRegistry() = default;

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
