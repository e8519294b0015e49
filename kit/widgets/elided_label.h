#pragma once
// Plain text that wraps over at most N lines; when it does not fit, the last
// line shown ends in "…". Line breaks in the text start new lines. The text
// is never read as markup.
#include <array>
#include <utility>

#include <QString>
#include <QVector>
#include <QWidget>

namespace kit {

class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }

  // 0 means no limit.
  void setMaxLines(int lines);
  int maxLines() const { return maxLines_; }

  // Height of a line as a multiple of the font's pixel size (1.5 gives a
  // 13 px font 19.5 px lines); 0 uses the font's own line spacing.
  void setLineHeight(qreal factor);
  qreal lineHeight() const { return lineHeight_; }

  void setAlignment(Qt::Alignment alignment);  // horizontal part is used
  Qt::Alignment alignment() const { return alignment_; }

  // The lines as shown at `width` (the last one carrying "…" when cut), and
  // whether anything was cut. Exposed so owners and tests see what paints.
  QStringList linesForWidth(int width) const;
  bool isElidedAt(int width) const;
  bool isElided() const { return isElidedAt(contentsRect().width()); }

  // The width that shows every paragraph on one line, margins included:
  // the advance of the widest one plus what its last glyph's ink reaches
  // past it, since line breaking counts that overhang too.
  int naturalWidth() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // The natural width, at most 480 px: a label laid out by its hint alone
  // (in a dialog) wraps there rather than widening the window.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Layout {
    QStringList lines;
    bool elided = false;
  };
  Layout layoutFor(int width) const;
  Layout computeLayout(int width) const;
  void dropLayout() {
    cachedWidth_ = -1;
    dropHeights();
  }
  void dropHeights() {
    for (auto& known : heights_) known = {-1, 0};
  }
  qreal linePitch() const;

  QString text_;
  int maxLines_ = 0;
  qreal lineHeight_ = 0;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  // A list re-laid out asks every row for heightForWidth at the same width,
  // then paints at it: shaping the text once per width saves most of that.
  mutable int cachedWidth_ = -1;
  mutable Layout cachedLayout_;
  // Heights by width: a layout pass asks at a few widths (the size hint's,
  // the row's) over and over, and a day of rows asks it of every title. A
  // few slots in place: a hash table's first allocation is several times
  // the size of what it would hold, and a day has hundreds of titles.
  mutable std::array<std::pair<int, int>, 4> heights_{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
  mutable int nextHeight_ = 0;
};

}  // namespace kit
