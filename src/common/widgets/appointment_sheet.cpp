#include "common/widgets/appointment_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/widgets/goal_picker_sheet.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/sheet_answer.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/task_markers.h"
#include "common/widgets/write_failure.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/goal_repo.h"
#include "kit/state/provider.h"
#include "kit/widgets/bottom_sheet.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/snack_bar_host.h"
#include "kit/widgets/time_picker_dialog.h"
#include "kit/widgets/toggle_switch.h"

namespace daily_page {

QString formatMinute(qint64 minute) {
  return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

namespace {

class AppointmentSheet : public QWidget {
 public:
  AppointmentSheet(kit::ProviderContainer& container, QDate day, std::optional<Appointment> existing,
                   const QList<Goal>& activeGoals, kit::SheetAnswer<bool> done)
      : container_(container), existing_(std::move(existing)), done_(std::move(done)) {
    setObjectName(QStringLiteral("appointmentSheet"));
    day_ = existing_ ? existing_->date : day;
    start_ = existing_ ? existing_->startMinute : 540;
    end_ = existing_ ? existing_->endMinute : 600;
    rock_ = existing_ && existing_->rockWeek.has_value();
    for (const Goal& g : activeGoals) {
      if (existing_ && existing_->goalId && g.id == *existing_->goalId) goal_ = g;
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    column->setSpacing(12);
    column->addWidget(ink_sheet::title(existing_ ? QStringLiteral("编辑约会") : QStringLiteral("添加约会"), 18, this));

    title_ = new QLineEdit(existing_ ? existing_->title : QString(), this);
    title_->setObjectName(QStringLiteral("appointmentTitleInput"));
    title_->setPlaceholderText(QStringLiteral("约会标题，如「例会」"));
    column->addWidget(title_);

    auto* times = new QHBoxLayout;
    times->setSpacing(10);
    startButton_ = timeButton(QStringLiteral("appointmentStart"));
    endButton_ = timeButton(QStringLiteral("appointmentEnd"));
    connect(startButton_, &QPushButton::clicked, this, [this] { pickTime(true); });
    connect(endButton_, &QPushButton::clicked, this, [this] { pickTime(false); });
    times->addWidget(startButton_, 1);
    times->addWidget(endButton_, 1);
    column->addLayout(times);

    auto* goalRow = ink_sheet::goalRow(this, QStringLiteral("appointment"), goalIcon_, goalText_);
    connect(goalRow, &TapArea::tapped, this, [this] { pickGoal(); });
    column->addWidget(goalRow);

    auto* rockRow = new TapArea(this);
    rockRow->setObjectName(QStringLiteral("appointmentRockRow"));
    {
      auto* row = new QHBoxLayout(rockRow);
      row->setContentsMargins(0, 6, 0, 6);
      row->setSpacing(10);
      seal_ = new RockSeal(18, rock_, !rock_, rockRow);
      row->addWidget(seal_, 0, Qt::AlignVCenter);
      rockLabel_ = ink_text::label(QStringLiteral("本周大石头"), 14, theme::kInk, rockRow);
      row->addWidget(rockLabel_, 1, Qt::AlignVCenter);
      switch_ = ink_sheet::rockSwitch(rockRow, QStringLiteral("appointmentRockSwitch"));
      switch_->setChecked(rock_);
      connect(switch_, &kit::ToggleSwitch::toggled, this, [this](bool on) { setRock(on); });
      row->addWidget(switch_, 0, Qt::AlignVCenter);
      connect(rockRow, &TapArea::tapped, this, [this] { setRock(!rock_); });
    }
    column->addWidget(rockRow);

    auto* actions = new QHBoxLayout;
    if (existing_) {
      auto* remove = new QPushButton(QStringLiteral("删除"), this);
      remove->setObjectName(QStringLiteral("appointmentDelete"));
      remove->setFocusPolicy(Qt::TabFocus);
      theme::setRole(remove, "sealText");
      connect(remove, &QPushButton::clicked, this, [this] { deleteIt(); });
      actions->addWidget(remove);
    }
    actions->addStretch();
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("appointmentSave"));
    save->setFocusPolicy(Qt::TabFocus);
    save->setMinimumHeight(38);
    save->setMinimumWidth(96);
    theme::setRole(save, "filled");
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    actions->addWidget(save);
    auto* actionRow = new QWidget(this);
    actionRow->setObjectName(QStringLiteral("appointmentActions"));
    actions->setContentsMargins(0, 0, 0, 0);
    actionRow->setLayout(actions);
    column->addWidget(actionRow);
    actions_ = actionRow;

    refreshTimes();
    refreshGoal();
    refreshRock();
    if (!existing_) {
      QTimer::singleShot(0, title_, [field = QPointer<QLineEdit>(title_)] {
        if (field) field->setFocus(Qt::OtherFocusReason);
      });
    }
  }

 private:
  QPushButton* timeButton(const QString& name) {
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::TabFocus);
    button->setMinimumHeight(38);
    return button;
  }

  void refreshTimes() {
    startButton_->setText(QStringLiteral("开始 ") + formatMinute(start_));
    endButton_->setText(QStringLiteral("结束 ") + formatMinute(end_));
  }

  void refreshGoal() {
    ink_sheet::showGoal(goalIcon_, goalText_, goal_, devicePixelRatioF());
  }

  void setRock(bool on) {
    if (rock_ == on) return;
    rock_ = on;
    refreshRock();
  }

  void refreshRock() {
    ink_sheet::showRock(seal_, rockLabel_, switch_, rock_);
  }

  void pickTime(bool start) {
    const qint64 current = start ? start_ : end_;
    auto picked = kit::TimePickerDialog::pick(this, QTime(int(current / 60), int(current % 60)));
    kit::onSettled(picked, this, [this, start](kit::Result<std::optional<QTime>> answer) {
      if (!answer || !answer.value()) return;
      // Start and end are set independently; the save checks their order.
      const qint64 minute = answer.value()->hour() * 60 + answer.value()->minute();
      (start ? start_ : end_) = minute;
      refreshTimes();
    });
  }

  void pickGoal() {
    auto picked = goal_picker_sheet::showGoalPickerSheet(this, container_, goal_ ? std::optional<qint64>(goal_->id) : std::nullopt);
    kit::onSettled(picked, this, [this](kit::Result<std::optional<GoalPick>> answer) {
      if (!answer || !answer.value()) return;
      goal_ = answer.value()->goal;
      refreshGoal();
    });
  }

  kit::SnackBarHost& messages() {
    if (!messages_) messages_ = ink_sheet::messageHost(done_.sheet(), this, actions_);
    return *messages_;
  }

  void complain(const QString& text) {
    messages().hideCurrent();
    messages().show(text);
  }

  // The sheet closes once the store has the change; a write that fails
  // leaves it open with everything typed and says why.
  void closeWhenWritten(QFuture<void> written, const QString& lead) {
    busy_ = true;
    kit::onSettled(written, this, [this, lead](kit::Result<void> done) {
      busy_ = false;
      if (!done) return write_failure::report(messages(), lead, done.error());
      done_.answer(true);
    });
  }

  void save() {
    if (busy_) return;
    const QString title = title_->text().trimmed();
    if (title.isEmpty()) return complain(QStringLiteral("请填写约会标题"));
    if (start_ >= end_) return complain(QStringLiteral("结束时间需晚于开始时间"));
    const std::optional<QString> rockWeek =
        rock_ ? std::optional<QString>(OrvantaDateExt::dayKey(OrvantaDateExt::weekStart(day_))) : std::nullopt;
    const std::optional<qint64> goalId = goal_ ? std::optional<qint64>(goal_->id) : std::nullopt;
    QFuture<void> written;
    try {
      AppointmentRepo& repo = container_.read(appointmentRepoProvider);
      if (existing_) {
        written = repo.updateAppointment(existing_->id, int(start_), int(end_), title,
                                         kit::Value<qint64>::ofNullable(goalId), kit::Value<QString>::ofNullable(rockWeek));
      } else {
        written = repo.addAppointment(day_, int(start_), int(end_), title, goalId, rockWeek).then([](qint64) {});
      }
    } catch (...) {
      return write_failure::report(messages(), write_failure::kSave, kit::errorFrom(std::current_exception()));
    }
    closeWhenWritten(written, write_failure::kSave);
  }

  void deleteIt() {
    if (!existing_ || busy_) return;
    QFuture<void> deleted;
    try {
      deleted = container_.read(appointmentRepoProvider).deleteAppointment(existing_->id).then([](int) {});
    } catch (...) {
      return write_failure::report(messages(), write_failure::kDelete, kit::errorFrom(std::current_exception()));
    }
    closeWhenWritten(deleted, write_failure::kDelete);
  }

  kit::ProviderContainer& container_;
  std::optional<Appointment> existing_;
  kit::SheetAnswer<bool> done_;
  QDate day_;
  qint64 start_ = 540;
  qint64 end_ = 600;
  std::optional<Goal> goal_;
  bool rock_ = false;

  QLineEdit* title_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* endButton_ = nullptr;
  QLabel* goalIcon_ = nullptr;
  kit::ElidedLabel* goalText_ = nullptr;
  RockSeal* seal_ = nullptr;
  QLabel* rockLabel_ = nullptr;
  kit::ToggleSwitch* switch_ = nullptr;
  QWidget* actions_ = nullptr;
  kit::SnackBarHost* messages_ = nullptr;
  bool busy_ = false;
};

}  // namespace

QFuture<void> showAppointmentSheet(QWidget* context, kit::ProviderContainer& container, QDate day,
                                   std::optional<Appointment> existing) {
  return ink_sheet::showWithActiveGoals(
      context, container,
      [day, existing](kit::ProviderContainer& scope, const QList<Goal>& activeGoals, kit::SheetAnswer<bool> done) {
        return new AppointmentSheet(scope, day, existing, activeGoals, done);
      });
}

}  // namespace daily_page
