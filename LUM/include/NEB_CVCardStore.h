// Reads a vCard file as logical lines and writes lines as a vCard file. It knows one thing of
// vCards: a quoted-printable value continues on the next physical line when its line ends
// in "=". Files are 8-bit text; written lines end in CR LF, any run of CR and LF ends a line
// when reading, and zero bytes are skipped.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CString.h"

enum {
  NEB_CVCardStore_OUT_OF_MEMORY = 5 // also for files too large to be a vCard
};

class NEB_CVCardStore {
public:
  NEB_CVCardStore();
  NEB_CVCardStore(const NEB_CVCardStore &) = delete;
  NEB_CVCardStore &operator=(const NEB_CVCardStore &) = delete;
  virtual ~NEB_CVCardStore();

  // Reads the whole file into memory: 0, the file's open or read error, or 5.
  int loadFromFile(const LUM_CString &path);
  // The next logical line; false when there is none.
  bool getNextLine(LUM_CString &line);
  int saveToFile(const LUM_CString &path, const LUM_CArray<LUM_CString> &lines);

private:
  unsigned char *m_pData;
  unsigned int m_position;
  unsigned int m_size;
};
