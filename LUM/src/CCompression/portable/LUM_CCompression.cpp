/*
 * Packs a file into gzip form and unpacks it again, one chunk at a time, so a caller can show
 * progress or cancel between chunks. A start method opens both files and handles the first chunk;
 * the matching next-chunk method is then called until done is true or the result is not 0. Both
 * ends go through cleanup, which closes the files and, after a failure or cancel, removes the
 * partial output. The static compress and uncompress run this loop to its end.
 */
#include "LUM_CCompression.h"

#include "LUM_CDir.h"
#include "LUM_CError.h"

#include <zlib.h>

namespace {

const TCHAR *const kFile = _T("LUM/src/CCompression/portable/LUM_CCompression");
const TCHAR *const kClass = _T("LUM_CCompression");

// Callers pass direction 0 on entry, 1 on return and 2 for steps in between; mask 0x10 marks the
// whole operations and 0x8 the steps.
void traceCompression(unsigned int mask, int direction, int line, const TCHAR *method, const TCHAR *text) {
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  if (handler && (handler->getCumulativeTraceMask() & mask))
    handler->trace(mask, direction, kFile, line, kClass, method, text);
}

} // namespace

// Closes files left open by an unfinished run but does not delete the output; only cancel or a
// failed chunk does that. After cleanup both handles are null and nothing happens here.
LUM_CCompression::~LUM_CCompression() {
  if (m_pUncompressedFile)
    std::fclose(m_pUncompressedFile);
  if (m_hCompressedFile)
    gzclose(m_hCompressedFile);
}

int LUM_CCompression::compress(const LUM_CString &sourcePath, const LUM_CString &gzipPath) {
  traceCompression(0x10, 0, __LINE__, _T("compress"), _T(""));
  LUM_CCompression compression;
  bool done = false;
  int result = compression.startCompression(sourcePath, gzipPath, done);
  while (result == 0 && !done)
    result = compression.compressNextChunk(done);
  traceCompression(0x10, 1, __LINE__, _T("compress"), _T(""));
  return result;
}

int LUM_CCompression::uncompress(const LUM_CString &gzipPath, const LUM_CString &targetPath) {
  traceCompression(0x10, 0, __LINE__, _T("uncompress"), _T(""));
  LUM_CCompression compression;
  bool done = false;
  int result = compression.startDecompression(gzipPath, targetPath, done);
  while (result == 0 && !done)
    result = compression.decompressNextChunk(done);
  traceCompression(0x10, 1, __LINE__, _T("uncompress"), _T(""));
  return result;
}

// The source is opened before the target, so a missing source neither creates nor empties the
// target file.
int LUM_CCompression::startCompression(const LUM_CString &sourcePath, const LUM_CString &gzipPath, bool &done) {
  done = false;
  m_strOutputPath = gzipPath;
  m_pUncompressedFile = std::fopen(sourcePath.mb_str(), "rb");
  if (!m_pUncompressedFile)
    return forgetOutput(ERR_OPEN_SOURCE);
  m_hCompressedFile = gzopen(gzipPath.mb_str(), "wb");
  if (!m_hCompressedFile) {
    std::fclose(m_pUncompressedFile);
    m_pUncompressedFile = nullptr;
    return forgetOutput(ERR_OPEN_TARGET);
  }
  // The first chunk is handled here, so an empty source is finished, with done true, when the
  // start returns.
  return compressNextChunk(done);
}

// Needs both files open, so it must not be called again after done or an error. The end is seen
// only as a read of 0 bytes: a source shorter than one chunk takes two calls, the first writing it
// and the second finishing.
int LUM_CCompression::compressNextChunk(bool &done) {
  LUM_ASSERT_AT(m_pUncompressedFile != NULL && m_hCompressedFile != NULL, kFile, __LINE__, kClass, _T("compressNextChunk"));
  done = false;
  unsigned char chunk[CHUNK_SIZE];
  const size_t count = std::fread(chunk, 1, sizeof chunk, m_pUncompressedFile);
  int result = 0;
  if (std::ferror(m_pUncompressedFile))
    result = ERR_READ;
  else if (count > 0 && gzwrite(m_hCompressedFile, chunk, static_cast<unsigned int>(count)) < static_cast<int>(count))
    result = ERR_WRITE;
  if (result != 0) {
    // The result of cleanup is dropped, so the caller gets the read or write error that came
    // first.
    cleanup(true);
    return result;
  }
  if (count == 0) {
    result = cleanup(false);
    // Closing writes out what is still buffered and can fail, so done is set only after both
    // closes succeeded.
    done = result == 0;
  }
  return result;
}

// Takes the same order as startCompression: the target is not touched until the gzip file has
// opened.
int LUM_CCompression::startDecompression(const LUM_CString &gzipPath, const LUM_CString &targetPath, bool &done) {
  done = false;
  traceCompression(0x8, 2, __LINE__, _T("startDecompression"), _T("Starting decompression."));
  m_strOutputPath = targetPath;
  m_hCompressedFile = gzopen(gzipPath.mb_str(), "rb");
  if (!m_hCompressedFile)
    return forgetOutput(ERR_OPEN_SOURCE);
  m_pUncompressedFile = std::fopen(targetPath.mb_str(), "wb");
  if (!m_pUncompressedFile) {
    gzclose(m_hCompressedFile);
    m_hCompressedFile = nullptr;
    return forgetOutput(ERR_OPEN_TARGET);
  }
  return decompressNextChunk(done);
}

int LUM_CCompression::decompressNextChunk(bool &done) {
  LUM_ASSERT_AT(m_pUncompressedFile != NULL && m_hCompressedFile != NULL, kFile, __LINE__, kClass, _T("decompressNextChunk"));
  done = false;
  unsigned char chunk[CHUNK_SIZE];
  traceCompression(0x8, 2, __LINE__, _T("decompressNextChunk"), _T("Calling gzread."));
  const int count = gzread(m_hCompressedFile, chunk, sizeof chunk);
  int result = 0;
  int streamError = Z_OK;
  // zlib reports a stream cut short only through its error state, with a count of 0: that
  // is a failed read too, so the incomplete output is removed.
  if (count == 0)
    gzerror(m_hCompressedFile, &streamError);
  // Only a count of 0 with a clean error state is the true end of the data; it falls through to
  // the normal finish below.
  if (count < 0 || streamError != Z_OK) {
    result = ERR_READ;
  } else if (count > 0) {
    traceCompression(0x8, 2, __LINE__, _T("decompressNextChunk"), _T("Calling fwrite."));
    if (std::fwrite(chunk, 1, static_cast<size_t>(count), m_pUncompressedFile) < static_cast<size_t>(count))
      result = ERR_WRITE;
  }
  // Whatever was unpacked so far is deleted, so a damaged archive leaves no partial target behind.
  if (result != 0) {
    cleanup(true);
    return result;
  }
  if (count == 0) {
    result = cleanup(false);
    done = result == 0;
  }
  return result;
}

void LUM_CCompression::cancel() { cleanup(true); }

// A start that failed produced nothing: a later cancel must not delete a file of that name.
int LUM_CCompression::forgetOutput(int result) {
  m_strOutputPath.clear();
  return result;
}

// Can be called repeatedly: handles and path are cleared, so a second call closes and deletes
// nothing. Either close failing gives ERR_CLOSE, and the other file is still closed.
int LUM_CCompression::cleanup(bool deleteOutput) {
  int result = 0;
  if (m_pUncompressedFile) {
    traceCompression(0x8, 2, __LINE__, _T("cleanup"), _T("Calling fclose on uncompressed file."));
    if (std::fclose(m_pUncompressedFile) != 0)
      result = ERR_CLOSE;
    m_pUncompressedFile = nullptr;
  }
  if (m_hCompressedFile) {
    traceCompression(0x8, 2, __LINE__, _T("cleanup"), _T("Calling gzclose on compressed file."));
    if (gzclose(m_hCompressedFile) != Z_OK)
      result = ERR_CLOSE;
    m_hCompressedFile = nullptr;
  }
  // Runs after both closes, so the output is no longer open when it is wiped.
  if (deleteOutput && !m_strOutputPath.isEmpty())
    LUM_CDir::wipeFile(m_strOutputPath);
  // Forgetting the path after success keeps a later cancel from deleting the finished file.
  m_strOutputPath.clear();
  traceCompression(0x8, 2, __LINE__, _T("cleanup"), _T("Done cleanup."));
  return result;
}
