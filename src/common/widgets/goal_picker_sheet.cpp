/*
 * Shows a bottom sheet listing the active goals grouped under their values, with a "不挂靠" row on
 * top, and answers with the row that was tapped. showGoalPickerSheet first takes a pending answer
 * for `context`, then loads the grouped goals from the goal repository, and only once that load
 * settles builds the content and shows the sheet. The sheet's answer is then forwarded into that
 * same pending answer. Every row answers through the shared SheetAnswer handle. The linked goal,
 * or the unlink row when nothing is linked, gets a check mark and is set checked as a pressable.
 */
#include "common/widgets/goal_picker_sheet.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/sheet_answer.h"
#include "common/widgets/tap_area.h"
#include "data/repos/goal_repo.h"
#include "kit/state/provider.h"
#include "kit/widgets/bottom_sheet.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/pressable.h"

namespace goal_picker_sheet {

namespace {

// Renders the pixmap at the parent's device pixel ratio so the icon stays sharp on high-density
// screens, and fixes the label to the logical size so icons line up across rows.
QLabel* iconLabel(ink_icons::Kind kind, const QColor& color, int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(ink_icons::pixmap(kind, color, size, parent->devicePixelRatioF()));
  label->setFixedSize(size, size);
  return label;
}

QLabel* checkMark(QWidget* parent) {
  auto* check = iconLabel(ink_icons::Kind::Check, theme::kSealRed, 20, parent);
  check->setObjectName(QStringLiteral("goalPickCheck"));
  return check;
}

QWidget* groupHeader(const QString& title, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("goalGroupHeader"));
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(20, 12, 20, 2);
  column->setSpacing(4);
  column->addWidget(ink_sheet::title(title, 15, header));
  column->addWidget(theme::makeDivider(Qt::Horizontal, header));
  return header;
}

// A value outside the two cases falls through to an empty string, which leaves the badge without
// text.
QString typeText(GoalType type) {
  switch (type) {
    case GoalType::Mid: return QStringLiteral("中期");
    case GoalType::Long: return QStringLiteral("长期");
  }
  return QString();
}

QLabel* typeBadge(GoalType type, QWidget* parent) {
  auto* badge = new QLabel(typeText(type), parent);
  badge->setObjectName(QStringLiteral("goalTypeBadge"));
  badge->setTextFormat(Qt::PlainText);
  badge->setFont(ink_text::font(10.5));
  theme::setRole(badge, "badge");
  return badge;
}

QWidget* buildContent(const QList<GoalGroup>& groups, std::optional<qint64> linkedGoalId,
                      const kit::SheetAnswer<GoalPick>& done, int maxHeight) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("goalPicker"));
  auto* outer = new QVBoxLayout(content);
  outer->setContentsMargins(0, 0, 0, 8);
  outer->setSpacing(6);
  auto* heading = ink_sheet::title(QStringLiteral("挂靠到目标"), 17, content);
  heading->setContentsMargins(20, 0, 20, 4);
  outer->addWidget(heading);

  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("goalPickerSheet"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);

  // "不挂靠": unlinks.
  auto* none = new TapArea(list);
  none->setObjectName(QStringLiteral("goalPickerNone"));
  {
    auto* row = new QHBoxLayout(none);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);
    row->addWidget(iconLabel(ink_icons::Kind::Blocked, theme::kFadedInk, 20, none));
    row->addWidget(ink_text::label(QStringLiteral("不挂靠"), 14.5, theme::kFadedInk, none), 1);
    // The unlink row is checked exactly when no goal is linked. The check mark and the pressable
    // state are set from the same test, so the look and the state agree.
    if (!linkedGoalId) row->addWidget(checkMark(none));
    kit::setPressableChecked(none, !linkedGoalId);
    // Answers a GoalPick whose goal is empty, which means unlink. A dismissed sheet answers
    // nothing at all, so the two outcomes stay apart.
    QObject::connect(none, &TapArea::tapped, none, [done] { done.answer(GoalPick{std::nullopt}); });
  }
  rows->addWidget(none);

  // With no groups, only this hint follows the unlink row, so a link can still be removed when no
  // goals exist.
  if (groups.isEmpty()) {
    auto* hint = new QLabel(QStringLiteral("还没有目标，先到「更多 → 价值观与目标」里创建。"), list);
    hint->setObjectName(QStringLiteral("goalPickerEmpty"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setContentsMargins(20, 12, 20, 12);
    theme::setRole(hint, "secondary");
    rows->addWidget(hint);
  }
  for (const GoalGroup& group : groups) {
    // A group without a value is headed "未分类".
    rows->addWidget(groupHeader(group.value ? group.value->name : QStringLiteral("未分类"), list));
    for (const Goal& goal : group.goals) {
      auto* pick = new TapArea(list);
      pick->setObjectName(QStringLiteral("goalPickRow"));
      pick->setProperty("goalId", goal.id);
      auto* row = new QHBoxLayout(pick);
      row->setContentsMargins(20, 9, 20, 9);
      row->setSpacing(12);
      row->addWidget(iconLabel(ink_icons::Kind::Flag, theme::kOchre, 18, pick));
      auto* title = new kit::ElidedLabel(goal.title, pick);
      title->setMaxLines(1);
      ink_text::style(title, 14.5, theme::kInk);
      row->addWidget(title, 1);
      row->addWidget(typeBadge(goal.type.orDefault(), pick));
      // A row is checked only when an id was passed and it equals this goal's id. With
      // `linkedGoalId` empty, no goal row is checked.
      const bool linked = linkedGoalId && *linkedGoalId == goal.id;
      if (linked) row->addWidget(checkMark(pick));
      kit::setPressableChecked(pick, linked);
      // The goal is captured by value, so the answer carries the whole goal as loaded, not just
      // its id.
      QObject::connect(pick, &TapArea::tapped, pick, [done, goal] { done.answer(GoalPick{goal}); });
      rows->addWidget(pick);
    }
  }
  // The stretch keeps the rows at the top when the list is shorter than the scroll area.
  rows->addStretch();

  auto* scroll = new QScrollArea(content);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(list);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the rows
  // The sheet takes at most 70 % of the window; the list scrolls past that.
  const int listHeight = list->sizeHint().height();
  // Uses the list's natural height, capped by the room left after the heading and 40 px, and never
  // below 60. Example: with maxHeight 560, a heading of 30 and a list of 700, the height is
  // min(700, 490) = 490. A list of 40 is raised to 60.
  scroll->setFixedHeight(qMax(60, qMin(listHeight, maxHeight - heading->sizeHint().height() - 40)));
  outer->addWidget(scroll);
  return content;
}

}  // namespace

QFuture<std::optional<GoalPick>> showGoalPickerSheet(QWidget* context, kit::ProviderContainer& container,
                                                     std::optional<qint64> linkedGoalId) {
  auto pending = sheet_answer::pendingFor<GoalPick>(context);
  // A pending answer that is already settled is returned as is, and no load starts.
  if (pending->settled()) return pending->future();
  QFuture<QList<GoalGroup>> groups;
  // A repository read that throws settles the answer with nothing, so the exception never reaches
  // the caller.
  try {
    groups = container.read(goalRepoProvider).groupedActiveGoals();
  } catch (...) {
    pending->settle(std::nullopt);
    return pending->future();
  }
  // The load finishes later, so the caller is watched through a QPointer in case it is deleted in
  // between.
  QPointer<QWidget> caller(context);
  kit::onSettled(groups, context, [pending, caller, linkedGoalId](kit::Result<QList<GoalGroup>> loaded) {
    // Settles with nothing when the caller is gone or hidden, or when the load failed, so the
    // returned future finishes in each of these cases.
    if (!caller || !caller->isVisible() || !loaded) {
      pending->settle(std::nullopt);
      return;
    }
    // Measured when the load settles rather than when the call is made, so the 70 % cap follows
    // the window's height at the moment the sheet opens.
    const int maxHeight = caller->window()->height() * 7 / 10;
    auto sheet = kit::showBottomSheet<GoalPick>(caller, [&](kit::SheetAnswer<GoalPick> done) -> QWidget* {
      ink_sheet::applyLook(done.sheet());
      return buildContent(loaded.value(), linkedGoalId, done, maxHeight);
    });
    // Passes the sheet's outcome on to the pending answer whose future the caller already holds.
    sheet_answer::forward(sheet, pending);
  });
  return pending->future();
}

}  // namespace goal_picker_sheet
