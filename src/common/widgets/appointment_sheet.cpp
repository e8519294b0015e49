/*
 * Holds two namespaces. In appointment_form, two pure functions keep a start–end minute span
 * ordered, and AppointmentForm is a title field with start and end buttons: each button opens a
 * time picker, and the picked minute goes back into the span, kept in order only when keepOrder is
 * set. In daily_page, AppointmentSheet builds on that form and adds a goal row, a rock row and the
 * save and delete buttons. It checks the input, writes through the appointment repository and
 * answers its SheetAnswer with true only after the write succeeds. showAppointmentSheet opens the
 * sheet once the active goals are known.
 */
#include "common/widgets/appointment_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/week_utils.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/sheet_answer.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/write_failure.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/goal_repo.h"
#include "kit/core/result.h"
#include "kit/state/provider.h"
#include "kit/widgets/bottom_sheet.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/snack_bar_host.h"
#include "kit/widgets/time_picker_dialog.h"

namespace appointment_form {

namespace {
// 23 * 60 + 59: the last minute of a day, used as the ceiling when an end time is pushed later.
constexpr int kLastMinute = 1439;
}

// A start at or past the end pushes the end one hour later, no further than 23:59. Span 9:00–10:00
// with start 630 (10:30) gives end 690; start 1410 gives end min(1470, 1439) = 1439. A start of
// 1439 leaves start equal to end, which the sheet's save rejects.
MinuteSpan afterStartPicked(MinuteSpan span, int picked) {
  span.start = picked;
  if (span.start >= span.end) span.end = std::min(span.start + 60, kLastMinute);
  return span;
}

// An end at or before the start becomes start + 30, clamped the same way. Start 540 with 500
// picked gives end 570.
MinuteSpan afterEndPicked(MinuteSpan span, int picked) {
  span.end = picked > span.start ? picked : std::min(span.start + 30, kLastMinute);
  return span;
}

AppointmentForm::AppointmentForm(const Setup& setup, QWidget* parent)
    : QWidget(parent), keepOrder_(setup.keepOrder), span_(setup.span) {
  setObjectName(QStringLiteral("appointmentForm"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  title_ = new QLineEdit(setup.title, this);
  title_->setObjectName(QStringLiteral("appointmentTitleInput"));
  title_->setPlaceholderText(setup.hint);
  title_->setAccessibleName(QStringLiteral("约会标题"));  // a placeholder names nothing to assistive technology
  column->addWidget(title_);
  if (setup.focusTitle) {
    // Focus is set from the event loop, once the field is in its shown sheet. Focus set during
    // construction would not stay on the field.
    QTimer::singleShot(0, title_, [field = QPointer<QLineEdit>(title_)] {
      if (field) field->setFocus(Qt::OtherFocusReason);
    });
  }

  auto* times = new QHBoxLayout;
  times->setSpacing(10);
  start_ = timeButton(QStringLiteral("appointmentStart"));
  end_ = timeButton(QStringLiteral("appointmentEnd"));
  connect(start_, &QPushButton::clicked, this, [this] { pick(true); });
  connect(end_, &QPushButton::clicked, this, [this] { pick(false); });
  times->addWidget(start_, 1);
  times->addWidget(end_, 1);
  column->addLayout(times);
  refreshTimes();
}

// Surrounding spaces are dropped, so a title of blanks reads as empty.
QString AppointmentForm::title() const { return title_->text().trimmed(); }

QPushButton* AppointmentForm::timeButton(const QString& name) {
  auto* button = new QPushButton(this);
  button->setObjectName(name);
  button->setFocusPolicy(Qt::TabFocus);
  button->setMinimumHeight(38);
  theme::setRole(button, "outlinedSeal");
  return button;
}

void AppointmentForm::refreshTimes() {
  start_->setText(QStringLiteral("开始 ") + week_utils::minuteLabel(span_.start));
  end_->setText(QStringLiteral("结束 ") + week_utils::minuteLabel(span_.end));
}

void AppointmentForm::pick(bool start) {
  // The stored minute becomes the picker's start time: 545 gives QTime(9, 5).
  const int current = start ? span_.start : span_.end;
  auto picked = kit::TimePickerDialog::pick(this, QTime(current / 60, current % 60),
                                            start ? QStringLiteral("开始时间") : QStringLiteral("结束时间"));
  kit::onSettled(picked, this, [this, start](kit::Result<std::optional<QTime>> answer) {
    if (!answer || !answer.value()) return;  // cancelled: nothing changes
    // Minute of the day from the picked time: 14:30 gives 870.
    const int minute = answer.value()->hour() * 60 + answer.value()->minute();
    if (keepOrder_) {
      span_ = start ? afterStartPicked(span_, minute) : afterEndPicked(span_, minute);
    } else {
      (start ? span_.start : span_.end) = minute;  // the save checks their order
    }
    refreshTimes();
  });
}

}  // namespace appointment_form

namespace daily_page {

// The stored minute is narrowed to int before formatting.
QString formatMinute(qint64 minute) { return week_utils::minuteLabel(int(minute)); }

namespace {

class AppointmentSheet : public QWidget {
 public:
  AppointmentSheet(kit::ProviderContainer& container, QDate day, std::optional<Appointment> existing,
                   const QList<Goal>& activeGoals, kit::SheetAnswer<bool> done)
      : container_(container), existing_(std::move(existing)), done_(std::move(done)) {
    setObjectName(QStringLiteral("appointmentSheet"));
    // An edited appointment keeps its own date; the day argument is used only when adding.
    day_ = existing_ ? existing_->date : day;
    rock_ = existing_ && existing_->rockWeek.has_value();
    // Only the active goals are searched. A linked goal missing from them leaves goal_ empty, and
    // the goal row shows no goal.
    for (const Goal& g : activeGoals) {
      if (existing_ && existing_->goalId && g.id == *existing_->goalId) goal_ = g;
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    column->setSpacing(12);
    column->addWidget(ink_sheet::title(existing_ ? QStringLiteral("编辑约会") : QStringLiteral("添加约会"), 18, this));

    appointment_form::Setup setup;
    setup.hint = QStringLiteral("约会标题，如「例会」");
    if (existing_) {
      setup.title = existing_->title;
      setup.span = {int(existing_->startMinute), int(existing_->endMinute)};
    }
    // A new appointment starts with the cursor in the title. An edit does not take focus, so
    // typing does not overwrite the existing title by accident.
    setup.focusTitle = !existing_;
    form_ = new appointment_form::AppointmentForm(setup, this);
    // Enter in the title runs the same save as the button, including its checks and the busy
    // guard.
    connect(form_->titleField(), &QLineEdit::returnPressed, this, [this] { save(); });
    column->addWidget(form_);

    auto* goalRow = ink_sheet::goalRow(this, QStringLiteral("appointment"), goalIcon_, goalText_);
    connect(goalRow, &TapArea::tapped, this, [this] { pickGoal(); });
    column->addWidget(goalRow);

    rockRow_ = ink_sheet::rockRow(this, QStringLiteral("appointment"), rock_, [this](bool on) { setRock(on); });
    column->addWidget(rockRow_.row);

    auto* actions = new QHBoxLayout;
    // The delete button exists only when editing, which is why deleteIt checks existing_ as well.
    if (existing_) {
      auto* remove = new QPushButton(QStringLiteral("删除"), this);
      remove->setObjectName(QStringLiteral("appointmentDelete"));
      remove->setFocusPolicy(Qt::TabFocus);
      theme::setRole(remove, "sealText");
      connect(remove, &QPushButton::clicked, this, [this] { deleteIt(); });
      actions->addWidget(remove);
    }
    actions->addStretch();
    auto* saveButton = page_scaffold::filledButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("appointmentSave"));
    saveButton->setMinimumWidth(96);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    actions->addWidget(saveButton);
    auto* actionRow = new QWidget(this);
    actionRow->setObjectName(QStringLiteral("appointmentActions"));
    actions->setContentsMargins(0, 0, 0, 0);
    actionRow->setLayout(actions);
    column->addWidget(actionRow);
    actions_ = actionRow;

    refreshGoal();
    ink_sheet::showRock(rockRow_, rock_);
  }

 private:
  void refreshGoal() { ink_sheet::showGoal(goalIcon_, goalText_, goal_, devicePixelRatioF()); }

  void setRock(bool on) {
    // A repeated value skips the redraw of the rock row.
    if (rock_ == on) return;
    rock_ = on;
    ink_sheet::showRock(rockRow_, rock_);
  }

  void pickGoal() {
    ink_sheet::pickGoal(this, container_, goal_, [this](std::optional<Goal> goal) {
      goal_ = std::move(goal);
      refreshGoal();
    });
  }

  kit::SnackBarHost& messages() {
    // The message host is created on the first message and tied to the sheet and the action row. A
    // sheet that never complains never creates one.
    if (!messages_) messages_ = ink_sheet::messageHost(done_.sheet(), this, actions_);
    return *messages_;
  }

  void complain(const QString& text) {
    // Any message still showing is hidden first, so the newest one appears at once instead of
    // waiting its turn.
    messages().hideCurrent();
    messages().show(text);
  }

  // The sheet closes once the store has the change; a write that fails
  // leaves it open with everything typed and says why.
  void closeWhenWritten(QFuture<void> written, const QString& lead) {
    // busy_ makes save and delete ignore clicks until this write settles. Without it, a double
    // click would write twice.
    busy_ = true;
    kit::onSettled(written, this, [this, lead](kit::Result<void> done) {
      busy_ = false;
      // On failure the sheet stays open with all input kept, and busy_ is already cleared so the
      // user can retry.
      if (!done) return write_failure::report(messages(), lead, done.error());
      done_.answer(true);
    });
  }

  void save() {
    if (busy_) return;
    const QString title = form_->title();
    const appointment_form::MinuteSpan span = form_->span();
    if (title.isEmpty()) return complain(QStringLiteral("请填写约会标题"));
    // Equal times are rejected too: 10:00–10:00 gives start >= end.
    if (span.start >= span.end) return complain(QStringLiteral("结束时间需晚于开始时间"));
    // The same week key the quick-add bar stores, so rock appointments and rock tasks of one week
    // match.
    const std::optional<QString> rockWeek =
        rock_ ? std::optional<QString>(OrvantaDateExt::dayKey(OrvantaDateExt::weekStart(day_))) : std::nullopt;
    const std::optional<qint64> goalId = goal_ ? std::optional<qint64>(goal_->id) : std::nullopt;
    closeWhenWritten(kit::attempt([&]() -> QFuture<void> {
                       AppointmentRepo& repo = container_.read(appointmentRepoProvider);
                       if (existing_) {
                         // An update leaves the date alone; the appointment stays on its own day.
                         return repo.updateAppointment(existing_->id, span.start, span.end, title,
                                                       kit::Value<qint64>::ofNullable(goalId),
                                                       kit::Value<QString>::ofNullable(rockWeek));
                       }
                       // The new id is not needed here; then() drops it so adding and updating
                       // both give a QFuture<void>.
                       return repo.addAppointment(day_, span.start, span.end, title, goalId, rockWeek).then([](qint64) {});
                     }),
                     write_failure::kSave);
  }

  void deleteIt() {
    if (!existing_ || busy_) return;
    closeWhenWritten(kit::attempt([&] {
                       // The count the delete returns is dropped, for the same void future.
                       return container_.read(appointmentRepoProvider).deleteAppointment(existing_->id).then([](int) {});
                     }),
                     write_failure::kDelete);
  }

  // The container the sheet was built with; every repository read goes through it.
  kit::ProviderContainer& container_;
  // Empty when adding; it decides the title, the delete button, and whether save adds or updates.
  std::optional<Appointment> existing_;
  // Answered with true only after a successful write; a failed write leaves it unanswered.
  kit::SheetAnswer<bool> done_;
  QDate day_;
  std::optional<Goal> goal_;
  bool rock_ = false;

  appointment_form::AppointmentForm* form_ = nullptr;
  QLabel* goalIcon_ = nullptr;
  kit::ElidedLabel* goalText_ = nullptr;
  ink_sheet::RockRow rockRow_;
  QWidget* actions_ = nullptr;
  kit::SnackBarHost* messages_ = nullptr;
  bool busy_ = false;
};

}  // namespace

QFuture<void> showAppointmentSheet(QWidget* context, kit::ProviderContainer& container, QDate day,
                                   std::optional<Appointment> existing) {
  // showWithActiveGoals calls the factory with a container scope and the active goals, and the
  // sheet is built in that scope.
  return ink_sheet::showWithActiveGoals(
      context, container,
      [day, existing](kit::ProviderContainer& scope, const QList<Goal>& activeGoals, kit::SheetAnswer<bool> done) {
        return new AppointmentSheet(scope, day, existing, activeGoals, done);
      });
}

}  // namespace daily_page
