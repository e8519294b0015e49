/*
 * Hour and minute picker built from two TimeWheel widgets and the dialog that lays them out. A
 * wheel holds a value clamped to 0..count−1 and sends keys, wheel turns, drags and taps through
 * stepBy and setValue, which repaint, notify assistive technology and emit valueChanged. The
 * dialog listens to both wheels to refresh its HH:mm line and re-emit timeChanged. With a parent
 * it moves onto a WindowScrim in the parent's window, which calls place() when opened and on each
 * resize; pick() returns a future settled once, by finished or by the dialog's destruction.
 */
#include "kit/widgets/time_picker_dialog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "kit/widgets/window_scrim.h"

namespace kit {

namespace {

// rowRect, paintEvent and the tap search all use kVisibleRows / 2 = 2 rows either side of the
// middle.
constexpr int kVisibleRows = 5;  // odd, so one row is the middle
constexpr int kRowHeight = 36;
constexpr int kWheelWidth = 76;

// Pads to two digits: 7 becomes "07", 23 stays "23".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// ---- what assistive technology hears of a wheel ------------------------------------------

class TimeWheelAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit TimeWheelAccessible(TimeWheel* wheel) : QAccessibleWidget(wheel, QAccessible::SpinBox) {}

  // Qt asks through this cast for the value interface; returning this object lets a screen reader
  // read and set the number directly.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return twoDigits(wheel()->value());
    return QAccessibleWidget::text(t);
  }

  QVariant currentValue() const override { return wheel()->value(); }
  // Goes through setValue, so an out-of-range value is clamped and the usual change notifications
  // fire.
  void setCurrentValue(const QVariant& value) override { wheel()->setValue(value.toInt()); }
  QVariant maximumValue() const override { return wheel()->maximum(); }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

  QStringList actionNames() const override {
    return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == increaseAction()) {
      wheel()->stepBy(1);
    } else if (name == decreaseAction()) {
      wheel()->stepBy(-1);
    } else {
      QAccessibleWidget::doAction(name);
    }
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == increaseAction()) return {QStringLiteral("Up")};
    if (name == decreaseAction()) return {QStringLiteral("Down")};
    return QAccessibleWidget::keyBindingsForAction(name);
  }

 private:
  TimeWheel* wheel() const { return static_cast<TimeWheel*>(widget()); }
};

// Qt calls each installed factory with the object's class name; returning null for any other class
// leaves that object to other factories or the default interface.
QAccessibleInterface* timeWheelFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("kit::TimeWheel")) return nullptr;
  auto* wheel = qobject_cast<TimeWheel*>(object);
  return wheel ? new TimeWheelAccessible(wheel) : nullptr;
}


}  // namespace

// ---- a wheel ---------------------------------------------------------------------------------

TimeWheel::TimeWheel(int count, const QString& name, QWidget* parent) : QWidget(parent), count_(std::max(1, count)) {
  // The function-local static runs the installation once, when the first wheel is built, however
  // many wheels follow.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(timeWheelFactory);
    return true;
  }();
  (void)factoryInstalled;
  // A wheel named "小时" gets the object name timePickerHours; every other name gets
  // timePickerMinutes.
  setObjectName(name == QStringLiteral("小时") ? QStringLiteral("timePickerHours") : QStringLiteral("timePickerMinutes"));
  setAccessibleName(name);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::OpenHandCursor);
}

QSize TimeWheel::sizeHint() const { return QSize(kWheelWidth, kVisibleRows * kRowHeight + 4); }

void TimeWheel::setValue(int value) {
  value = std::clamp(value, 0, maximum());
  // An unchanged value returns here, so a wheel pushed past its end emits nothing and is not
  // repainted.
  if (value == value_) return;
  value_ = value;
  update();
  // The accessibility event is only built while an assistive client is active.
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent changed(this, value_);
    QAccessible::updateAccessibility(&changed);
  }
  emit valueChanged(value_);
}

void TimeWheel::stepBy(int steps) { setValue(value_ + steps); }

void TimeWheel::setAccentColor(const QColor& color) {
  accent_ = color;
  update();
}

QRect TimeWheel::rowRect(int value) const {
  // The chosen number is always the middle row, whichever way it was reached.
  const int middleTop = (height() - kRowHeight) / 2;
  // Example at the size hint (height 184): middleTop is 74; with value_ 10, value 12 is offset 2
  // at top 146, while 13 (offset 3), −1 or anything past maximum() gets an empty rect.
  const int offset = value - value_;
  if (value < 0 || value > maximum() || std::abs(offset) > kVisibleRows / 2) return {};
  return QRect(2, middleTop + offset * kRowHeight, width() - 4, kRowHeight);
}

void TimeWheel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = font();
  f.setPixelSize(18);
  p.setFont(f);
  const QColor ink = palette().color(QPalette::Text);
  for (int offset = -kVisibleRows / 2; offset <= kVisibleRows / 2; ++offset) {
    const int n = value_ + offset;
    const QRect row = rowRect(n);
    // Rows past either end of the range come back empty and stay blank, so nothing is drawn above
    // 00.
    if (row.isEmpty()) continue;
    if (offset == 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(accent_);
      p.drawRoundedRect(row, 6, 6);
      p.setPen(Qt::white);
    } else {
      QColor faded = ink;
      // Neighbours fade with distance: 70% opacity next to the middle, 35% two rows away.
      faded.setAlphaF(std::abs(offset) == 1 ? 0.7f : 0.35f);
      p.setPen(faded);
    }
    p.drawText(row, Qt::AlignCenter, twoDigits(n));
  }
  if (hasFocus()) {
    // The focus mark: an outline in the accent round the whole wheel.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(accent_, 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
}

void TimeWheel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: stepBy(1); break;
    case Qt::Key_Down: stepBy(-1); break;
    // A page moves by the five visible rows, clamped by setValue: PageUp from 21 on the hour wheel
    // lands on 23.
    case Qt::Key_PageUp: stepBy(kVisibleRows); break;
    case Qt::Key_PageDown: stepBy(-kVisibleRows); break;
    case Qt::Key_Home: setValue(0); break;
    case Qt::Key_End: setValue(maximum()); break;
    // Keys not handled here, Enter and Esc among them, go to the base class so they can reach the
    // dialog.
    default: QWidget::keyPressEvent(event); return;  // Enter and Esc are the dialog's
  }
  event->accept();
}

void TimeWheel::wheelEvent(QWheelEvent* event) {
  // angleDelta is in eighths of a degree, 120 per notch, and small deltas accumulate: three deltas
  // of 40 give one step at the third, and −130 gives −1 step and keeps −10, since integer division
  // truncates toward zero.
  wheelAngle_ += event->angleDelta().y();
  const int steps = wheelAngle_ / 120;
  wheelAngle_ -= steps * 120;
  stepBy(steps);
  event->accept();
}

void TimeWheel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  // A non-negative dragFromY_ tells the move and release handlers that a press is in progress.
  dragFromY_ = event->position().toPoint().y();
  dragged_ = false;
  event->accept();
}

void TimeWheel::mouseMoveEvent(QMouseEvent* event) {
  if (dragFromY_ < 0) return QWidget::mouseMoveEvent(event);
  // Dragged a row's height up, the next number comes to the middle.
  const int rows = (dragFromY_ - event->position().toPoint().y()) / kRowHeight;
  if (rows != 0) {
    dragged_ = true;
    dragFromY_ -= rows * kRowHeight;
    stepBy(rows);
  }
  event->accept();
}

void TimeWheel::mouseReleaseEvent(QMouseEvent* event) {
  // A release with no press on this wheel, or of another button, goes to the base class.
  if (dragFromY_ < 0 || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  dragFromY_ = -1;
  if (!dragged_) {
    // A tap on a neighbour's row chooses it.
    const QPoint at = event->position().toPoint();
    for (int offset = -kVisibleRows / 2; offset <= kVisibleRows / 2; ++offset) {
      // The row above the middle has offset −1, so tapping it steps down by one; tapping the
      // middle row steps by zero.
      if (rowRect(value_ + offset).contains(at)) {
        stepBy(offset);
        break;
      }
    }
  }
  event->accept();
}

// ---- the dialog ------------------------------------------------------------------------------

TimePickerDialog::TimePickerDialog(QTime initial, const QString& helpText, QWidget* parent) : QDialog(nullptr) {
  // QDialog gets no parent here; with a parent, the WindowScrim below makes the dialog its own
  // plain child.
  const QString help = helpText.isEmpty() ? QStringLiteral("选择时间") : helpText;
  setObjectName(QStringLiteral("timePicker"));
  setWindowTitle(help);
  setAccessibleName(help);
  // Taken before any child is focused, so done() can hand the focus back to the widget that had
  // it.
  previousFocus_ = QApplication::focusWidget();
  if (QWidget* window = parent ? parent->window() : nullptr) {
    // Inside the window, not a window of the window manager's: no title bar,
    // and the page under it dimmed and out of reach as under a sheet.
    // Over a sheet it is the topmost layer: a screen reader meets it alone.
    scrim_ = new WindowScrim(window, this, QStringLiteral("timePickerScrim"), [this] { place(); });
    // The caller went away: answer nothing, as a sheet does.
    connect(parent, &QObject::destroyed, this, [this] { reject(); });
  }

  help_ = new QLabel(help, this);
  help_->setTextFormat(Qt::PlainText);
  help_->setObjectName(QStringLiteral("timePickerHelp"));
  display_ = new QLabel(this);
  display_->setTextFormat(Qt::PlainText);
  display_->setAlignment(Qt::AlignCenter);
  display_->setObjectName(QStringLiteral("timePickerDisplay"));

  hours_ = new TimeWheel(24, QStringLiteral("小时"), this);
  minutes_ = new TimeWheel(60, QStringLiteral("分钟"), this);
  auto* colon = new QLabel(QStringLiteral(":"), this);
  colon->setAlignment(Qt::AlignCenter);
  colon->setObjectName(QStringLiteral("timePickerColon"));

  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  confirm_ = new QPushButton(QStringLiteral("确定"), this);
  // The buttons take focus only from Tab, so clicking one leaves the focus on the wheel.
  cancel_->setFocusPolicy(Qt::TabFocus);
  confirm_->setFocusPolicy(Qt::TabFocus);
  // Enter presses the focused button, as Space does; anywhere else "确定".
  cancel_->setAutoDefault(true);
  confirm_->setAutoDefault(true);
  confirm_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);

  auto* wheels = new QHBoxLayout;
  wheels->addStretch();
  wheels->addWidget(hours_);
  wheels->addWidget(colon);
  wheels->addWidget(minutes_);
  wheels->addStretch();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(confirm_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(12);
  layout->addWidget(help_);
  layout->addWidget(display_);
  layout->addLayout(wheels);
  layout->addLayout(buttons);

  // Both wheels share this handler: any change updates the display and emits the whole time.
  auto changed = [this] {
    refreshDisplay();
    emit timeChanged(time());
  };
  connect(hours_, &TimeWheel::valueChanged, this, changed);
  connect(minutes_, &TimeWheel::valueChanged, this, changed);

  restyle();
  // The wheels start at 0, so setting 00:00 emits nothing; the explicit refreshDisplay below
  // covers that case.
  setTime(initial.isValid() ? initial : QTime(0, 0));
  refreshDisplay();
  // Opening shows the scrim and the dialog and calls place() to centre it; without a scrim, pick()
  // shows the dialog itself.
  if (scrim_) scrim_->open();
  hours_->setFocus(Qt::OtherFocusReason);
}

TimePickerDialog::~TimePickerDialog() = default;

// Built from the two wheel values, so the seconds are always zero.
QTime TimePickerDialog::time() const { return QTime(hours_->value(), minutes_->value()); }

void TimePickerDialog::setTime(QTime time) {
  // An invalid time leaves both wheels as they are.
  if (!time.isValid()) return;
  hours_->setValue(time.hour());
  minutes_->setValue(time.minute());
}

void TimePickerDialog::setAccentColor(const QColor& color) {
  accent_ = color;
  hours_->setAccentColor(color);
  minutes_->setAccentColor(color);
  restyle();
}

void TimePickerDialog::refreshDisplay() { display_->setText(time().toString(QStringLiteral("HH:mm"))); }

// Set on the dialog, so these rules reach only the labels inside it; accent_.name() gives #rrggbb,
// so the large time line follows setAccentColor.
void TimePickerDialog::restyle() {
  setStyleSheet(QStringLiteral(
                    "QLabel#timePickerHelp { font-size: 12px; }"
                    "QLabel#timePickerDisplay { font-size: 34px; color: %1; }"
                    "QLabel#timePickerColon { font-size: 22px; }")
                    .arg(accent_.name()));
}

void TimePickerDialog::paintEvent(QPaintEvent* event) {
  // As a window of its own the dialog paints as usual; on a scrim it draws its own panel instead.
  if (!scrim_) return QDialog::paintEvent(event);
  // A panel of the window's paper with a thin rule round it, as its dialogs.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette().color(QPalette::Mid), 1));
  p.setBrush(palette().color(QPalette::Window));
  // The half-pixel inset keeps the 1 px rule whole inside the widget rather than cut in half at
  // its edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void TimePickerDialog::done(int result) {
  // done() can be reached more than once (a button, a tap on the scrim, the parent's destruction);
  // closed_ lets only the first emit finished, close the scrim and move the focus.
  if (closed_) return;
  closed_ = true;
  QDialog::done(result);
  // The scrim deletes itself later, and the dialog, its child, with it, after finished has been
  // emitted above.
  if (scrim_) scrim_->close();
  if (previousFocus_ && previousFocus_->isVisible()) previousFocus_->setFocus(Qt::OtherFocusReason);
}

bool TimePickerDialog::focusNextPrevChild(bool next) {
  // On a scrim, Tab and Shift+Tab wrap among the dialog's own controls instead of reaching the
  // page below.
  if (!scrim_) return QDialog::focusNextPrevChild(next);
  return cycleFocusWithin(this, next);
}

void TimePickerDialog::place() {
  if (!scrim_ || !scrim_->parentWidget()) return;
  QWidget* window = scrim_->parentWidget();
  // Example: in a 300 × 400 window, a 320 × 330 size hint is bounded to 276 × 376, giving 276 ×
  // 330, then grown to at least the minimum size hint.
  const QSize size = sizeHint().boundedTo(window->size() - QSize(24, 24)).expandedTo(minimumSizeHint());
  // Centred in the window, with each offset clamped to 0 when the dialog is larger than the
  // window.
  setGeometry(std::max(0, (window->width() - size.width()) / 2), std::max(0, (window->height() - size.height()) / 2),
              size.width(), size.height());
}

QFuture<std::optional<QTime>> TimePickerDialog::pick(QWidget* parent, QTime initial, const QString& helpText) {
  // Shared by both connections below; settled lets whichever of finished and destroyed comes first
  // set the result and makes the other a no-op.
  struct State {
    QPromise<std::optional<QTime>> promise;
    bool settled = false;
    void settle(std::optional<QTime> value) {
      if (settled) return;
      settled = true;
      promise.addResult(value);
      promise.finish();
    }
  };
  auto state = std::make_shared<State>();
  state->promise.start();
  QFuture<std::optional<QTime>> future = state->promise.future();

  auto* dialog = new TimePickerDialog(initial, helpText, parent);
  // With the dialog as context, this connection goes away with the dialog, so dialog->time() is
  // read only while the dialog exists.
  QObject::connect(dialog, &QDialog::finished, dialog, [state, dialog](int result) {
    state->settle(result == QDialog::Accepted ? std::optional<QTime>(dialog->time()) : std::nullopt);
  });
  // Deleted without finishing (its window went away): answer nothing rather
  // than leave the caller waiting for ever.
  QObject::connect(dialog, &QObject::destroyed, [state] { state->settle(std::nullopt); });
  // With a scrim, the constructor has already opened the dialog; only a dialog without one is
  // shown here, window-modal and without blocking.
  if (!dialog->scrim()) {
    // No window to draw in: a window of its own, closed and deleted once answered.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
  }
  return future;
}

}  // namespace kit
