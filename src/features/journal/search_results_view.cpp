/*
 * Draws the search hits of a SearchResultsModel and turns taps, keys and assistive Press actions
 * into opened() with the row's route. The delegate's layoutRow runs one path in two modes: without
 * a painter it only measures, and sizeHint caches those heights per row at one viewport width;
 * with a painter it draws the same lines at the same places. markedText does the wrapping, red
 * marks and "…" cut for every text. Taps, Enter/Space and the accessible Press action all end in
 * open(), which emits only for rows whose route is non-empty.
 */
#include "features/journal/search_results_view.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <QWindow>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "kit/widgets/list_accessible.h"

using search_text::Span;

namespace {

// ---- geometry ---------------------------------------------------------------

constexpr int kSide = 16;
// Vertical padding in pixels above and below hits and headings; kGap separates stacked texts
// within one hit.
constexpr int kHitTop = 10;
constexpr int kHitBottom = 12;
constexpr int kHeadingTop = 18;
constexpr int kHeadingBottom = 6;
constexpr int kGap = 4;
constexpr int kGlyphColumn = 30;
constexpr int kExcerptLines = 3;
constexpr int kTaskTitleLines = 2;

constexpr int kMarkWeight = 600;

// A text's face, colour and line pitch.
struct Look {
  QFont font;
  QColor color;
  qreal pitch;
};

// The pitch is the font height scaled and rounded up, so every line gets whole pixels: a font 20
// high with factor 1.25 gives a pitch of 25.
Look look(const QFont& font, const QColor& color, qreal pitchFactor) {
  return Look{font, color, std::ceil(QFontMetricsF(font).height() * pitchFactor)};
}

// Each Look is a function-local static built on first use, so its font and colour stay as the
// theme gave them then.
const Look& headingLook() {
  static const Look l = look(theme::serifTitleStyle(16).font(), theme::kInk, 1.15);
  return l;
}
const Look& dateLook() {
  static const Look l = look(theme::serifTitleStyle(13, theme::kSealRed).font(), theme::kSealRed, 1.15);
  return l;
}
const Look& excerptLook() {
  static const Look l = look(ink_text::font(14), theme::kInk, 1.25);
  return l;
}
const Look& titleLook() {
  static const Look l = look(ink_text::font(15, 500), theme::kInk, 1.2);
  return l;
}
const Look& footnoteLook() {
  static const Look l = look(ink_text::font(12), theme::kFadedInk, 1.2);
  return l;
}
const Look& glyphLook() {
  static const Look l = look(ink_text::font(17), theme::kFadedInk, 1.0);
  return l;
}
const Look& badgeLook() {
  static const Look l = look(ink_text::font(11), theme::kFadedInk, 1.0);
  return l;
}

// ---- marked text --------------------------------------------------------------

// The marked runs of `marks` that fall in [from, from + length), moved to start at 0.
QList<QTextLayout::FormatRange> markFormats(const QList<Span>& marks, qsizetype from, qsizetype length) {
  QList<QTextLayout::FormatRange> out;
  for (const Span& span : marks) {
    if (!span.marked) continue;
    // Clips each marked span to the window and shifts it to start at 0: span 5+4 in window 3+4
    // gives start max(5,3)=5, end min(9,7)=7, so range start 2, length 2. Unmarked spans are
    // skipped.
    const qsizetype start = std::max(span.start, from);
    const qsizetype end = std::min(span.start + span.length, from + length);
    if (end <= start) continue;
    QTextLayout::FormatRange range;
    range.start = int(start - from);
    range.length = int(end - start);
    range.format.setForeground(theme::kSealRed);
    range.format.setFontWeight(kMarkWeight);
    out << range;
  }
  return out;
}

QTextOption wrapping() {
  QTextOption option;
  // Chinese has no spaces: break between words where there are any,
  // anywhere otherwise.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

// Lays `text` out on at most `maxLines` lines of `width` and, with a
// painter, draws it at `at`; when text is left over, the last line ends in
// "…" (never splitting a character). Answers the number of lines.
int markedText(QPainter* painter, const QPointF& at, qreal width, const QString& text, const QList<Span>& marks,
               const Look& look, int maxLines) {
  // Nothing to draw takes no room: answering 0 lines leaves the caller's y where it was.
  if (text.isEmpty() || maxLines <= 0) return 0;
  QTextLayout layout(text, look.font);
  layout.setTextOption(wrapping());
  layout.setFormats(markFormats(marks, 0, text.size()));
  QList<QTextLine> lines;
  qsizetype end = 0;
  layout.beginLayout();
  // Stops at maxLines even with text left; `end` keeps where the last laid line ends, so leftover
  // text can be detected below.
  while (lines.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, lines.size() * look.pitch + (look.pitch - line.height()) / 2));
    end = line.textStart() + line.textLength();
    lines << line;
  }
  layout.endLayout();
  // Measuring ends here; sizeHint passes no painter and only needs the count.
  if (!painter) return int(lines.size());

  painter->setPen(look.color);
  // Text past the last line means the last line is redrawn with "…" instead of being drawn as
  // wrapped.
  const bool cut = end < text.size();
  const qsizetype whole = cut ? lines.size() - 1 : lines.size();
  for (qsizetype i = 0; i < whole; ++i) lines[i].draw(painter, at);
  if (!cut) return int(lines.size());

  // The last line: what fits before the ellipsis, laid out on one line.
  const QTextLine& lastLine = lines.last();
  // The rest of the text from the last line's start is laid on one unwrapped line, so a position
  // along its full width can be looked up.
  const qsizetype from = lastLine.textStart();
  const QString rest = text.mid(from);
  QTextOption single;
  single.setWrapMode(QTextOption::NoWrap);
  QTextLayout tail(rest, look.font);
  tail.setTextOption(single);
  tail.setFormats(markFormats(marks, from, rest.size()));
  tail.beginLayout();
  QTextLine tailLine = tail.createLine();
  tailLine.setLineWidth(width);
  tail.endLayout();
  const qreal ellipsis = QFontMetricsF(look.font).horizontalAdvance(search_text::kEllipsis);
  // Finds where, on that single line, room for the ellipsis runs out; never negative even when the
  // ellipsis is wider than the line.
  qsizetype keep = tailLine.xToCursor(std::max<qreal>(0, width - ellipsis), QTextLine::CursorOnCharacter);
  while (keep > 0 && rest.at(keep - 1).isSpace()) --keep;
  // Trailing spaces are dropped before this, so "…" follows a visible character.
  const QString shown = rest.left(keep) + search_text::kEllipsis;
  QTextLayout last(shown, look.font);
  last.setTextOption(single);
  // Marks are shifted by `from` and limited to the kept length, so the ellipsis itself is never
  // marked.
  last.setFormats(markFormats(marks, from, keep));
  last.beginLayout();
  QTextLine line = last.createLine();
  line.setLineWidth(width + ellipsis);
  // The shortened line takes the y of the last wrapped line, which was left undrawn.
  line.setPosition(QPointF(0, lastLine.position().y()));
  last.endLayout();
  last.draw(painter, at);
  // The count equals what measuring answered, so painted heights agree with cached ones.
  return int(lines.size());
}

// ---- accessibility ------------------------------------------------------------

// A hit that leads somewhere opens on Press; the section headings are read,
// not focused.
class RowAccessible final : public kit::ListRowAccessible {
 public:
  RowAccessible(SearchResultsView* view, int row) : ListRowAccessible(view, row), results_(view) {}

  QStringList actionNames() const override {
    // Press is offered only for rows with a non-empty route; other rows expose no actions.
    if (!isValid() || index().data(SearchResultsModel::RouteRole).toString().isEmpty()) return {};
    return {pressAction()};
  }
  void doAction(const QString& action) override {
    if (action != pressAction() || actionNames().isEmpty()) return;
    // After the caller's own call returns, as a click would arrive: opening
    // a hit may take the list off screen.
    QPointer<SearchResultsView> view = results_;
    // The row is captured by value and the view through QPointer, so a view destroyed before the
    // queued call runs makes it do nothing.
    const int at = row();
    QMetaObject::invokeMethod(
        view.data(), [view, at] { if (view) view->open(at); }, Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == pressAction()) return {QStringLiteral("Return"), QStringLiteral("Space")};
    return {};
  }

 protected:
  bool isHeading() const override {
    // A row reads as a heading exactly when the model row's kind is Heading.
    return isValid() && results_->results()->row(row()).kind == SearchRow::Kind::Heading;
  }

 private:
  QPointer<SearchResultsView> results_;
};

QAccessibleInterface* resultsFactory(const QString& className, QObject* object) {
  // Other class names answer nullptr, leaving them to other installed factories.
  if (className != QLatin1String("SearchResultsView")) return nullptr;
  auto* view = qobject_cast<SearchResultsView*>(object);
  if (!view) return nullptr;
  return new kit::ListViewAccessible(view, [view](int row) { return new RowAccessible(view, row); });
}

}  // namespace

// ---- the view -------------------------------------------------------------------

SearchResultsView::SearchResultsView(SearchResultsModel* model, QWidget* parent) : QListView(parent), model_(model) {
  // The static initialiser runs once per process, so the factory is installed on the first view
  // only.
  static const bool accessible = [] {
    QAccessible::installFactory(resultsFactory);
    return true;
  }();
  (void)accessible;
  setObjectName(QStringLiteral("searchResults"));
  setModel(model);
  setItemDelegate(new SearchHitDelegate(this));
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);
  // A long answer is laid out a screenful at a time.
  setLayoutMode(QListView::Batched);
  // With batched layout the list lays items out 40 at a time.
  setBatchSize(40);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(24);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  // A click opens a hit; it does not take the typing away from the field.
  setFocusPolicy(Qt::TabFocus);
  // The delegate rings the current row; a ring around the whole list says less.
  setProperty("kitNoFocusMark", true);
  setAccessibleName(QStringLiteral("搜索结果"));
}

void SearchResultsView::open(int row) {
  // Out-of-range rows are ignored, so stale indexes from accessibility or keys cannot read past
  // the model.
  if (row < 0 || row >= model_->rowCount()) return;
  const QString route = model_->row(row).route;
  if (!route.isEmpty()) emit opened(route);
}

void SearchResultsView::keyPressEvent(QKeyEvent* event) {
  const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
  // Unmodified Return, Enter or Space opens the current row; auto-repeat is ignored so a held key
  // opens once, and the event is accepted either way so QListView never sees it.
  if (activates && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    if (!event->isAutoRepeat() && currentIndex().isValid()) open(currentIndex().row());
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void SearchResultsView::mousePressEvent(QMouseEvent* event) {
  // Remembers the row under a left press; other buttons clear it, and a persistent index becomes
  // invalid if its row is removed.
  pressed_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                               : QPersistentModelIndex();
  QListView::mousePressEvent(event);
}

void SearchResultsView::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  // A tap needs press and release on the same valid row, so dragging across rows opens nothing;
  // open() runs after the base handler has finished.
  const bool tap = event->button() == Qt::LeftButton && at.isValid() && at == pressed_;
  pressed_ = QPersistentModelIndex();
  QListView::mouseReleaseEvent(event);
  if (tap) open(at.row());
}

void SearchResultsView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // Rows wrap their text, so a new width is new heights (the list itself
  // re-lays out only when its height changes).
  if (event->size().width() != event->oldSize().width()) scheduleDelayedItemsLayout();
}

void SearchResultsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  // Announces the focused row to assistive technology as a child of the list, only while the list
  // itself has focus.
  if (hasFocus() && current.isValid() && QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
  }
}

// ---- the delegate ------------------------------------------------------------------

SearchHitDelegate::SearchHitDelegate(SearchResultsView* view) : QStyledItemDelegate(view), view_(view) {
  // After a reset the row numbers mean new rows, so cached heights are dropped.
  connect(view->results(), &QAbstractItemModel::modelReset, this, [this] { heights_.clear(); });
}

QSize SearchHitDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const int width = view_->viewport()->width();
  // The cache holds heights for one viewport width; any width change empties it.
  if (width != heightsWidth_) {
    heights_.clear();
    heightsWidth_ = width;
  }
  auto it = heights_.constFind(index.row());
  // A missing height is measured with no painter and a zero-height rect, then stored.
  if (it == heights_.constEnd()) it = heights_.insert(index.row(), layoutRow(nullptr, QRect(0, 0, width, 0), index.row()));
  return QSize(width, *it);
}

void SearchHitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const SearchRow& row = view_->results()->row(index.row());
  const bool hit = row.kind != SearchRow::Kind::Heading;
  // The hover tint marks only hits that lead somewhere.
  if (hit && (option.state & QStyle::State_MouseOver) && !row.route.isEmpty()) {
    QColor hover = theme::kSealRed;
    hover.setAlphaF(0.06f);
    painter->fillRect(option.rect, hover);
  }
  layoutRow(painter, option.rect, index.row());
  // A rule between two hits of one section.
  const int next = index.row() + 1;
  // A rule goes only between two consecutive hits, never above a heading or under the last row.
  if (hit && next < view_->results()->rowCount() && view_->results()->row(next).kind != SearchRow::Kind::Heading) {
    painter->setPen(QPen(theme::kRuleLine, 1));
    const qreal y = option.rect.bottom() + 0.5;
    painter->drawLine(QPointF(option.rect.left() + kSide, y), QPointF(option.rect.right() - kSide, y));
  }
  if (hit && (option.state & QStyle::State_HasFocus)) {
    painter->setPen(QPen(theme::kSealRed, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option.rect).adjusted(3, 2, -3, -2), 8, 8);
  }
  painter->restore();
}

int SearchHitDelegate::layoutRow(QPainter* painter, const QRect& rect, int index) const {
  const SearchRow& row = view_->results()->row(index);
  const qreal left = rect.left() + kSide;
  // Texts get at least 40 pixels even in a very narrow view.
  const qreal width = std::max(40, rect.width() - 2 * kSide);
  qreal y = rect.top();
  // Every text advances y by its used lines times its pitch, whether measuring or painting.
  auto text = [&](qreal x, qreal w, const QString& s, const QList<Span>& marks, const Look& l, int lines) {
    const int used = markedText(painter, QPointF(x, y), w, s, marks, l, lines);
    y += used * l.pitch;
    return used;
  };

  switch (row.kind) {
    case SearchRow::Kind::Heading:
      y += kHeadingTop;
      text(left, width, row.title, {}, headingLook(), 1);
      y += kHeadingBottom;
      break;
    case SearchRow::Kind::Journal:
      y += kHitTop;
      text(left, width, row.title, {}, dateLook(), 1);
      y += kGap;
      text(left, width, row.excerpt, row.excerptMarks, excerptLook(), kExcerptLines);
      y += kHitBottom;
      break;
    case SearchRow::Kind::Task: {
      y += kHitTop;
      const qreal top = y;
      // The glyph is drawn only when painting and never moves y; it is centred on the title's
      // first line.
      if (painter) {
        Look glyph = glyphLook();
        glyph.color = row.done ? theme::kOchre : theme::kFadedInk;
        const qreal titleMiddle = top + titleLook().pitch / 2;
        markedText(painter, QPointF(left, titleMiddle - glyph.pitch / 2), kGlyphColumn, row.glyph, {}, glyph, 1);
      }
      text(left + kGlyphColumn, width - kGlyphColumn, row.title, row.titleMarks, titleLook(), kTaskTitleLines);
      y += 2;
      text(left + kGlyphColumn, width - kGlyphColumn, row.footnote, {}, footnoteLook(), 1);
      y += kHitBottom;
      break;
    }
    case SearchRow::Kind::Appendix: {
      y += kHitTop;
      // The badge, then the title on the same line.
      const Look& badge = badgeLook();
      const QString word = QStringLiteral("附页");
      // The badge is its word's width plus 10 pixels of padding, and its height is the badge pitch
      // plus 2.
      const qreal badgeWidth = std::ceil(QFontMetricsF(badge.font).horizontalAdvance(word)) + 10;
      const qreal badgeHeight = badge.pitch + 2;
      const qreal lineMiddle = y + titleLook().pitch / 2;
      if (painter) {
        const QRectF box(left, lineMiddle - badgeHeight / 2, badgeWidth, badgeHeight);
        painter->setPen(QPen(theme::kFadedInk, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter->setFont(badge.font);
        painter->drawText(box, Qt::AlignCenter, word);
      }
      const qreal titleLeft = left + badgeWidth + 8;
      // The title is limited to one line in the width left after the badge and an 8-pixel gap.
      text(titleLeft, width - (titleLeft - left), row.title, row.titleMarks, titleLook(), 1);
      y += kGap;
      text(left, width, row.excerpt, row.excerptMarks, excerptLook(), kExcerptLines);
      y += kGap;
      text(left, width, row.footnote, {}, footnoteLook(), 1);
      y += kHitBottom;
      break;
    }
  }
  // The height is rounded up to whole pixels.
  return int(std::ceil(y - rect.top()));
}
