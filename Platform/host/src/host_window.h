// One top-level window of the layer on the display: a frameless X window at the layer's
// rectangle that shows the layer's pixels and hands the user's input back as events for
// the display host to replay inside the layer's message calls.
#pragma once

#include "win32_ui.h"

#include <QIcon>
#include <QImage>
#include <QRasterWindow>

#include <functional>

namespace uihost {

class DisplayDrop;

class HostWindow : public QRasterWindow {
public:
  using Input = std::function<void()>;
  // drops (null: none) takes the drags of other programs over the window
  HostWindow(HWND hwnd, Qt::WindowFlags flags, std::function<void(Input)> queue, DisplayDrop *drops = nullptr);
  HWND hwnd() const { return m_hwnd; }
  // The type asked for (Qt adds its own bits to flags()); changing it remaps the window.
  Qt::WindowFlags type() const { return m_type; }
  void setType(Qt::WindowFlags type);
  // Whether the window manager is told that the window takes its maximise (with the type: the
  // toolkit's own hints replace ours when the type changes).
  void offerMaximise(bool maximise);
  // Takes the pixels to show; answers whether they differ from those shown.
  bool setPixels(const QImage &pixels);
  // The window's pixels from the part `place` of `screen`: only the rows that changed are
  // copied and repainted. False when nothing changed.
  bool copyPixels(const QImage &screen, const QRect &place);
  // A window that shows the whole virtual screen enlarged by a whole number (the handheld's);
  // its input arrives at the virtual screen's points.
  void setScale(int scale) { m_scale = scale; }
  // The layer's icon the window shows to the desktop.
  HICON shownIcon() const { return m_icon; }
  void showIcon(HICON icon, const QIcon &image) {
    m_icon = icon;
    setIcon(image);
  }

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void keyReleaseEvent(QKeyEvent *e) override;
  bool event(QEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

private:
  void mouse(QMouseEvent *e, bool down);
  void key(QKeyEvent *e, bool down);
  POINT layerPoint(const QPointF &local, const QPointF &global) const;

  HWND m_hwnd;
  Qt::WindowFlags m_type;
  QImage m_pixels;
  std::function<void(Input)> m_queue;
  DisplayDrop *m_drops;
  HICON m_icon = nullptr;
  int m_maximiseOffered = -1; // -1: not told since the type was set
  int m_scale = 0; // 0: one layer window at its own rectangle
};

// Keys that carry only their text (VK_PACKET).
constexpr int kPacketKey = 0xE7;
// The virtual key of a display key, 0 when it has none.
int virtualKeyOf(int qtKey, const QString &text);

} // namespace uihost
