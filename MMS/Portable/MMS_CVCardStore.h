// The local user's business card: one ".vcf" file in the folder "My vCard" of the application
// data folder, written from the interface's record, rewritten keeping the lines it does not
// know, parsed back into the record, imported and exported.
//
// Every write goes to a temporary file in the folder that is then renamed over the target,
// so a failed write leaves the card as it was. One store per process; it has no lock of its
// own: the membership service's object lock is held around every call.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CString.h"
#include "LUM_MMS_TVCardInfo.h"

class MMS_CVCardStore {
public:
  enum {
    ERR_NO_CARD = 1231,    // no card file in the folder
    ERR_BROKEN_CARD = 1232 // no BEGIN line, or no END line after it
  };

  static MMS_CVCardStore *getInstance();
  static void shutdown();

  // Makes the folder when missing; 0 in every case (a failure is reported).
  int initialize();
  // The first card file of the folder.
  bool findVCardFile(LUM_CString &path);
  int loadVCard();
  int getVCardInfo(LUM_MMS_TVCardInfo &info);
  // Writes a new card, or rewrites the present one.
  int createVCard(const LUM_MMS_TVCardInfo &info);
  int updateVCard(const LUM_MMS_TVCardInfo &info);
  int importVCard(const LUM_CString &source);
  int exportVCard(const LUM_CString &destination);

  // The file name a formatted name gives, without the folder: characters that would leave
  // the folder or hide the file become "_", and the name fits one path component.
  static LUM_CString fileNameFor(const WCHAR *formattedName);
  // The structured name (N) built from a formatted name.
  static LUM_CString structuredName(const LUM_CString &formattedName);

private:
  MMS_CVCardStore() = default;
  LUM_CString folder() const { return m_cFolder; }
  void buildNewCard(const LUM_MMS_TVCardInfo &info, LUM_CArray<LUM_CString> &lines);
  void mergeIntoLoaded(const LUM_MMS_TVCardInfo &info);
  int writeNewCard(const LUM_MMS_TVCardInfo &info, const LUM_CString &oldPath);
  // Writes the lines to a temporary file of the folder and renames it to the target; then the
  // old card, when it had another name, is removed.
  int replaceCard(const LUM_CArray<LUM_CString> &lines, const LUM_CString &target, const LUM_CString &oldPath);
  int moveIntoPlace(const LUM_CString &temporary, const LUM_CString &target, const LUM_CString &oldPath);
  void moveAside(const LUM_CString &path);
  LUM_CString temporaryPath() const;

  LUM_CString m_cFolder;
  LUM_CArray<LUM_CString> m_lines; // the card's lines between a load and the operation using them
};
