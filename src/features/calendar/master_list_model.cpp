/*
 * Turns undated tasks into list entries and shows them in a custom QListView. arrange works out
 * each task's age in whole days, marks dormant tasks through isDormant, attaches their goal and
 * puts dormant entries before fresh ones. Model serves those entries and, when any entry is
 * dormant, a banner at row 0, so every row-to-entry mapping shifts by one. Delegate paints each
 * row from one geometry function that also drives tooltips and the menu-button hit test, so what
 * is drawn and what is clicked agree. View turns left-click taps, keys and accessibility actions
 * into rowOpened and menuRequested, and after a model reset it restores the current task and the
 * scroll position.
 */
#include "features/calendar/master_list_model.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "kit/widgets/list_accessible.h"

namespace master_list {

qint64 ageInDays(const QDateTime& created, const QDateTime& now) {
  // Milliseconds are the clock's grain; a whole day is 86,400,000 of them,
  // and integer division truncates toward zero as the age must.
  return created.msecsTo(now) / 86'400'000;
}

// Each group keeps the input order. A goalId missing from goals leaves e.goal empty, so the row
// shows no flag and no goal in its subtitle.
QList<Entry> arrange(const QList<Task>& tasks, const QHash<qint64, Goal>& goals, const QDateTime& now) {
  QList<Entry> dormant;
  QList<Entry> fresh;
  for (const Task& t : tasks) {
    Entry e;
    e.task = t;
    e.ageDays = ageInDays(t.createdAt, now);
    e.dormant = isDormant(e.ageDays);
    if (t.goalId) {
      if (auto it = goals.constFind(*t.goalId); it != goals.constEnd()) e.goal = *it;
    }
    (e.dormant ? dormant : fresh) << std::move(e);
  }
  return dormant + fresh;
}

QString bannerText(int dormantCount) {
  // For example, with 2 dormant tasks the text reads "有 2 件事沉睡超过 " followed by kDormantDays and
  // the rest of the sentence.
  return QStringLiteral("有 ") + QString::number(dormantCount) + QStringLiteral(" 件事沉睡超过 ") +
         QString::number(kDormantDays) + QStringLiteral(" 天——给它排个日子，或干脆放手。");
}

QString subtitle(const Entry& entry) {
  // For example, a 12-day-old entry with a goal reads "记下 12 天 · " followed by the goal title;
  // without a goal the text stops after "天".
  QString text = QStringLiteral("记下 ") + QString::number(entry.ageDays) + QStringLiteral(" 天");
  if (entry.goal) text += QStringLiteral(" · ") + entry.goal->title;
  return text;
}

// ---- model ----------------------------------------------------------------------

Model::Model(QObject* parent) : QAbstractListModel(parent) {}

void Model::setEntries(QList<Entry> entries) {
  int dormant = 0;
  for (const Entry& e : entries) dormant += e.dormant ? 1 : 0;
  // The rows count as the same when the banner is present both times or absent both times and the
  // task ids match in order. A retitle or a change in age then emits only dataChanged, which keeps
  // the view's current row and scroll position; any other change resets the model.
  bool sameRows = (dormant > 0) == (dormant_ > 0) && entries.size() == entries_.size();
  for (int i = 0; sameRows && i < entries.size(); ++i) sameRows = entries[i].task.id == entries_[i].task.id;
  if (sameRows) {
    entries_ = std::move(entries);
    dormant_ = dormant;
    // Guards against index(-1) when the list is empty.
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
    return;
  }
  beginResetModel();
  entries_ = std::move(entries);
  dormant_ = dormant;
  endResetModel();
}

const Entry* Model::entryAt(int row) const {
  // With the banner present, row 0 maps to -1 and yields nullptr, as does any out-of-range row.
  const int i = row - (hasBanner() ? 1 : 0);
  return i >= 0 && i < entries_.size() ? &entries_[i] : nullptr;
}

// Returns a view row that includes the banner offset, or -1 when the task is not in the list.
int Model::rowOfTask(qint64 id) const {
  for (int i = 0; i < entries_.size(); ++i)
    if (entries_[i].task.id == id) return i + (hasBanner() ? 1 : 0);
  return -1;
}

int Model::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return int(entries_.size()) + (hasBanner() ? 1 : 0);
}

QVariant Model::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Entry* e = entryAt(index.row());
  if (!e) {
    // The banner row answers only the kind, display and accessible-text roles.
    if (index.row() != 0 || !hasBanner()) return {};
    switch (role) {
      case KindRole: return BannerRow;
      case Qt::DisplayRole:
      case Qt::AccessibleTextRole: return bannerText(dormant_);
      default: return {};
    }
  }
  switch (role) {
    case KindRole: return TaskRow;
    case TaskIdRole: return e->task.id;
    case Qt::DisplayRole: return e->task.title;
    case SubtitleRole: return subtitle(*e);
    case DormantRole: return e->dormant;
    case GoalTitleRole: return e->goal ? QVariant(e->goal->title) : QVariant();
    case Qt::AccessibleTextRole: {
      // What the row shows, in the order it shows it.
      QString text = e->task.title;
      if (e->dormant) text += QStringLiteral(" 沉睡");
      return text + QLatin1Char(' ') + subtitle(*e);
    }
    default: return {};
  }
}

Qt::ItemFlags Model::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The banner is enabled but not selectable; task rows are both.
  return entryAt(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

// ---- delegate -------------------------------------------------------------------

namespace {

constexpr int kSidePadding = 16;
constexpr int kMenuSize = 40;
constexpr int kFlagSize = 14;
constexpr int kGap = 6;
constexpr int kTitleSubtitleGap = 3;
const QString kBadge = QStringLiteral("沉睡");

// The kind is read through the index's model data, so this works for any index of this model.
bool isBanner(const QModelIndex& index) { return index.data(Model::KindRole).toInt() == Model::BannerRow; }

}  // namespace

Delegate::Delegate(QObject* parent) : QStyledItemDelegate(parent) {
  titleFont_ = ink_text::font(15);
  subtitleFont_ = ink_text::font(12.5);
  badgeFont_ = ink_text::font(10.5, 500);
  bannerFont_ = ink_text::font(14);
}

// Newlines become spaces. Only the first line is laid out at the given width, and everything after
// it is elided onto one line, so the result has at most two lines. An empty title or a
// non-positive width gives no lines.
QStringList Delegate::titleLines(const QString& title, int width) const {
  QString text = title;
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (width <= 0 || text.isEmpty()) return {};
  QTextLayout layout(text, titleFont_);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  first.setLineWidth(width);
  const int cut = first.textStart() + first.textLength();
  layout.endLayout();
  const QString head = text.left(cut);
  const QString rest = text.mid(cut);
  if (rest.trimmed().isEmpty()) return {head.trimmed()};
  return {head.trimmed(), QFontMetrics(titleFont_).elidedText(rest.trimmed(), Qt::ElideRight, width)};
}

RowGeometry Delegate::geometry(const QRect& rect, const QModelIndex& index) const {
  RowGeometry g;
  if (isBanner(index)) {
    g.card = rect.adjusted(kSidePadding, 6, -kSidePadding, -6);
    return g;
  }
  // The 40-pixel menu button sits 4 pixels from the row's right edge and is centred vertically.
  g.menuButton = QRect(rect.right() - 4 - kMenuSize + 1, rect.top() + (rect.height() - kMenuSize) / 2, kMenuSize, kMenuSize);
  const int left = rect.left() + kSidePadding;
  const int right = g.menuButton.left() - 8;
  const bool flag = index.data(Model::GoalTitleRole).isValid();
  const bool dormant = index.data(Model::DormantRole).toBool();
  const QFontMetrics badgeMetrics(badgeFont_);
  const int badgeWidth = badgeMetrics.horizontalAdvance(kBadge) + 10;
  // The title's wrap width is reduced by the flag and badge widths so that both still fit after
  // the title text.
  const int extras = (flag ? kFlagSize + kGap : 0) + (dormant ? badgeWidth + kGap : 0);

  const QFontMetrics titleMetrics(titleFont_);
  g.titleLines = titleLines(index.data(Qt::DisplayRole).toString(), qMax(1, right - left - extras));
  int titleWidth = 0;
  for (const QString& line : g.titleLines) titleWidth = qMax(titleWidth, titleMetrics.horizontalAdvance(line));
  // Even an empty title takes one line's height, so the subtitle does not move up.
  const int titleHeight = int(qMax<qsizetype>(1, g.titleLines.size())) * titleMetrics.lineSpacing();
  const int subtitleHeight = QFontMetrics(subtitleFont_).lineSpacing();
  // The title block, the gap and the subtitle are centred together inside the fixed row height.
  const int top = rect.top() + (rect.height() - titleHeight - kTitleSubtitleGap - subtitleHeight) / 2;
  // The title's width is its widest line, so the flag and badge sit right after the text rather
  // than at the far right.
  g.title = QRect(left, top, titleWidth, titleHeight);
  g.subtitle = QRect(left, top + titleHeight + kTitleSubtitleGap, right - left, subtitleHeight);
  // QRect::right() is left + width - 1, hence the + 1.
  int x = g.title.right() + 1 + kGap;
  if (flag) {
    g.flag = QRect(x, g.title.center().y() - kFlagSize / 2, kFlagSize, kFlagSize);
    x += kFlagSize + kGap;
  }
  if (dormant) g.badge = QRect(x, g.title.center().y() - 8, badgeWidth, 16);
  return g;
}

void Delegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const RowGeometry g = geometry(option.rect, index);
  // The ring is drawn only when the view itself has focus, not just when this row is current.
  const bool focused = option.state.testFlag(QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();

  if (isBanner(index)) {
    p->setPen(QPen(theme::kRuleLine, 1));
    p->setBrush(theme::kRaisedPaper);
    p->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), theme::kCardRadius, theme::kCardRadius);
    p->setFont(bannerFont_);
    p->setPen(theme::kSealRed);
    p->drawText(g.card.adjusted(14, 8, -14, -8), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                index.data(Qt::DisplayRole).toString());
    if (focused) {
      p->setPen(QPen(theme::kSealRed, 2));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(QRectF(g.card).adjusted(-2, -2, 2, 2), theme::kCardRadius + 2, theme::kCardRadius + 2);
    }
    p->restore();
    return;
  }

  // Hover state reaches rows only because the View sets WA_Hover on the viewport and turns on
  // mouse tracking.
  if (option.state.testFlag(QStyle::State_MouseOver)) {
    QColor hover = theme::kInk;
    hover.setAlpha(10);
    p->fillRect(option.rect, hover);
  }

  const QStringList& lines = g.titleLines;
  p->setFont(titleFont_);
  p->setPen(theme::kInk);
  const int pitch = QFontMetrics(titleFont_).lineSpacing();
  for (int i = 0; i < lines.size(); ++i)
    p->drawText(QRect(g.title.left(), g.title.top() + i * pitch, g.title.width() + 2, pitch),
                Qt::AlignLeft | Qt::AlignVCenter, lines[i]);

  if (!g.flag.isEmpty()) {
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    p->drawPixmap(g.flag.topLeft(), ink_icons::pixmap(ink_icons::Kind::Flag, theme::kSealRed, kFlagSize, dpr));
  }
  if (!g.badge.isEmpty()) {
    p->setPen(QPen(theme::kSealRed, 1));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(QRectF(g.badge).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p->setFont(badgeFont_);
    p->drawText(g.badge, Qt::AlignCenter, kBadge);
  }

  p->setFont(subtitleFont_);
  p->setPen(theme::kFadedInk);
  // The subtitle gets the full width up to the menu button and is elided to fit it.
  p->drawText(g.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
              QFontMetrics(subtitleFont_).elidedText(index.data(Model::SubtitleRole).toString(), Qt::ElideRight,
                                                     g.subtitle.width()));

  // The "操作" button: three dots standing in a column.
  p->setPen(Qt::NoPen);
  p->setBrush(theme::kFadedInk);
  const QPointF c = QRectF(g.menuButton).center();
  // Three dots of radius 1.8, 5.5 pixels apart, centred on the button.
  for (int i = -1; i <= 1; ++i) p->drawEllipse(c + QPointF(0, i * 5.5), 1.8, 1.8);

  if (focused) {
    p->setPen(QPen(theme::kSealRed, 2));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(QRectF(option.rect).adjusted(3, 3, -3, -3), 8, 8);
  }
  p->restore();
}

QSize Delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // One height for every row (the banner too): the view then lays out only
  // what it shows, however long the list.
  return QSize(option.rect.width() > 0 ? option.rect.width() : 320, kRowHeight);
}

bool Delegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                         const QModelIndex& index) {
  // Non-tooltip events and the banner go to the base delegate. For task rows, only the flag and
  // the menu button have tips.
  if (event->type() != QEvent::ToolTip || isBanner(index)) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const RowGeometry g = geometry(option.rect, index);
  QString tip;
  if (g.flag.contains(event->pos())) tip = index.data(Model::GoalTitleRole).toString();
  if (g.menuButton.contains(event->pos())) tip = QStringLiteral("操作");
  // Elsewhere in a task row any visible tip is hidden and the event is still consumed, so no
  // default tip appears.
  if (tip.isEmpty()) {
    QToolTip::hideText();
    return true;
  }
  QToolTip::showText(event->globalPos(), tip, view->viewport());
  return true;
}

// ---- accessibility --------------------------------------------------------------

namespace {

// A task row's Press opens it and its menu action asks for the "操作"
// menu, as a click on the row and on its button do.
class RowAccessible final : public kit::ListRowAccessible {
 public:
  RowAccessible(View* view, int row) : ListRowAccessible(view, row), list_(view) {}

  QStringList actionNames() const override {
    if (!isTask()) return {};
    return {pressAction(), showMenuAction()};
  }
  void doAction(const QString& name) override {
    if (!isTask()) return;
    if (name == pressAction()) list_->openRow(row());
    if (name == showMenuAction()) list_->requestMenu(row());
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) return {QStringLiteral("Return")};
    if (name == showMenuAction()) return {QStringLiteral("Menu")};
    return {};
  }

 private:
  // isValid comes from the base row interface; the banner and stale rows have no entry, so they
  // expose no actions.
  bool isTask() const { return isValid() && list_->listModel()->entryAt(row()) != nullptr; }

  QPointer<View> list_;
};

QAccessibleInterface* viewFactory(const QString& className, QObject* object) {
  // Matched by class name string, so this must equal the Q_OBJECT class name of master_list::View.
  if (className != QLatin1String("master_list::View")) return nullptr;
  auto* view = qobject_cast<View*>(object);
  if (!view) return nullptr;
  return new kit::ListViewAccessible(view, [view](int row) { return new RowAccessible(view, row); });
}

}  // namespace

// ---- view -----------------------------------------------------------------------

View::View(QWidget* parent) : QListView(parent) {
  // The static local means the factory is installed once per process, when the first View is
  // built.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(viewFactory);
    return true;
  }();
  (void)factoryInstalled;
  setObjectName(QStringLiteral("masterList"));
  setModel(new Model(this));
  delegate_ = new Delegate(this);
  setItemDelegate(delegate_);
  // Uniform sizes agree with the delegate's fixed row height.
  setUniformItemSizes(true);
  // There is no selection, but the current index is still used by the keyboard, the focus ring and
  // openRow.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  verticalScrollBar()->setSingleStep(24);

  // A re-arranged list keeps the row the keyboard was on and the scroll place.
  auto kept = std::make_shared<std::pair<qint64, int>>(-1, 0);
  connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this, kept] {
    const Entry* e = listModel()->entryAt(currentIndex().row());
    *kept = {e ? e->task.id : -1, verticalScrollBar()->value()};
  });
  connect(model(), &QAbstractItemModel::modelReset, this, [this, kept] {
    const int row = kept->first >= 0 ? listModel()->rowOfTask(kept->first) : -1;
    if (row >= 0) setCurrentIndex(model()->index(row, 0));
    verticalScrollBar()->setValue(kept->second);
  });
}

Model* View::listModel() const { return static_cast<Model*>(model()); }

QRect View::menuButtonRect(int row) const {
  const QModelIndex index = model()->index(row, 0);
  // Returns an empty rect for the banner or a row outside the list, so no point is ever inside it.
  if (!listModel()->entryAt(row)) return {};
  return delegate_->geometry(visualRect(index), index).menuButton;
}

void View::openRow(int row) {
  if (!listModel()->entryAt(row)) return;
  setCurrentIndex(model()->index(row, 0));
  emit rowOpened(row);
}

void View::requestMenu(int row) {
  if (!listModel()->entryAt(row)) return;
  setCurrentIndex(model()->index(row, 0));
  // The row is scrolled into view first, so visualRect, and with it the menu anchor, is the row's
  // on-screen position. The menu is anchored at the button's bottom-right corner, mapped to global
  // coordinates.
  scrollTo(model()->index(row, 0));
  const QRect button = menuButtonRect(row);
  emit menuRequested(row, viewport()->mapToGlobal(button.bottomRight()));
}

void View::mousePressEvent(QMouseEvent* event) {
  // A persistent index, so a model reset between press and release invalidates it and the release
  // is not taken as a tap.
  pressed_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                               : QPersistentModelIndex();
  QListView::mousePressEvent(event);
}

void View::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QModelIndex released = indexAt(at);
  // A tap needs a left-button release over the same index that the press landed on.
  const bool tap = event->button() == Qt::LeftButton && pressed_.isValid() && released == pressed_;
  pressed_ = QPersistentModelIndex();
  QListView::mouseReleaseEvent(event);
  if (!tap) return;
  // The banner has an empty button rect, so it falls to openRow, which ignores it.
  if (menuButtonRect(released.row()).contains(at)) {
    requestMenu(released.row());
  } else {
    openRow(released.row());
  }
}

void View::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second click is a second tap, not an edit.
  mousePressEvent(event);
}

void View::keyPressEvent(QKeyEvent* event) {
  // With no current row, -1 reaches openRow or requestMenu, and entryAt rejects it.
  const int row = currentIndex().isValid() ? currentIndex().row() : -1;
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // With Ctrl, Alt or Meta held, the key goes to the base class. An auto-repeated key is
      // consumed without reopening, so holding Enter opens the row once.
      if (!plain) break;
      if (!event->isAutoRepeat()) openRow(row);
      return;
    case Qt::Key_Menu:
      requestMenu(row);
      return;
    case Qt::Key_F10:
      // Shift+F10 opens the menu; a plain F10 goes to the base class.
      if (event->modifiers() & Qt::ShiftModifier) {
        requestMenu(row);
        return;
      }
      break;
    default:
      break;
  }
  QListView::keyPressEvent(event);
}

}  // namespace master_list
