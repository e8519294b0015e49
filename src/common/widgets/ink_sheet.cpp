/*
 * Builds the pieces the planner's editing sheets share: the theme's look on a kit bottom sheet,
 * serif titles, the priority segments, the goal row with its picker, the rock row and a message
 * host. It also has a launcher that loads the active goals before opening a sheet. The builders
 * wire their controls to callbacks and return the widgets. State goes out through those callbacks
 * and comes back through showGoal() and showRock(), which the sheet calls to draw it.
 */
#include "common/widgets/ink_sheet.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QStyle>

#include "common/theme/theme.h"
#include "common/widgets/goal_picker_sheet.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/sheet_answer.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/task_markers.h"
#include "data/repos/goal_repo.h"
#include "kit/core/result.h"
#include "kit/state/provider.h"
#include "kit/widgets/bottom_sheet.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/snack_bar_host.h"
#include "kit/widgets/toggle_switch.h"

namespace ink_sheet {

void applyLook(kit::BottomSheet* sheet) {
  // A null sheet, or a sheet without a panel, is left alone.
  if (!sheet || !sheet->panel()) return;
  sheet->panel()->setStyleSheet(QString());  // the kit's plain look gives way to the theme's
  theme::setRole(sheet->panel(), "sheetPanel");
  // The drag handle was polished under the kit's look; without a polish
  // under the theme's it keeps no look at all and draws nothing.
  if (auto* handle = sheet->panel()->findChild<QWidget*>(QStringLiteral("bottomSheetHandle"))) {
    handle->style()->unpolish(handle);
    handle->style()->polish(handle);
    handle->update();
  }
}

QLabel* title(const QString& text, double size, QWidget* parent) { return page_scaffold::serifLabel(text, size, parent); }

QHBoxLayout* prioritySegments(QWidget* parent, const QString& namePrefix, TaskPriority initial,
                              std::function<void(TaskPriority)> chosen) {
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  // The group is parented to `parent`, so it lives as long as the segments. With the group
  // exclusive and each button auto-exclusive, checking one segment unchecks the others.
  auto* group = new QButtonGroup(parent);
  group->setExclusive(true);
  const QList<QPair<TaskPriority, QString>> choices = {
      {TaskPriority::A, QStringLiteral("A 必须")},
      {TaskPriority::B, QStringLiteral("B 应该")},
      {TaskPriority::C, QStringLiteral("C 可以")},
  };
  for (int i = 0; i < choices.size(); ++i) {
    auto* segment = new QPushButton(choices[i].second, parent);
    segment->setObjectName(namePrefix + codes::text(choices[i].first));
    segment->setCheckable(true);
    segment->setAutoExclusive(true);
    segment->setFocusPolicy(Qt::TabFocus);
    // The initial segment is checked before the connect below, so the starting choice never calls
    // `chosen`.
    segment->setChecked(choices[i].first == initial);
    // The ends are tagged "first" and "last" and the middle one gets an empty value, giving a
    // property-keyed style three distinct cases.
    segment->setProperty("segment", i == 0 ? QStringLiteral("first") : i == 2 ? QStringLiteral("last") : QString());
    theme::setRole(segment, "segment");
    const TaskPriority value = choices[i].first;
    // Toggled, not clicked: assistive technology's toggle action checks the
    // segment without a click.
    QObject::connect(segment, &QPushButton::toggled, parent, [chosen, value](bool on) {
      // Unchecking the previous segment also emits toggled, with false, and that is ignored. Each
      // change therefore reaches `chosen` once.
      if (on) chosen(value);
    });
    group->addButton(segment);
    segments->addWidget(segment, 1);
  }
  return segments;
}

TapArea* goalRow(QWidget* parent, const QString& namePrefix, QLabel*& icon, kit::ElidedLabel*& text) {
  auto* goalRow = new TapArea(parent);
  goalRow->setObjectName(namePrefix + QStringLiteral("GoalRow"));
  auto* row = new QHBoxLayout(goalRow);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(10);
  // The icon and the text label go back through the reference parameters, for showGoal() to fill.
  icon = new QLabel(goalRow);
  icon->setFixedSize(20, 20);
  row->addWidget(icon);
  text = new kit::ElidedLabel(goalRow);
  text->setObjectName(namePrefix + QStringLiteral("GoalText"));
  text->setMaxLines(1);
  row->addWidget(text, 1);
  auto* chevron = new QLabel(goalRow);
  // The chevron is rendered once, at `parent`'s pixel ratio when the row is built.
  chevron->setPixmap(ink_icons::pixmap(ink_icons::Kind::ChevronRight, theme::kFadedInk, 18, parent->devicePixelRatioF()));
  row->addWidget(chevron);
  return goalRow;
}

void showGoal(QLabel* icon, kit::ElidedLabel* text, const std::optional<Goal>& goal, qreal dpr) {
  icon->setPixmap(ink_icons::pixmap(ink_icons::Kind::Flag, goal ? theme::kSealRed : theme::kFadedInk, 20, dpr));
  text->setText(goal ? QStringLiteral("目标：") + goal->title : QStringLiteral("不挂目标"));
  ink_text::style(text, 13.5, goal ? theme::kInk : theme::kFadedInk);
}

void pickGoal(QWidget* sheet, kit::ProviderContainer& container, const std::optional<Goal>& current,
              std::function<void(std::optional<Goal>)> chosen) {
  // The picker receives only the current goal's id, or none.
  auto picked = goal_picker_sheet::showGoalPickerSheet(sheet, container, current ? std::optional<qint64>(current->id) : std::nullopt);
  kit::onSettled(picked, sheet, [chosen = std::move(chosen)](kit::Result<std::optional<GoalPick>> answer) {
    // Only a successful, non-empty answer reaches `chosen`; a failure or a dismissal does nothing.
    // The pick's goal may itself be empty, meaning no goal.
    if (answer && answer.value()) chosen(answer.value()->goal);
  });
}

kit::SnackBarHost* messageHost(kit::BottomSheet* sheet, QWidget* content, QWidget* buttons) {
  // The host is parented to the sheet when there is one, and otherwise to `content`.
  auto* host = new kit::SnackBarHost(sheet ? static_cast<QWidget*>(sheet) : content);
  host->addBottomObstacle(buttons);
  return host;
}

RockRow rockRow(QWidget* parent, const QString& namePrefix, bool rock, std::function<void(bool)> set) {
  RockRow r;
  r.row = new TapArea(parent);
  r.row->setObjectName(namePrefix + QStringLiteral("RockRow"));
  auto* row = new QHBoxLayout(r.row);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(10);
  // The seal and the switch sit beside the label's line, centred on it,
  // whether or not a note shows under it.
  r.texts = new QVBoxLayout;
  r.texts->setSpacing(2);
  auto* labelLine = new QHBoxLayout;
  labelLine->setSpacing(10);
  // The seal starts active and unmuted for a rock, inactive and muted otherwise, the same pair
  // showRock() sets.
  r.seal = new RockSeal(18, rock, !rock, r.row);
  labelLine->addWidget(r.seal, 0, Qt::AlignVCenter);
  r.label = ink_text::label(QStringLiteral("本周大石头"), 14, theme::kInk, r.row);
  labelLine->addWidget(r.label, 1, Qt::AlignVCenter);
  r.toggle = new kit::ToggleSwitch(r.row);
  r.toggle->setObjectName(namePrefix + QStringLiteral("RockSwitch"));
  r.toggle->setAccessibleName(QStringLiteral("本周大石头"));
  r.toggle->setFocusPolicy(Qt::TabFocus);
  r.toggle->setOnTrackColor(theme::kSealRed);
  r.toggle->setOnThumbColor(theme::kPaper);
  r.toggle->setChecked(rock);
  labelLine->addWidget(r.toggle, 0, Qt::AlignVCenter);
  r.texts->addLayout(labelLine);
  row->addLayout(r.texts, 1);
  // Toggled, not clicked: Space and assistive technology's toggle set the
  // switch without a click.
  QObject::connect(r.toggle, &kit::ToggleSwitch::toggled, r.row, [set](bool on) { set(on); });
  // A tap asks `set` for the opposite of the switch's state but does not flip the switch itself;
  // the switch changes when the sheet calls showRock().
  QObject::connect(r.row, &TapArea::tapped, r.row, [set, toggle = r.toggle] { set(!toggle->isChecked()); });
  return r;
}

void showRock(const RockRow& r, bool rock) {
  r.seal->setActive(rock);
  r.seal->setMuted(!rock);
  ink_text::style(r.label, 14, rock ? theme::kInk : theme::kFadedInk);
  // Only a switch that disagrees is touched, and with its signals blocked, so toggled does not
  // call `set` a second time.
  if (r.toggle->isChecked() != rock) {
    const QSignalBlocker block(r.toggle);
    r.toggle->setChecked(rock);
    r.toggle->update();
  }
}

QFuture<void> showWithActiveGoals(QWidget* context, kit::ProviderContainer& container, GoalSheetBody body) {
  // `closed` follows `pending` and drops its value, so the caller learns only that the sheet is
  // done.
  auto pending = sheet_answer::pendingFor<bool>(context);
  auto closed = pending->future().then([](std::optional<bool>) {});
  // If `pending` is already settled, no goals are loaded and `closed` is returned as it is.
  if (pending->settled()) return closed;
  QFuture<QList<Goal>> goals;
  try {
    goals = container.read(goalRepoProvider).activeGoals();
  } catch (...) {
    // If reading the repository throws, the call ends with no answer and no sheet.
    pending->settle(std::nullopt);
    return closed;
  }
  // The context is watched through a QPointer because the goals arrive later and it may be gone by
  // then. The container is kept as a plain pointer and is dereferenced in the callback, so it must
  // outlive the load.
  QPointer<QWidget> caller(context);
  kit::ProviderContainer* scope = &container;
  kit::onSettled(goals, context, [pending, caller, scope, body = std::move(body)](kit::Result<QList<Goal>> loaded) {
    if (!caller || !caller->isVisible() || !loaded) {
      pending->settle(std::nullopt);
      return;
    }
    auto sheet = kit::showBottomSheet<bool>(caller, [&](kit::SheetAnswer<bool> done) -> QWidget* {
      // The theme's look goes onto the new sheet before `body` builds its contents from the loaded
      // goals.
      applyLook(done.sheet());
      return body(*scope, loaded.value(), done);
    });
    sheet_answer::forward(sheet, pending);
  });
  return closed;
}

}  // namespace ink_sheet
