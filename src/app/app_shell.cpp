#include "app/app_shell.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "common/theme/theme.h"
#include "kit/router/router.h"
#include "kit/widgets/pressable.h"
#include "kit/widgets/snack_bar_host.h"

namespace {

// The five tab icons, drawn in a 24 x 24 box: outlined when unselected,
// filled when selected.
void paintIcon(QPainter& p, int index, const QRectF& box, bool filled, const QColor& color) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 24.0, box.height() / 24.0);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor hole = filled ? theme::kPaper : color;
  QPen pen(color, 1.8);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(filled ? QBrush(color) : Qt::NoBrush);

  auto calendarFrame = [&] {
    p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
    p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
    p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
    if (!filled) p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
  };

  switch (index) {
    case 0: {  // today: a calendar page with the day marked
      calendarFrame();
      p.setPen(Qt::NoPen);
      p.setBrush(hole);
      p.drawRoundedRect(QRectF(7, 12, 5, 5), 1, 1);
      break;
    }
    case 1: {  // week view: columns side by side
      p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
      p.setPen(QPen(hole, 1.6));
      p.drawLine(QPointF(9, 5.8), QPointF(9, 18.2));
      p.drawLine(QPointF(15, 5.8), QPointF(15, 18.2));
      break;
    }
    case 2: {  // month calendar: a page with a grid of days
      calendarFrame();
      p.setPen(Qt::NoPen);
      p.setBrush(hole);
      for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) p.drawEllipse(QPointF(8 + col * 4, 13 + row * 4), 1.1, 1.1);
      }
      break;
    }
    case 3: {  // inbox: a tray with a notch
      QPainterPath tray;
      tray.addRoundedRect(QRectF(3.5, 4, 17, 16), 2.5, 2.5);
      p.drawPath(tray);
      QPainterPath notch;
      notch.moveTo(3.5, 13.5);
      notch.lineTo(8.5, 13.5);
      notch.cubicTo(8.5, 16.5, 15.5, 16.5, 15.5, 13.5);
      notch.lineTo(20.5, 13.5);
      p.setPen(QPen(hole, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(notch);
      break;
    }
    default: {  // more: three dots in a row
      for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(5.5 + i * 6.5, 12), 2.1, 2.1);
      break;
    }
  }
  p.restore();
}

class _Destination final : public QAbstractButton {
 public:
  _Destination(int index, const QString& label, bool vertical, QWidget* parent)
      : QAbstractButton(parent), index_(index), vertical_(vertical) {
    setText(label);
    setObjectName(QStringLiteral("navDestination%1").arg(index));
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);  // checked = the current branch; the shell sets it after every tap
    // A page tab whose Press navigates exactly as a click does (a checkable
    // button's own action would only toggle it). Tab reaches it; a tap does
    // not take the focus from a text field.
    kit::makePressable(this, [this] { click(); }, QAccessible::PageTab);
    setFocusPolicy(Qt::TabFocus);
  }
  QSize sizeHint() const override { return vertical_ ? QSize(AppShell::kRailWidth, 64) : QSize(72, AppShell::kBarHeight); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QColor color = selected ? theme::kSealRed : theme::kFadedInk;
    const QSizeF pill = vertical_ ? QSizeF(56, 32) : QSizeF(64, 32);
    const double top = vertical_ ? 4 : 12;
    const QRectF pillRect((width() - pill.width()) / 2.0, top, pill.width(), pill.height());
    if (selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme::navigationIndicatorColor());
      p.drawRoundedRect(pillRect, 16, 16);
    }
    paintIcon(p, index_, QRectF(pillRect.center() - QPointF(12, 12), QSizeF(24, 24)), selected, color);
    QFont font;
    font.setFamilies(theme::bodyFamilies());
    font.setPixelSize(theme::kNavigationLabelSize);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(0, pillRect.bottom() + 4, width(), 18), Qt::AlignHCenter | Qt::AlignTop, text());
  }

 private:
  int index_;
  bool vertical_;
};

// The rail (vertical) or the bottom bar (horizontal), both on raised paper.
class _NavigationBar final : public QWidget {
 public:
  _NavigationBar(bool vertical, const std::function<void(int)>& onTap, QWidget* parent)
      : QWidget(parent), vertical_(vertical) {
    setObjectName(vertical ? QStringLiteral("navigationRail") : QStringLiteral("bottomNavigationBar"));
    // The bar stands out on raised paper; the rail sits on the page's paper,
    // set off by the divider beside it.
    if (vertical) {
      setAutoFillBackground(true);
    } else {
      theme::setRole(this, "navigationBar");
    }
    const QStringList labels = AppShell::destinationLabels();
    for (int i = 0; i < labels.size(); ++i) {
      auto* d = new _Destination(i, labels[i], vertical, this);
      QObject::connect(d, &QAbstractButton::clicked, this, [onTap, i] { onTap(i); });
      destinations_.push_back(d);
    }
  }
  void select(int index) {
    for (size_t i = 0; i < destinations_.size(); ++i) destinations_[i]->setChecked(static_cast<int>(i) == index);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int n = static_cast<int>(destinations_.size());
    for (int i = 0; i < n; ++i) {
      if (vertical_) {
        destinations_[static_cast<size_t>(i)]->setGeometry(0, 12 + i * 72, width(), 64);
      } else {
        const int x0 = width() * i / n, x1 = width() * (i + 1) / n;
        destinations_[static_cast<size_t>(i)]->setGeometry(x0, 0, x1 - x0, height());
      }
    }
  }

 private:
  bool vertical_;
  std::vector<_Destination*> destinations_;
};

}  // namespace

AppShell::AppShell(kit::Router& router, QWidget* body, QWidget* parent, kit::SnackBarHost* snackBars)
    : QWidget(parent), router_(router), body_(body), snackBars_(snackBars) {
  setObjectName(QStringLiteral("appShell"));
  setAutoFillBackground(true);
  auto onTap = [this](int index) { goBranch(index); };
  railBar_ = new _NavigationBar(true, onTap, this);
  bottomBar_ = new _NavigationBar(false, onTap, this);
  divider_ = theme::makeDivider(Qt::Vertical, this);
  if (body_) body_->setParent(this);
  connect(&router_, &kit::Router::branchChanged, this, &AppShell::showSelection);
  showSelection(router_.currentBranch());
  relayout();
  // Bars float above the bottom bar while it shows; beside the rail, or with
  // a full-screen page over the shell, they keep to the window's foot.
  if (snackBars_) snackBars_->addBottomObstacle(bottomBar_);
}

QStringList AppShell::destinationLabels() {
  return {QStringLiteral("今日"), QStringLiteral("本周"), QStringLiteral("月历"), QStringLiteral("待办"),
          QStringLiteral("更多")};
}

QWidget* AppShell::navigation() const { return rail_ ? railBar_ : bottomBar_; }

void AppShell::goBranch(int index) {
  // The current tab tapped again goes back to its root page; another tab
  // comes back as it was left.
  router_.goBranch(index, index == router_.currentBranch());
  // A tap on the current tab changes no branch, but it toggled the button.
  showSelection(router_.currentBranch());
}

void AppShell::showSelection(int index) {
  static_cast<_NavigationBar*>(railBar_)->select(index);
  static_cast<_NavigationBar*>(bottomBar_)->select(index);
}

void AppShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void AppShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  relayout();
}

void AppShell::relayout() {
  rail_ = width() > kRailBreakpoint;
  railBar_->setVisible(rail_);
  divider_->setVisible(rail_);
  bottomBar_->setVisible(!rail_);
  if (rail_) {
    railBar_->setGeometry(0, 0, kRailWidth, height());
    divider_->setGeometry(kRailWidth, 0, 1, height());
    const int left = kRailWidth + 1;
    const int available = width() - left;
    const int bodyWidth = std::min(available, kBodyMaxWidth);
    if (body_) body_->setGeometry(left + (available - bodyWidth) / 2, 0, bodyWidth, height());
  } else {
    const int barHeight = std::min(kBarHeight, height());
    if (body_) body_->setGeometry(0, 0, width(), height() - barHeight);
    bottomBar_->setGeometry(0, height() - barHeight, width(), barHeight);
  }
}
