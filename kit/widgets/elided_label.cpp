/*
 * Breaks plain text into lines for a given width, caches the result and paints those lines.
 * layoutFor memoises computeLayout for one width, heightForWidth keeps a four-slot ring of
 * width-to-height answers, and each setter drops only the caches its change affects. computeLayout
 * splits the text at line feeds and wraps each paragraph with QTextLayout. At the last allowed
 * line it cuts the remaining text with an ellipsis. A factory installed on first construction
 * gives assistive technology the full, uncut text.
 */
#include "kit/widgets/elided_label.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

namespace kit {

namespace {
const QChar kEllipsis(0x2026);

// Assistive technology reads the whole text, also where the screen cuts it.
class ElidedLabelAccessible final : public QAccessibleWidget {
 public:
  explicit ElidedLabelAccessible(ElidedLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString own = widget()->accessibleName();
      // Without an accessible name, the full text is read, not the elided lines.
      return own.isEmpty() ? static_cast<ElidedLabel*>(widget())->text() : own;
    }
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* elidedLabelFactory(const QString& className, QObject* object) {
  // Answers only when Qt asks at this exact class name; the cast then confirms the object is a
  // label.
  if (className != QLatin1String("kit::ElidedLabel")) return nullptr;
  auto* label = qobject_cast<ElidedLabel*>(object);
  return label ? new ElidedLabelAccessible(label) : nullptr;
}
}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : ElidedLabel(QString(), parent) {}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  static const bool accessible = [] {
    QAccessible::installFactory(elidedLabelFactory);
    return true;
  }();
  (void)accessible;
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Layouts then ask heightForWidth, whose answer grows with the number of wrapped lines.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  dropLayout();
  updateGeometry();
  update();
}

void ElidedLabel::setMaxLines(int lines) {
  // Negative counts become 0, no limit; the line count changes, so both caches drop.
  maxLines_ = qMax(0, lines);
  dropLayout();
  updateGeometry();
  update();
}

void ElidedLabel::setLineHeight(qreal factor) {
  lineHeight_ = qMax<qreal>(0, factor);
  // Pitch affects heights but not where lines break, so the cached layout survives.
  dropHeights();
  updateGeometry();
  update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
  // Alignment only moves lines when painting; sizes and caches are unaffected.
  alignment_ = alignment;
  update();
}

qreal ElidedLabel::linePitch() const {
  const QFontMetricsF fm(font());
  if (lineHeight_ <= 0) return fm.lineSpacing();
  // For example, factor 1.2 with a 15 px font gives 18 px lines, whatever the font's own spacing.
  return lineHeight_ * QFontInfo(font()).pixelSize();
}

ElidedLabel::Layout ElidedLabel::layoutFor(int width) const {
  // Only the last width is kept; heightForWidth's own slots cover callers that alternate widths.
  if (width != cachedWidth_) {
    cachedLayout_ = computeLayout(width);
    cachedWidth_ = width;
  }
  return cachedLayout_;
}

ElidedLabel::Layout ElidedLabel::computeLayout(int width) const {
  Layout out;
  if (text_.isEmpty()) return out;
  // Zero or negative widths are laid out as 1 px wide.
  const qreal w = qMax(1, width);
  const QFontMetricsF fm(font());
  QTextOption option;
  // Chinese has no spaces: break between words where there are any,
  // anywhere otherwise.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

  // Each line feed starts a paragraph wrapped on its own; "a\r\nb" gives "a" and "b".
  const QStringList paragraphs = text_.split(QLatin1Char('\n'));
  for (int pi = 0; pi < paragraphs.size(); ++pi) {
    // A carriage return before the line feed is not something to draw.
    QString paragraph = paragraphs[pi];
    if (paragraph.endsWith(QLatin1Char('\r'))) paragraph.chop(1);
    QTextLayout layout(paragraph, font());
    layout.setTextOption(option);
    layout.beginLayout();
    QVector<QPair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(w);
      spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    if (spans.isEmpty()) spans.append({0, 0});  // an empty paragraph is an empty line

    for (int li = 0; li < spans.size(); ++li) {
      // True when the lines already kept number maxLines_ - 1, so this one is the last shown.
      // Example: maxLines 2 and a first paragraph of three spans; at li 1 one line is kept, so the
      // rest of the paragraph from span 1 is elided into that line.
      const bool lastAllowed = maxLines_ > 0 && out.lines.size() == maxLines_ - 1;
      const bool moreAfter = li + 1 < spans.size() || pi + 1 < paragraphs.size();
      if (lastAllowed && moreAfter) {
        // Everything from here on would not be shown: cut this line so the
        // ellipsis fits, even when its own text would have.
        QString rest = paragraph.mid(spans[li].first);
        // On a paragraph's final span the rest would fit as is, and elidedText would return it
        // with no "…"; appending one marks the hidden paragraphs, and elidedText still trims to w.
        const bool restFits = li + 1 == spans.size();
        if (restFits) rest += kEllipsis;  // later paragraphs are hidden: say so
        out.lines.append(fm.elidedText(rest, Qt::ElideRight, w));
        out.elided = true;
        return out;
      }
      QString shown = paragraph.mid(spans[li].first, spans[li].second);
      // Wrapped lines keep their trailing space; it is not drawn anyway.
      while (shown.size() > 0 && shown.back().isSpace() && li + 1 < spans.size()) shown.chop(1);
      out.lines.append(shown);
    }
  }
  return out;
}

QStringList ElidedLabel::linesForWidth(int width) const { return layoutFor(width).lines; }
bool ElidedLabel::isElidedAt(int width) const { return layoutFor(width).elided; }

int ElidedLabel::heightForWidth(int width) const {
  for (const auto& [knownWidth, knownHeight] : heights_) {
    if (knownWidth == width) return knownHeight;
  }
  const QMargins m = contentsMargins();
  // At least one line, so an empty label still takes one line's height.
  const int lines = qMax<qsizetype>(1, layoutFor(width - m.left() - m.right()).lines.size());
  // Example: 3 lines at a 19.5 px pitch give 58.5, rounded up to 59, plus the top and bottom
  // margins.
  const int height = static_cast<int>(std::ceil(lines * linePitch())) + m.top() + m.bottom();
  // The oldest width gives way (widths seen while a window is resized).
  heights_[nextHeight_] = {width, height};
  // Slots are reused round-robin, overwriting the oldest entry.
  nextHeight_ = (nextHeight_ + 1) % static_cast<int>(heights_.size());
  return height;
}

int ElidedLabel::naturalWidth() const {
  const QFontMetricsF fm(font());
  qreal widest = 0;
  for (QString line : text_.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.isEmpty()) continue;
    const qreal overhang = qMax<qreal>(0, -fm.rightBearing(line.back()));
    widest = qMax(widest, fm.horizontalAdvance(line) + overhang);
  }
  const QMargins m = contentsMargins();
  return static_cast<int>(std::ceil(widest)) + m.left() + m.right();
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  // The cap adds the horizontal margins, and the height is asked at the capped width so it counts
  // the wrapping there.
  const int w = qMin(naturalWidth(), 480 + m.left() + m.right());
  return QSize(w, heightForWidth(w));
}

QSize ElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  // Smallest useful size: one ellipsis wide and one line tall.
  return QSize(QFontMetrics(font()).horizontalAdvance(kEllipsis) + m.left() + m.right(),
               static_cast<int>(std::ceil(linePitch())) + m.top() + m.bottom());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect area = contentsRect();
  const Layout layout = layoutFor(area.width());
  const QFontMetricsF fm(font());
  const qreal pitch = linePitch();
  // Each line's glyphs are centred in its line box, as the extra height of a
  // taller line is shared above and below.
  const qreal inset = (pitch - (fm.ascent() + fm.descent())) / 2;
  p.setPen(palette().color(foregroundRole()));
  p.setFont(font());
  const Qt::Alignment h = alignment_ & Qt::AlignHorizontal_Mask;
  for (int i = 0; i < layout.lines.size(); ++i) {
    const qreal top = area.top() + i * pitch;
    // area.bottom() + 1 is the first pixel below the contents, so lines starting there or lower
    // are not drawn.
    if (top >= area.bottom() + 1) break;
    const QString& line = layout.lines[i];
    qreal x = area.left();
    const qreal advance = fm.horizontalAdvance(line);
    // Each line is centred or right-aligned by its own advance, so lines of a paragraph can start
    // at different x.
    if (h & Qt::AlignHCenter) x += (area.width() - advance) / 2;
    if (h & Qt::AlignRight) x += area.width() - advance;
    p.drawText(QPointF(x, top + inset + fm.ascent()), line);
  }
}

void ElidedLabel::changeEvent(QEvent* event) {
  // Margins are part of cached heights but not of the layout, which is keyed by content width; a
  // font change invalidates both.
  if (event->type() == QEvent::ContentsRectChange) dropHeights();
  if (event->type() == QEvent::FontChange) {
    dropLayout();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

}  // namespace kit
