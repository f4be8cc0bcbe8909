// The service activity strip: the frame's lower pane, a tab strip with the transfer status, chat
// and user info panes. It passes the frame's service messages to the panes that handle them,
// passes the panes' requests on to the frame, blinks the icon of a busy tab that is not shown and
// tells the frame which activity indicator to show. User-interface thread only.
#pragma once

#include "NEB_CTabStrip.h"

#include <memory>

class CCEChatWnd;
class CCETransferStatusWnd;
class CCEUserInfoWnd;

class CCEServiceActivityStrip : public NEB_CTabStrip {
public:
  // The services whose tab showService selects.
  enum { ServiceInfo = 0, ServiceTransfer = 1, ServiceChat = 2 };
  // The tabs.
  enum { TabTransfer = 0, TabChat = 1, TabInfo = 2 };

  CCEServiceActivityStrip();
  ~CCEServiceActivityStrip() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, CWnd *owner, UINT id);
  void showService(int service);
  BOOL isServiceActive(int service) const;
  void setChatActive(int active);
  void setTransferActive(int active);

  // For tests: the panes and the indicator last sent.
  CCETransferStatusWnd &transferPane() { return *m_pTransfer; }
  CCEChatWnd &chatPane() { return *m_pChat; }
  CCEUserInfoWnd &infoPane() { return *m_pInfo; }
  int indicator() const { return m_nIndicator; }

protected:
  void onSelChange(int oldIndex, int newIndex) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void createTabsAndPanes();
  void placePanes();
  void route(UINT message, WPARAM wParam, LPARAM lParam);
  bool routeToPanes(UINT message, WPARAM wParam, LPARAM lParam);
  bool routeToOwner(UINT message, WPARAM wParam, LPARAM lParam);
  void onTick();
  // The blink timer runs while a service is busy or the indicator has not come back to none.
  void runTimer(bool run);
  bool atRest() const { return !m_bChatActive && !m_bTransferActive && m_nIndicator == 0; }
  void blink(int tab, bool busy, int icon);
  int nextIndicator() const;

  CWnd *m_pOwner = nullptr;
  std::unique_ptr<CCETransferStatusWnd> m_pTransfer;
  std::unique_ptr<CCEChatWnd> m_pChat;
  std::unique_ptr<CCEUserInfoWnd> m_pInfo;
  UINT_PTR m_nTimer = 0;
  bool m_bChatActive = false;
  bool m_bTransferActive = false;
  int m_nBlinkPhase = 0;
  int m_nTicks = 0;
  int m_nIndicator = 0;
};
