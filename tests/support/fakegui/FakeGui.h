// Stand-ins for the desktop client's windows until they exist: hidden windows and modal
// dialogs that print each call the engine makes as one line ("gui <class>::<call> <values>")
// and answer modal runs from a script of answers the test gives.
#pragma once

#include <functional>
#include <string>

namespace fakegui {

// Where the lines go (the engine host prints them on its standard output).
void setPrinter(std::function<void(const std::string &)> printer);
void print(const std::string &line);
// The next modal run of `dialog` ("CfrmFirstTime", "CfrmNewCertificateDlg", "CfrmJoinNetwork",
// "NEB_CDialog", "CfrmInternetConnect") ends with `result`; runs without an answer end with
// IDOK (1). Texts that a dialog hands back are given as "field=value" answers.
void answer(const std::string &dialog, int result);
void answerText(const std::string &dialog, const std::string &field, const std::string &value);

} // namespace fakegui
