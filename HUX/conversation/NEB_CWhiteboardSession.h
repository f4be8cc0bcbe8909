// One chat window's whiteboard: the window of the whiteboard tab (a canvas with scroll bars, a
// colour bar, the page number and its spinner) and its popup menu of page, save, transcript and
// clear commands. Strokes the user finishes go to the whiteboard service, which relays them to
// the chat's participants; the service's events from the peers change the pages here. Pages are
// named between peers by the service's page handles, kept in a table from handle to canvas page.
// User-interface thread only.
#pragma once

#include "GSI_Records.h"
#include "NEB_CDrawCtrl.h"
#include "NEB_IToolSession.h"
#include "NEB_CWhiteboardText.h"
#include "WhiteboardPageInfo.h"

#include <afxcmn.h>
#include <afxwin.h>

#include <map>
#include <memory>
#include <vector>

class CfrmChat;
struct NEB_WBS_IService;

class NEB_CWhiteboardSession : public CWnd, public NEB_IToolSession {
public:
  // Child controls.
  static constexpr UINT ID_CANVAS = 10000;
  static constexpr UINT ID_SPINNER = 10001;
  static constexpr UINT ID_LABEL = 10002;
  static constexpr UINT ID_COLOR_BAR = 59392;
  static constexpr UINT ID_FIRST_COLOR = 10500;
  static constexpr UINT ID_LAST_COLOR = 10515;
  // Commands of the popup menu.
  static constexpr UINT ID_CLEAR = 3286;
  static constexpr UINT ID_SAVE_PAGE = 3287;
  static constexpr UINT ID_SAVE_PAGE_AS = 3288;
  static constexpr UINT ID_COPY_TO_TRANSCRIPT = 3289;
  static constexpr UINT ID_NEW_PAGE = 3290;
  static constexpr UINT ID_REMOVE_PAGE = 3291;
  static constexpr UINT ID_NEXT_PAGE = 3292;
  static constexpr UINT ID_PREVIOUS_PAGE = 3293;
  // New Page stops at this many pages; peers may add more, up to kMaxPages.
  static constexpr int kMaxNewPages = 10;
  // Pages a peer may make here: a further page handle is dropped.
  static constexpr int kMaxPages = 64;
  static constexpr unsigned kNoPage = 0xFFFFFFFFu;
  static constexpr int kPenWidth = 3;

  NEB_CWhiteboardSession(CfrmChat *host, bool initiator);
  ~NEB_CWhiteboardSession() override;

  // NEB_IToolSession
  BOOL createWindow(CWnd *parent, UINT id) override;
  CWnd *getWindow() override { return this; }
  CMenu *getMenu() override { return &m_menu; }
  unsigned getSessionHandle() override { return m_uSession; }

  // A service event of this session's chat session.
  void onEvent(const CWBSEventRecord &event);

  // The page table.
  int addPage(unsigned page);
  // The canvas page of a handle; an unknown handle is registered. -1 when the board is full.
  int pageIndexFor(unsigned page);
  unsigned pageHandleOf(int index) const;
  // False when the canvas kept the page or no entry held it; *page is the handle removed.
  bool removePageAt(int index, unsigned *page = nullptr);
  bool removePageByHandle(unsigned page);
  // Writes the current page as an 8-bit bitmap file; a failure is shown and false returned.
  bool savePageToFile(const CString &path, COLORREF background);

  // For the tests.
  NEB_CDrawCtrl &canvas() { return m_canvas; }
  bool isInitiator() const { return m_bInitiator; }
  const CString &lastSaveFolder() const { return m_strLastSaveFolder; }
  // The entry of a canvas page (also of page 0 before its handle is known), or null.
  const WhiteboardPageInfo *pageInfoAt(int index) const;
  size_t pageTableSize() const { return m_pages.size(); }
  int colorIndex() const { return m_nColor; }

protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;

  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnDestroy();
  afx_msg void OnColor(UINT id);
  afx_msg void OnNewPage();
  afx_msg void OnRemovePage();
  afx_msg void OnNextPage();
  afx_msg void OnPreviousPage();
  afx_msg void OnCopyToTranscript();
  afx_msg void OnSavePage();
  afx_msg void OnSavePageAs();
  afx_msg void OnClear();

private:
  // Window creation.
  void createFont();
  bool createCanvas();
  void createSpinnerAndLabel();
  void createColorBar();
  HBITMAP makeColorStrip() const;
  void buildMenu();
  void layout(int cx, int cy);

  // Canvas notifications.
  void onActionDone(int actionId);
  void sendAction(unsigned page, int actionId);
  void sendPendingActions(unsigned page);
  void enablePageCommands(bool enable);
  void showContextMenu(int x, int y);
  void refreshPageIndicator();
  void enableCommand(UINT id, bool enable);

  // Events.
  void importAction(const CWBSEventRecord &event);
  int addPeerPage(unsigned page);
  void traceEvent(const char *text, const CWBSEventRecord &event) const;

  // Saving.
  WhiteboardPageInfo *currentPageInfo();
  CString proposedFileName(const CString &folder) const;
  static CString withBitmapExtension(const CString &path);
  static bool maySaveOver(const CString &path);
  void showSaveFailure(const CString &path, UINT reason);

  NEB_WBS_IService *service() const;
  void applyPen();

  CfrmChat *m_pHost;
  unsigned m_uSession;
  bool m_bInitiator;
  bool m_bFirstPageRegistered = false;
  NEB_CDrawCtrl m_canvas;
  CSpinButtonCtrl m_spinner;
  CStatic m_label;
  CFont m_font;
  CToolBarCtrl m_colorBar;
  HIMAGELIST m_hColorImages = nullptr;
  CMenu m_menu;
  std::map<unsigned, WhiteboardPageInfo *> m_pages;
  // Canvas page 0 of a participant before the first page handle arrived: what Save Page set,
  // and the strokes finished there, sent once the handle is known.
  WhiteboardPageInfo m_unregisteredFirstPage;
  std::vector<int> m_pendingActions;
  std::vector<COLORREF> m_colors;
  int m_nWidth = 2;
  int m_nColor = 0;
  int m_nStyle = 0;
  int m_nEnd = 0;
  CString m_strLastSaveFolder;
};
