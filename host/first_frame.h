#pragma once
// Notes the first frame that shows the app itself: the first paint of a
// widget inside the engine view, which stays empty until the app's start-up
// has put its root view there. What runs then runs once the frame is out.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace host {

class FirstAppFrame : public QObject {
 public:
  FirstAppFrame(QWidget* engineView, std::function<void()> then, QObject* parent = nullptr);
  ~FirstAppFrame() override;
  bool seen() const { return seen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> view_;
  std::function<void()> then_;
  bool seen_ = false;
};

}  // namespace host
