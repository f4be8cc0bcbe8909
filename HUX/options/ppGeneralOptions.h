// "General": start with the session, start minimized, always on top, the idle timeout, the
// notification sound and the update check; the engine applies them at once.
#pragma once

#include <afxdlgs.h>

class CAppEngine;
class CAppPreferences;
class CUIScheme;

class CppGeneralOptions : public CPropertyPage {
public:
  enum { IDD = 6105 };
  enum {
    ID_LAUNCH = 2401, ID_START_MIN = 2402, ID_ON_TOP = 2403, ID_IDLE = 2404, ID_SOUND = 2405, ID_DEFAULT_SOUND = 2406,
    ID_CUSTOM_SOUND = 2407, ID_SOUND_PATH = 2408, ID_BROWSE = 2409, ID_UPDATE = 2410, ID_UPDATE_ASK = 2411
  };
  enum : UINT {
    IDS_SOUND_INVALID = 6124, IDS_SOUND_CAPTION = 6125, IDS_SOUND_UNREADABLE = 6126, IDS_SOUND_UNREADABLE_CAPTION = 6127,
    IDS_SOUND_FILTER = 6128
  };

  CppGeneralOptions(CAppEngine *engine, CAppPreferences *preferences, CUIScheme *scheme);
  ~CppGeneralOptions() override;

  // Whether the path names a regular file that this user can read.
  static bool isReadableFile(const CString &path);

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  afx_msg void OnSoundClicked();
  afx_msg void OnRadioClicked();
  afx_msg void OnUpdateClicked();
  afx_msg void OnBrowse();
  afx_msg void OnChanged();
  DECLARE_MESSAGE_MAP()

private:
  void soundRule();
  void radioRule();
  void updateRule();

  int m_bLaunch = 0, m_bStartMin = 0, m_bOnTop = 0, m_bSound = 0;
  int m_nCustom = -1;
  CString m_strIdle, m_strSoundPath;
  CButton m_cUpdate, m_cUpdateAsk, m_cBrowse;
  CEdit m_cIdle;
  CAppEngine *m_pEngine;
  CAppPreferences *m_pPreferences;
  CUIScheme *m_pScheme;
};
