// A drag source on the real screen, as a file manager is one: drag_source <path>... shows a
// small window "drag source" at the top left; a press of the left button in it starts a drag
// of the paths as file addresses, which the window system carries to whatever window the
// pointer is released over. On standard output: "ready" once the window is shown, "dragging"
// once the drag has begun (the pointer may move from then on), then
// "dropped copy", "dropped move", "dropped link" or "refused" when the drag has ended. It
// stays a while after (30 s, or until ended): the target takes the paths from it after the
// drop, as from a file manager that stays open.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class Source : public QWidget {
 public:
  explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle("drag source");
    setGeometry(0, 0, 160, 100);
    setStyleSheet("background: #20a040");
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls(urls_);
    drag->setMimeData(mime);
    std::printf("dragging\n");
    std::fflush(stdout);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    const char* said = action == Qt::CopyAction   ? "dropped copy"
                       : action == Qt::MoveAction ? "dropped move"
                       : action == Qt::LinkAction ? "dropped link"
                                                  : "refused";
    std::printf("%s\n", said);
    std::fflush(stdout);
    QTimer::singleShot(30000, qApp, &QApplication::quit);
  }
  void showEvent(QShowEvent*) override {
    std::printf("ready\n");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (int i = 1; i < argc; ++i) urls.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
  if (urls.isEmpty()) {
    std::fprintf(stderr, "use: drag_source <path>...\n");
    return 2;
  }
  Source source(urls);
  source.show();
  return app.exec();
}
