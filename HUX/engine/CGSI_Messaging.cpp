// Facade calls to the sticky-note and chat services and to the middleware facade.
#include "CGSI.h"

#include "GSI_Convert.h"

namespace {
// A service string handed to the caller as text and freed; empty when there is none.
CString takeText(LPWSTR text) {
  // The conversion has to come before the free, since it reads the service's buffer. A null
  // pointer goes through the conversion as well, and only the free is skipped for it.
  CString value = GSI_narrow(text);
  if (text != nullptr)
    CoTaskMemFree(text);
  return value;
}
} // namespace

// The return value says whether more messages are waiting, not whether this call got one. The last
// message in the queue therefore comes back with false and *obtained set to true, so a caller that
// reads until false must look at obtained before dropping the result.
bool CGSI::getNextInstantMessage(UINT &sender, bool &senderAuthenticated, CString &text, CString &image,
                                 CString &thumbnail, bool *obtained) {
  // The outputs are reset ahead of the first early return, so that a failed call cannot show the
  // text or the authenticated mark of an earlier message. The sender is the exception: it keeps
  // the caller's value until a message has been read.
  if (obtained != nullptr)
    *obtained = false;
  text.Empty();
  image.Empty();
  thumbnail.Empty();
  senderAuthenticated = false;
  if (m_ims.service == nullptr)
    return false;
  // Zeroed so that a string the service does not fill in stays null, which takeText() accepts.
  LUM_IMS_TMessage message{};
  char more = 0;
  // The caller's sender goes in as the starting value through a local copy, so a failing call
  // cannot alter the caller's variable.
  unsigned int from = sender;
  if (FAILED(m_ims.service->getNextMessage(&message, &from, &more)))
    return false;
  sender = from;
  if (obtained != nullptr)
    *obtained = true;
  senderAuthenticated = message.bSenderAuthenticated != 0;
  // Each string is released as it is taken, so the pointers in the message must not be used after
  // these three lines.
  text = takeText(message.pwszText);
  image = takeText(message.pwszImage);
  thumbnail = takeText(message.pwszThumbnail);
  return more != 0;
}

void CGSI::sendInstantMsg(const CUIntArray &recipients, const CString &text, const CString &image,
                          const CString &thumbnail) {
  if (m_ims.service == nullptr)
    return;
  std::vector<unsigned int> handles;
  for (INT_PTR i = 0; i < recipients.GetSize(); ++i)
    handles.push_back(const_cast<CUIntArray &>(recipients)[i]);
  // The temporary wide strings live until the end of this whole statement. Their pointers are good
  // for the call but must not be kept beyond it.
  m_ims.service->sendInstantMsg(short(handles.size()), handles.data(), GSI_CWideText(text).get(),
                                GSI_CWideText(image).get(), GSI_CWideText(thumbnail).get());
}

bool CGSI::userCanViewEnhancedMsgs(UINT peer) {
  char enhanced = 0;
  // Both tests are strict: a success code other than S_OK, or an answer other than 1, counts as
  // no.
  return m_ims.service != nullptr && m_ims.service->userCanViewEnhancedMsgs(peer, &enhanced) == S_OK &&
         enhanced == 1;
}

// True only when the service made the session: a refused session must not open a chat window.
bool CGSI::createNewChatSession(const CList<UINT, UINT> &users, const CString &subject, UINT &session) {
  if (m_chs.service == nullptr)
    return false;
  std::vector<unsigned int> handles = GSI_handles(users);
  // Starts at 0 so that a refused session hands the caller 0, unless the service itself wrote a
  // handle.
  unsigned int made = 0;
  HRESULT result =
      m_chs.service->createNewSession(short(handles.size()), handles.data(), GSI_CWideText(subject).get(), &made);
  // Stored whatever the result, so the return value decides and not the handle. Only when there is
  // no service does the caller's session stay as it was.
  session = made;
  return result == S_OK;
}

void CGSI::respondToChatInvitation(UINT &session, LUM_CHS_EChatResponses response) {
  if (m_chs.service != nullptr)
    m_chs.service->respondToInvitation(session, response);
}

void CGSI::addUsersToChatSession(UINT &session, const CList<UINT, UINT> &users) {
  if (m_chs.service == nullptr)
    return;
  std::vector<unsigned int> handles = GSI_handles(users);
  m_chs.service->addUsersToSession(session, short(handles.size()), handles.data());
}

void CGSI::sendChatMessage(UINT &session, const CString &text) {
  if (m_chs.service != nullptr)
    m_chs.service->sendMessage(session, GSI_CWideText(text).get());
}

void CGSI::sendChatStatusMsg(UINT &session, const CString &text) {
  if (m_chs.service != nullptr)
    m_chs.service->sendStatusMsg(session, GSI_CWideText(text).get());
}

bool CGSI::sendChatImage(UINT &session, const CString &imagePath, const CString &text) {
  // Any success code counts as sent here, which is looser than the S_OK that
  // createNewChatSession() asks for.
  return m_chs.service != nullptr &&
         SUCCEEDED(m_chs.service->sendImage(session, GSI_CWideText(imagePath).get(), GSI_CWideText(text).get()));
}

void CGSI::setChatPresence(UINT &session, int typing) {
  // Only the value 1 means typing; 0, 2 or -1 are all sent as idle.
  if (m_chs.service != nullptr)
    m_chs.service->setPresence(session, typing == 1 ? LUM_CHS_EChatPresence_BUSY_TYPING : LUM_CHS_EChatPresence_IDLE);
}

// Without the service the answer is 0, which is S_OK: there is no session to leave, so the caller
// sees a success.
HRESULT CGSI::exitChatSession(UINT &session) { return m_chs.service != nullptr ? m_chs.service->exitSession(session) : 0; }

void CGSI::getChatInviteTimeout(UINT &seconds) {
  // The caller's variable is not touched without the service, so it should hold a usable value
  // before the call.
  if (m_chs.service != nullptr)
    m_chs.service->getChatInviteTimeout(&seconds);
}

void CGSI::setChatInviteTimeout(int seconds) {
  // A value of -1 means "leave the timeout as it is" and sends nothing.
  if (m_chs.service != nullptr && seconds != -1)
    m_chs.service->setChatInviteTimeout(unsigned(seconds));
}

void CGSI::setNonImagePostfix(LPWSTR postfix) {
  if (m_chs.service != nullptr)
    m_chs.service->setNonImagePostfix(postfix);
}

void CGSI::changeChatSubject(UINT &session, const CString &subject) {
  if (m_chs.service != nullptr)
    m_chs.service->changeSubject(session, GSI_CWideText(subject).get());
}

HRESULT CGSI::checkInternetAvailability() {
  // This call asks getVRENService() for the interface, while the calls that switch networks read
  // m_vren.service directly. In both forms a null interface gives E_POINTER, so its absence is
  // reported as a failure and not as 0.
  NEB_VREN_IVREN *vren = getVRENService();
  return vren != nullptr ? vren->checkInternetAvailability() : E_POINTER;
}

HRESULT CGSI::switchOutOfInstantNetwork() {
  return m_vren.service != nullptr ? m_vren.service->switchOutOfInstantNetwork() : E_POINTER;
}

HRESULT CGSI::processCardEvent(NEB_VREN_ECardEvent event) {
  return m_vren.service != nullptr ? m_vren.service->processCardEvent(event) : E_POINTER;
}

bool CGSI::getSessionImages(UINT &session, int *count, LPWSTR **images) {
  // The array goes to the caller just as the service returns it: nothing is converted or freed
  // here, unlike the strings that pass through takeText().
  return m_chs.service != nullptr && m_chs.service->getSessionImages(session, count, images) == S_OK;
}

void CGSI::addChatTool(UINT &session, _LUM_CHS_EToolIds tool) {
  if (m_chs.service != nullptr)
    m_chs.service->addTool(session, tool);
}

HRESULT CGSI::switchIntoInstantNetwork(int network) {
  return m_vren.service != nullptr ? m_vren.service->switchIntoInstantNetwork(network) : E_POINTER;
}

HRESULT CGSI::generateWepKeyFromPhrase(LPWSTR phrase, NEB_VREN_EKeyLength length, WCHAR key[65]) {
  // An array parameter is really a pointer, so the compiler does not check the 65 characters; the
  // caller must provide that much room.
  return m_vren.service != nullptr ? m_vren.service->generateWepKeyFromPhrase(phrase, length, key) : E_POINTER;
}

HRESULT CGSI::getInstantNetworksState(NEB_VREN_TInstantNetworksState *state) {
  NEB_VREN_IVREN *vren = getVRENService();
  return vren != nullptr ? vren->getInstantNetworksState(state) : E_POINTER;
}

HRESULT CGSI::loadNetworksFromFile(LPWSTR fileName) {
  NEB_VREN_IVREN *vren = getVRENService();
  return vren != nullptr ? vren->loadNetworksFromFile(fileName) : E_POINTER;
}

HRESULT CGSI::getNextNetwork(NEB_VREN_ENetworkStatus status, int current, int *next) {
  NEB_VREN_IVREN *vren = getVRENService();
  // No position is kept here between calls: the caller passes the current network in and gets the
  // following one through next.
  return vren != nullptr ? vren->getNextNetwork(status, current, next) : E_POINTER;
}

HRESULT CGSI::getNetworkInfo(int network, NEB_VREN_TNetworkInfo *info, NEB_VREN_TParseResults *results) {
  NEB_VREN_IVREN *vren = getVRENService();
  return vren != nullptr ? vren->getNetworkInfo(network, info, results) : E_POINTER;
}

HRESULT CGSI::setNetworkInfo(NEB_VREN_TNetworkInfo *info, int *network, NEB_VREN_TParseResults *results) {
  NEB_VREN_IVREN *vren = getVRENService();
  return vren != nullptr ? vren->setNetworkInfo(info, network, results) : E_POINTER;
}

HRESULT CGSI::deleteNetwork(int network) {
  NEB_VREN_IVREN *vren = getVRENService();
  return vren != nullptr ? vren->deleteNetwork(network) : E_POINTER;
}

HRESULT CGSI::commitNetworksToStore() {
  NEB_VREN_IVREN *vren = getVRENService();
  // The wrappers that set and delete a network do not call this, so a caller that wants the
  // changes committed must ask for it separately.
  return vren != nullptr ? vren->commitNetworksToStore() : E_POINTER;
}
