// The Info page's header and a user's details, drawn off-screen and copied in one step.
#include "CCEUserInfoWnd.h"

#include "CCEUIContext.h"
#include "CCEUserDirectory.h"
#include "CEHelpers.h"
#include "CEResource.h"

namespace {

// The presence line picks among these: the first for any status but the other two, the second for
// do-not-disturb and for a missing authentication, the third for offline.
const COLORREF kInfoPresentColour = RGB(0, 0, 200), kInfoWarningColour = RGB(192, 0, 0), kInfoOfflineColour = RGB(100, 100, 100);

// A string that does not load leaves the text empty, and fitDetails drops a line whose text is
// empty.
CString infoText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// The previous font goes back into the device context before returning, so callers can mix
// measuring and drawing without leaving one of the context's shared fonts selected.
int infoTextWidth(HDC dc, HFONT font, const CString &text) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32(dc, text, text.GetLength(), &size);
  ::SelectObject(dc, old);
  return int(size.cx);
}

int infoLineHeight(HDC dc, HFONT font) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRIC metrics{};
  ::GetTextMetrics(dc, &metrics);
  ::SelectObject(dc, old);
  return int(metrics.tmHeight);
}

// The text cut with an ellipsis to the width in that font; whether it had to be cut.
bool infoCutToWidth(HDC dc, HFONT font, CString &text, int width) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  const CString whole = text;
  FitTextWithEllipsis(text, CDC::FromHandle(dc), std::max(0, width), TRUE);
  ::SelectObject(dc, old);
  return text != whole;
}

void infoDrawText(HDC dc, HFONT font, COLORREF colour, const CString &text, int x, int y) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  ::SetTextColor(dc, colour);
  ::TextOut(dc, x, y, text, text.GetLength());
  ::SelectObject(dc, old);
}

CCEUserInfoWnd::DetailLine infoPresenceLine(const LUM_MMS_TUserInfo &info, bool security) {
  CCEUserInfoWnd::DetailLine line;
  // A status outside these five leaves the text empty, and fitDetails then drops the whole line,
  // security part included.
  switch (info.eStatus) {
  case LUM_MMS_EUserStatus_ONLINE: line.text = infoText(IDS_CE_INFO_ONLINE); break;
  case LUM_MMS_EUserStatus_AWAY: line.text = infoText(IDS_CE_INFO_AWAY); break;
  case LUM_MMS_EUserStatus_IDLE: line.text = infoText(IDS_CE_INFO_IDLE); break;
  case LUM_MMS_EUserStatus_DND: line.text = infoText(IDS_CE_INFO_DND); break;
  case LUM_MMS_EUserStatus_OFFLINE: line.text = infoText(IDS_CE_INFO_OFFLINE); break;
  }
  line.colour = info.eStatus == LUM_MMS_EUserStatus_DND       ? kInfoWarningColour
                : info.eStatus == LUM_MMS_EUserStatus_OFFLINE ? kInfoOfflineColour
                                                              : kInfoPresentColour;
  // The security part stays empty for an offline user or when security is not installed; the
  // drawing code takes an empty string as "nothing to draw".
  if (!security || info.eStatus == LUM_MMS_EUserStatus_OFFLINE) return line;
  line.security = infoText(IDS_CE_INFO_AND);
  if (info.eSecurityStatus == LUM_MMS_ESecurityStatuses_AUTHENTICATED) {
    line.security += infoText(IDS_CE_AUTHENTICATED);
    line.securityColour = kInfoPresentColour;
  } else {
    // Two cases share the warning colour: a user without security, and any other state that is not
    // authenticated.
    line.security += infoText(info.eSecurityStatus == LUM_MMS_ESecurityStatuses_NONSECURE ? IDS_CE_INFO_NO_SECURITY
                                                                                         : IDS_CE_INFO_NOT_AUTHENTICATED);
    line.securityColour = kInfoWarningColour;
  }
  return line;
}

CCEUserInfoWnd::DetailLine infoLabelled(UINT label, const CString &text) {
  CCEUserInfoWnd::DetailLine line;
  line.label = infoText(label);
  line.text = text;
  return line;
}

} // namespace

// Presence and authentication, certificate name, names, device, e-mail, phone and version.
std::vector<CCEUserInfoWnd::DetailLine> CCEUserInfoWnd::detailLines(const LUM_MMS_TUserInfo &info) const {
  // The flag decides two things together: the security part of the presence line and whether there
  // is a certificate line at all.
  const bool security = CCEUIContext::instance().m_bSecurityInstalled;
  std::vector<DetailLine> lines{infoPresenceLine(info, security)};
  if (security) lines.push_back(infoLabelled(IDS_CE_INFO_CERTIFICATE_NAME, info.wszCertificateName));
  lines.push_back(infoLabelled(IDS_CE_INFO_CUSTOM_NAME, info.wszFriendlyName));
  lines.push_back(infoLabelled(IDS_CE_INFO_LOGIN_NAME, info.wszWinLoginName));
  lines.push_back(infoLabelled(info.eDeviceType == LUM_MMS_EDeviceType_PC ? IDS_CE_INFO_DESKTOP : IDS_CE_INFO_HANDHELD,
                           info.wszComputerName));
  lines.push_back(infoLabelled(IDS_CE_INFO_EMAIL, info.wszEmailAddr));
  lines.push_back(infoLabelled(IDS_CE_INFO_PHONE, info.wszPhoneNum));
  // the parts are numbers: each is made text before it fills the format's "%s"
  CString parts[4], version;
  for (int i = 0; i < 4; ++i) parts[i].Format(TEXT("%u"), unsigned(info.aAppVersion[i]));
  version.Format(infoText(IDS_CE_INFO_VERSION_FORMAT), static_cast<LPCTSTR>(parts[0]), static_cast<LPCTSTR>(parts[1]),
                 static_cast<LPCTSTR>(parts[2]), static_cast<LPCTSTR>(parts[3]));
  lines.push_back(infoLabelled(IDS_CE_INFO_VERSION, version));
  return lines;
}

// The directory is asked anew on each call, so a repaint shows its present data and nothing is
// cached here. The result is empty outside one-user mode or when the directory does not know the
// user. paintDetails draws exactly these lines, so the fitting rules belong here and not there.
std::vector<CCEUserInfoWnd::DetailLine> CCEUserInfoWnd::fitDetails(HDC dc) const {
  std::vector<DetailLine> fitted;
  LUM_MMS_TUserInfo info{};
  if (m_nMode != ModeOneUser || !CCEUserDirectory::instance().getUserInfo(m_hUser, &info)) return fitted;
  const CCEUIContext &context = CCEUIContext::instance();
  const int width = m_rcDetails.right - m_rcDetails.left;
  const int height = infoLineHeight(dc, context.m_hFontText);
  int y = m_rcDetails.top;
  for (DetailLine line : detailLines(info)) {
    // Skipped before y advances, so an empty field leaves no gap. The label does not count: a line
    // with a label but no text is dropped.
    if (line.text.IsEmpty()) continue;
    // Only whole lines are kept. With top 20, bottom 80 and a height of 14, lines start at 20, 34,
    // 48 and 62; a fifth would end at 90 and ends the loop.
    if (y + height > m_rcDetails.bottom) break;
    y += height;
    // The label is not shortened; the text gets what it leaves. In a width of 200 a label of 60
    // leaves 140: a text of 150 goes to the small font, and is cut only if it is still wider than
    // 140 there.
    const int room = width - (line.label.IsEmpty() ? 0 : infoTextWidth(dc, context.m_hFontBold, line.label));
    line.smallFont = infoTextWidth(dc, context.m_hFontText, line.text) > room;
    const HFONT font = line.smallFont ? context.m_hFontSmall : context.m_hFontText;
    const bool cut = infoCutToWidth(dc, font, line.text, room);
    // A cut text has used up the room, so the security part goes. Otherwise that part is cut to
    // what is left: with 140 of room and a text of 50 it gets 90.
    if (cut) line.security.Empty();
    else if (!line.security.IsEmpty())
      infoCutToWidth(dc, context.m_hFontText, line.security, room - infoTextWidth(dc, font, line.text));
    fitted.push_back(line);
  }
  return fitted;
}

void CCEUserInfoWnd::paintDetails(HDC dc) const {
  const CCEUIContext &context = CCEUIContext::instance();
  // The step down must be the same normal-font height that fitDetails counted with, also for lines
  // in the small font, or the lines would run past the bottom of the details area.
  const int height = infoLineHeight(dc, context.m_hFontText);
  int y = m_rcDetails.top;
  for (const DetailLine &line : fitDetails(dc)) {
    int x = m_rcDetails.left;
    if (!line.label.IsEmpty()) {
      infoDrawText(dc, context.m_hFontBold, RGB(0, 0, 0), line.label, x, y);
      x += infoTextWidth(dc, context.m_hFontBold, line.label);
    }
    // The font has to be chosen as in fitDetails, since the text was cut to its width in that font
    // and the security part starts where the text ends.
    const HFONT font = line.smallFont ? context.m_hFontSmall : context.m_hFontText;
    infoDrawText(dc, font, line.colour, line.text, x, y);
    if (!line.security.IsEmpty())
      infoDrawText(dc, context.m_hFontText, line.securityColour, line.security, x + infoTextWidth(dc, font, line.text), y);
    y += height;
  }
}

// The icon, then the name cut so that the state icon still fits after it.
void CCEUserInfoWnd::paintHeader(HDC dc) const {
  const CCEUIContext &context = CCEUIContext::instance();
  int x = m_rcHeader.left;
  if (m_nHeaderIcon >= 0 && context.m_pImageList16 != nullptr) {
    ImageList_Draw(context.m_pImageList16->GetSafeHandle(), m_nHeaderIcon, dc, x, m_rcHeader.top, ILD_TRANSPARENT);
    x += int(m_userIconSize.cx) + 2;
  }
  // Room for the state icon is taken off before the name is cut. With the header from 4 to 240, a
  // 16 wide icon and its gap of 2, the name starts at 22; a state icon of 8 leaves it 240 - 22 - 8
  // = 210.
  const int stateRoom = m_nHeaderStateIcon >= 0 ? int(m_stateIconSize.cx) : 0;
  CString text = m_strHeader;
  infoCutToWidth(dc, context.m_hFontLargeBold, text, m_rcHeader.right - x - stateRoom);
  infoDrawText(dc, context.m_hFontLargeBold, RGB(0, 0, 0), text, x, m_rcHeader.top + 1);
  // The state icon follows the name as cut, not the right edge, so it stands next to a short name.
  x += infoTextWidth(dc, context.m_hFontLargeBold, text);
  if (m_nHeaderStateIcon >= 0 && context.m_pImageList8 != nullptr)
    ImageList_Draw(context.m_pImageList8->GetSafeHandle(), m_nHeaderStateIcon, dc, x, m_rcHeader.top + 1,
                   ILD_TRANSPARENT);
}

void CCEUserInfoWnd::OnPaint() {
  CPaintDC paint(this);
  RECT client{};
  GetClientRect(&client);
  const HDC screen = paint.GetSafeHdc();
  const HDC dc = ::CreateCompatibleDC(screen);
  // Made compatible with the screen and not with the new memory context, which starts with a
  // monochrome bitmap and would give a monochrome copy.
  const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
  // The old bitmap is kept to be put back before the clean-up, because a bitmap still selected
  // into a device context cannot be deleted.
  const HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
  ::FillRect(dc, &client, parentBrush(dc));
  ::SetBkMode(dc, TRANSPARENT);
  // The header is drawn in every mode as soon as it has a text or an icon; the details belong to
  // one user only.
  if (!m_strHeader.IsEmpty() || m_nHeaderIcon >= 0) paintHeader(dc);
  if (m_nMode == ModeOneUser) paintDetails(dc);
  ::BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ::SelectObject(dc, oldBitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
}
