// The handheld's boxes that a click on a link brings up, each answered with OK.
#pragma once

#include "GuiTest.h"
#include "NEB_CMessageBox.h"
#include "win32_string.h"

#include <functional>
#include <string>
#include <vector>

namespace linkboxes {

// Runs `click`; the boxes it brought up, as caption, ": " and text.
inline std::vector<std::string> boxesOf(const std::function<void()> &click) {
  std::vector<std::string> boxes;
  auto answer = [&boxes](HWND window) {
    auto *box = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(window));
    if (box == nullptr) return;
    boxes.push_back(win32::toUtf8(static_cast<LPCTSTR>(box->shownCaption())) + ": " +
                    win32::toUtf8(static_cast<LPCTSTR>(box->text())));
    guitest::pressButton(window, IDOK);
  };
  guitest::ModalScript script({answer, answer, answer});
  click();
  return boxes;
}

} // namespace linkboxes
