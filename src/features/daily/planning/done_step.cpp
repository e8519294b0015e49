/*
 * Builds the last page of the planning flow: a stamp with a seal-red rounded border, a heading,
 * one sentence about today's open tasks, and a finish button that calls the flow's callback.
 * setToday subscribes to today's task list; each emission is recounted with countOpenTasks and
 * turned into the sentence by summaryLine. A read error goes to the failure callback, and the
 * sentence is still rewritten from whatever list the value holds.
 */
#include "features/daily/planning/done_step.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/providers/daily_providers.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"

namespace planning_flow {

namespace {

// The seal-red stamp of the summary.
class Stamp : public QLabel {
 public:
  Stamp(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setObjectName(QStringLiteral("planningStamp"));
    setTextFormat(Qt::PlainText);
    theme::TextStyle style = theme::serifTitleStyle(22, theme::kSealRed);
    QFont f = style.font();
    // Absolute spacing of 6 px trails every letter, the last one included; the 22/16 margins below
    // balance it (16 + 6 = 22).
    f.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    theme::TextStyle(f, style.color()).apply(this);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(22, 10, 16, 10);  // the letter spacing trails the last letter
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::kSealRed, 2));
    // Inset by 1 px because a 2 px pen is centred on the path; drawn on the full rect, half the
    // stroke would fall outside the widget and be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
  }
};


}  // namespace

DoneStep::DoneStep(const PageContext& ctx, ReadFailure onReadFailure, std::function<void()> onFinish, QWidget* parent)
    : StepPage(ctx, std::move(onReadFailure), parent) {
  setObjectName(QStringLiteral("planningDoneStep"));
  QWidget* body = scrolledBody();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 56, 24, 24);
  column->setSpacing(0);
  column->addWidget(new Stamp(QStringLiteral("Tavrin"), body), 0, Qt::AlignHCenter);
  column->addSpacing(24);
  auto* heading = ink_sheet::title(QStringLiteral("今日计划完成"), 24, body);
  heading->setAlignment(Qt::AlignHCenter);
  column->addWidget(heading);
  column->addSpacing(12);
  summary_ = ink_text::label(QString(), 14, theme::kFadedInk, body);
  summary_->setObjectName(QStringLiteral("planningSummary"));
  summary_->setAlignment(Qt::AlignHCenter);
  summary_->setWordWrap(true);
  column->addWidget(summary_);
  column->addSpacing(36);
  auto* finish = new QPushButton(QStringLiteral("完成"), body);
  finish->setObjectName(QStringLiteral("planningFinish"));
  finish->setFocusPolicy(Qt::TabFocus);
  finish->setCursor(Qt::PointingHandCursor);
  theme::setRole(finish, "filled");
  finish->setFont(ink_text::font(17, 600));
  finish->setMinimumHeight(48);
  connect(finish, &QPushButton::clicked, this, [onFinish = std::move(onFinish)] { onFinish(); });
  column->addWidget(finish);
  column->addStretch();
}

void DoneStep::setToday(QDate today) {
  // The flow hands the date again at each step change; returning on the same date keeps the
  // current subscription instead of replacing it.
  if (today == today_) return;
  today_ = today;
  watch_ = ctx_.container.watch(dailyTasksProvider(today), this, [this](const kit::AsyncValue<QList<Task>>& tasks) {
    if (tasks.hasError() && onReadFailure_) onReadFailure_(tasks.error().message);
    // No loading check here: before the list answers, or when it fails without a value, valueOr
    // gives an empty list, every count is zero and the line reads the no-A-task sentence.
    summary_->setText(summaryLine(countOpenTasks(tasks.valueOr({}))));
  });
}

// The label's current text, which is the sentence from the last emission and empty before the
// first one.
QString DoneStep::summary() const { return summary_->text(); }

}  // namespace planning_flow
