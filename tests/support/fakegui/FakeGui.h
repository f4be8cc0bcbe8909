// Stand-ins for the desktop client's windows until they exist: hidden windows and modal
// dialogs that print each call the engine makes as one line ("gui <class>::<call> <values>")
// and answer modal runs from a script of answers the test gives.
#pragma once

#include <afx.h>

#include <functional>
#include <string>
#include <vector>

namespace fakegui {

// Where the lines go (the engine host prints them on its standard output).
void setPrinter(std::function<void(const std::string &)> printer);
// The client's generic dialog answers from the script again, after a test answered it itself.
void answerDialogsFromScript();
void print(const std::string &line);
// The next modal run of `dialog` ("CfrmFirstTime", "CfrmNewCertificateDlg", "CfrmJoinNetwork",
// "NEB_CDialog", "CfrmInternetConnect") ends with `result`; runs without an answer end with
// IDOK (1). Texts that a dialog hands back are given as "field=value" answers.
void answer(const std::string &dialog, int result);
void answerText(const std::string &dialog, const std::string &field, const std::string &value);

} // namespace fakegui

namespace fakegui {

// The size of the pagers created from now on (the kind's layout decides it in the client).
void setPagerSize(int width, int height);
// One live pager as a line: "pager <class> id=<id> x=<left> y=<top> w=<width> h=<height>
// docked=<0|1> visible=<0|1>", oldest first.
std::vector<std::string> pagers();

// The next modal answer for `dialog` (IDOK when none was given) and a text answer.
int nextAnswer(const std::string &dialog);
CString text(const std::string &dialog, const std::string &field, const CString &fallback);

} // namespace fakegui

namespace fakegui {

// The open clock-sync dialog answers as the user would (true: go on with the replication) and
// closes; false when none is open.
bool answerClockSync(bool proceed);
// The open security dialogs, oldest first: "kind=<k> transaction=<t> user=<u> flag=<f>".
std::vector<std::string> securityDialogs();
// A click on the first open security dialog of `kind` (-1: any), with the choice list's
// option set first when `option` is not negative; the window posts the button's id.
bool clickSecurityDialog(int kind, UINT id, int option = -1);
// A button of the transaction's security pager, or of the certificate browser.
bool clickSecurityPager(UINT transaction, UINT id);
bool clickCertificateViewer(UINT id);

} // namespace fakegui

namespace fakegui {

// In the client with its real windows: whether the first-run dialog is answered from the
// script (the default) or shows itself, for the dialog's own tests.
void answerFirstRun(bool answered);
// With the real security windows: whether the generate-certificate dialog is answered from the
// script (the default) or shows itself, for the dialog's own tests.
void answerNewCertificate(bool answered);

} // namespace fakegui
