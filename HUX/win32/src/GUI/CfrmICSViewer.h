// The windows of connection sharing: the "Connected Users" window of a sharing host and the
// two modal network choices.
#pragma once

#include <afxwin.h>

class CAppEngine;
class CUIScheme;

class CfrmICSViewer : public CWnd {
public:
  explicit CfrmICSViewer(CUIScheme *scheme);
  virtual BOOL create(CAppEngine *engine);

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;

private:
  CAppEngine *m_pEngine = nullptr;
};

// "Share Internet Connection": a private and a public network, chosen from two lists.
class CfrmSelectNetworks {
public:
  CfrmSelectNetworks(CWnd *parent, const CList<CString, LPCTSTR> &publicNetworks,
                     const CList<CString, LPCTSTR> &privateNetworks);
  INT_PTR DoModal();
  CString m_strPrivateNetwork, m_strPublicNetwork;

private:
  int m_nPublic, m_nPrivate;
};

class CfrmSelectPrivateNetwork {
public:
  CfrmSelectPrivateNetwork(CWnd *parent, const CList<CString, LPCTSTR> &privateNetworks);
  INT_PTR DoModal();
  CString getSelectedNetwork() const { return m_strNetwork; }

private:
  int m_nPrivate;
  CString m_strNetwork;
};
