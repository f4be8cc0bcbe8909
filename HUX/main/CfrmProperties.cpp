// The properties of one peer.
#include "CfrmProperties.h"

#include "CAppEngine.h"
#include "CUIScheme.h"
#include "GSI_Text.h"
#include "frmDialogs_Text.h"

#include "LUM_MMS_Types.h"

#include <algorithm>

namespace {
// Turns one membership record into text lines, draws them and keeps them current. The constructor
// converts the record at once through setTexts and buildLines, so title and lines can be read
// before any window exists. OnPaint draws the stored lines and, after a change of text, asks
// growToFit for more space if they don't fit. A registered window message with a record for the
// same user id clears the texts, sets them again and repaints. The flag m_bTextsChanged ties these
// paths together: buildLines sets it and OnPaint clears it.
constexpr int kMargin = 5, kGap = 2;

CString labelled(UINT label, const CString &value) { return mainText(label) + TEXT(" ") + value; }

// An empty result means there is nothing to show: with no engine, no security installed or an
// unlisted status, buildLines leaves the whole security line out.
CString securityText(CAppEngine *engine, int status) {
  if (engine == nullptr || !engine->isSecurityInstalled())
    return CString();
  switch (status) {
  case LUM_MMS_ESecurityStatuses_NONSECURE:
    return mainText(IDS_PROP_NOT_INSTALLED);
  case LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED:
    return mainText(IDS_PROP_NOT_AUTHENTICATED);
  case LUM_MMS_ESecurityStatuses_AUTHENTICATED:
    return mainText(IDS_PROP_AUTHENTICATED);
  default:
    return CString();
  }
}

CString versionText(int edition, const unsigned short *version) {
  static const unsigned short unknown[4] = {2, 0, 0, 0};
  // Editions 1 to 4 show the record's own version; with edition 0 or 5, for example, the fixed 2,
  // 0, 0, 0 is used.
  const unsigned short *shown = edition <= 0 || edition > 4 ? unknown : version;
  CString text = mainText(IDS_PROP_VERSION);
  for (int i = 0; i < 4; ++i) {
    CString marker, number;
    // The doubled percent sign yields a literal one, so i = 0 gives the marker "%1!s!" and i = 3
    // gives "%4!s!". The markers are replaced as plain text, so the resource string may hold them
    // in any order.
    marker.Format(TEXT("%%%d!s!"), i + 1);
    number.Format(TEXT("%u"), unsigned(shown[i]));
    text.Replace(marker, number);
  }
  return text;
}

// A line cut to `width` pixels with "..." at its end, never inside a character's bytes.
CString fitted(CDC &dc, const CString &line, int width) {
  if (dc.GetTextExtent(line).cx <= width)
    return line;
  const CString dots(TEXT("..."));
  std::string text = static_cast<LPCTSTR>(line);
  while (!text.empty()) {
    // Each pass drops one whole UTF-8 character. Continuation bytes have the form 10xxxxxx, so for
    // a text ending in C3 A9 the cut starts on A9, steps back to C3, and the resize removes both
    // bytes.
    size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
      --cut;
    text.resize(cut);
    CString candidate = CString(text.c_str()) + dots;
    if (dc.GetTextExtent(candidate).cx <= width)
      return candidate;
  }
  // Reached when even the dots alone are wider than the space; they are returned all the same, so
  // the result can exceed the width.
  return dots;
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmProperties, CDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

INT_PTR CfrmProperties::DoModal() { return CDialog::DoModal(); }

CfrmProperties::CfrmProperties(CAppEngine *engine, CUIScheme *scheme, CWnd *parent, const LUM_MMS_TUserInfo &record,
                               int edition)
    : CDialog(IDD_PROPERTIES, parent), m_nUserId(record.nId), m_pEngine(engine), m_pScheme(scheme),
      m_nEdition(edition) {
  // The record is read here and no pointer to it is kept, so the caller need not preserve it while
  // the dialog is open.
  setTexts(record);
}

void CfrmProperties::setTexts(const LUM_MMS_TUserInfo &record) {
  m_strTitle = m_pEngine != nullptr ? m_pEngine->getDisplayName(record) : GSI_narrow(record.wszFriendlyName);
  m_strCustomName = GSI_narrow(record.wszFriendlyName);
  m_strGroupwareName = GSI_narrow(record.wszLotusUserName);
  m_strComputerName = GSI_narrow(record.wszComputerName);
  m_strLoginName = GSI_narrow(record.wszWinLoginName);
  m_strEmail = GSI_narrow(record.wszEmailAddr);
  m_strPhone = GSI_narrow(record.wszPhoneNum);
  m_strCertificateName = GSI_narrow(record.wszCertificateName);
  m_strSecurity = securityText(m_pEngine, int(record.eSecurityStatus));
  m_strIPAddress = GSI_narrow(record.wszIPAddress);
  if (m_strIPAddress.IsEmpty())
    m_strIPAddress = mainText(IDS_PROP_UNKNOWN_ADDRESS);
  m_strVersion = versionText(m_nEdition, record.aAppVersion);
  buildLines();
}

void CfrmProperties::clearTexts() {
  for (CString *text : {&m_strTitle, &m_strCustomName, &m_strGroupwareName, &m_strComputerName, &m_strLoginName,
                        &m_strEmail, &m_strPhone, &m_strCertificateName, &m_strSecurity, &m_strIPAddress,
                        &m_strVersion})
    text->Empty();
  m_lines.RemoveAll();
}

void CfrmProperties::buildLines() {
  m_lines.RemoveAll();
  // The certificate line needs both installed security and a name; an empty name would leave a
  // bare label.
  if (m_pEngine != nullptr && m_pEngine->isSecurityInstalled() && !m_strCertificateName.IsEmpty())
    m_lines.Add(labelled(IDS_PROP_CERTIFICATE_NAME, m_strCertificateName));
  m_lines.Add(labelled(IDS_PROP_CUSTOM_NAME, m_strCustomName));
  m_lines.Add(labelled(IDS_PROP_LOGIN_NAME, m_strLoginName));
  m_lines.Add(labelled(IDS_PROP_COMPUTER_NAME, m_strComputerName));
  if (!m_strGroupwareName.IsEmpty())
    m_lines.Add(labelled(IDS_PROP_GROUPWARE_NAME, m_strGroupwareName));
  m_lines.Add(labelled(IDS_PROP_EMAIL, m_strEmail));
  m_lines.Add(labelled(IDS_PROP_PHONE, m_strPhone));
  if (!m_strSecurity.IsEmpty())
    m_lines.Add(labelled(IDS_PROP_SECURITY, m_strSecurity));
  m_lines.Add(m_strVersion);
  m_lines.Add(mainFormat(IDS_PROP_IP_ADDRESS, m_strIPAddress));
  // Lets the next paint measure the new lines and enlarge the window if needed.
  m_bTextsChanged = true;
}

BOOL CfrmProperties::OnInitDialog() {
  CDialog::OnInitDialog();
  // Registration gives the same number for the same string throughout the session, so the sender
  // must register exactly this text. Until this runs the member is 0, which DefWindowProc never
  // treats as an update.
  m_uUserUpdate = RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"));
  if (m_pScheme != nullptr)
    SendMessage(WM_SETFONT, WPARAM(m_pScheme->getFont(CUIScheme::FontNormal)), FALSE);
  return TRUE;
}

void CfrmProperties::OnPaint() {
  CPaintDC dc(this);
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  HGDIOBJ oldFont = dc.SelectObject(m_pScheme != nullptr ? HGDIOBJ(m_pScheme->getFont(CUIScheme::FontBold))
                                                         : ::GetStockObject(DEFAULT_GUI_FONT));
  CRect client;
  GetClientRect(&client);
  // The margin is taken off both sides: a client width of 300 leaves 290 pixels for text.
  const int room = client.Width() - 2 * kMargin;
  int width = client.Width();
  CSize title = dc.GetTextExtent(m_strTitle);
  dc.TextOut(kMargin, kMargin, fitted(dc, m_strTitle, room));
  // Sizes are measured on the uncut text, so width becomes what the longest line needs. It starts
  // at the client width and can't shrink.
  width = std::max(width, int(title.cx) + 10);
  int y = kMargin + title.cy + kGap, bottom = y;
  if (m_pScheme != nullptr)
    dc.SelectObject(m_pScheme->getFont(CUIScheme::FontNormal));
  for (INT_PTR i = 0; i < m_lines.GetSize(); ++i) {
    CSize size = dc.GetTextExtent(m_lines[i]);
    dc.TextOut(kMargin, y, fitted(dc, m_lines[i], room));
    width = std::max(width, int(size.cx) + 10);
    // The bottom ends with a margin, the next line with a gap. A 14-pixel line at y = 23 gives
    // bottom 42 and puts the next line at 39.
    bottom = y + size.cy + kMargin;
    y += size.cy + kGap;
  }
  // Growing is tied to changed texts, so ordinary repaints of a window capped by the work area
  // don't ask for more space again.
  if (m_bTextsChanged && (client.Height() < bottom || client.Width() < width))
    growToFit(dc, width, bottom);
  m_bTextsChanged = false;
  dc.SelectObject(oldFont);
  dc.SetBkMode(oldMode);
}

// The window takes its lines' size, centred on its parent, but stays inside the work area: a
// longer line is cut where it is drawn.
void CfrmProperties::growToFit(CDC &, int width, int bottom) {
  // The wanted size is a client size; AdjustWindowRectEx adds the frame and caption, because
  // MoveWindow takes outer dimensions.
  CRect wanted(0, 0, width + 10, bottom);
  ::AdjustWindowRectEx(&wanted, DWORD(GetStyle()), FALSE, DWORD(GetExStyle()));
  CRect work;
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  CRect now;
  GetWindowRect(&now);
  // The window never gets smaller here, and the work area is the upper limit. A wanted 320 with
  // 250 now and 1024 available gives 320.
  const int cx = std::min(std::max(int(wanted.Width()), int(now.Width())), int(work.Width()));
  const int cy = std::min(std::max(int(wanted.Height()), int(now.Height())), int(work.Height()));
  CRect parent = work;
  if (CWnd *owner = GetParent())
    owner->GetWindowRect(&parent);
  int left = parent.left + (parent.Width() - cx) / 2, top = parent.top + (parent.Height() - cy) / 2;
  // The size already fits the work area, so clamping keeps both edges inside. With a work area
  // from 0 to 1024 and cx 320, a left of 900 becomes 704.
  left = std::max(int(work.left), std::min(left, int(work.right) - cx));
  top = std::max(int(work.top), std::min(top, int(work.bottom) - cy));
  MoveWindow(left, top, cx, cy, TRUE);
}

// The registered number is known at run time and has no message map entry, so the update arrives
// here as an unhandled message.
LRESULT CfrmProperties::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != 0 && message == m_uUserUpdate) {
    const auto *record = reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam);
    // wParam carries a pointer, so the record must stay valid until this call returns. Updates
    // about other peers are swallowed with 0.
    if (record == nullptr || record->nId != m_nUserId)
      return 0;
    clearTexts();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // The edition is not in the record, so the version line still follows the edition given at
    // construction.
    setTexts(*record);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return 0;
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}
