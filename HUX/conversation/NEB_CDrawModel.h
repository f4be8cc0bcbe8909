// The drawing canvas's pages apart from its window: pages and their actions, snapshots, the
// stroke in progress, undo and redo, bounding boxes, extents and scroll positions, and the
// notifications each change causes. The canvas window drives it and is its sink.
#pragma once

#include "NEB_DrawCtrlTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the model asks of its window.
class NEB_IDrawModelSink {
public:
  virtual ~NEB_IDrawModelSink() = default;
  virtual void drawNotify(int code, int actionId) = 0;
  // now: paint before returning; otherwise at the window's next paint
  virtual void drawRepaint(bool now) = 0;
  virtual void drawUpdateScrollBars() = 0;
  virtual void drawBeep() = 0;
  virtual void drawReleaseCapture() = 0;
};

class NEB_CDrawModel {
public:
  NEB_CDrawModel();
  void setSink(NEB_IDrawModelSink *sink) { m_sink = sink; }

  // The attributes of a new canvas: a black round pen of width 3 and the default GUI font.
  static _DC_ATTRIBUTES defaultAttributes();
  // At window creation: the current page's background and attributes back to the defaults,
  // and ids from 1 again.
  void reset();
  // At window destruction: one default page again, no snapshots, no stroke.
  void clearAll();

  // The client area's size; the current page's extent follows it (resizing rule).
  void setClientSize(int cx, int cy);
  int clientWidth() const { return m_clientWidth; }
  int clientHeight() const { return m_clientHeight; }

  int pageCount() const { return int(m_pages.size()); }
  int currentIndex() const { return m_current; }
  _DC_IMAGEINFO &page(int index) { return m_pages[size_t(index)]; }
  const _DC_IMAGEINFO &page(int index) const { return m_pages[size_t(index)]; }
  _DC_IMAGEINFO &current() { return page(m_current); }
  const _DC_IMAGEINFO &current() const { return page(m_current); }
  const _DC_ACTIONINFO *stroke() const { return m_stroke.get(); }
  int nextActionId() const { return m_nextActionId; }

  bool hasActions() const { return !current().actions.empty(); }
  bool canUndo() const;
  bool canRedo() const;
  bool isEmpty() const;

  int addPage();
  bool removePage(int index);
  void selectPage(int index);
  void clearCurrentPage();
  void clearPage(int index);
  int saveSnapshot();
  bool restoreSnapshot(int slot);
  void discardSnapshots() { m_snapshots.clear(); }
  void setPenAttributes(int width, COLORREF colour, int style, int endCap);

  void undo();
  void redo();

  // Left button down (steps after the focus and the end of an earlier stroke): throws away the
  // hidden own actions, starts the stroke at the page point and says when the page was empty.
  void beginStroke(POINT pagePoint);
  void appendPoint(POINT pagePoint);
  // Files the stroke in progress as the page's newest action; false when there was none.
  bool endStroke();

  // The record of an own action of the current page; false when there is none with the id.
  bool exportAction(int id, std::vector<uint8_t> *record) const;
  // Reads a peer's record into a page; a refused record changes nothing. False when refused.
  bool importAction(int pageIndex, const void *bytes, size_t length, UINT owner, int id, bool hidden);

  // Every point of every action (and the stroke, when given) as a square of half-size the
  // action's pen width; empty without points. Computed wide, clamped to the coordinate range.
  static RECT boundingBox(const _DC_IMAGEINFO &page, const _DC_ACTIONINFO *stroke);
  static void addToBox(int64_t box[4], const _DC_ACTIONINFO &action);

private:
  void notify(int code, int actionId = 0) {
    if (m_sink) m_sink->drawNotify(code, actionId);
  }
  void repaint(bool now) {
    if (m_sink) m_sink->drawRepaint(now);
  }
  void updateScrollBars() {
    if (m_sink) m_sink->drawUpdateScrollBars();
  }
  void beep() {
    if (m_sink) m_sink->drawBeep();
  }
  void releaseCapture() {
    if (m_sink) m_sink->drawReleaseCapture();
  }
  RECT clientArea() const { return RECT{0, 0, m_clientWidth, m_clientHeight}; }
  void emptyPage(_DC_IMAGEINFO &page);
  int visibleCount() const;

  std::vector<_DC_IMAGEINFO> m_pages;
  int m_current = 0;
  std::vector<std::unique_ptr<_DC_IMAGEINFO>> m_snapshots;
  std::unique_ptr<_DC_ACTIONINFO> m_stroke;
  int m_nextActionId = 1;
  int m_clientWidth = 0, m_clientHeight = 0;
  NEB_IDrawModelSink *m_sink = nullptr;
};
