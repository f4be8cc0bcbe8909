// The chat window of one chat session: its participants, the transcript of the conversation,
// the message input and Send. The chat manager creates it, files it under the session handle
// and reaches it only through the virtual operations below; the window deletes itself after
// its window is destroyed. User-interface thread only.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include "CHtmlViewWnd.h"
#include "CToolTabCtrl.h"
#include "CUserInfo.h"
#include "LUM_CHS_IService.h"
#include "LUM_MMS_IService.h"
#include "NEB_CCmdBar.h"
#include "NEB_CDrawFrame.h"
#include "NEB_CInkTextInput.h"
#include "NEB_CListCtrl.h"
#include "NEB_CXPButton.h"
#include "NEB_IToolSession.h"
#include "ToolRegistry.h"
#include <shellapi.h>

#include <map>
#include <memory>

class CAppEngine;
class CUIScheme;

class CfrmChat : public CDialog {
public:
  static constexpr int MAX_PARTICIPANTS = 1000;
  static constexpr int kTextLimit = 500;
  static constexpr UINT kTypingTimer = 101101;
  static constexpr UINT kTypingIdleMs = 7000;
  enum {
    IDD = 654,
    IDR_MENU = 12,
    IDR_CONTEXT_MENU = 20,
    ID_LIST = 2007,
    ID_SEND = 2016,
    ID_ADD_USERS = 2017,
    ID_PASTE = 2018,
    ID_INPUT = 2030,
    ID_VIEW = 2032,
    ID_ERASE_INK = 2093,
    ID_INK_TOGGLE = 2175,
    ID_DRAW = 2176,
    ID_IMPORT = 2177,
    ID_TRANSCRIBE = 2178,
    ID_TABS = 2203,
    ID_CMDBAR = 2381,
    ID_CMD_CLOSE = 3126,
    ID_CMD_ADD_USERS = 3127,
    ID_CMD_SAVE_AS = 3125,
    ID_CMD_AUTHENTICATE = 3174,
    ID_CMD_INK_PANE = 3193,
    ID_CMD_SEND_FILE = 3194,
    ID_CMD_SAVE = 3203,
    ID_CMD_COPY_TRANSCRIPT = 3206,
    ID_CMD_SET_SUBJECT = 3279,
    ID_CMD_PASTE = 3283
  };
  // Tools: the Tools menu item of tool n is kToolCommandBase + n, its window's id kToolWindowBase + n.
  enum { kToolWindowBase = 50000, kToolCommandBase = 50500, kToolCommandLast = 50502 };
  // Participant row colours.
  static constexpr COLORREF kInvitedColor = RGB(0, 0, 198);
  static constexpr COLORREF kUnauthenticatedColor = RGB(198, 0, 0);
  static constexpr COLORREF kTypingColor = RGB(0, 127, 0);
  static constexpr COLORREF kDefaultColor = 0xFF000000;

  // sendFolder: the folder Send File used last, shared by all chat windows (borrowed).
  CfrmChat(const CString &myName, UINT session, const CString &subject, CUIScheme *scheme,
           const CString *sendFolder);
  ~CfrmChat() override;

  // FALSE: the window could not be made and the object is gone (deleted); do not use it.
  virtual BOOL create(CAppEngine *engine);
  virtual BOOL addParticipant(const CUserInfo &user);
  virtual void showNotInvitedDnd(const CUserInfo &user);
  virtual void showNotInvitedAway(const CUserInfo &user);
  virtual void showMaxUsersReached(const CUserInfo &user);
  virtual void onMessage(const CString &text, UINT sender);
  virtual void onImage(const CString &imagePath, const CString &text, UINT sender);
  // A status line; noBreak leaves out the line break before it. The text is a peer's, shown as
  // text.
  virtual void onMessageText(const CString &text, UINT noBreak);
  virtual void onUserStatus(const CUserInfo &user, LUM_CHS_EChatUserStatuses status);
  virtual void onToolAdded(int tool);
  virtual void onSubjectChanged(UINT user, const CString &subject);
  virtual void setPlacement(int x, int y, int width, int height, int maximized, int splitter);
  virtual void onUserUpdate();
  virtual void sendImage(const CString &path);
  // A new empty file "NEB" + four hex digits + "." + extension in the session's folder.
  bool reserveImageName(const CString &extension, CString &path);
  virtual void showTools(int tool);
  UINT getSessionHandle() const { return m_uSession; }
  UINT getSession() const { return m_uSession; }

  // What the window holds, for its tests.
  NEB_CListCtrl &participants() { return *m_pList; }
  NEB_CInkTextInput &input() { return m_input; }
  CHtmlViewWnd &view() { return *m_pView; }
  int joinedCount() const { return m_nJoined; }
  const CString &subject() const { return m_strSubject; }
  const CString &transcriptPath() const { return m_strTranscriptPath; }
  int splitY() const { return m_nSplitY; }
  bool typing() const { return m_bTyping; }
  void setChatSubjectCommand();
  // Tools, for the tests: whether the tool is open here, the current tab's tool (-1: none), the
  // menu bar.
  bool toolOpen(int tool) const;
  int currentTool() const;
  CMenu &menuBar() { return m_menu; }
  CToolTabCtrl &toolTabs() { return m_tabs; }
  // A copy of the image file goes into the session's folder and out as the local user's image.
  void sendImageCopy(const CString &source);
  // Files go to the joined participants; one dropped image goes as a chat image instead.
  void sendFiles(const CStringArray &paths, bool dropped);
  // The most files one send request carries, for every chat window of the process.
  static void setMaxFilesPerRequest(int limit);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override {}
  void DoDataExchange(CDataExchange *dx) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  void PostNcDestroy() override;
  BOOL OnCmdMsg(UINT id, int code, void *extra, void *handlerInfo) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

  afx_msg int OnCreate(CREATESTRUCT *create);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *info);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg HBRUSH OnCtlColor(CDC *dc, CWnd *window, UINT type);
  afx_msg void OnSend();
  afx_msg void OnCloseCommand();
  afx_msg void OnInputChange();
  afx_msg void OnAddUsers();
  afx_msg void OnAuthenticate();
  afx_msg void OnSetSubject();
  afx_msg void OnListRightClick(NMHDR *header, LRESULT *result);
  afx_msg void OnListDoubleClick(NMHDR *header, LRESULT *result);
  afx_msg void OnLinkClick(NMHDR *header, LRESULT *result);

private:
  struct RowData {
    UINT user = UINT(-2);
    BYTE pending = 1;
    BYTE typing = 0;
  };

  // transcript
  void createTranscript();
  void appendHtml(const CString &line);
  void writeTranscriptLine(const CString &line);
  void reloadView();
  void drawAttention();
  void showStatus(const CString &html, bool noBreak = false);
  void showOwnMessage(const CString &text);
  void showImageLine(const CString &path, const CString &text, const CString &name, bool unauthenticated);
  CString stamp() const;
  CString nameOf(int user);

  // participants
  int findParticipantRow(UINT user);
  RowData *rowData(int row);
  CString rowText(const CString &name, const RowData &data) const;
  int insertRow(const CUserInfo &user, bool askIcons);
  void markJoined(const CUserInfo &user);
  void removeParticipant(UINT user);
  int countJoinedRows();
  void setUserTyping(const CUserInfo &user, bool typing);
  void onMemberUpdate(const LUM_MMS_TUserInfo *member);
  void collectParticipants(CUserInfoList &users);
  bool contextUserAllowed(int row);

  // input and state
  void setTyping(int flag);
  void sendMessageText(const CString &escaped);
  bool inputHasContent();
  void updateSendButton();
  void updateImageButtons();
  void updateAddUsers();
  void updateTitle();
  void recalcLayout();
  void recreateViewBrush();
  void rememberNormalPlace();
  bool tabsOpen() const;
  bool pasteShown() const;
  bool dialogsOnTop() const;

  // saving and copying the transcript (frmChat_Transcript.cpp)
  void OnSave();
  void saveTranscriptAs();
  bool writeTranscriptFile(const CString &target);
  void copySessionImages(const CString &folder);
  void OnCopyTranscript();
  bool putTextOnClipboard(const CString &text);

  // images and files (frmChat_Images.cpp)
  void initImages();
  CString sessionFolder();
  void sendImageFile(const CString &path, const CString &escapedText);
  bool sendInk(const CString &escapedText);
  void OnDrawImage();
  void onDrawFrameClose();
  void onDrawFrameSend();
  void OnImportImage();
  void OnPasteBitmap();
  bool writeBitmapFile(HBITMAP bitmap, const CString &path);
  void OnSendFile();
  void onDropFiles(HDROP drop);
  bool isImageExtension(const CString &extension) const;
  bool onChatCommand(UINT id, int code, void *handlerInfo);
  CStringArray m_imageExtensions;
  static int s_nMaxFilesPerRequest;

  // ink (frmChat_Ink.cpp)
  void initInk();
  void updateInkButtons();
  void toggleInkPane();
  void OnTranscribe();
  void OnEraseInk();

  // tools (frmChat_Tools.cpp)
  struct ToolEntry {
    NEB_ITool *tool = nullptr;                  // the registry's
    std::unique_ptr<NEB_IToolSession> session; // none until the tool is opened here
  };
  void initTools();
  void destroyTools();
  void onToolCommand(int tool);
  bool openTool(int tool, bool initiator);
  void hideCurrentTool();
  void showCurrentTool();
  void placeCurrentTool();
  int tabOfTool(int tool) const;
  void refreshMenuBar();
  void removeToolMenu();
  bool routeToTool(UINT id, int code, void *extra, void *handlerInfo);
  std::map<int, ToolEntry> m_tools;
  HMENU m_hToolsMenu = nullptr; // a popup of m_menu, destroyed with it

  NEB_CXPButton m_transcribe, m_import;
  CToolTabCtrl m_tabs;
  NEB_CXPButton m_inkToggle, m_draw, m_eraseInk;
  CButton m_send, m_addUsers, m_paste;
  bool m_bPlacementPending = false;
  NEB_CCmdBar m_cmdBar;
  std::unique_ptr<CHtmlViewWnd> m_pView;
  std::unique_ptr<NEB_CListCtrl> m_pList;
  NEB_CInkTextInput m_input;
  std::unique_ptr<NEB_CDrawFrame> m_pDrawFrame;
  CMenu m_menu;
  HBRUSH m_hViewBrush = nullptr;
  CAppEngine *m_pEngine = nullptr;
  const CString *m_pSendFolder = nullptr;
  bool m_bDragging = false;
  CPoint m_dragOrigin;
  CUIScheme *m_pScheme = nullptr;
  UINT m_uSession = 0;
  CString m_strMyName;
  CString m_strSubject;
  bool m_bHasTranscript = false;
  bool m_bInitialised = false;
  int m_nJoined = 0;
  bool m_bTyping = false;
  int m_nScrollPosition = 0;
  UINT m_uUserUpdate = 0, m_uDrawClose = 0, m_uDrawSend = 0, m_uDrawContent = 0, m_uShellOpen = 0;
  int m_nContextUser = -2;
  CMenu m_contextMenu;
  CToolTipCtrl m_tips;
  int m_nSplitY = 0;
  int m_nSplitOffset = -1;
  bool m_bSplitting = false;
  HCURSOR m_hResizeCursor = nullptr;
  CString m_strTranscriptsFolder;
  CString m_strSavedPath;
  CString m_strTranscriptPath;
  int m_nNeedsSaveAs = 1;
  CRect m_normalPlace;
  // While create runs: set when the window is destroyed (and this object deleted) meanwhile.
  bool *m_pDestroyed = nullptr;
};
