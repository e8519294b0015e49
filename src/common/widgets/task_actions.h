#pragma once
// What a task row's menu does, the same on every list: the write, and what
// the user is told about it. Each action reports on the window's bar host,
// not on the row that asked, because a row leaves its list as soon as its
// write lands (a deleted task, a task sent back to the pool).
//
// A write the store refuses for a reason of its own says so in a bar
// ("删除失败：…", "保存失败：…", "撤销失败：…"); a forward or a return to the
// pool of a task that is not open writes nothing and says why. The future
// each action answers settles once that is done: with no failure when the
// write landed, failed otherwise (already reported), cancelled when the bar
// host went first.
#include <QDate>
#include <QFuture>
#include <QString>
#include <optional>

#include "data/rows.h"

namespace kit {
class ProviderContainer;
class SnackBarHost;
}  // namespace kit

namespace task_actions {

inline const QString kDeleted = QStringLiteral("已删除");
inline const QString kUndo = QStringLiteral("撤销");
inline const QString kBackInPool = QStringLiteral("已放回待办");
inline const QString kForwardRefused = QStringLiteral("只有待办状态的任务可以顺延");
inline const QString kPoolRefused = QStringLiteral("只有待办状态的任务可以放回待办池");

// The undo bar stays this long, a little longer than a plain message, as
// reaching its button takes a moment.
inline constexpr int kUndoBarMs = 5000;

struct Where {
  kit::ProviderContainer& container;
  kit::SnackBarHost& snackBars;
};

// Deletes the task (it stays in the store, marked deleted) and then shows
// `doneText` with "撤销", which brings it back.
QFuture<void> remove(const Where& where, qint64 taskId, const QString& doneText = kDeleted);

// A status chosen from the status menu. Forwarding needs a day and goes
// through forward(); asked here, it writes nothing.
QFuture<void> setStatus(const Where& where, qint64 taskId, TaskStatus status);

// Copies an open task to `day` and marks it forwarded. The store has the
// last word: a task that stopped being open meanwhile is refused in its words.
QFuture<void> forward(const Where& where, const Task& task, QDate day);

// Takes an open task off its day, back into the pool of undated tasks, and
// says so.
QFuture<void> returnToPool(const Where& where, const Task& task);

// What the date picker with its pool choice answers: a day forwards the
// task there, no day sends it back to the pool.
QFuture<void> forwardOrReturn(const Where& where, const Task& task, std::optional<QDate> day);

// Says that only an open task can be forwarded or returned to the pool, for
// a caller that learns of the refusal itself (the task left its list).
void sayRefused(kit::SnackBarHost& bars, const QString& refusal);

}  // namespace task_actions
