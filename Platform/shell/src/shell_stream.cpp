// A stream over global memory, as readers of dragged private formats get it.
#include "com_unknown.h"
#include "oleidl.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// A block of global memory read and written at pos_. size_ is the stream's length and can be less
// than the block after SetSize; pos_ may lie past size_, where Read yields nothing and Write first
// grows the block.
class MemoryStream final : public ComUnknown<IStream, ISequentialStream> {
public:
  MemoryStream(HGLOBAL mem, bool deleteOnRelease) : mem_(mem), owns_(deleteOnRelease), size_(GlobalSize(mem)) {}

  ~MemoryStream() override {
    if (owns_)
      GlobalFree(mem_);
  }

  STDMETHODIMP Read(void *pv, ULONG cb, ULONG *pcbRead) override {
    if (!pv) return STG_E_INVALIDPOINTER;
    // The comparison comes first because size_ - pos_ is unsigned and would wrap past the end.
    // With size_ 10, pos_ 8 and cb 4, n is 2 and the answer S_FALSE.
    size_t n = pos_ < size_ ? std::min<size_t>(cb, size_ - pos_) : 0;
    if (n) std::memcpy(pv, static_cast<BYTE *>(mem_) + pos_, n);
    pos_ += n;
    if (pcbRead) *pcbRead = ULONG(n);
    return n == cb ? S_OK : S_FALSE;
  }
  STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *pcbWritten) override {
    if (!pv) return STG_E_INVALIDPOINTER;
    if (pos_ + cb > size_ && !grow(pos_ + cb)) return STG_E_MEDIUMFULL;
    std::memcpy(static_cast<BYTE *>(mem_) + pos_, pv, cb);
    pos_ += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) override {
    long long base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? (long long)pos_
                     : origin == STREAM_SEEK_END ? (long long)size_ : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    long long to = base + move.QuadPart;
    if (to < 0) return STG_E_INVALIDFUNCTION;
    pos_ = size_t(to);
    if (newPosition) newPosition->QuadPart = pos_;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER newSize) override {
    if (newSize.QuadPart > size_ && !grow(size_t(newSize.QuadPart))) return STG_E_MEDIUMFULL;
    size_ = size_t(newSize.QuadPart);
    return S_OK;
  }
  STDMETHODIMP CopyTo(IStream *to, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead, ULARGE_INTEGER *pcbWritten) override {
    if (!to) return STG_E_INVALIDPOINTER;
    size_t n = pos_ < size_ ? std::min<size_t>(size_t(cb.QuadPart), size_ - pos_) : 0;
    ULONG written = 0;
    HRESULT hr = to->Write(static_cast<BYTE *>(mem_) + pos_, ULONG(n), &written);
    pos_ += n;
    if (pcbRead) pcbRead->QuadPart = n;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP Stat(STATSTG *st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    std::memset(st, 0, sizeof *st);
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = size_;
    return S_OK;
  }
  STDMETHODIMP Clone(IStream **pp) override {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
  }
  HGLOBAL memory() const { return mem_; }

private:
  // Memory here is fixed, so growing moves the data into a new block.
  bool grow(size_t size) {
    // GPTR zeroes the new block, so a gap left by seeking past the end reads as zeros: writing 4
    // bytes at 20 in a 10-byte stream leaves bytes 10 to 19 zero.
    HGLOBAL bigger = GlobalAlloc(GPTR, size);
    if (!bigger) return false;
    if (mem_) std::memcpy(bigger, mem_, size_);
    // Only a block of the stream's own is freed; a caller's block stays with the caller. The new
    // one belongs to the stream even if deleteOnRelease was false, so the destructor frees it.
    if (owns_) GlobalFree(mem_);
    mem_ = bigger;
    owns_ = true;
    size_ = size;
    return true;
  }
  HGLOBAL mem_;
  bool owns_;
  size_t size_;
  size_t pos_ = 0;
};
} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, IStream **stream) {
  if (!stream) return E_INVALIDARG;
  if (!mem) {
    // Nobody else holds this block yet, so the stream must own it whatever deleteOnRelease said.
    mem = GlobalAlloc(GPTR, 0);
    if (!mem) return E_OUTOFMEMORY;
    deleteOnRelease = TRUE;
  }
  *stream = new MemoryStream(mem, deleteOnRelease);
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream *stream, HGLOBAL *mem) {
  // The cast gives null for a null stream and for another implementation's stream alike. The
  // handle answered holds until a Write or SetSize grows the stream into a new block.
  auto *s = dynamic_cast<MemoryStream *>(stream);
  if (!s || !mem) return E_INVALIDARG;
  *mem = s->memory();
  return S_OK;
}

void ReleaseStgMedium(STGMEDIUM *medium) {
  if (!medium) return;
  // With pUnkForRelease set, freeing the medium's contents is that object's affair, so the handle
  // is not freed here as well.
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else {
    switch (medium->tymed) {
    case TYMED_HGLOBAL: GlobalFree(medium->hGlobal); break;
    case TYMED_ISTREAM:
      if (medium->pstm) medium->pstm->Release();
      break;
    case TYMED_GDI: DeleteObject(medium->hBitmap); break;
    default: break;
    }
  }
  // TYMED_NULL makes a second call on the same medium do nothing.
  medium->tymed = TYMED_NULL;
  medium->pUnkForRelease = nullptr;
}
