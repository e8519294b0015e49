#include "common/widgets/priority_grouped_tasks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

#include "common/theme/theme.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "data/repos/task_repo.h"
#include "kit/core/result.h"
#include "kit/state/provider.h"
#include "kit/widgets/reorderable_column.h"

PriorityGroupedTasks::PriorityGroupedTasks(QList<Task> tasks, RowBuilder rowBuilder, kit::ProviderContainer& container,
                                           QWidget* parent)
    : QWidget(parent), rowBuilder_(std::move(rowBuilder)), container_(container) {
  setObjectName(QStringLiteral("priorityGroupedTasks"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  for (const TaskPriority p : codes::all<TaskPriority>()) {
    Group g;
    g.priority = p;
    g.frame = new QWidget(this);
    g.frame->setObjectName(QStringLiteral("taskGroup") + codes::text(p));
    auto* groupLayout = new QVBoxLayout(g.frame);
    groupLayout->setContentsMargins(0, 6, 0, 2);
    groupLayout->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    header->setSpacing(8);
    auto* letter = ink_sheet::title(codes::text(p), 16, g.frame);
    theme::serifTitleStyle(16, theme::kSealRed).apply(letter);
    header->addWidget(letter, 0, Qt::AlignBaseline);
    auto* label = ink_text::label(groupLabel(p), 12, theme::kFadedInk, g.frame);
    label->setObjectName(QStringLiteral("taskGroupLabel"));
    header->addWidget(label, 0, Qt::AlignBaseline);
    header->addStretch();
    groupLayout->addLayout(header);
    g.column = new kit::ReorderableColumn(g.frame);
    g.column->setObjectName(QStringLiteral("taskGroupRows") + codes::text(p));
    groupLayout->addWidget(g.column);
    connect(g.column, &kit::ReorderableColumn::reordered, this,
            [this, p](int from, int to) { onReorder(p, from, to); });
    // Versions that arrived during a drag are laid out once it ends.
    connect(g.column, &kit::ReorderableColumn::dragFinished, this, [this] {
      if (!writing_) apply();
    });
    column->addWidget(g.frame);
    groups_.append(g);
  }
  setTasks(std::move(tasks));
}

PriorityGroupedTasks::~PriorityGroupedTasks() = default;

QString PriorityGroupedTasks::rankLabel(TaskPriority priority, int index) {
  return codes::text(priority) + QString::number(index + 1);
}

QString PriorityGroupedTasks::groupLabel(TaskPriority priority) {
  switch (priority) {
    case TaskPriority::A: return QStringLiteral("今天必须做");
    case TaskPriority::B: return QStringLiteral("今天应该做");
    case TaskPriority::C: return QStringLiteral("今天可以做");
  }
  return QString();
}

PriorityGroupedTasks::Group* PriorityGroupedTasks::groupFor(TaskPriority priority) {
  for (Group& g : groups_) {
    if (g.priority == priority) return &g;
  }
  return nullptr;
}

TaskRowWidget* PriorityGroupedTasks::rowForTask(qint64 id) const { return rows_.value(id, nullptr); }

kit::ReorderableColumn* PriorityGroupedTasks::groupColumn(TaskPriority priority) const {
  for (const Group& g : groups_) {
    if (g.priority == priority) return g.column;
  }
  return nullptr;
}

QWidget* PriorityGroupedTasks::groupWidget(TaskPriority priority) const {
  for (const Group& g : groups_) {
    if (g.priority == priority) return g.frame;
  }
  return nullptr;
}

void PriorityGroupedTasks::setTasks(const QList<Task>& tasks) {
  tasks_ = tasks;
  apply();
}

void PriorityGroupedTasks::apply() {
  // A row in the air or a reorder still writing owns the order until it
  // settles; the latest version is laid out then.
  for (const Group& g : groups_) {
    if (g.column->isDragging()) return;
  }
  if (writing_) return;

  // A row moving to another group is taken out and put back, which drops the
  // keyboard focus onto whatever follows; the control the user just used
  // (a priority letter) keeps it.
  QPointer<QWidget> focused = QApplication::focusWidget();
  if (focused && !isAncestorOf(focused)) focused = nullptr;

  QSet<qint64> wanted;
  for (const Task& t : tasks_) {
    // A priority this build does not know has no group.
    if (const auto p = t.priority.known(); p && groupFor(*p)) wanted.insert(t.id);
  }
  // Rows of tasks that left the list (deleted, moved away, another day) stay
  // where they are until a newcomer takes them over.
  QList<TaskRowWidget*> leaving;  // in the order they are shown
  for (const Group& g : groups_) {
    for (int i = 0; i < g.column->count(); ++i) {
      auto* row = static_cast<TaskRowWidget*>(g.column->rowAt(i));
      const qint64 id = row->property("taskId").toLongLong();
      if (!wanted.contains(id)) {
        leaving.append(row);
        rows_.remove(id);
      }
    }
  }
  auto takeFromColumns = [this](TaskRowWidget* row) {
    for (Group& other : groups_) {
      const int i = other.column->indexOf(row);
      if (i >= 0) other.column->takeRow(i);
    }
  };
  for (Group& g : groups_) {
    int index = 0;
    for (const Task& t : tasks_) {
      if (t.priority != g.priority) continue;
      const QString rank = rankLabel(g.priority, index);
      TaskRowWidget* row = rows_.value(t.id, nullptr);
      if (!row) {
        // A newcomer: the leaving row at its place first, else any leaving
        // row, else a new one.
        TaskRowWidget* here = index < g.column->count() ? static_cast<TaskRowWidget*>(g.column->rowAt(index)) : nullptr;
        if (here && leaving.contains(here)) {
          row = here;
        } else if (!leaving.isEmpty()) {
          // One already in this group if any: moving a row to another
          // group's column restyles all of its widgets.
          const auto inGroup = std::find_if(leaving.cbegin(), leaving.cend(),
                                            [&g](TaskRowWidget* r) { return g.column->indexOf(r) >= 0; });
          row = inGroup != leaving.cend() ? *inGroup : leaving.front();
          // Rows before `index` are this group's placed ones, so it sits after them.
          if (const int at = g.column->indexOf(row); at >= 0) {
            g.column->moveRow(at, index);
          } else {
            takeFromColumns(row);
            g.column->insertRow(index, row);
          }
        }
        if (row) {
          leaving.removeOne(row);
          row->setTask(t, rank);
        } else {
          row = rowBuilder_(t, rank);
          ++rowsBuilt_;
          g.column->insertRow(index, row);
        }
        row->setProperty("taskId", t.id);
        rows_.insert(t.id, row);
      } else {
        const int current = g.column->indexOf(row);
        if (current < 0) {
          // It changed group: take it from the old one, keeping the widget.
          takeFromColumns(row);
          g.column->insertRow(index, row);
        } else if (current != index) {
          g.column->moveRow(current, index);
        }
        row->setTask(t, rank);
      }
      ++index;
    }
    g.frame->setVisible(index > 0);
  }
  for (TaskRowWidget* row : leaving) {
    takeFromColumns(row);
    row->deleteLater();
  }
  chainFocus();
  if (focused && QApplication::focusWidget() != focused.data() && isAncestorOf(focused) && focused->isVisible())
    focused->setFocus(Qt::OtherFocusReason);
}

void PriorityGroupedTasks::chainFocus() {
  // A row built later joins the end of the window's focus chain, behind
  // everything below the list; Tab must walk the rows as they are shown.
  // Qt orders only widgets that take focus: start after the last one before
  // the list.
  QWidget* previous = previousInFocusChain();
  while (previous != this && (!(previous->focusPolicy() & Qt::TabFocus) || isAncestorOf(previous))) {
    previous = previous->previousInFocusChain();
  }
  for (const Group& g : groups_) {
    for (int i = 0; i < g.column->count(); ++i) {
      QWidget* row = g.column->rowAt(i);
      QList<QWidget*> stops = row->findChildren<QWidget*>();
      stops.prepend(row);
      for (QWidget* w : stops) {
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        if (previous != this && previous->nextInFocusChain() != w) QWidget::setTabOrder(previous, w);
        previous = w;
      }
    }
  }
}

void PriorityGroupedTasks::onReorder(TaskPriority priority, int from, int to) {
  if (from == to) return;
  if (writing_) {
    // The previous drop is still being written: this one is ignored and
    // the rows go back to the stored order.
    apply();
    return;
  }
  QList<Task> group;
  for (const Task& t : tasks_) {
    if (t.priority == priority) group.append(t);
  }
  if (from < 0 || from >= group.size() || to < 0 || to >= group.size()) {
    apply();
    return;
  }
  group.move(from, to);
  QList<QPair<qint64, int>> writes;
  for (int i = 0; i < group.size(); ++i) {
    if (group[i].sortOrder != i) writes.append({group[i].id, i});
  }
  if (writes.isEmpty()) {
    apply();
    return;
  }
  writing_ = true;
  writeNext(std::move(writes));
}

void PriorityGroupedTasks::writeNext(QList<QPair<qint64, int>> writes) {
  if (writes.isEmpty()) return finishWrites();
  const auto [id, order] = writes.takeFirst();
  QFuture<int> written;
  try {
    TaskUpdate update;
    update.sortOrder = order;
    written = container_.read(taskRepoProvider).updateTask(id, update);
  } catch (...) {
    finishWrites();
    emit writeFailed(kit::errorFrom(std::current_exception()).message);
    return;
  }
  kit::onSettled(written, this, [this, writes](kit::Result<int> result) {
    if (!result) {
      // The rest is not written; the list shows what is stored.
      finishWrites();
      emit writeFailed(result.error().message);
      return;
    }
    writeNext(writes);
  });
}

void PriorityGroupedTasks::finishWrites() {
  writing_ = false;
  apply();
  emit reorderSettled();
}
