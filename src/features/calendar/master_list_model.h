#pragma once
// The rows of the master list as Qt model/view, so its cost follows the rows
// on screen however long the list grows: the model holds the arranged
// entries, the delegate paints them, the view turns clicks and keys into
// what a row does, and assistive technology sees each row as a list item
// named by the text it shows, whose Press does what a click does.
//
// Order: the dormant tasks (30 whole days old or more) in the order the
// store gave them, then the others in the same order; a banner row that
// counts the dormant ones comes first while there are any.
#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QListView>
#include <QStringList>
#include <QStyledItemDelegate>
#include <optional>

#include "data/rows.h"

namespace master_list {

inline constexpr qint64 kDormantDays = 30;

// Whole days from `created` to `now`, truncated toward zero.
qint64 ageInDays(const QDateTime& created, const QDateTime& now);
inline bool isDormant(qint64 ageDays) { return ageDays >= kDormantDays; }

struct Entry {
  Task task;
  qint64 ageDays = 0;
  bool dormant = false;
  std::optional<Goal> goal;  // only an active goal is shown
};

// The shown order; `goals` are the active goals by id.
QList<Entry> arrange(const QList<Task>& tasks, const QHash<qint64, Goal>& goals, const QDateTime& now);

// "有 3 件事沉睡超过 30 天——给它排个日子，或干脆放手。"
QString bannerText(int dormantCount);
// "记下 12 天", then " · " and the goal's title when it is shown.
QString subtitle(const Entry& entry);

class Model : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { KindRole = Qt::UserRole + 1, TaskIdRole, SubtitleRole, DormantRole, GoalTitleRole };
  enum Kind { BannerRow, TaskRow };

  explicit Model(QObject* parent = nullptr);

  // Replaces the rows. Rows whose task stays in the same place are updated
  // in place; otherwise the rows are laid out anew.
  void setEntries(QList<Entry> entries);
  int dormantCount() const { return dormant_; }
  bool hasBanner() const { return dormant_ > 0; }
  // The entry of a task row; null for the banner or a row out of range.
  const Entry* entryAt(int row) const;
  int rowOfTask(qint64 id) const;  // -1 when not listed

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QList<Entry> entries_;
  int dormant_ = 0;
};

// Where the parts of a row are drawn, shared by painting and hit tests.
struct RowGeometry {
  QRect card;          // the banner's card
  QStringList titleLines;  // the title as drawn: two lines at most, the last cut with "…"
  QRect title;         // the title's box
  QRect flag;        // the goal flag, empty when none
  QRect badge;       // "沉睡", empty when not dormant
  QRect subtitle;
  QRect menuButton;  // "操作"
};

class Delegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 76;

  explicit Delegate(QObject* parent = nullptr);
  RowGeometry geometry(const QRect& rect, const QModelIndex& index) const;
  // The title wrapped at `width`, two lines at most.
  QStringList titleLines(const QString& title, int width) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  QFont titleFont_;
  QFont subtitleFont_;
  QFont badgeFont_;
  QFont bannerFont_;
};

// A click (or Enter, Space, Press) on a task row opens it; a click on its
// "操作" button (or the menu key, Shift+F10, assistive technology's menu
// action) asks for its menu.
class View : public QListView {
  Q_OBJECT
 public:
  explicit View(QWidget* parent = nullptr);

  Model* listModel() const;
  Delegate* listDelegate() const { return delegate_; }
  QRect menuButtonRect(int row) const;  // in viewport coordinates; empty for the banner
  // menuRequested's point is the global bottom-right corner of the row's button.
  void openRow(int row);
  void requestMenu(int row);
  // Space under the last row that no row scrolls into (for a floating button).
  void setBottomRoom(int pixels) { setViewportMargins(0, 0, 0, pixels); }

 signals:
  void rowOpened(int row);
  void menuRequested(int row, QPoint globalPos);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Delegate* delegate_ = nullptr;
  QPersistentModelIndex pressed_;
};

}  // namespace master_list
