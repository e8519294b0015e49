#pragma once
// Notes the first frame that shows the app itself: the first paint of a
// widget inside the engine view, which stays empty until the app's start-up
// has put its root view there; or, given an object name, the first paint of
// a widget of that name inside it (a page's content rather than its frame).
// What runs then runs once the frame is out.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace host {

class FirstAppFrame : public QObject {
 public:
  FirstAppFrame(QWidget* engineView, std::function<void()> then, QObject* parent = nullptr,
                QString objectName = QString());
  ~FirstAppFrame() override;
  bool seen() const { return seen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> view_;
  std::function<void()> then_;
  QString objectName_;
  bool seen_ = false;
};

}  // namespace host
