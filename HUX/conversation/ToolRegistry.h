// The tools available to chat windows in this process, by chat tool id. Created on first use,
// it holds each tool until release. User-interface thread only: it has no lock.
#pragma once

#include "NEB_ITool.h"

#include <map>

class ToolRegistry {
public:
  using ToolMap = std::map<int, NEB_ITool *>;

  // The registry, created with the tools this process offers on the first call.
  static ToolRegistry *getInstance();
  // Files the tool under its id; a tool filed there before is released.
  void registerTool(NEB_ITool *tool);
  NEB_ITool *findTool(int id) const;
  // tools becomes a copy of the registry's map; the tools stay the registry's.
  void copyTools(ToolMap &tools) const;
  // Releases every tool and deletes the registry; the next getInstance starts anew.
  void release();

private:
  ToolRegistry();
  ToolRegistry(const ToolRegistry &) = delete;
  ToolRegistry &operator=(const ToolRegistry &) = delete;
  ~ToolRegistry() = default;

  ToolMap m_tools;
  static ToolRegistry *s_pInstance;
};
