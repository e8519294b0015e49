#pragma once
// The big rocks of the week being planned: for each governing value one or
// more things to push forward, each optionally serving one of the value's
// goals and placed on one or more days. A rock is stored as one task per
// chosen day (priority B, the rock week set to the week key); while the
// weekly planning flow is open the rocks are drafts that it holds, written
// only when the user leaves the rocks step forward.
//
// Rocks already stored for the week (an earlier run of the flow, the rock
// toggles of the task sheets, another device) are merged in once per week as
// drafts of their own, so they can be renamed, moved, relinked or given up:
// giving one up keeps its tasks and only takes their rock week away, while
// giving up a rock of this flow deletes the tasks it wrote.
//
// Days are counted in calendar days from the week's Monday, never in 24-hour
// spans, so a daylight-saving change inside the week moves no rock.
//
//   RockDrafts drafts(container);
//   drafts.mergeExternalRocks(monday, [](kit::Result<void>) { ... });
//   drafts.rocksFor(valueId).first().title = QStringLiteral("每周跑步三次");
//   drafts.saveRocks(monday, [](kit::Result<void> saved) { ... });
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "data/rows.h"
#include "kit/core/result.h"
#include "kit/state/provider.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace big_rocks {

// The key of the block of rocks that belong to no live value.
inline constexpr qint64 kOtherRocks = -1;
inline constexpr int kSuggestedMost = 5;

// Whole calendar days from `monday` to `day` (negative before it).
qint64 dayOffset(QDate monday, QDate day);

struct RockDraft {
  qint64 serial = 0;  // tells drafts apart while writes for them run
  QString title;
  std::optional<qint64> goalId;
  bool existing = false;  // built from rock tasks already stored
  QList<int> days{0};     // offsets from Monday (0) to Sunday (6), in the order chosen
  std::map<int, qint64> taskIdByDay;

  bool isBlank() const { return title.trimmed().isEmpty() && taskIdByDay.empty(); }
  bool hasTitle() const { return !title.trimmed().isEmpty(); }
};

using Settled = std::function<void(kit::Result<void>)>;

// The drafts of one run of the flow and the writes that store them. Each
// operation runs its store calls one after the other, each awaited before
// the next starts, and reports once when all are done or the first fails;
// nothing is called back once the drafts are gone.
class RockDrafts : public QObject {
  Q_OBJECT
 public:
  explicit RockDrafts(kit::ProviderContainer& container, QObject* parent = nullptr);

  // Keys in the order their lists were made.
  const QList<qint64>& keys() const { return keys_; }
  bool hasList(qint64 key) const { return lists_.contains(key); }
  const QList<RockDraft>& list(qint64 key) const;
  // The key's list; a key without one gets a list holding one new draft.
  QList<RockDraft>& rocksFor(qint64 key);
  void addRock(qint64 key);
  RockDraft* find(qint64 serial);
  // Drafts with a title over the given values' lists and the other rocks; a
  // rock on three days counts once.
  int rockCount(const QList<qint64>& shownValueIds) const;
  const std::optional<QString>& mergedWeekKey() const { return mergedWeekKey_; }

  // Merges the week's stored rock tasks, once per week key.
  void mergeExternalRocks(QDate monday, Settled done);
  // Forgets every merged draft; a list left empty goes too.
  void dropExternalDrafts();
  // Moves the tasks written for this flow's own drafts into the week of `monday`.
  void retargetRocks(QDate monday, Settled done);
  // Writes the drafts as tasks of the week of `monday`.
  void saveRocks(QDate monday, Settled done);
  // The grouping part of the merge over rows already read; true when at
  // least one group of unknown rock tasks was found.
  bool mergeRows(QDate monday, const QList<Task>& rocks, const QList<Goal>& activeGoals);

 signals:
  // Drafts were added or taken away by a merge or a drop.
  void changed();

 private:
  struct Write {
    std::function<QFuture<void>()> run;
    std::function<void()> after;  // on the UI thread, once the write succeeded
  };
  void runWrites(QList<Write> writes, Settled done);
  QList<Write> writesForSave(const RockDraft& draft, QDate monday);
  RockDraft newDraft(bool existing);

  kit::ProviderContainer& container_;
  QList<qint64> keys_;
  QHash<qint64, QList<RockDraft>> lists_;
  std::optional<QString> mergedWeekKey_;
  qint64 nextSerial_ = 1;
};

// A goal chip: the goal's whole title when it fits, else as much of it as
// the row leaves, ending in "…"; it never widens the page. The accessible
// name stays the whole title.
class GoalChip : public QPushButton {
  Q_OBJECT
 public:
  explicit GoalChip(const QString& title, QWidget* parent = nullptr);
  // The text as painted at the chip's present width.
  QString shownText() const;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int textWidth() const;
};

// One rock's fields: the title, the goal chips of its block and, once it
// has a title, the seven day chips.
class RockDraftFields : public QWidget {
  Q_OBJECT
 public:
  RockDraftFields(RockDrafts& drafts, qint64 serial, const QList<Goal>& goals, const QString& fieldKey,
                  const QString& accessibleName, QWidget* parent);
  QLineEdit* titleField() const { return title_; }
  QList<QPushButton*> dayChips() const { return dayChips_; }
  QList<QPushButton*> goalChips() const { return goalChips_; }
  void refresh();

 signals:
  void edited();

 private:
  RockDraft* draft() const { return drafts_.find(serial_); }

  RockDrafts& drafts_;
  qint64 serial_;
  QList<Goal> goals_;
  QLineEdit* title_ = nullptr;
  QWidget* days_ = nullptr;
  QList<QPushButton*> goalChips_;
  QList<QPushButton*> dayChips_;
};

// The rocks step: a block per live value, the other rocks, the count and
// the warning when there are too many.
class StepRocks : public QWidget {
  Q_OBJECT
 public:
  StepRocks(kit::ProviderContainer& container, RockDrafts& drafts, QDate monday, bool forNextWeek,
            QWidget* parent = nullptr);
  QString countText() const;
  bool warningShown() const;

 signals:
  // The blocks were built again: their controls are new.
  void rebuilt();

 private:
  void rebuild();
  void refreshCounts();
  void refreshAddButtons();
  QList<qint64> shownValueIds() const;

  kit::ProviderContainer& container_;
  RockDrafts& drafts_;
  QDate monday_;
  bool forNextWeek_;
  QList<GoverningValue> values_;
  QList<Goal> goals_;
  bool valuesArrived_ = false;
  QWidget* blocks_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* warning_ = nullptr;
  QHash<qint64, QPushButton*> addButtons_;
  bool rebuildQueued_ = false;
  kit::Watch valuesWatch_;
  kit::Watch goalsWatch_;
};

}  // namespace big_rocks
