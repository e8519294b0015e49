/*
 * Provides the value and goal forms of the values feature and the date text they share. On submit
 * a form trims its text and does nothing when the required field is empty; otherwise
 * saveThenAnswer hands the answer to the optional save callback. The dialog answers only after the
 * save succeeds; on failure it shows the store's message and stays open. A saving flag and a
 * disabled button keep out a second submit while a write is pending. The goal form also keeps a
 * type chosen by two exclusive segments and an optional deadline picked from a calendar.
 */
#include "features/values/values_dialogs.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "features/calendar/widgets/ink_date_picker.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"

// Month and day are not zero-padded, so month 3 prints as 3, not 03.
QString chineseDate(QDate date) {
  return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

namespace {

// The buddy lets the caption's mnemonic focus the field, and the field takes the caption text as
// its accessible name.
QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = ink_text::label(text, 12, theme::kFadedInk, parent);
  label->setBuddy(buddy);
  buddy->setAccessibleName(text);
  return label;
}

QIcon calendarIcon(const QColor& color) {
  const qreal dpr = 2.0;
  // An 18×18 logical icon drawn at a device pixel ratio of 2 uses a 36×36 pixmap, so it stays
  // sharp on high-density screens.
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

// Runs `save`; on success `done()`, on a refusal the store's words over the
// dialog, which stays as it is.
template <class Dialog, class Answer, class Save, class Done>
void saveThenAnswer(Dialog* dialog, bool& saving, QPushButton* button, const Save& save, const Answer& answer,
                    Done done) {
  // Both flags are set before the save starts, and the settle callback undoes them whatever the
  // result; with no save callback a ready future settles and done() still runs.
  saving = true;
  button->setEnabled(false);
  QFuture<void> written = kit::attempt([&] { return save ? save(answer) : kit::readyFuture(); });
  kit::onSettled(written, dialog, [dialog, &saving, button, done](kit::Result<void> result) {
    saving = false;
    button->setEnabled(true);
    // On failure done() is never called, so the dialog keeps its fields and the user can retry
    // once the button is enabled again.
    if (!result) {
      dialog->showMessage(QStringLiteral("保存失败：") + result.error().message);
      return;
    }
    done();
  });
}

}  // namespace

// ---- value dialog ----------------------------------------------------------

ValueDialog::ValueDialog(QWidget* context, const std::optional<GoverningValue>& value, Save save)
    : AnsweringDialog<ValueAnswer>(context, value ? QStringLiteral("编辑价值观") : QStringLiteral("添加价值观")),
      saveFn_(std::move(save)) {
  setObjectName(QStringLiteral("valueDialog"));
  // When editing, both fields start from the given value; when adding, they start empty.
  nameField_ = new QLineEdit(value ? value->name : QString(), this);
  nameField_->setObjectName(QStringLiteral("valueNameInput"));
  nameField_->setPlaceholderText(QStringLiteral("如：健康、家庭、财务独立"));
  body()->addWidget(caption(QStringLiteral("名称"), nameField_, this));
  body()->addWidget(nameField_);
  body()->addSpacing(6);

  statementField_ = new QPlainTextEdit(value ? value->statement : QString(), this);
  statementField_->setObjectName(QStringLiteral("valueStatementInput"));
  statementField_->setPlaceholderText(QStringLiteral("我为什么在乎它，理想状态是什么"));
  statementField_->setTabChangesFocus(true);
  statementField_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  statementField_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  theme::setRole(statementField_, "underlined");
  // Three lines tall; longer text scrolls inside the field.
  const int line = QFontMetrics(statementField_->font()).lineSpacing();
  statementField_->setFixedHeight(line * 3 + 14);
  body()->addWidget(caption(QStringLiteral("澄清陈述"), statementField_, this));
  body()->addWidget(statementField_);

  cancel_ = ink_dialog::textButton(QStringLiteral("取消"), this);
  save_ = ink_dialog::textButton(QStringLiteral("保存"), this);
  setButtons(cancel_, save_);
  connect(save_, &QPushButton::clicked, this, &ValueDialog::submit);
  nameField_->setFocus(Qt::OtherFocusReason);
}

// saving_ drops clicks while a write is pending, and a name that trims to empty is ignored without
// a message; the statement is trimmed too and may be empty.
void ValueDialog::submit() {
  if (saving_) return;
  const QString name = nameField_->text().trimmed();
  if (name.isEmpty()) return;
  const ValueAnswer answer{name, statementField_->toPlainText().trimmed()};
  saveThenAnswer(this, saving_, save_, saveFn_, answer, [this, answer] { answerWith(answer); });
}

// ---- goal dialog -----------------------------------------------------------

GoalDialog::GoalDialog(QWidget* context, Save save)
    : AnsweringDialog<GoalAnswer>(context, QStringLiteral("添加目标")), saveFn_(std::move(save)) {
  setObjectName(QStringLiteral("goalDialog"));
  titleField_ = new QLineEdit(this);
  titleField_->setObjectName(QStringLiteral("goalTitleInput"));
  titleField_->setPlaceholderText(QStringLiteral("如：今年读完 24 本书"));
  body()->addWidget(caption(QStringLiteral("目标"), titleField_, this));
  body()->addWidget(titleField_);
  body()->addSpacing(6);

  // Two segments, exactly one selected.
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  auto segment = [this](const QString& text, const char* side) {
    auto* b = new QPushButton(text, this);
    b->setCheckable(true);
    b->setAutoExclusive(true);  // the checked one stays checked until the other is chosen
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(34);
    // The "first" and "last" property tells the style sheet which end of the pair this segment is.
    b->setProperty("segment", QLatin1String(side));
    theme::setRole(b, "segment");
    return b;
  };
  mid_ = segment(QStringLiteral("中期"), "first");
  long_ = segment(QStringLiteral("长期"), "last");
  segments->addWidget(mid_, 1);
  segments->addWidget(long_, 1);
  body()->addLayout(segments);
  // Toggled, not clicked: Space and assistive technology's toggle check a
  // segment without a click.
  connect(mid_, &QPushButton::toggled, this, [this](bool on) {
    if (on) setType(GoalType::Mid);
  });
  connect(long_, &QPushButton::toggled, this, [this](bool on) {
    if (on) setType(GoalType::Long);
  });
  // Syncs the checked segments with the starting value of type_, since neither button starts
  // checked.
  setType(type_);

  deadlineButton_ = ink_dialog::textButton(QString(), this);
  deadlineButton_->setObjectName(QStringLiteral("goalDeadlineButton"));
  deadlineButton_->setIcon(calendarIcon(theme::kSealRed));
  body()->addWidget(deadlineButton_, 0, Qt::AlignLeft);
  connect(deadlineButton_, &QPushButton::clicked, this, &GoalDialog::pickDeadline);
  showDeadline();

  cancel_ = ink_dialog::textButton(QStringLiteral("取消"), this);
  add_ = ink_dialog::textButton(QStringLiteral("添加"), this);
  setButtons(cancel_, add_);
  connect(add_, &QPushButton::clicked, this, &GoalDialog::submit);
  titleField_->setFocus(Qt::OtherFocusReason);
}

// Checking one segment unchecks the other, whose toggled(false) is ignored; the re-entry through
// toggled(true) only sets the same states again, and that emits nothing.
void GoalDialog::setType(GoalType type) {
  type_ = type;
  mid_->setChecked(type == GoalType::Mid);
  long_->setChecked(type == GoalType::Long);
}

void GoalDialog::showDeadline() {
  // The text doubles as the accessible name, so a screen reader hears the chosen deadline.
  const QString text = deadline_ ? QStringLiteral("截止 ") + chineseDate(*deadline_) : QStringLiteral("截止日（可选）");
  deadlineButton_->setText(text);
  deadlineButton_->setAccessibleName(text);
}

void GoalDialog::pickDeadline() {
  // The picker opens on the current deadline or today and allows today through the first day of
  // the year ten years ahead: in year Y the last day is January 1 of Y+10.
  const QDate today = kit::Clock::current().now().date();
  ink_date_picker::Options options;
  options.initialDate = deadline_.value_or(today);
  options.firstDay = today;
  options.lastDay = QDate(today.year() + 10, 1, 1);
  auto picked = ink_date_picker::showInkDatePicker(this, QStringLiteral("选择截止日"), options);
  kit::onSettled(picked, this, [this](kit::Result<std::optional<InkDatePick>> answer) {
    // Dismissing keeps the previous choice; a choice cannot be cleared here.
    if (!answer || !answer.value() || !answer.value()->date) return;
    deadline_ = *answer.value()->date;
    showDeadline();
  });
}

void GoalDialog::submit() {
  if (saving_) return;
  const QString title = titleField_->text().trimmed();
  if (title.isEmpty()) return;
  // The deadline is passed as it stands and may be empty; the type is whichever segment was last
  // checked.
  const GoalAnswer answer{title, type_, deadline_};
  saveThenAnswer(this, saving_, add_, saveFn_, answer, [this, answer] { answerWith(answer); });
}
