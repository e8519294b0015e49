/*
 * Builds the frame that guided flows place their steps in: a step indicator on top, a body the
 * flow fills, and a bottom row with back and next buttons. The indicator either draws a title and
 * count over a row of bars, or draws numbered dots joined by lines with labels under them; the
 * dots are added lazily as names arrive. showStep drives both the indicator and the buttons, and
 * hides them for an index past the names. A button click becomes backPressed or nextPressed only
 * while the frame is neither busy nor held. The Tab chain is reordered on every step change and
 * Tab press, so the buttons come after the step's controls.
 */
#include "common/widgets/guided_flow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"

namespace guided_flow {

namespace {

// A bar per step side by side: seal red up to the step, rule line after it.
class StepBars : public QWidget {
 public:
  StepBars(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setFixedHeight(3);
  }
  // A count below one is raised to one, so the width division in paintEvent never divides by zero.
  void set(int index, int count) {
    index_ = index;
    count_ = std::max(1, count);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    constexpr int kGap = 6;
    // The width left after the gaps is shared evenly. Example: 300 px and 4 steps give (300 - 18)
    // / 4 = 70.5 px per bar, placed at x 0, 76.5, 153 and 229.5, so the last bar ends at 300.
    const qreal w = (width() - (count_ - 1.0) * kGap) / count_;
    for (int i = 0; i < count_; ++i) {
      // Bars up to and including the current index are red, so step 0 of 4 fills one bar.
      p.setBrush(i <= index_ ? theme::kSealRed : theme::kRuleLine);
      p.drawRoundedRect(QRectF(i * (w + kGap), 0, w, height()), 1.5, 1.5);
    }
  }

 private:
  int index_ = 0;
  int count_ = 4;
};

// A dot of the indicator: current (filled), passed (a gold tick) or later.
class Dot : public QWidget {
 public:
  Dot(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(26, 26); }
  void setPhase(int phase) {  // -1 passed, 0 current, 1 later
    phase_ = phase;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the 1.5 px outline inside the widget, so its antialiased edge is not
    // clipped.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor text;
    QString glyph = QString::number(number_);
    if (phase_ == 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme::kSealRed);
      text = theme::kPaper;
    } else if (phase_ < 0) {
      p.setPen(QPen(theme::kOchre, 1.5));
      p.setBrush(Qt::NoBrush);
      text = theme::kOchre;
      glyph = QStringLiteral("✓");
    } else {
      p.setPen(QPen(theme::kRuleLine, 1.5));
      p.setBrush(Qt::NoBrush);
      text = theme::kFadedInk;
    }
    p.drawEllipse(r);
    p.setPen(text);
    p.setFont(ink_text::font(12, 600));
    // The glyph is centred in the whole widget rather than the inset circle, which gives the same
    // centre.
    p.drawText(rect(), Qt::AlignCenter, glyph);
  }

 private:
  int number_;
  int phase_ = 1;
};

// The rule between two dots, level with their middles.
class JoinLine : public QWidget {
 public:
  explicit JoinLine(QWidget* parent) : QWidget(parent) {
    setFixedHeight(26);
    setMinimumWidth(16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The 1 px line sits at half of the fixed 26 px height. Because show() aligns it to the top
    // beside 26 px dots, it meets the dots at their middles.
    p.fillRect(QRect(0, height() / 2, width(), 1), theme::kRuleLine);
  }
};

// A control counts only when its focus policy includes Tab focus and it is enabled, so the buttons
// follow the last control that Tab can actually reach.
bool takesTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled(); }

}  // namespace

QWidget* scrolledBody(QWidget* step, const QString& bodyName) {
  auto* fill = new QVBoxLayout(step);
  fill->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  body->setObjectName(bodyName);
  auto* scroll = page_scaffold::scrollArea(body, step);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside
  fill->addWidget(scroll);
  // The layout is set on `step` so the scroll area fills it. The caller fills the returned body.
  return body;
}

// ---- the indicator ----------------------------------------------------------------

StepIndicator::StepIndicator(Look look, const QString& prefix, const QString& name, QWidget* parent)
    : QWidget(parent), look_(look), prefix_(prefix) {
  setObjectName(name);
  // The bars look builds all of its parts here and returns. The dots look gets an empty row, and
  // show() adds the cells to it.
  if (look_ == Look::Bars) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    title_ = ink_sheet::title(QString(), 15, this);
    title_->setObjectName(prefix + QStringLiteral("StepTitle"));
    row->addWidget(title_, 1);
    count_ = ink_text::label(QString(), 12, theme::kFadedInk, this);
    count_->setObjectName(prefix + QStringLiteral("StepCount"));
    row->addWidget(count_);
    column->addLayout(row);
    bars_ = new StepBars(prefix + QStringLiteral("StepBars"), this);
    column->addWidget(bars_);
    return;
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 6, 20, 10);
  row->setSpacing(0);
}

void StepIndicator::show(int index, const QStringList& names) {
  index_ = index;
  if (look_ == Look::Bars) {
    // names.value gives an empty string for an index out of range, so a bad index leaves just the
    // "第 n 步 · " part.
    title_->setText(QStringLiteral("第 %1 步 · ").arg(index + 1) + names.value(index));
    count_->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(names.size()));
    // bars_ is created as a StepBars only in the bars look, the one look that reaches this line.
    static_cast<StepBars*>(bars_)->set(index, static_cast<int>(names.size()));
    return;
  }
  auto* row = static_cast<QHBoxLayout*>(layout());
  // Cells are only ever added. A later call with fewer names keeps the extra dots, and names.value
  // then labels them with empty strings.
  while (dots_.size() < names.size()) {
    const int i = static_cast<int>(dots_.size());
    // A join line goes before every cell except the first. It is top-aligned at the dots' 26 px
    // height so it lines up with their centres.
    if (i > 0) row->addWidget(new JoinLine(this), 1, Qt::AlignTop);
    auto* cell = new QWidget(this);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(4);
    auto* dot = new Dot(i + 1, cell);
    column->addWidget(dot, 0, Qt::AlignHCenter);
    auto* label = ink_text::label(QString(), 12, theme::kFadedInk, cell);
    label->setObjectName(prefix_ + QStringLiteral("StepLabel"));
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    row->addWidget(cell);
    dots_.append(dot);
    labels_.append(label);
  }
  for (int i = 0; i < dots_.size(); ++i) {
    // Example: index 1 of three steps gives phases -1, 0 and 1, meaning passed, current and later.
    const int phase = i < index ? -1 : (i == index ? 0 : 1);
    static_cast<Dot*>(dots_[i])->setPhase(phase);
    labels_[i]->setText(names.value(i));
    ink_text::style(labels_[i], 12, phase == 0 ? theme::kSealRed : theme::kFadedInk, phase == 0 ? 600 : 400);
    // Screen readers hear "当前步骤" or "已完成" for the current and passed steps; later steps get no
    // description.
    labels_[i]->setAccessibleDescription(phase == 0 ? QStringLiteral("当前步骤")
                                                    : (phase < 0 ? QStringLiteral("已完成") : QString()));
  }
}

QStringList StepIndicator::labels() const {
  QStringList out;
  // The bars look has one label, its title with the step number, so the list holds a single entry.
  if (look_ == Look::Bars) {
    out.append(title_->text());
    return out;
  }
  for (QLabel* l : labels_) out.append(l->text());
  return out;
}

// ---- the frame ------------------------------------------------------------------------

GuidedFlow::GuidedFlow(const Options& options, QWidget* parent) : QWidget(parent), options_(options) {
  setObjectName(options.prefix + QStringLiteral("Flow"));
  const bool dots = options_.look == Look::Dots;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  indicator_ = new StepIndicator(options_.look, options_.prefix, options_.indicatorName, this);
  column->addWidget(indicator_);
  if (dots) {
    topRule_ = theme::makeDivider(Qt::Horizontal, this);
    column->addWidget(topRule_);
  }

  body_ = new QWidget(this);
  body_->setObjectName(options_.prefix + QStringLiteral("StepArea"));
  content_ = new QVBoxLayout(body_);
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(0);
  column->addWidget(body_, 1);

  bottomRow_ = new QWidget(this);
  bottomRow_->setObjectName(options_.prefix + QStringLiteral("BottomRow"));
  auto* bottom = new QVBoxLayout(bottomRow_);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  if (dots) bottom->addWidget(theme::makeDivider(Qt::Horizontal, bottomRow_));
  const page_scaffold::StepButtons buttons = page_scaffold::stepButtons(bottom, options_.prefix, bottomRow_);
  back_ = buttons.back;
  next_ = buttons.next;
  if (dots) theme::setRole(back_, "outlinedSeal");
  column->addWidget(bottomRow_);

  // Both buttons pass through accepting(), so a press during setBusy or while the hold returns
  // true emits nothing.
  connect(back_, &QPushButton::clicked, this, [this] {
    if (accepting()) emit backPressed();
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    if (accepting()) emit nextPressed();
  });
}

// The hold is asked only when one was set; an empty std::function counts as not holding.
bool GuidedFlow::accepting() const { return !busy_ && !(holding_ && holding_()); }

void GuidedFlow::showStep(int index, const QStringList& names) {
  // An index at or past the number of names is the closing page. The indicator, top rule and
  // bottom row hide, and the indicator keeps its last state.
  working_ = index < names.size();
  indicator_->setVisible(working_);
  if (topRule_) topRule_->setVisible(working_);
  bottomRow_->setVisible(working_);
  if (working_) indicator_->show(index, names);
  // Back is hidden on the first step.
  back_->setVisible(index > 0);
  // Example: with 4 names, index 3 shows finishText. The closing page, index 4, gets "下一步", but
  // its row is hidden anyway.
  next_->setText(index == names.size() - 1 ? options_.finishText : QStringLiteral("下一步"));
  // A new step may have built controls after the buttons, so the chain is redone at once.
  orderTabs();
}

void GuidedFlow::releaseFocus() {
  // Clears focus only when it sits inside this frame, so a focused control elsewhere in the window
  // is left alone.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

void GuidedFlow::orderTabs() {
  // A control built after the buttons (each step is) follows them in the
  // window's chain: the last control of the content takes them after it.
  QWidget* lastContent = nullptr;
  QWidget* start = window();
  // Walks the window's whole focus chain once, from the window back round to it, and keeps the
  // last Tab-reachable control inside the body.
  for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
    if (body_->isAncestorOf(w) && takesTab(w)) lastContent = w;
  }
  // A step with no Tab-reachable control leaves the order as it is.
  if (!lastContent) return;
  QWidget::setTabOrder(lastContent, back_);
  QWidget::setTabOrder(back_, next_);
}

bool GuidedFlow::focusNextPrevChild(bool next) {
  // Reorders right before Qt moves focus, so controls built since the last step change are placed
  // before the buttons too.
  orderTabs();
  return QWidget::focusNextPrevChild(next);
}

}  // namespace guided_flow
