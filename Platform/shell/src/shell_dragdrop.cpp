// Drop targets of windows, the data object of drags from outside, and the way such a drag
// reaches the window under the mouse.
#include "com_runtime.h"
#include "com_unknown.h"
#include "oleidl.h"
#include "shellapi.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

// Carries a drag that begins outside the program to the program's own windows. RegisterDragDrop
// and RevokeDragDrop maintain a table from window to drop target, guarded by one mutex, and
// ExternalDrag looks up the window under the point in it. ExternalDrag then turns enter, over,
// drop and leave into DragEnter, DragOver, Drop and DragLeave, or posts WM_DROPFILES to a window
// that merely accepts files. The content travels as an IDataObject, which DragDataObject
// implements over a DragData, listing its formats through FormatEnum. Targets are reference
// counted and released outside the mutex.
class FormatEnum final : public ComUnknown<IEnumFORMATETC> {
public:
  explicit FormatEnum(std::vector<FORMATETC> formats) : formats_(std::move(formats)) {}
  STDMETHODIMP Next(ULONG count, FORMATETC *out, ULONG *fetched) override {
    ULONG n = 0;
    while (n < count && next_ < formats_.size()) out[n++] = formats_[next_++];
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // The position may pass the end here; Next compares it with the size before reading, so it
    // then hands out nothing until Reset.
    next_ += count;
    return next_ <= formats_.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    next_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumFORMATETC **pp) override {
    if (!pp) return E_POINTER;
    auto *copy = new FormatEnum(formats_);
    // The copy continues from the same position, not from the start.
    copy->next_ = next_;
    *pp = copy;
    return S_OK;
  }

private:
  std::vector<FORMATETC> formats_;
  size_t next_ = 0;
};

// Files as CF_HDROP in global memory; every other format as global memory or a stream.
class DragDataObject final : public ComUnknown<IDataObject> {
public:
  explicit DragDataObject(shell::DragData data) : data_(std::move(data)) {}
  STDMETHODIMP GetData(FORMATETC *format, STGMEDIUM *medium) override {
    if (!medium) return E_POINTER;
    // Runs the same test a caller could make first, so a refusal carries the same error code and
    // nothing is written to the medium.
    HRESULT hr = QueryGetData(format);
    if (hr != S_OK) return hr;
    // With no release object set, ReleaseStgMedium frees the memory or stream itself, so ownership
    // passes to the caller.
    medium->pUnkForRelease = nullptr;
    if (format->cfFormat == CF_HDROP) {
      medium->tymed = TYMED_HGLOBAL;
      medium->hGlobal = shell::makeDrop(data_.files, POINT{0, 0});
      return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
    }
    // at() finds the entry because QueryGetData accepted this format and the file format has
    // returned above.
    const std::vector<BYTE> &bytes = data_.formats.at(format->cfFormat);
    HGLOBAL mem = GlobalAlloc(GMEM_FIXED, bytes.size());
    if (!mem) return E_OUTOFMEMORY;
    if (!bytes.empty()) std::memcpy(mem, bytes.data(), bytes.size());
    // A caller that takes both media gets global memory; the stream is made only when memory was
    // not asked for.
    if (format->tymed & TYMED_HGLOBAL) {
      medium->tymed = TYMED_HGLOBAL;
      medium->hGlobal = mem;
      return S_OK;
    }
    medium->tymed = TYMED_ISTREAM;
    // TRUE hands the memory to the stream, which frees it on its last release.
    return CreateStreamOnHGlobal(mem, TRUE, &medium->pstm);
  }
  STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC *format) override {
    if (!format) return E_POINTER;
    if (format->dwAspect != DVASPECT_CONTENT || format->lindex != -1) return DV_E_FORMATETC;
    // With files present, CF_HDROP is answered here and offered as global memory only, so asking
    // for it as a stream gives DV_E_TYMED.
    if (format->cfFormat == CF_HDROP && !data_.files.empty())
      return (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
    if (data_.formats.count(format->cfFormat))
      return (format->tymed & (TYMED_HGLOBAL | TYMED_ISTREAM)) ? S_OK : DV_E_TYMED;
    return DV_E_FORMATETC;
  }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC **pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> list;
    // The list mirrors what QueryGetData accepts: files come first and only when there are some,
    // then each stored format in both media.
    if (!data_.files.empty()) list.push_back({CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    for (auto &f : data_.formats)
      list.push_back({CLIPFORMAT(f.first), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM});
    *pp = new FormatEnum(std::move(list));
    return S_OK;
  }
  STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }

private:
  shell::DragData data_;
};

std::mutex &targetLock() {
  // Allocated once and not deleted, so the lock and the table below remain usable while other
  // static objects are destroyed at exit.
  static auto *m = new std::mutex;
  return *m;
}
std::map<HWND, IDropTarget *> &targets() {
  static auto *t = new std::map<HWND, IDropTarget *>;
  return *t;
}

// The window's drop target with a reference for the caller; targets of windows that are
// gone are released on the way (window handles are never reused).
IDropTarget *targetOf(HWND hwnd) {
  IDropTarget *found = nullptr;
  std::vector<IDropTarget *> gone;
  {
    std::lock_guard<std::mutex> g(targetLock());
    for (auto it = targets().begin(); it != targets().end();) {
      if (!IsWindow(it->first)) {
        gone.push_back(it->second);
        it = targets().erase(it);
        continue;
      }
      if (it->first == hwnd) {
        found = it->second;
        // The reference is taken under the lock; otherwise a RevokeDragDrop on another thread
        // could release the target between finding and using it.
        found->AddRef();
      }
      ++it;
    }
  }
  // Release may run the target's own destructor, which could call back into this table; the mutex
  // is not recursive, so this waits until it is free.
  for (IDropTarget *t : gone) t->Release();
  return found;
}

POINTL pointl(POINT p) { return POINTL{p.x, p.y}; }

bool offersFiles(IDataObject *data) {
  FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return data && data->QueryGetData(&f) == S_OK;
}
} // namespace

// OLE runs on COM: the thread joins COM here, as a program that calls only this expects.
HRESULT OleInitialize(LPVOID) {
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE, meaning that COM was already joined on this thread, becomes S_OK. Such a call still
  // counts and needs its own OleUninitialize.
  return SUCCEEDED(result) ? S_OK : result;
}
void OleUninitialize() { CoUninitialize(); }

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget *target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  // The lookup also clears out entries of destroyed windows and returns a counted reference, which
  // is why it is released before the refusal.
  IDropTarget *old = targetOf(hwnd);
  if (old) {
    old->Release();
    return DRAGDROP_E_ALREADYREGISTERED;
  }
  // The table owns this reference until RevokeDragDrop, or until targetOf finds the window gone.
  target->AddRef();
  std::lock_guard<std::mutex> g(targetLock());
  targets()[hwnd] = target;
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  IDropTarget *target = nullptr;
  {
    std::lock_guard<std::mutex> g(targetLock());
    auto it = targets().find(hwnd);
    if (it == targets().end()) return DRAGDROP_E_NOTREGISTERED;
    target = it->second;
    targets().erase(it);
  }
  // Done after the lock's scope has closed, for the same reason as in targetOf.
  target->Release();
  return S_OK;
}

IDataObject *shell::createDataObject(const DragData &data) { return new DragDataObject(data); }

namespace shell {

ExternalDrag::ExternalDrag(IDataObject *data, DWORD allowedEffects) : data_(data), allowed_(allowedEffects) {
  if (data_) data_->AddRef();
}

ExternalDrag::~ExternalDrag() {
  // A target still entered hears DragLeave before the data object it was given is released.
  leave();
  if (data_) data_->Release();
}

DWORD ExternalDrag::enter(POINT screenPt, DWORD keyState) { return moveTo(screenPt, keyState, false); }
DWORD ExternalDrag::over(POINT screenPt, DWORD keyState) { return moveTo(screenPt, keyState, false); }

// Finds the target under the point; a change of target leaves the old one and enters the
// new one, as the display does while the mouse crosses windows.
DWORD ExternalDrag::moveTo(POINT screenPt, DWORD keyState, bool dropping) {
  HWND hwnd = WindowFromPoint(screenPt);
  IDropTarget *target = nullptr;
  HWND accepting = nullptr;
  // Walks from the innermost window outwards. A registered target on a parent wins over a child
  // that only has WS_EX_ACCEPTFILES; among the latter the innermost is remembered.
  for (HWND h = hwnd; h; h = GetParent(h)) {
    if ((target = targetOf(h))) {
      hwnd = h;
      break;
    }
    if (!accepting && (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) accepting = h;
    // Stops at the first window that is not a child, since GetParent would go on to the owner of a
    // popup, which is a different window on the screen.
    if (!(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
  }
  if (!target) hwnd = accepting;
  DWORD effect = allowed_;
  // leave() clears the window, target and file flag, so the new values are stored only after it.
  // The reference from targetOf moves into target_.
  if (hwnd != window_) {
    leave();
    window_ = hwnd;
    target_ = target;
    acceptsFiles_ = !target && accepting;
    if (target_) {
      target_->DragEnter(data_, keyState, pointl(screenPt), &effect);
      // The target's answer is masked with what the source allows: a move answered to a copy-only
      // drag yields no effect.
      return lastEffect_ = effect & allowed_;
    }
  } else if (target) {
    target->Release(); // already held as target_
  }
  if (target_) {
    if (dropping) return lastEffect_; // the button's release goes straight to Drop
    target_->DragOver(keyState, pointl(screenPt), &effect);
    return lastEffect_ = effect & allowed_;
  }
  return acceptsFiles_ && offersFiles(data_) ? (allowed_ & DROPEFFECT_COPY) : DROPEFFECT_NONE;
}

DWORD ExternalDrag::drop(POINT screenPt, DWORD keyState) {
  DWORD effect = moveTo(screenPt, keyState, true);
  if (target_ && !effect) { // a target that refused the drag hears it leave, not drop
    leave();
    return DROPEFFECT_NONE;
  }
  if (target_) {
    // The target gets the full set of allowed effects again and narrows it itself, rather than
    // starting from its last answer.
    effect = allowed_;
    IDropTarget *t = target_;
    // Cleared before the call, so the destructor or a nested leave() does not send DragLeave after
    // Drop.
    target_ = nullptr;
    window_ = nullptr;
    t->Drop(data_, keyState, pointl(screenPt), &effect);
    t->Release();
    return effect & allowed_;
  }
  if (window_ && acceptsFiles_ && effect) {
    FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    if (data_->GetData(&f, &m) == S_OK) {
      // The names are copied out and packed again because the drop point must be in the window's
      // client coordinates and the source's medium is released here.
      std::vector<std::u16string> files;
      shell::dropFiles(static_cast<HDROP>(m.hGlobal), files);
      ReleaseStgMedium(&m);
      POINT client = screenPt;
      ScreenToClient(window_, &client);
      HDROP drop = makeDrop(files, client);
      // Once posted, the receiving window owns the HDROP and frees it with DragFinish; only a
      // failed post leaves it to be freed here.
      if (!PostMessageW(window_, WM_DROPFILES, WPARAM(drop), 0)) DragFinish(drop);
    } else {
      effect = DROPEFFECT_NONE;
    }
  }
  window_ = nullptr;
  acceptsFiles_ = false;
  return effect;
}

void ExternalDrag::leave() {
  if (target_) {
    IDropTarget *t = target_;
    // Forgotten before the call, so a nested leave() finds nothing to do; calling it twice is
    // harmless.
    target_ = nullptr;
    t->DragLeave();
    t->Release();
  }
  window_ = nullptr;
  acceptsFiles_ = false;
}

} // namespace shell
