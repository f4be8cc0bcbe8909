// With the real security windows: the generate-certificate dialog that the engine runs at
// start-up answers from the script, as a user would with the names given, unless a test lets
// it show ("CfrmNewCertificateDlg.user" and ".device" are the names, the answer the result).
#include "FakeGui.h"

#include "CfrmNewCertificateDlg.h"

#include <atomic>

namespace {
std::atomic<bool> g_newCertificateAnswered{true};
std::string str(const CString &value) { return static_cast<LPCTSTR>(value); }

const bool g_newCertificateHooked =
    (CfrmNewCertificateDlg::setModalAnswer([](CfrmNewCertificateDlg &dialog, INT_PTR &result) {
       if (!g_newCertificateAnswered)
         return false;
       result = fakegui::nextAnswer("CfrmNewCertificateDlg");
       fakegui::print("gui CfrmNewCertificateDlg::DoModal " + std::to_string(dialog.getMode()) + " " +
                      str(dialog.m_strDeviceName) + " -> " + std::to_string(result));
       dialog.m_strUserName = fakegui::text("CfrmNewCertificateDlg", "user", "Test User");
       dialog.m_strDeviceName = fakegui::text("CfrmNewCertificateDlg", "device", dialog.m_strDeviceName);
       return true;
     }),
     true);
} // namespace

void fakegui::answerNewCertificate(bool answered) { g_newCertificateAnswered = answered; }
