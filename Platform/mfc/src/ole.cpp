// The class layer's drop target and data object, over the shell library's drop targets.
#include "afxole.h"
#include "com_unknown.h"

#include <cstring>

// Wraps a COM data object for reading and lets a window accept drops through virtual handlers.
// AfxOleInit has to succeed on the thread before COleDropTarget::Register can, because
// RegisterDragDrop needs OLE initialised there. Register hands the shell a Sink, which holds the
// dragged object in a COleDataObject between enter and leave or drop, converts the point to client
// coordinates and calls the owner's handlers. Those handlers can read the object through GetData,
// GetGlobalData or the format enumeration. Destroying the target revokes the window first and then
// cuts the Sink loose from its owner.
BOOL AfxOleInit() { return SUCCEEDED(OleInitialize(nullptr)); }

// ---- COleDataObject -------------------------------------------------------------------------------
COleDataObject::~COleDataObject() { Release(); }

// No reference is added here: with autoRelease the caller's reference passes to this object,
// without it the pointer is borrowed and must outlive the attachment.
void COleDataObject::Attach(LPDATAOBJECT data, BOOL autoRelease) {
  Release();
  m_lpDataObject = data;
  m_bAutoRelease = autoRelease;
}

// The caller gets the pointer with whatever reference was attached; the enumerator belongs to this
// object and is released here.
LPDATAOBJECT COleDataObject::Detach() {
  LPDATAOBJECT d = m_lpDataObject;
  m_lpDataObject = nullptr;
  if (m_lpEnumerator) m_lpEnumerator->Release();
  m_lpEnumerator = nullptr;
  return d;
}

void COleDataObject::Release() {
  if (m_lpEnumerator) m_lpEnumerator->Release();
  m_lpEnumerator = nullptr;
  if (m_lpDataObject && m_bAutoRelease) m_lpDataObject->Release();
  m_lpDataObject = nullptr;
}

LPDATAOBJECT COleDataObject::GetIDataObject(BOOL addRef) {
  if (m_lpDataObject && addRef) m_lpDataObject->AddRef();
  return m_lpDataObject;
}

namespace {
FORMATETC formatFor(CLIPFORMAT format, LPFORMATETC given) {
  // A given FORMATETC wins, and the clipboard format argument is then ignored.
  if (given) return *given;
  return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, DWORD(TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_GDI)};
}
} // namespace

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format, LPFORMATETC formatEtc) {
  if (!m_lpDataObject) return FALSE;
  FORMATETC f = formatFor(format, formatEtc);
  if (m_lpDataObject->QueryGetData(&f) == S_OK) return TRUE;
  // a source that offers one medium answers no to a question about several
  for (DWORD tymed : {DWORD(TYMED_HGLOBAL), DWORD(TYMED_ISTREAM), DWORD(TYMED_GDI)}) {
    // Retries apply to the default request, which asks for three media at once; a caller's own
    // FORMATETC is asked exactly as given.
    if (!(f.tymed & tymed) || formatEtc) continue;
    FORMATETC one = f;
    one.tymed = tymed;
    if (m_lpDataObject->QueryGetData(&one) == S_OK) return TRUE;
  }
  return FALSE;
}

BOOL COleDataObject::GetData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC formatEtc) {
  if (!m_lpDataObject || !medium) return FALSE;
  FORMATETC f = formatFor(format, formatEtc);
  std::memset(medium, 0, sizeof *medium);
  return m_lpDataObject->GetData(&f, medium) == S_OK;
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format, LPFORMATETC formatEtc) {
  STGMEDIUM m{};
  if (!GetData(format, &m, formatEtc)) return nullptr;
  HGLOBAL out = nullptr;
  // A null pUnkForRelease means the receiver owns the memory, so the handle goes out uncopied and
  // ReleaseStgMedium must not run, as it would free it.
  if (m.tymed == TYMED_HGLOBAL && !m.pUnkForRelease) {
    out = m.hGlobal; // ours now
    return out;
  }
  if (m.tymed == TYMED_HGLOBAL) {
    SIZE_T size = GlobalSize(m.hGlobal);
    out = GlobalAlloc(GMEM_FIXED, size);
    if (out && size) std::memcpy(out, m.hGlobal, size);
  } else if (m.tymed == TYMED_ISTREAM && m.pstm) {
    STATSTG st{};
    if (m.pstm->Stat(&st, STATFLAG_NONAME) == S_OK && st.cbSize.QuadPart < (1ull << 31)) {
      ULONG size = ULONG(st.cbSize.QuadPart);
      out = GlobalAlloc(GMEM_FIXED, size);
      LARGE_INTEGER zero{};
      ULONG read = 0;
      // The stream may arrive positioned at its end, so it is rewound; a short read frees the
      // block, and the caller gets complete data or null.
      if (out && (m.pstm->Seek(zero, STREAM_SEEK_SET, nullptr) != S_OK || m.pstm->Read(out, size, &read) != S_OK ||
                  read != size)) {
        GlobalFree(out);
        out = nullptr;
      }
    }
  }
  // Other media, such as GDI handles, are given back here too, and the result for them stays null.
  ReleaseStgMedium(&m);
  return out;
}

// Restarts the enumeration; GetNextFormat returns FALSE until this has run on an attached object.
void COleDataObject::BeginEnumFormats() {
  if (m_lpEnumerator) m_lpEnumerator->Release();
  m_lpEnumerator = nullptr;
  if (m_lpDataObject) m_lpDataObject->EnumFormatEtc(DATADIR_GET, &m_lpEnumerator);
}

BOOL COleDataObject::GetNextFormat(LPFORMATETC formatEtc) {
  if (!m_lpEnumerator || !formatEtc) return FALSE;
  ULONG got = 0;
  return m_lpEnumerator->Next(1, formatEtc, &got) == S_OK && got == 1;
}

// ---- COleDropTarget -------------------------------------------------------------------------------
// The COM face of the target: turns each call into the virtual handler with the window's
// object and a client point. Its life is the COleDropTarget's; the shell's reference keeps
// only the sink.
class COleDropTarget::Sink final : public ComUnknown<IDropTarget> {
public:
  explicit Sink(COleDropTarget *owner) : owner_(owner) {}
  void orphan() { owner_ = nullptr; }
  STDMETHODIMP DragEnter(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) override {
    if (!effect) return E_INVALIDARG;
    if (!owner_ || !data) return *effect = DROPEFFECT_NONE, S_OK;
    // Attach takes over a reference while the shell's own is lent for the call, so one is added to
    // balance the later Release.
    data_.Attach(data, TRUE);
    data->AddRef();
    *effect = owner_->OnDragEnter(window(), &data_, keyState, client(pt)) & *effect;
    return S_OK;
  }
  STDMETHODIMP DragOver(DWORD keyState, POINTL pt, DWORD *effect) override {
    if (!effect) return E_INVALIDARG;
    if (!owner_) return *effect = DROPEFFECT_NONE, S_OK;
    *effect = owner_->OnDragOver(window(), &data_, keyState, client(pt)) & *effect;
    return S_OK;
  }
  STDMETHODIMP DragLeave() override {
    if (owner_) owner_->OnDragLeave(window());
    data_.Release();
    return S_OK;
  }
  STDMETHODIMP Drop(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) override {
    if (!effect) return E_INVALIDARG;
    if (!owner_ || !data) return *effect = DROPEFFECT_NONE, S_OK;
    data_.Attach(data, TRUE);
    data->AddRef();
    CWnd *wnd = window();
    CPoint at = client(pt);
    // The handler's choice is masked by what the source permits: DROPEFFECT_LINK (4) against copy
    // and move (3) gives 4 & 3 = 0, no drop.
    DROPEFFECT allowed = *effect;
    // the drop effect the target shows over this point is the default of the drop
    DROPEFFECT chosen = owner_->OnDragOver(wnd, &data_, keyState, at) & allowed;
    // OnDropEx goes first; its -1 means not handled and passes the drop to OnDrop, whose TRUE
    // reports the chosen effect.
    DROPEFFECT done = chosen ? owner_->OnDropEx(wnd, &data_, chosen, allowed, at) : DROPEFFECT_NONE;
    if (chosen && done == DROPEFFECT(-1)) done = owner_->OnDrop(wnd, &data_, chosen, at) ? chosen : DROPEFFECT_NONE;
    if (!chosen) owner_->OnDragLeave(wnd);
    *effect = done;
    data_.Release();
    return S_OK;
  }

private:
  CWnd *window() const { return CWnd::FromHandle(owner_->m_hWnd); }
  CPoint client(POINTL pt) const {
    POINT p{pt.x, pt.y};
    ScreenToClient(owner_->m_hWnd, &p);
    return CPoint(p.x, p.y);
  }
  // Not counted; null after orphan, hence the tests before window and client, which dereference
  // it.
  COleDropTarget *owner_;
  COleDataObject data_;
};

IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

COleDropTarget::COleDropTarget() : m_sink(new Sink(this)) {}

COleDropTarget::~COleDropTarget() {
  Revoke();
  // Comes before Release because the shell may still hold the Sink and call it after the target is
  // gone.
  m_sink->orphan();
  m_sink->Release();
}

BOOL COleDropTarget::Register(CWnd *wnd) {
  // One window per target: a second Register fails until Revoke has cleared m_hWnd.
  if (!wnd || !::IsWindow(wnd->m_hWnd) || m_hWnd) return FALSE;
  if (FAILED(RegisterDragDrop(wnd->m_hWnd, m_sink))) return FALSE;
  m_hWnd = wnd->m_hWnd;
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (!m_hWnd) return;
  RevokeDragDrop(m_hWnd);
  m_hWnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd *, COleDataObject *, DWORD, CPoint) { return DROPEFFECT_NONE; }
// Drop asks this again for the effect, so a target that keeps this default refuses the drop.
DROPEFFECT COleDropTarget::OnDragOver(CWnd *, COleDataObject *, DWORD, CPoint) { return DROPEFFECT_NONE; }
BOOL COleDropTarget::OnDrop(CWnd *, COleDataObject *, DROPEFFECT, CPoint) { return FALSE; }
DROPEFFECT COleDropTarget::OnDropEx(CWnd *, COleDataObject *, DROPEFFECT, DROPEFFECT, CPoint) {
  return DROPEFFECT(-1);
}
void COleDropTarget::OnDragLeave(CWnd *) {}
DROPEFFECT COleDropTarget::OnDragScroll(CWnd *, DWORD, CPoint) { return DROPEFFECT_NONE; }
