// "My vCard Information": the user's own vCard as a form, saved through the engine, imported
// from and exported to a file. The membership service reads and writes the file itself.
#pragma once

#include <afxwin.h>

#include "LUM_MMS_TVCardInfo.h"

class CAppEngine;

class CfrmVCard : public CDialog {
public:
  enum { IDD = 612 };

  CfrmVCard(CWnd *parent, const CString &email, const CString &phone, CAppEngine *engine);

  // The cleaned full name: the default name of an export.
  const CString &fullName() const { return m_strFullName; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnFullNameChanged();
  void OnImport();
  void OnExport();
  DECLARE_MESSAGE_MAP()

private:
  void load();
  bool save();
  void checkFullName();
  void enableSaving();
  void fillControls();

  CButton m_cImport;
  CButton m_cSave;
  CButton m_cExport;
  CString m_strFullName;
  CString m_strTitle;
  CString m_strCompany;
  CString m_strStreet;
  CString m_strCity;
  CString m_strProvince;
  CString m_strZip;
  CString m_strCountry;
  CString m_strPhone;
  CString m_strFax;
  CString m_strMobile;
  CString m_strEmail;
  CString m_strWeb;
  CString m_strName; // the full name as typed
  CAppEngine *m_pEngine;
  bool m_bFilling = false; // the form is being written to the controls
};
