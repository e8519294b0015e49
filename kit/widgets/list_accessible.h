#pragma once
// A list view as assistive technology sees it when its delegate paints the
// rows: the rows are the list's children (not the scroll bars or the
// viewport), each named by its model index's Qt::AccessibleTextRole and
// placed where the view draws it. A row is a position, read from the model
// at every question, so it never holds an index a reset made stale.
//
// Install a factory for the view's class that answers a ListViewAccessible;
// subclass ListRowAccessible for the actions a row offers.
#include <QAbstractItemView>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QList>
#include <QPointer>
#include <functional>

namespace kit {

class ListRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  ListRowAccessible(QAbstractItemView* view, int row) : view_(view), row_(row) {}

  int row() const { return row_; }
  QAbstractItemView* view() const { return view_; }

  bool isValid() const override;
  QObject* object() const override { return nullptr; }  // the list hands rows out; they are no objects
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // No actions unless a subclass gives some.
  QStringList actionNames() const override { return {}; }
  void doAction(const QString&) override {}
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 protected:
  QModelIndex index() const;
  // A heading row is read, not focused.
  virtual bool isHeading() const { return false; }

 private:
  QPointer<QAbstractItemView> view_;
  int row_;
};

class ListViewAccessible : public QAccessibleWidget {
 public:
  using RowFactory = std::function<ListRowAccessible*(int row)>;
  ListViewAccessible(QAbstractItemView* view, RowFactory makeRow);
  ~ListViewAccessible() override;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

 private:
  QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

  RowFactory makeRow_;
  mutable QList<QAccessible::Id> rows_;  // by position, made on first question
};

}  // namespace kit
