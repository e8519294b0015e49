#include "features/values/values_dialogs.h"

#include <QCalendarWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "kit/core/clock.h"

QString chineseDate(QDate date) {
  return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

namespace {

QLabel* caption(const QString& text, QWidget* parent) {
  return ink_text::label(text, 12, theme::kFadedInk, parent);
}

QPushButton* textButton(const QString& text, QWidget* parent, const QColor& color = theme::kSealRed) {
  auto* button = new QPushButton(text, parent);
  theme::setRole(button, "text");
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return button;
}

QDialog* prepare(QDialog* dialog, const QString& title, int width) {
  dialog->setWindowTitle(title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setMinimumWidth(width);
  dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(theme::kPaper.name()));
  return dialog;
}

QLabel* dialogTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QStringLiteral("dialogTitle"));
  theme::serifTitleStyle(20).apply(label);
  return label;
}

QHBoxLayout* buttonRow(QPushButton* cancel, QPushButton* accept) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(cancel);
  row->addWidget(accept);
  return row;
}

// Focus lands in the first field once the dialog is on screen.
void focusWhenShown(QDialog* dialog, QWidget* field) {
  QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
  Q_UNUSED(dialog);
}

QIcon calendarIcon(const QColor& color) {
  const qreal dpr = 2.0;
  QPixmap pm(QSize(18, 18) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawRoundedRect(QRectF(2.5, 4, 13, 11.5), 1.5, 1.5);
  p.drawLine(QPointF(2.5, 7.5), QPointF(15.5, 7.5));
  p.drawLine(QPointF(6, 2.5), QPointF(6, 5.5));
  p.drawLine(QPointF(12, 2.5), QPointF(12, 5.5));
  return QIcon(pm);
}

}  // namespace

// ---- value dialog ----------------------------------------------------------

ValueDialog::ValueDialog(const std::optional<GoverningValue>& value, Done done, QWidget* parent)
    : QDialog(parent), done_(std::move(done)) {
  const QString title = value ? QStringLiteral("编辑价值观") : QStringLiteral("添加价值观");
  prepare(this, title, 360);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 16);
  col->setSpacing(8);
  col->addWidget(dialogTitle(title, this));
  col->addSpacing(8);

  col->addWidget(caption(QStringLiteral("名称"), this));
  nameField_ = new QLineEdit(value ? value->name : QString(), this);
  nameField_->setObjectName(QStringLiteral("valueNameInput"));
  nameField_->setPlaceholderText(QStringLiteral("如：健康、家庭、财务独立"));
  col->addWidget(nameField_);
  col->addSpacing(6);

  col->addWidget(caption(QStringLiteral("澄清陈述"), this));
  statementField_ = new QPlainTextEdit(value ? value->statement : QString(), this);
  statementField_->setObjectName(QStringLiteral("valueStatementInput"));
  statementField_->setPlaceholderText(QStringLiteral("我为什么在乎它，理想状态是什么"));
  statementField_->setTabChangesFocus(true);
  statementField_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  statementField_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Three lines tall; longer text scrolls inside the field.
  const int line = QFontMetrics(statementField_->font()).lineSpacing();
  statementField_->setFixedHeight(line * 3 + 14);
  statementField_->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: transparent; border: none; border-bottom: 1px solid %1; }"
                     "QPlainTextEdit:focus { border-bottom: 1px solid %2; }")
          .arg(theme::kRuleLine.name(), theme::kSealRed.name()));
  col->addWidget(statementField_);
  col->addSpacing(12);

  cancel_ = textButton(QStringLiteral("取消"), this);
  save_ = textButton(QStringLiteral("保存"), this);
  col->addLayout(buttonRow(cancel_, save_));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &ValueDialog::submit);
  connect(nameField_, &QLineEdit::returnPressed, this, &ValueDialog::submit);
  focusWhenShown(this, nameField_);
}

void ValueDialog::submit() {
  const QString name = nameField_->text().trimmed();
  if (name.isEmpty()) return;
  const Answer answer{name, statementField_->toPlainText().trimmed()};
  answered_ = true;
  auto done = std::move(done_);
  QDialog::done(QDialog::Accepted);
  if (done) done(answer);
}

void ValueDialog::done(int result) {
  if (!answered_ && done_) {
    answered_ = true;
    auto done = std::move(done_);
    QDialog::done(result);
    done(std::nullopt);
    return;
  }
  QDialog::done(result);
}

// ---- confirmation -----------------------------------------------------------

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, const QString& cancel, const QString& accept,
                             Done done, QWidget* parent)
    : QDialog(parent), done_(std::move(done)) {
  prepare(this, title, 320);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 16);
  col->setSpacing(12);
  title_ = dialogTitle(title, this);
  title_->setWordWrap(true);
  col->addWidget(title_);
  text_ = ink_text::label(text, 14, theme::kInk, this);
  text_->setWordWrap(true);
  col->addWidget(text_);
  cancel_ = textButton(cancel, this);
  accept_ = textButton(accept, this);
  col->addLayout(buttonRow(cancel_, accept_));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
}

QString ConfirmDialog::title() const { return title_->text(); }
QString ConfirmDialog::text() const { return text_->text(); }

void ConfirmDialog::done(int result) {
  auto done = std::move(done_);
  done_ = nullptr;
  QDialog::done(result);
  if (done) done(result == QDialog::Accepted);
}

// ---- deadline picker -------------------------------------------------------

DeadlinePickerDialog::DeadlinePickerDialog(QDate first, QDate last, QDate initial, Done done, QWidget* parent)
    : QDialog(parent), done_(std::move(done)) {
  prepare(this, QStringLiteral("选择截止日"), 320);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 12);
  calendar_ = new QCalendarWidget(this);
  calendar_->setObjectName(QStringLiteral("deadlineCalendar"));
  calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
  calendar_->setFirstDayOfWeek(Qt::Monday);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar_->setDateRange(first, last);
  calendar_->setSelectedDate(initial < first ? first : (initial > last ? last : initial));
  col->addWidget(calendar_);
  auto* cancel = textButton(QStringLiteral("取消"), this);
  auto* ok = textButton(QStringLiteral("确定"), this);
  col->addLayout(buttonRow(cancel, ok));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &DeadlinePickerDialog::accept);
  connect(calendar_, &QCalendarWidget::activated, this, &DeadlinePickerDialog::accept);
}

void DeadlinePickerDialog::accept() {
  const QDate picked = calendar_->selectedDate();
  answered_ = true;
  auto done = std::move(done_);
  QDialog::done(QDialog::Accepted);
  if (done) done(picked);
}

void DeadlinePickerDialog::done(int result) {
  if (!answered_ && done_) {
    answered_ = true;
    auto done = std::move(done_);
    QDialog::done(result);
    done(std::nullopt);
    return;
  }
  QDialog::done(result);
}

// ---- goal dialog -----------------------------------------------------------

GoalDialog::GoalDialog(Done done, QWidget* parent) : QDialog(parent), done_(std::move(done)) {
  prepare(this, QStringLiteral("添加目标"), 360);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 16);
  col->setSpacing(8);
  col->addWidget(dialogTitle(QStringLiteral("添加目标"), this));
  col->addSpacing(8);

  col->addWidget(caption(QStringLiteral("目标"), this));
  titleField_ = new QLineEdit(this);
  titleField_->setObjectName(QStringLiteral("goalTitleInput"));
  titleField_->setPlaceholderText(QStringLiteral("如：今年读完 24 本书"));
  col->addWidget(titleField_);
  col->addSpacing(10);

  // Two segments, exactly one selected.
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  auto segment = [this](const QString& text, const char* side) {
    auto* b = new QPushButton(text, this);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(34);
    b->setProperty("segmentSide", side);
    return b;
  };
  mid_ = segment(QStringLiteral("中期"), "left");
  long_ = segment(QStringLiteral("长期"), "right");
  const QString segmentCss = QStringLiteral(
      "QPushButton { background: transparent; color: %1; border: 1px solid %2; padding: 4px 12px; }"
      "QPushButton[segmentSide=\"left\"] { border-top-left-radius: 14px; border-bottom-left-radius: 14px; }"
      "QPushButton[segmentSide=\"right\"] { border-top-right-radius: 14px; border-bottom-right-radius: 14px; border-left: none; }"
      "QPushButton:checked { background: %3; color: %1; }")
                                 .arg(theme::kInk.name(), theme::kRuleLine.name(),
                                      QColor(0x8B, 0x3A, 0x2E, 0x24).name(QColor::HexArgb));
  mid_->setStyleSheet(segmentCss);
  long_->setStyleSheet(segmentCss);
  segments->addWidget(mid_, 1);
  segments->addWidget(long_, 1);
  col->addLayout(segments);
  connect(mid_, &QPushButton::clicked, this, [this] { setType(GoalType::Mid); });
  connect(long_, &QPushButton::clicked, this, [this] { setType(GoalType::Long); });
  setType(type_);

  deadlineButton_ = textButton(QString(), this);
  deadlineButton_->setObjectName(QStringLiteral("goalDeadlineButton"));
  deadlineButton_->setIcon(calendarIcon(theme::kSealRed));
  col->addWidget(deadlineButton_, 0, Qt::AlignLeft);
  connect(deadlineButton_, &QPushButton::clicked, this, &GoalDialog::pickDeadline);
  showDeadline();
  col->addSpacing(8);

  cancel_ = textButton(QStringLiteral("取消"), this);
  add_ = textButton(QStringLiteral("添加"), this);
  col->addLayout(buttonRow(cancel_, add_));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, &GoalDialog::submit);
  connect(titleField_, &QLineEdit::returnPressed, this, &GoalDialog::submit);
  focusWhenShown(this, titleField_);
}

void GoalDialog::setType(GoalType type) {
  type_ = type;
  mid_->setChecked(type == GoalType::Mid);
  long_->setChecked(type == GoalType::Long);
}

void GoalDialog::showDeadline() {
  deadlineButton_->setText(deadline_ ? QStringLiteral("截止 ") + chineseDate(*deadline_)
                                     : QStringLiteral("截止日（可选）"));
}

void GoalDialog::pickDeadline() {
  const QDate today = kit::Clock::current().now().date();
  const QDate last(today.year() + 10, 1, 1);
  QPointer<GoalDialog> self(this);
  picker_ = new DeadlinePickerDialog(today, last, deadline_.value_or(today),
                                     [self](std::optional<QDate> picked) {
                                       // Cancelling keeps the previous choice; a choice cannot be cleared here.
                                       if (!self || !picked) return;
                                       self->deadline_ = *picked;
                                       self->showDeadline();
                                     },
                                     this);
  picker_->open();
}

void GoalDialog::submit() {
  const QString title = titleField_->text().trimmed();
  if (title.isEmpty()) return;
  const Answer answer{title, type_, deadline_};
  answered_ = true;
  auto done = std::move(done_);
  QDialog::done(QDialog::Accepted);
  if (done) done(answer);
}

void GoalDialog::done(int result) {
  if (!answered_ && done_) {
    answered_ = true;
    auto done = std::move(done_);
    QDialog::done(result);
    done(std::nullopt);
    return;
  }
  QDialog::done(result);
}
