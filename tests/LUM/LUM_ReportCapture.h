// Records what the error handler shows while one of these lives: bit 0x1 of the test
// mask makes every reportError show its box, and the box hook keeps caption and text
// (UTF-8) instead of printing them.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "LUM_CError.h"

class LUM_ReportCapture {
public:
  struct Box {
    std::string caption;
    std::string text;
  };

  LUM_ReportCapture() : m_savedTestMask(LUM_CError::m_testMask) {
    LUM_CError::m_testMask |= 0x1;
    win32::setMessageBoxHook([this](const std::string &caption, const std::string &text, UINT) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_boxes.push_back({caption, text});
      return IDOK;
    });
  }
  ~LUM_ReportCapture() {
    win32::setMessageBoxHook(nullptr);
    LUM_CError::m_testMask = m_savedTestMask;
  }
  LUM_ReportCapture(const LUM_ReportCapture &) = delete;
  LUM_ReportCapture &operator=(const LUM_ReportCapture &) = delete;

  std::vector<Box> boxes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_boxes;
  }
  size_t count() const { return boxes().size(); }
  // The text of the only box shown, or "<n boxes>" when there was not exactly one.
  std::string onlyText() const {
    std::vector<Box> shown = boxes();
    return shown.size() == 1 ? shown[0].text : std::string("<" + std::to_string(shown.size()) + " boxes>");
  }

private:
  unsigned int m_savedTestMask;
  mutable std::mutex m_lock;
  std::vector<Box> m_boxes;
};
