// Another program's window that files are dragged from, as from a file manager: a plain window
// named "File Drag Source" at the place and size given ("<x> <y> <width> <height> <file>..."). A
// press of the left button on it starts dragging the files (XDND) as copies; the drag follows the
// pointer and ends where the button is let go. It prints "ready" once shown and "dragged <action>"
// after each drag (0 when the drop was refused).
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

class Source : public QRasterWindow {
public:
  explicit Source(QList<QUrl> files) : m_files(std::move(files)) {}

protected:
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(0x30, 0x60, 0xC0)); }
  void exposeEvent(QExposeEvent *e) override {
    QRasterWindow::exposeEvent(e);
    if (isExposed() && !m_told) {
      m_told = true;
      std::printf("ready\n");
      std::fflush(stdout);
    }
  }
  void mousePressEvent(QMouseEvent *e) override {
    if (e->button() != Qt::LeftButton)
      return;
    auto *mime = new QMimeData;
    mime->setUrls(m_files);
    QDrag drag(this);
    drag.setMimeData(mime);
    const Qt::DropAction action = drag.exec(Qt::CopyAction, Qt::CopyAction);
    std::printf("dragged %d\n", int(action));
    std::fflush(stdout);
  }

private:
  QList<QUrl> m_files;
  bool m_told = false;
};

} // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  if (argc < 6) {
    std::fprintf(stderr, "usage: file_drag_source <x> <y> <width> <height> <file>...\n");
    return 2;
  }
  QList<QUrl> files;
  for (int i = 5; i < argc; ++i)
    files.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
  Source source(files);
  source.setTitle(QStringLiteral("File Drag Source"));
  source.setFlags(Qt::Window);
  source.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  source.show();
  return app.exec();
}
