// The baseline of the start-up benchmark: the least a Qt program does to put
// a window of the program's size on screen with Chinese text in it. It
// starts, shows a 1100 x 760 window with one Chinese label (so a CJK font is
// found and loaded, as the program's first page needs one), and ends once
// its first frame is out, exactly as the program ends under the benchmark's
// switch.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget* content) : content_(content) { content_->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == content_ && event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
    return false;
  }

 private:
  QWidget* content_;
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Tavrin"));
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("今日任务"), &window);
  layout->addWidget(label);
  window.resize(1100, 760);
  FirstPaint probe(label);
  window.show();
  return QApplication::exec();
}
