// The Printer Sharing window: files to print on one peer's shared printer.
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"

class CAppEngine;
class CUIScheme;

class CfrmSharedPrinter : public CWnd {
public:
  CfrmSharedPrinter(CAppEngine *engine, CUIScheme *scheme, const CString *documents);
  virtual BOOL create(const CUserInfo &peer);

protected:
  void PostNcDestroy() override;

private:
  CAppEngine *m_pEngine;
};
