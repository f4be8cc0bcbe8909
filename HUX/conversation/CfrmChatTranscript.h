// The chat transcript taken out of its live file, without a window: as a standalone HTML
// document written in one step, and as plain text for the clipboard.
#pragma once

#include <afx.h>

class CfrmChatTranscript {
public:
  enum Result { SAVED, CANNOT_WRITE, IN_USE };

  // Plain text of transcript HTML: tags dropped (an image tag gives "<Image>"), then the four
  // entities decoded once.
  static CString htmlToText(const CString &html);
  // Line ends as CR LF, a lone LF or CR included, none doubled.
  static CString crlfLines(const CString &text);
  // The live file ends each entry with an empty line; the copied text gives one line an entry.
  static CString oneLinePerEntry(const CString &crlfText);
  // "Transcript-n.html" for the smallest n from 1 to 99 not present in folder; n = 1 when all are.
  static CString proposedName(const CString &folder);
  // The chosen path, with ".html" added when its file name has no '.'.
  static CString withHtmlExtension(const CString &path);
  // Writes "<html>", the live transcript and "</html>" to a new file in target's folder and
  // renames it over target, so that target is replaced whole or not at all. The copy takes the
  // live transcript's times and mode. IN_USE: an existing target the user may not write.
  static Result write(const CString &livePath, const CString &target);
  // The whole file as it is; false when it cannot be read.
  static bool read(const CString &path, CString &text);
  // The folder part of a path (without its last '/'); the file name part.
  static CString folderOf(const CString &path);
  static CString fileNameOf(const CString &path);
};
