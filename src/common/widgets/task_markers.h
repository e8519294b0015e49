#pragma once
// Markers without behaviour that task and appointment rows share: the goal
// flag, the week-rock seal and the update dot.
#include <QString>
#include <QWidget>

// An outlined flag in seal red; the tooltip shows only when given and not empty.
class GoalFlag : public QWidget {
  Q_OBJECT
 public:
  explicit GoalFlag(int size, const QString& tooltip = QString(), QWidget* parent = nullptr);
  int iconSize() const { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
};

// The seal "石" of a week's big rock. Active (filled) and muted (faint
// outline) are the two looks of a toggle; neither is the plain marker of a
// row that merely is a rock. Active wins over muted.
class RockSeal : public QWidget {
  Q_OBJECT
 public:
  enum class Look { Active, Muted, Plain };

  RockSeal(int size, bool active, bool muted, QWidget* parent = nullptr);
  void setActive(bool active);
  void setMuted(bool muted);
  bool isActive() const { return active_; }
  bool isMuted() const { return muted_; }
  Look look() const;
  int sealSize() const { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  bool active_;
  bool muted_;
};

// A seal-red dot 8 x 8 that says "something new is here".
class UpdateDot : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateDot(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
