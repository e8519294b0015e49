/*
 * Builds three bottom sheets: adding a task for a day, adding an appointment for a day, and
 * recording an undated task with an optional goal. Each public function shows its sheet through
 * open(), which styles it with ink_sheet and hands in the SheetAnswer handle. Every sheet derives
 * from SubmittingSheet, which passes the typed answer to the caller's submit function and answers
 * the sheet only once that write succeeds. A failed write is reported in a message host placed
 * above the sheet, and the sheet keeps its input. The returned future carries an optional answer.
 */
#include "features/calendar/add_sheets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/widgets/appointment_sheet.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/write_failure.h"
#include "kit/core/result.h"
#include "kit/widgets/bottom_sheet.h"
#include "kit/widgets/snack_bar_host.h"

namespace add_sheets {

namespace {

QString dayTitle(QDate day, const QString& what) {
  // Month and day are written as plain numbers without padding, followed by " · " and the action.
  return QStringLiteral("%1月%2日 · ").arg(day.month()).arg(day.day()) + what;
}

// The placeholder also serves as the accessible name.
QLineEdit* titleField(const QString& name, const QString& hint, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setPlaceholderText(hint);
  field->setAccessibleName(hint);
  // Focused once the sheet is up, so typing starts at once.
  QTimer::singleShot(0, field, [f = QPointer<QLineEdit>(field)] {
    if (f) f->setFocus(Qt::OtherFocusReason);
  });
  return field;
}

QPushButton* filledButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = page_scaffold::filledButton(text, parent);
  button->setObjectName(name);
  return button;
}

// A sheet whose answer is written by its caller: it stays open until the
// write has landed, so a refused write loses nothing typed.
template <class Answer>
class SubmittingSheet : public QWidget {
 public:
  // done_ answers the sheet and submit_ performs the caller's write; both are moved in.
  SubmittingSheet(kit::SheetAnswer<Answer> done, Submit<Answer> submit)
      : done_(std::move(done)), submit_(std::move(submit)) {}

 protected:
  void setButtons(QWidget* buttons) { buttons_ = buttons; }

  // The answer is copied into the callback because the caller's reference may not outlive the
  // write.
  void submit(const Answer& answer) {
    if (busy_) return;  // one write at a time; a second Enter waits for the first
    busy_ = true;
    kit::onSettled(kit::attempt([&] { return submit_(answer); }), this, [this, answer](kit::Result<void> landed) {
      busy_ = false;
      // A failure clears busy_, so Save can be pressed again; it is reported with the kSave
      // wording and leaves the sheet open with its input.
      if (!landed) return write_failure::report(messages(), write_failure::kSave, landed.error());
      done_.answer(answer);
    });
  }

 private:
  // The host is created on the first failure and reused afterwards.
  kit::SnackBarHost& messages() {
    if (!messages_) {
      // Above the sheet's top edge, on the scrim: a bar over the sheet itself
      // would hide the choices just above its buttons.
      kit::BottomSheet* sheet = done_.sheet();
      // The host is placed over the sheet panel when there is one, otherwise over the buttons,
      // otherwise over this widget.
      QWidget* below = sheet && sheet->panel() ? sheet->panel() : buttons_ ? buttons_ : this;
      messages_ = ink_sheet::messageHost(sheet, this, below);
    }
    return *messages_;
  }

  kit::SheetAnswer<Answer> done_;
  Submit<Answer> submit_;
  QWidget* buttons_ = nullptr;
  kit::SnackBarHost* messages_ = nullptr;
  bool busy_ = false;
};

// ---- a task for a day ---------------------------------------------------------

class AddTaskSheet : public SubmittingSheet<TaskAnswer> {
 public:
  AddTaskSheet(QDate day, kit::SheetAnswer<TaskAnswer> done, Submit<TaskAnswer> submit)
      : SubmittingSheet(std::move(done), std::move(submit)) {
    setObjectName(QStringLiteral("addTaskSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(12);
    column->addWidget(ink_sheet::title(dayTitle(day, QStringLiteral("添加任务")), 17, this));

    title_ = titleField(QStringLiteral("taskTitleInput"), QStringLiteral("要做的事"), this);
    connect(title_, &QLineEdit::returnPressed, this, [this] { trySubmit(); });
    column->addWidget(title_);

    column->addLayout(ink_sheet::prioritySegments(this, QStringLiteral("addTaskPriority"), priority_,
                                                  [this](TaskPriority p) { priority_ = p; }));

    auto* save = filledButton(QStringLiteral("保存"), QStringLiteral("addTaskSave"), this);
    connect(save, &QPushButton::clicked, this, [this] { trySubmit(); });
    column->addWidget(save);
    setButtons(save);
  }

 private:
  // A title that is empty after trimming does nothing, with no message.
  void trySubmit() {
    const QString title = title_->text().trimmed();
    if (title.isEmpty()) return;
    submit(TaskAnswer{priority_, title});
  }

  // New tasks start at priority B until a segment is picked.
  TaskPriority priority_ = TaskPriority::B;
  QLineEdit* title_ = nullptr;
};

// ---- an appointment for a day ---------------------------------------------------

class AddAppointmentSheet : public SubmittingSheet<AppointmentAnswer> {
 public:
  AddAppointmentSheet(QDate day, kit::SheetAnswer<AppointmentAnswer> done, Submit<AppointmentAnswer> submit)
      : SubmittingSheet(std::move(done), std::move(submit)) {
    setObjectName(QStringLiteral("addAppointmentSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(12);
    column->addWidget(ink_sheet::title(dayTitle(day, QStringLiteral("添加约会")), 17, this));

    appointment_form::Setup setup;
    setup.hint = QStringLiteral("和谁、做什么");
    setup.keepOrder = true;
    form_ = new appointment_form::AppointmentForm(setup, this);
    connect(form_->titleField(), &QLineEdit::returnPressed, this, [this] { trySubmit(); });
    column->addWidget(form_);

    auto* save = filledButton(QStringLiteral("保存"), QStringLiteral("addAppointmentSave"), this);
    connect(save, &QPushButton::clicked, this, [this] { trySubmit(); });
    column->addWidget(save);
    setButtons(save);
  }

 private:
  void trySubmit() {
    const QString title = form_->title();
    if (title.isEmpty()) return;
    const appointment_form::MinuteSpan span = form_->span();
    // The fields are given in AppointmentAnswer's declared order: end, start, then title.
    submit(AppointmentAnswer{span.end, span.start, title});
  }

  appointment_form::AppointmentForm* form_ = nullptr;
};

// ---- an undated task -----------------------------------------------------------

class AddMasterTaskSheet : public SubmittingSheet<MasterTaskAnswer> {
 public:
  AddMasterTaskSheet(const QList<Goal>& goals, kit::SheetAnswer<MasterTaskAnswer> done,
                     Submit<MasterTaskAnswer> submit)
      : SubmittingSheet(std::move(done), std::move(submit)) {
    setObjectName(QStringLiteral("addMasterTaskSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(12);
    column->addWidget(ink_sheet::title(QStringLiteral("记一件事（先不定日期）"), 17, this));

    title_ = titleField(QStringLiteral("masterTaskInput"), QStringLiteral("想到什么记什么"), this);
    connect(title_, &QLineEdit::returnPressed, this, [this] { trySubmit(); });
    column->addWidget(title_);

    goal_ = new QComboBox(this);
    goal_->setObjectName(QStringLiteral("masterTaskGoal"));
    goal_->setAccessibleName(QStringLiteral("挂靠目标"));
    goal_->setFocusPolicy(Qt::TabFocus);
    // A long goal title is cut, not allowed to widen the sheet.
    goal_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    goal_->setMinimumContentsLength(8);
    goal_->view()->setTextElideMode(Qt::ElideRight);
    // The first item has no data, so choosing it makes currentData invalid and the answer's goal
    // nullopt; each goal item carries its id.
    goal_->addItem(QStringLiteral("不挂靠"));
    for (const Goal& g : goals) goal_->addItem(g.title, g.id);
    column->addWidget(goal_);

    auto* add = filledButton(QStringLiteral("添加"), QStringLiteral("masterTaskAdd"), this);
    connect(add, &QPushButton::clicked, this, [this] { trySubmit(); });
    column->addWidget(add);
    setButtons(add);
  }

 private:
  void trySubmit() {
    const QString title = title_->text().trimmed();
    if (title.isEmpty()) return;
    const QVariant id = goal_->currentData();
    submit(MasterTaskAnswer{id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt, title});
  }

  QLineEdit* title_ = nullptr;
  QComboBox* goal_ = nullptr;
};

// The look is applied to the sheet before build creates the content widget for it.
template <class Answer, class Build>
QFuture<std::optional<Answer>> open(QWidget* context, Build build) {
  return kit::showBottomSheet<Answer>(context, [build](kit::SheetAnswer<Answer> done) -> QWidget* {
    ink_sheet::applyLook(done.sheet());
    return build(done);
  });
}

}  // namespace

// day and submit are copied into the builder because the sheet is built later, inside
// showBottomSheet.
QFuture<std::optional<TaskAnswer>> showAddTaskSheet(QWidget* context, QDate day, Submit<TaskAnswer> submit) {
  return open<TaskAnswer>(context, [day, submit](kit::SheetAnswer<TaskAnswer> done) {
    return new AddTaskSheet(day, done, submit);
  });
}

QFuture<std::optional<AppointmentAnswer>> showAddAppointmentSheet(QWidget* context, QDate day,
                                                                  Submit<AppointmentAnswer> submit) {
  return open<AppointmentAnswer>(context, [day, submit](kit::SheetAnswer<AppointmentAnswer> done) {
    return new AddAppointmentSheet(day, done, submit);
  });
}

QFuture<std::optional<MasterTaskAnswer>> showAddMasterTaskSheet(QWidget* context, const QList<Goal>& goals,
                                                                Submit<MasterTaskAnswer> submit) {
  // The goal list is copied, so the caller's list need not outlive the call.
  return open<MasterTaskAnswer>(context, [goals, submit](kit::SheetAnswer<MasterTaskAnswer> done) {
    return new AddMasterTaskSheet(goals, done, submit);
  });
}

}  // namespace add_sheets
