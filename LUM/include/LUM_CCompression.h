// Turns a file into a gzip file and back, whole or one 32 KB chunk per call, so that a
// transfer thread can interleave other work between chunks. Desktop build only.
#pragma once

#include "LUM_CObject.h"
#include "LUM_CString.h"

#include <cstdio>

struct gzFile_s;

class LUM_CCompression : public LUM_CObject {
public:
  enum {
    ERR_OPEN_SOURCE = 420,
    ERR_OPEN_TARGET = 421,
    ERR_CLOSE = 422,
    ERR_READ = 423,
    ERR_WRITE = 424
  };

  static const int CHUNK_SIZE = 0x8000;

  LUM_CCompression() = default;
  // Closes files still open; the partial output stays on disk.
  virtual ~LUM_CCompression();
  LUM_CCompression(const LUM_CCompression &) = delete;
  LUM_CCompression &operator=(const LUM_CCompression &) = delete;

  static int compress(const LUM_CString &sourcePath, const LUM_CString &gzipPath);
  static int uncompress(const LUM_CString &gzipPath, const LUM_CString &targetPath);

  int startCompression(const LUM_CString &sourcePath, const LUM_CString &gzipPath, bool &done);
  int compressNextChunk(bool &done);
  int startDecompression(const LUM_CString &gzipPath, const LUM_CString &targetPath, bool &done);
  int decompressNextChunk(bool &done);
  // Ends the operation and deletes the output.
  void cancel();
  bool isOperationInProgress() const { return m_pUncompressedFile != nullptr || m_hCompressedFile != nullptr; }

private:
  int cleanup(bool deleteOutput);
  int forgetOutput(int result);

  FILE *m_pUncompressedFile = nullptr;
  gzFile_s *m_hCompressedFile = nullptr;
  LUM_CString m_strOutputPath;
};
