// The desktop client's one store of look-and-feel resources: the Windows version class, the
// colours of tips, selection and captions, three fonts, the application icon and the scheme
// icons of the "scheme" folder beside the program, main.bmp and the brand library's list
// band, three image lists and a cache that gives every file extension one icon.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"

#include <string>
#include <unordered_map>
#include <vector>

class CUIScheme {
public:
  enum EColor {
    TipBackground,
    TipBackground2,
    TipText,
    Link,
    SelectionText,
    Selection,
    Green,
    CaptionGradient,
    Caption,
    ButtonFace,
    ColorCount
  };
  enum EFont { FontNormal, FontBold, FontLargeBold, FontCount };

  // The process-wide scheme, made on first use; null when it cannot be made.
  static CUIScheme *getInstance();
  // Forgets the process-wide pointer, then destroys the scheme.
  static void release();
  // The class of a version record (the table of GetVersionEx answers).
  static int osClassOf(const OSVERSIONINFO &version);

  int getOSClass() const { return m_nOSClass; }
  int getGradientCaptions() const { return m_bGradientCaptions; }
  COLORREF getColor(EColor which) const { return m_colors[which]; }
  HFONT getFont(EFont which) const { return m_fonts[which]; }
  HICON getAppIcon(bool small) const { return small ? m_hAppIconSmall : m_hAppIcon; }
  // A scheme icon by its file name ("about.ico"); certificate.ico and lock.ico also at 32.
  HICON getIcon(LPCTSTR fileName, int size = 0) const;
  HICON getSecondPasteIcon() const { return m_hPasteIcon2; }
  HICON getWindowsFolderIcon() const { return m_hFolderOpenIcon; }
  HICON getResourceIcon677() const { return m_hIcon677; }
  HBITMAP getMainBitmap() const { return m_mainBitmap; }
  HBITMAP getListBand() const { return m_listBand; }

  CImageList &getStatusImageList() { return m_statusImages; }
  CImageList &getSecurityImageList() { return m_securityImages; }
  CImageList &getFileTypeImageList() { return m_fileTypeImages; }
  // The stored index of an image ("desktopon"), or -1.
  int getStatusIndex(LPCTSTR name) const;
  int getSecurityIndex(LPCTSTR name) const;
  int getFileIndex() const { return m_nFileIndex; }
  int getFolderIndex() const { return m_nFolderIndex; }
  // Overlay numbers of awayover, dndover and idleover.
  int getAwayOverlay() const { return 1; }
  int getDndOverlay() const { return 2; }
  int getIdleOverlay() const { return 3; }

  int getFileIconIndex(LPCTSTR path);

private:
  CUIScheme();
  ~CUIScheme();
  CUIScheme(const CUIScheme &) = delete;
  CUIScheme &operator=(const CUIScheme &) = delete;

  struct SchemeIcon {
    std::basic_string<TCHAR> name;
    int width, height;
    HICON icon;
  };

  void readColors();
  void makeFonts();
  void loadIcons();
  HICON loadSchemeIcon(LPCTSTR name, int width, int height);
  void buildImageLists();
  static int indexOf(const std::vector<std::pair<std::basic_string<TCHAR>, int>> &table, LPCTSTR name);

  int m_nOSClass = 0;
  int m_bGradientCaptions = 0;
  COLORREF m_colors[ColorCount] = {};
  HFONT m_fonts[FontCount] = {};
  HICON m_hAppIcon = nullptr;
  HICON m_hAppIconSmall = nullptr;
  std::vector<SchemeIcon> m_icons;
  HICON m_hPasteIcon2 = nullptr;
  HICON m_hFolderOpenIcon = nullptr;
  HICON m_hIcon677 = nullptr;
  HBITMAP m_mainBitmap = nullptr;
  HBITMAP m_listBand = nullptr;
  CImageList m_statusImages;
  std::vector<std::pair<std::basic_string<TCHAR>, int>> m_statusIndexes;
  CImageList m_securityImages;
  std::vector<std::pair<std::basic_string<TCHAR>, int>> m_securityIndexes;
  CImageList m_fileTypeImages;
  int m_nFileIndex = -1;
  int m_nFolderIndex = -1;
  std::unordered_map<std::basic_string<TCHAR>, int> m_extensions;

  static CUIScheme *s_pInstance;
};
