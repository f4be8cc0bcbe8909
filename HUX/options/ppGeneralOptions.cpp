/*
 * Edits the general preferences. OnInitDialog loads them into members and controls, three small
 * rules (sound, radio, update) enable or grey the dependent controls, and OnApply validates the
 * sound file and idle timeout before it writes anything. The update boxes are handled directly
 * through their controls, while the other values pass through DoDataExchange. Once the preferences
 * are written, the engine is told to apply them.
 */
#include "ppGeneralOptions.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "ppOptionsCommon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

BEGIN_MESSAGE_MAP(CppGeneralOptions, CPropertyPage)
ON_BN_CLICKED(ID_SOUND, &CppGeneralOptions::OnSoundClicked)
ON_BN_CLICKED(ID_DEFAULT_SOUND, &CppGeneralOptions::OnRadioClicked)
ON_BN_CLICKED(ID_CUSTOM_SOUND, &CppGeneralOptions::OnRadioClicked)
ON_BN_CLICKED(ID_UPDATE, &CppGeneralOptions::OnUpdateClicked)
ON_BN_CLICKED(ID_BROWSE, &CppGeneralOptions::OnBrowse)
ON_BN_CLICKED(ID_LAUNCH, &CppGeneralOptions::OnChanged)
ON_BN_CLICKED(ID_START_MIN, &CppGeneralOptions::OnChanged)
ON_BN_CLICKED(ID_ON_TOP, &CppGeneralOptions::OnChanged)
ON_BN_CLICKED(ID_UPDATE_ASK, &CppGeneralOptions::OnChanged)
ON_EN_CHANGE(ID_IDLE, &CppGeneralOptions::OnChanged)
ON_EN_CHANGE(ID_SOUND_PATH, &CppGeneralOptions::OnChanged)
END_MESSAGE_MAP()

CppGeneralOptions::CppGeneralOptions(CAppEngine *engine, CAppPreferences *preferences, CUIScheme *scheme)
    : CPropertyPage(IDD), m_pEngine(engine), m_pPreferences(preferences), m_pScheme(scheme) {}
CppGeneralOptions::~CppGeneralOptions() = default;

// A folder opens for reading on this system, so "can be opened" alone would take one.
bool CppGeneralOptions::isReadableFile(const CString &path) {
  struct stat info {};
  if (::stat(static_cast<LPCTSTR>(path), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  // Opening the file is what tests the permission: a regular file whose mode shuts this user out
  // passes the check above and fails here.
  FILE *file = std::fopen(static_cast<LPCTSTR>(path), "rb");
  if (file == nullptr)
    return false;
  std::fclose(file);
  return true;
}

void CppGeneralOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, ID_UPDATE, m_cUpdate);
  DDX_Control(dx, ID_UPDATE_ASK, m_cUpdateAsk);
  DDX_Control(dx, ID_BROWSE, m_cBrowse);
  DDX_Control(dx, ID_IDLE, m_cIdle);
  DDX_Check(dx, ID_LAUNCH, m_bLaunch);
  DDX_Check(dx, ID_START_MIN, m_bStartMin);
  DDX_Check(dx, ID_ON_TOP, m_bOnTop);
  DDX_Check(dx, ID_SOUND, m_bSound);
  // The index counts from ID_DEFAULT_SOUND: 0 is the default sound, 1 the custom one, and -1 means
  // that neither button is set.
  DDX_Radio(dx, ID_DEFAULT_SOUND, m_nCustom);
  DDX_Text(dx, ID_SOUND_PATH, m_strSoundPath);
  DDX_Text(dx, ID_IDLE, m_strIdle);
  // Two characters are enough for the upper bound of 20 minutes.
  DDV_MaxChars(dx, m_strIdle, 2);
}

BOOL CppGeneralOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SendMessage(WM_SETFONT, WPARAM(options::dialogFont(m_pScheme)), FALSE);
  UpdateData(TRUE);
  m_bLaunch = m_bStartMin = m_bOnTop = m_bSound = 0;
  if (m_pPreferences != nullptr) {
    m_bLaunch = m_pPreferences->getLaunchAtStartup();
    m_bStartMin = m_pPreferences->getStartMinFlag();
    m_bOnTop = m_pPreferences->getAlwaysOnTop();
    m_bSound = m_pPreferences->getSoundFlag();
    m_nCustom = m_pPreferences->getCustomSoundFlag() ? 1 : 0;
    m_strSoundPath = m_pPreferences->getCustomSound();
    m_strIdle = m_pPreferences->getIdleTimeout();
  }
  // There is no update check on this system unless the DUC flag asks for its boxes.
  const bool updateBoxes = m_pPreferences != nullptr && !m_pPreferences->getDUC();
  m_cUpdate.ShowWindow(updateBoxes ? SW_SHOW : SW_HIDE);
  m_cUpdateAsk.ShowWindow(updateBoxes ? SW_SHOW : SW_HIDE);
  // Both start unchecked, and hidden ones stay so. OnApply reads them whether shown or not, so
  // with the boxes hidden both update flags are stored as false.
  m_cUpdate.SetCheck(BST_UNCHECKED);
  m_cUpdateAsk.SetCheck(BST_UNCHECKED);
  if (updateBoxes) {
    m_cUpdate.SetCheck(m_pPreferences->getCheckUpdateOnStartup() ? BST_CHECKED : BST_UNCHECKED);
    m_cUpdateAsk.SetCheck(m_pPreferences->getPromptUpdateOnStartup() ? BST_CHECKED : BST_UNCHECKED);
    updateRule();
  }
  // The values must reach the controls before radioRule, which reads the controls back into the
  // members.
  UpdateData(FALSE);
  soundRule();
  radioRule();
  // radioRule marks the page modified, so this has to follow it for the page to open unchanged.
  SetModified(FALSE);
  return TRUE;
}

BOOL CppGeneralOptions::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  options::sendFontToChildren(this, m_pScheme);
  return TRUE;
}

// Works from m_bSound, not from the check box itself, so the caller must have exchanged the data
// first, as OnSoundClicked does.
void CppGeneralOptions::soundRule() {
  for (int id : {ID_BROWSE, ID_DEFAULT_SOUND, ID_CUSTOM_SOUND})
    if (CWnd *control = GetDlgItem(id))
      control->EnableWindow(m_bSound != 0);
}

// With no button set (-1) Browse keeps its present state.
void CppGeneralOptions::radioRule() {
  UpdateData(TRUE);
  if (m_nCustom == 0)
    m_cBrowse.EnableWindow(FALSE);
  else if (m_nCustom == 1)
    m_cBrowse.EnableWindow(TRUE);
  SetModified(TRUE);
}

// Keeps the second box dependent on the first: without the update check, the question is both
// unchecked and greyed.
void CppGeneralOptions::updateRule() {
  const bool on = m_cUpdate.GetCheck() == BST_CHECKED;
  if (!on) {
    m_cUpdateAsk.SetCheck(BST_UNCHECKED);
    SetModified(TRUE);
  }
  m_cUpdateAsk.EnableWindow(on);
}

void CppGeneralOptions::OnSoundClicked() {
  UpdateData(TRUE);
  soundRule();
  SetModified(TRUE);
}

void CppGeneralOptions::OnRadioClicked() { radioRule(); }

void CppGeneralOptions::OnUpdateClicked() {
  // Ticking the update check ticks the question as well, and updateRule then enables it. Clearing
  // the check makes updateRule clear and grey the question.
  if (m_cUpdate.GetCheck() == BST_CHECKED)
    m_cUpdateAsk.SetCheck(BST_CHECKED);
  updateRule();
  SetModified(TRUE);
}

void CppGeneralOptions::OnChanged() { SetModified(TRUE); }

void CppGeneralOptions::OnBrowse() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                     options::loadText(IDS_SOUND_FILTER), this);
  // The structure holds a bare pointer into m_strSoundPath, so that string must not be changed
  // before DoModal returns.
  dialog.m_ofn.lpstrInitialDir = m_strSoundPath;
  if (dialog.DoModal() != IDOK)
    return;
  // Takes in pending edits first, since UpdateData(FALSE) rewrites every exchanged field from the
  // members.
  UpdateData(TRUE);
  m_strSoundPath = dialog.GetPathName();
  UpdateData(FALSE);
  SetModified(TRUE);
}

BOOL CppGeneralOptions::OnApply() {
  UpdateData(TRUE);
  // The path is checked only if it would be played. With sound off or the default sound chosen,
  // whatever the field holds is stored unchecked.
  if (m_nCustom == 1 && m_bSound != 0) {
    if (m_strSoundPath.IsEmpty())
      return options::refuseValue(this, options::loadText(IDS_SOUND_INVALID), options::loadText(IDS_SOUND_CAPTION),
                                  ID_BROWSE);
    if (!isReadableFile(m_strSoundPath))
      return options::refuseValue(this, options::loadText(IDS_SOUND_UNREADABLE),
                                  options::loadText(IDS_SOUND_UNREADABLE_CAPTION), ID_BROWSE);
  }
  // Still nothing has been written at this point, so a refusal here or above leaves the
  // preferences as they were.
  if (!options::checkTimeout(this, options::decimalValue(m_strIdle), 2, 20, options::IDS_UNIT_MINUTES, ID_IDLE))
    return FALSE;
  if (m_pPreferences != nullptr) {
    m_pPreferences->setAlwaysOnTop(m_bOnTop != 0);
    m_pPreferences->setSoundFlag(m_bSound != 0);
    m_pPreferences->setStartMinFlag(m_bStartMin != 0);
    m_pPreferences->setLaunchAtStartup(m_bLaunch != 0);
    m_pPreferences->setCustomSound(m_strSoundPath);
    m_pPreferences->setCustomSoundFlag(m_nCustom == 1);
    // The idle timeout is stored as the typed text; its number was needed only for the range
    // check.
    m_pPreferences->setIdleTimeout(m_strIdle);
    m_pPreferences->setCheckUpdateOnStartup(m_cUpdate.GetCheck() == BST_CHECKED);
    m_pPreferences->setPromptUpdateOnStartup(m_cUpdateAsk.GetCheck() == BST_CHECKED);
  }
  // Called last, when the preferences already hold the new values.
  if (m_pEngine != nullptr)
    m_pEngine->applyGeneralOptions();
  return TRUE;
}
