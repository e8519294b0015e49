/*
 * Draws a task's status as a glyph in a fixed square and, on a click or a keyboard press, opens a
 * popup menu of statuses whose choice goes to at most one of three owner callbacks, which do the
 * store work. The mark keeps its own status_, which changes only through setStatus, never through
 * a menu choice, and each change rewrites the accessible description so the status is heard in
 * words. statusText, statusSaid and sayOnRow give the same wording to the row that holds the mark.
 * setScale scales the drawing about its centre without changing the widget's size.
 */
#include "common/widgets/status_mark.h"

#include <QMouseEvent>
#include <QPainter>

#include "common/theme/theme.h"
#include "kit/widgets/popup_menu.h"
#include "kit/widgets/pressable.h"

// Any of the three callbacks may be empty, since onChosen checks each one before calling it;
// `size` fixes both the width and the height.
StatusMark::StatusMark(TaskStatus status, std::function<void(TaskStatus)> onStatusChanged,
                       std::function<void()> onForwardRequested, std::function<void()> onDelete, int size,
                       QWidget* parent)
    : QWidget(parent),
      status_(status),
      onStatusChanged_(std::move(onStatusChanged)),
      onForwardRequested_(std::move(onForwardRequested)),
      onDelete_(std::move(onDelete)),
      size_(size) {
  setObjectName(QStringLiteral("statusMark"));
  setFixedSize(size, size);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("更改任务状态"));
  // Enter, Space and the Press action open the menu as a click does.
  kit::makePressable(this, [this] { openMenu(); }, QAccessible::ButtonMenu);
  // After the line above: a set announces itself, and the interface made
  // for that announcement must already be the pressable one.
  setAccessibleName(QStringLiteral("更改任务状态"));
  // Runs last, so the description already carries the starting status.
  sayStatus();
}

void StatusMark::setStatus(TaskStatus status) {
  // A repeated status returns early, which skips both the description set (which would be
  // announced) and the repaint.
  if (status_ == status) return;
  status_ = status;
  sayStatus();
  update();
}

namespace {
// Qt announces a name or description change to assistive technology on
// every set; an unchanged one is left alone so a re-render says nothing.
void setDescription(QWidget* widget, const QString& text) {
  if (widget->accessibleDescription() != text) widget->setAccessibleDescription(text);
}
void setName(QWidget* widget, const QString& text) {
  if (widget->accessibleName() != text) widget->setAccessibleName(text);
}
}  // namespace

// For example, Done gives the description "状态：已完成".
void StatusMark::sayStatus() { setDescription(this, statusSaid(status_)); }

QString StatusMark::statusText(TaskStatus status) {
  switch (status) {
    case TaskStatus::Open: return QStringLiteral("待办");
    case TaskStatus::Done: return QStringLiteral("已完成");
    case TaskStatus::Forwarded: return QStringLiteral("已顺延");
    case TaskStatus::Cancelled: return QStringLiteral("已取消");
    case TaskStatus::Undone: return QStringLiteral("未完成");
  }
  // The switch covers every enumerator, so only a value outside the enum reaches this empty
  // result.
  return QString();
}

QString StatusMark::statusSaid(TaskStatus status) { return QStringLiteral("状态：") + statusText(status); }

// For an open task the row is named "<name>，待办". Going through setName and setDescription means
// that re-rendering a row with unchanged text announces nothing.
void StatusMark::sayOnRow(QWidget* row, QWidget* button, const QString& name, TaskStatus status) {
  setName(row, name + QStringLiteral("，") + statusText(status));
  setDescription(button, statusSaid(status));
}

// There is no equality check, so every call repaints. Because the widget keeps its fixed size, a
// scale above 1 is clipped at the widget's edges.
void StatusMark::setScale(qreal scale) {
  scale_ = scale;
  update();
}

QString StatusMark::symbol(TaskStatus status) {
  switch (status) {
    case TaskStatus::Open: return QString();
    case TaskStatus::Done: return QStringLiteral("✓");
    case TaskStatus::Forwarded: return QStringLiteral("→");
    case TaskStatus::Cancelled: return QStringLiteral("✗");
    case TaskStatus::Undone: return QStringLiteral("○");
  }
  return QString();
}

void StatusMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The translate, scale, translate sequence keeps the centre fixed. With size 28 and scale 1.2,
  // the point (14,14) stays where it is and the corner (0,0) is drawn at (-2.8,-2.8).
  p.translate(size_ / 2.0, size_ / 2.0);
  p.scale(scale_, scale_);
  p.translate(-size_ / 2.0, -size_ / 2.0);
  const QString glyph = symbol(status_);
  // Only Open has an empty glyph, so it is drawn as a circle of diameter 0.55 × size. With size 28
  // that is d = 15.4, placed at (6.3, 6.3).
  if (glyph.isEmpty()) {
    const double d = 0.55 * size_;
    p.setPen(QPen(theme::kFadedInk, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF((size_ - d) / 2.0, (size_ - d) / 2.0, d, d));
    return;
  }
  const bool done = status_ == TaskStatus::Done;
  QFont font;
  // The pixel size is 70% of the mark, and at least 1: size 28 gives 19.6, rounded to 20; size 1
  // gives 0.7, raised to 1.
  font.setPixelSize(qMax(1, qRound(0.7 * size_)));
  font.setWeight(done ? QFont::Bold : QFont::DemiBold);
  p.setFont(font);
  // Only Done is bold and ochre; every other glyph is demibold in faded ink.
  p.setPen(done ? theme::kOchre : theme::kFadedInk);
  p.drawText(QRectF(0, 0, size_, size_), Qt::AlignCenter, glyph);
}

void StatusMark::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the rect, or with another button, falls through to QWidget and opens
  // nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    openMenu();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// Each call builds a new menu with this mark as its Qt parent.
kit::PopupMenu* StatusMark::openMenu() {
  auto* menu = new kit::PopupMenu(this);
  menu->setObjectName(QStringLiteral("statusMenu"));
  menu->setToolTip(QStringLiteral("更改任务状态"));
  menu->setBackground(theme::kRaisedPaper);
  using codes::text;
  // Each entry's value is the status code from codes::text, which onChosen parses back; "delete"
  // lies outside the status codes.
  menu->addEntry({text(TaskStatus::Done), QStringLiteral("✓"), theme::kOchre, QStringLiteral("完成"), theme::kInk});
  menu->addEntry({text(TaskStatus::Forwarded), QStringLiteral("→"), theme::kFadedInk, QStringLiteral("顺延"), theme::kInk});
  menu->addEntry({text(TaskStatus::Cancelled), QStringLiteral("✗"), theme::kFadedInk, QStringLiteral("取消"), theme::kInk});
  menu->addEntry({text(TaskStatus::Undone), QStringLiteral("○"), theme::kFadedInk, QStringLiteral("未完成"), theme::kInk});
  menu->addEntry({text(TaskStatus::Open), QStringLiteral("↺"), theme::kFadedInk, QStringLiteral("重新待办"), theme::kInk});
  menu->addDivider();
  menu->addEntry({QStringLiteral("delete"), QStringLiteral("⌫"), theme::kSealRed, QStringLiteral("删除"), theme::kSealRed});
  // The guard skips onChosen if the mark has been destroyed by the time the menu triggers.
  QPointer<StatusMark> self(this);
  connect(menu, &kit::PopupMenu::triggered, this, [self](const QString& value) {
    if (self) self->onChosen(value);
  });
  // The mark's bottom-left corner is mapped to screen coordinates, so the menu opens just below
  // the glyph.
  menu->popup(mapToGlobal(QPoint(0, height())));
  return menu;
}

void StatusMark::onChosen(const QString& value) {
  // This is checked before parsing because "delete" is not a status code.
  if (value == QLatin1String("delete")) {
    if (onDelete_) onDelete_();
    return;
  }
  const std::optional<TaskStatus> chosen = codes::parse<TaskStatus>(value);
  // A value that does not parse as a status is dropped without a word.
  if (!chosen) return;
  switch (*chosen) {
    case TaskStatus::Forwarded:
      // Forwarding needs a day first; the owner asks for it.
      if (onForwardRequested_) onForwardRequested_();
      break;
    case TaskStatus::Open:
    case TaskStatus::Done:
    case TaskStatus::Cancelled:
    case TaskStatus::Undone:
      // The mark's own status is not changed here; it follows only when the owner calls setStatus.
      if (onStatusChanged_) onStatusChanged_(*chosen);
      break;
  }
}
