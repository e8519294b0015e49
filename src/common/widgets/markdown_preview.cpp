#include "common/widgets/markdown_preview.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "common/theme/theme.h"
#include "engine/channel.h"
#include "kit/core/result.h"

namespace markdown_preview {

// The look of each element; sizes in logical pixels, line heights as
// multiples of the size (0: the font's own).
struct TextLook {
  QStringList families;
  double size;
  QColor color;
  int weight = 400;
  double lineHeight = 0;
};

struct InkMarkdownStyleSheet {
  TextLook paragraph;  // and list bullets
  double headingSizes[6];
  // Inline code and code blocks. A span cannot take a line height of its own
  // in a text document, so inline code lives with its paragraph's lines.
  TextLook code;
  QColor codeFill;
  TextLook quote;
  QColor link;
  QColor strikethrough;
  TextLook table;
  QColor ruleLine;     // code-block border, quote bar, horizontal rule, table borders
  double radius;
  double quoteBar;
  double blockSpacing;
  double blockPadding;
};

const InkMarkdownStyleSheet& inkMarkdownStyleSheet() {
  static const InkMarkdownStyleSheet sheet{
      .paragraph = {theme::bodyFamilies(), 15, theme::kInk, 400, 1.8},
      .headingSizes = {24, 21, 18, 16, 15, 14},
      .code = {{QStringLiteral("Menlo"), QStringLiteral("Courier"), QStringLiteral("monospace")}, 13.5, theme::kInk, 400, 0},
      .codeFill = theme::kRaisedPaper,
      .quote = {theme::bodyFamilies(), 14.5, theme::kFadedInk, 400, 1.7},
      .link = theme::kSealRed,
      .strikethrough = theme::kFadedInk,
      .table = {theme::bodyFamilies(), 13.5, theme::kInk, 400, 0},
      .ruleLine = theme::kRuleLine,
      .radius = 6,
      .quoteBar = 3,
      .blockSpacing = 8,
      .blockPadding = 8,
  };
  return sheet;
}

}  // namespace markdown_preview

namespace {

using markdown_preview::InkMarkdownStyleSheet;
using markdown_preview::TextLook;

// Shared with the ruled editor, so a switch of modes keeps the text in place.
constexpr double kSideInset = 20;
constexpr double kTopInset = 12;
constexpr double kBottomInset = 32;
// The empty text sits a little lower, like a hint in an empty field.
constexpr double kEmptyTopInset = 16;
constexpr double kEmptyBottomInset = 16;
constexpr double kEmptyTextSize = 15;
constexpr double kListIndent = 24;
constexpr double kTableCellPadding = 6;

void setSize(QTextCharFormat& format, double px) {
  if (std::abs(px - std::round(px)) < 0.01) {
    format.clearProperty(QTextFormat::FontPointSize);
    format.setProperty(QTextFormat::FontPixelSize, static_cast<int>(std::round(px)));
  } else {
    // Whole pixels only for pixel sizes; points at 96 dpi keep the half.
    format.clearProperty(QTextFormat::FontPixelSize);
    format.setFontPointSize(px * 72.0 / 96.0);
  }
}

void setLook(QTextCharFormat& format, const TextLook& look) {
  format.setFontFamilies(look.families);
  setSize(format, look.size);
  format.setForeground(look.color);
  format.setFontWeight(look.weight);
}

void setLineHeight(QTextBlockFormat& format, const TextLook& look) {
  if (look.lineHeight > 0) {
    // A fixed height puts the baseline at four fifths of the line, which
    // spreads the extra space above and below the glyphs.
    format.setLineHeight(look.size * look.lineHeight, QTextBlockFormat::FixedHeight);
  } else {
    format.setLineHeight(0, QTextBlockFormat::SingleHeight);
  }
}

enum class BlockKind { Paragraph, Heading, Code, Quote, Rule, TableCell };

BlockKind kindOf(const QTextBlock& block) {
  const QTextBlockFormat format = block.blockFormat();
  if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
    return BlockKind::Rule;
  if (format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage))
    return BlockKind::Code;
  if (format.headingLevel() > 0) return BlockKind::Heading;
  if (format.intProperty(QTextFormat::BlockQuoteLevel) > 0) return BlockKind::Quote;
  if (QTextCursor(block).currentTable()) return BlockKind::TableCell;
  return BlockKind::Paragraph;
}

// A run of blocks painted as one box under the text: a code block or a quote.
struct Backing {
  BlockKind kind;
  int first;
  int last;
};

// Restyles the imported document block by block and fragment by fragment,
// keeping what the Markdown said (bold, italic, links, code) and replacing
// what the importer guessed (sizes, colours, margins). Answers the boxes to
// paint under the text.
std::vector<Backing> styleDocument(QTextDocument& doc, const InkMarkdownStyleSheet& sheet) {
  std::vector<Backing> backings;
  QTextCursor cursor(&doc);
  cursor.beginEditBlock();
  // The importer can open a table cell with an empty paragraph (after a
  // task list, say), which would make its row twice as tall.
  for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) continue;
    for (int row = 0; row < table->rows(); ++row) {
      for (int column = 0; column < table->columns(); ++column) {
        const QTextTableCell cell = table->cellAt(row, column);
        QTextCursor start = cell.firstCursorPosition();
        if (start.block().length() == 1 && start.position() < cell.lastCursorPosition().position()) start.deleteChar();
      }
    }
  }
  std::vector<QTextBlock> blocks;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) blocks.push_back(b);
  std::vector<BlockKind> kinds;
  kinds.reserve(blocks.size());
  for (const QTextBlock& b : blocks) kinds.push_back(kindOf(b));

  // Qt collapses the margins of neighbouring blocks (the larger one counts),
  // so a box keeps its padding inside and a block's spacing outside only
  // when its margin holds both paddings.
  const double boxMargin = 2 * sheet.blockPadding + sheet.blockSpacing;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const QTextBlock& block = blocks[i];
    const BlockKind kind = kinds[i];
    const bool firstOfRun = i == 0 || kinds[i - 1] != kind;
    const bool lastOfRun = i + 1 == blocks.size() || kinds[i + 1] != kind;

    QTextBlockFormat bf = block.blockFormat();
    QTextCharFormat base;
    const int headingLevel = bf.headingLevel();
    const int quoteLevel = bf.intProperty(QTextFormat::BlockQuoteLevel);
    double above = 0;
    double below = sheet.blockSpacing;
    switch (kind) {
      case BlockKind::Heading: {
        const theme::TextStyle title = theme::serifTitleStyle(sheet.headingSizes[std::clamp(headingLevel, 1, 6) - 1]);
        setLook(base, {title.font().families(), double(title.font().pixelSize()), title.color(), title.font().weight(), 0});
        setLineHeight(bf, {});
        above = headingLevel <= 2 ? sheet.blockSpacing : 0;
        break;
      }
      case BlockKind::Code:
        setLook(base, sheet.code);
        base.setFontStyleHint(QFont::Monospace);
        base.setFontFixedPitch(true);
        setLineHeight(bf, {});
        bf.setLeftMargin(sheet.blockPadding + 4);
        bf.setRightMargin(sheet.blockPadding + 4);
        above = firstOfRun ? boxMargin : 0;
        below = lastOfRun ? boxMargin : 0;
        break;
      case BlockKind::Quote:
        setLook(base, sheet.quote);
        setLineHeight(bf, sheet.quote);
        bf.setLeftMargin(sheet.quoteBar + 12 + 16 * (quoteLevel - 1));
        bf.setRightMargin(12);
        above = firstOfRun ? boxMargin : 0;
        below = lastOfRun ? boxMargin : 0;
        break;
      case BlockKind::Rule:
        // A line 1 px tall filled in the rule-line colour, which Qt's own
        // rule then takes too. The rule property stays: Qt lays a table
        // that follows a rule out only while the block still has it.
        setLook(base, {sheet.paragraph.families, 1, sheet.ruleLine, 400, 0});
        bf.setLineHeight(1, QTextBlockFormat::FixedHeight);
        bf.setBackground(sheet.ruleLine);
        above = sheet.blockSpacing;
        below = 2 * sheet.blockSpacing;
        break;
      case BlockKind::TableCell:
        setLook(base, sheet.table);
        setLineHeight(bf, {});
        below = 0;
        break;
      case BlockKind::Paragraph:
        setLook(base, sheet.paragraph);
        setLineHeight(bf, sheet.paragraph);
        // Items of one list sit closer than paragraphs.
        if (QTextList* list = block.textList(); list && i + 1 < blocks.size() && blocks[i + 1].textList() == list)
          below = 2;
        break;
    }
    bf.setTopMargin(above);
    bf.setBottomMargin(below);
    // The importer carries a task item's check box on to the blocks after
    // the list; only list items have one.
    if (!block.textList()) bf.setMarker(QTextBlockFormat::MarkerType::NoMarker);
    cursor.setPosition(block.position());
    cursor.setBlockFormat(bf);
    // The check box of a task item is drawn in the block's own format, in
    // seal red; bullets and numbers take the ink of the widget.
    QTextCharFormat blockChar = base;
    if (bf.marker() != QTextBlockFormat::MarkerType::NoMarker) blockChar.setForeground(theme::kSealRed);
    cursor.setBlockCharFormat(blockChar);

    // Collected first: restyling a fragment may merge it with its neighbour.
    struct Span {
      int position;
      int length;
      QTextCharFormat format;
    };
    std::vector<Span> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || fragment.charFormat().isImageFormat()) continue;  // an image keeps its format
      const QTextCharFormat imported = fragment.charFormat();
      QTextCharFormat f = base;
      if (imported.fontItalic()) f.setFontItalic(true);
      if (imported.fontWeight() > QFont::Normal && kind != BlockKind::Heading) f.setFontWeight(700);
      if (imported.fontStrikeOut()) {
        f.setFontStrikeOut(true);
        f.setForeground(sheet.strikethrough);
      }
      if (imported.fontFixedPitch() && kind != BlockKind::Code) {
        const double size = f.hasProperty(QTextFormat::FontPixelSize) ? f.intProperty(QTextFormat::FontPixelSize)
                                                                      : f.fontPointSize() * 96.0 / 72.0;
        setLook(f, sheet.code);
        // Code in a heading keeps the heading's size; only body text shrinks.
        if (kind == BlockKind::Heading) setSize(f, size);
        f.setFontStyleHint(QFont::Monospace);
        f.setFontFixedPitch(true);
        f.setBackground(sheet.codeFill);
      }
      if (imported.isAnchor()) {
        f.setAnchor(true);
        f.setAnchorHref(imported.anchorHref());
        f.setForeground(sheet.link);
        f.setFontUnderline(true);
        f.setUnderlineColor(sheet.link);
      }
      fragments.push_back({fragment.position(), fragment.length(), f});
    }
    for (const Span& span : fragments) {
      cursor.setPosition(span.position);
      cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
      cursor.setCharFormat(span.format);
    }

    if ((kind == BlockKind::Code || kind == BlockKind::Quote) && firstOfRun)
      backings.push_back({kind, block.blockNumber(), block.blockNumber()});
    if ((kind == BlockKind::Code || kind == BlockKind::Quote) && !backings.empty()) backings.back().last = block.blockNumber();
  }

  // Tables: rule-line borders, collapsed, with some room in each cell.
  for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) continue;
    QTextTableFormat tf = table->format();
    tf.setBorder(1);
    tf.setBorderBrush(sheet.ruleLine);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderCollapse(true);
    tf.setCellSpacing(0);
    tf.setCellPadding(kTableCellPadding);
    tf.setTopMargin(sheet.blockSpacing);
    tf.setBottomMargin(sheet.blockSpacing);
    tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    table->setFormat(tf);
    // The head row in bold.
    for (int column = 0; column < table->columns(); ++column) {
      const QTextTableCell head = table->cellAt(0, column);
      QTextCursor c = head.firstCursorPosition();
      c.setPosition(head.lastCursorPosition().position(), QTextCursor::KeepAnchor);
      QTextCharFormat bold;
      bold.setFontWeight(700);
      c.mergeCharFormat(bold);
    }
  }

  QTextFrameFormat root = doc.rootFrame()->frameFormat();
  root.setLeftMargin(kSideInset);
  root.setRightMargin(kSideInset);
  root.setTopMargin(kTopInset);
  root.setBottomMargin(kBottomInset);
  doc.rootFrame()->setFrameFormat(root);
  cursor.endEditBlock();
  return backings;
}

bool opensOutside(const QString& target) {
  const QUrl url(target, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme();  // QUrl lowercases the scheme
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// The document view: no selection, links by mouse and keyboard, the boxes
// of code blocks and quotes painted under the text (a block's own fill has
// no border and no rounded corners), and a focus ring while the keyboard
// is on it.
class InkBrowser final : public QTextBrowser {
 public:
  explicit InkBrowser(std::function<void(const QString&)> onLink, QWidget* parent)
      : QTextBrowser(parent), onLink_(std::move(onLink)) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    theme::setRole(this, "markdownPreview");
    // Bullets and numbers of lists are drawn in the widget's text colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Text, theme::kInk);
    pal.setColor(QPalette::Base, theme::kPaper);
    setPalette(pal);
    document()->setDocumentMargin(0);
    document()->setIndentWidth(kListIndent);
  }

  void setBackings(std::vector<Backing> backings) {
    backings_ = std::move(backings);
    viewport()->update();
  }

  // Nothing is fetched for an image: the text comes from synced notes, and
  // a target must not make the program read a file from the disk.
  QVariant loadResource(int, const QUrl&) override { return {}; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    pressedTarget_ = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    QTextBrowser::mousePressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // The raw target of the link, as written: anchorClicked() would hand
    // over a parsed URL, and parsing lowercases the host (the uuid).
    const QString target = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    const bool tapped = !target.isEmpty() && target == pressedTarget_;
    pressedTarget_.clear();
    QTextBrowser::mouseReleaseEvent(event);
    if (tapped) onLink_(target);
  }

  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      if (const QString target = focusedTarget(); !target.isEmpty()) {
        event->accept();
        onLink_(target);
        return;
      }
    }
    QTextBrowser::keyPressEvent(event);
  }

  // The ring shows while the keyboard brought the focus here; a window
  // that comes back to the front keeps what it had.
  void focusInEvent(QFocusEvent* event) override {
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
      keyboardFocus_ = true;
    } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      keyboardFocus_ = false;
    }
    QTextBrowser::focusInEvent(event);
    viewport()->update();
  }

  void focusOutEvent(QFocusEvent* event) override {
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) keyboardFocus_ = false;
    QTextBrowser::focusOutEvent(event);
    viewport()->update();
  }

  void paintEvent(QPaintEvent* event) override {
    {
      QPainter p(viewport());
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
      paintUnderText(p);
    }
    QTextBrowser::paintEvent(event);
    if (keyboardFocus_ && hasFocus() && focusedTarget().isEmpty()) {
      QPainter p(viewport());
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(theme::kSealRed, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(viewport()->rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
  }

 private:
  // The target of the link Tab moved to, if any: the keyboard selects the
  // whole link, so the character after the selection start belongs to it.
  QString focusedTarget() const {
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) return {};
    QTextCursor probe(document());
    probe.setPosition(c.selectionStart() + 1);
    const QTextCharFormat f = probe.charFormat();
    return f.isAnchor() ? f.anchorHref() : QString();
  }

  void paintUnderText(QPainter& p) {
    const InkMarkdownStyleSheet& sheet = markdown_preview::inkMarkdownStyleSheet();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const double left = kSideInset;
    const double right = document()->textWidth() - kSideInset;
    for (const Backing& backing : backings_) {
      const QTextBlock first = document()->findBlockByNumber(backing.first);
      const QTextBlock last = document()->findBlockByNumber(backing.last);
      if (!first.isValid() || !last.isValid()) continue;
      const double top = layout->blockBoundingRect(first).top() - sheet.blockPadding;
      const double bottom = layout->blockBoundingRect(last).bottom() + sheet.blockPadding;
      const QRectF area(left, top, right - left, bottom - top);
      QPainterPath shape;
      shape.addRoundedRect(area, sheet.radius, sheet.radius);
      p.fillPath(shape, sheet.codeFill);
      if (backing.kind == BlockKind::Code) {
        p.setPen(QPen(sheet.ruleLine, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), sheet.radius, sheet.radius);
      } else {
        // The bar follows the rounded left edge.
        p.save();
        p.setClipPath(shape);
        p.fillRect(QRectF(area.left(), area.top(), sheet.quoteBar, area.height()), sheet.ruleLine);
        p.restore();
      }
    }
  }

  std::function<void(const QString&)> onLink_;
  QString pressedTarget_;
  std::vector<Backing> backings_;
  bool keyboardFocus_ = false;
};

}  // namespace

MarkdownPreview::MarkdownPreview(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new InkBrowser([this](const QString& target) { openLink(target); }, this);
  view_->setAccessibleName(QStringLiteral("正文预览"));
  layout->addWidget(view_);
  setFocusProxy(view_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  render();
}

void MarkdownPreview::setMarkdown(const QString& markdown) {
  if (markdown == markdown_ && !view_->document()->isEmpty()) return;
  markdown_ = markdown;
  render();
}

void MarkdownPreview::setEmptyText(const QString& text) {
  emptyText_ = text;
  if (markdown_.trimmed().isEmpty()) render();
}

void MarkdownPreview::setOnAppendixLink(std::function<void(const QString&)> onAppendixLink) {
  onAppendixLink_ = std::move(onAppendixLink);
}

void MarkdownPreview::render() {
  auto* browser = static_cast<InkBrowser*>(view_);
  QTextDocument* doc = browser->document();
  if (markdown_.trimmed().isEmpty()) {
    doc->setPlainText(emptyText_);
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    QTextCharFormat f;
    setLook(f, {theme::bodyFamilies(), kEmptyTextSize, theme::kFadedInk, 400, 0});
    all.setCharFormat(f);
    all.setBlockCharFormat(f);
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    root.setLeftMargin(kSideInset);
    root.setRightMargin(kSideInset);
    root.setTopMargin(kEmptyTopInset);
    root.setBottomMargin(kEmptyBottomInset);
    doc->rootFrame()->setFrameFormat(root);
    browser->setBackings({});
    return;
  }
  doc->setMarkdown(markdown_, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                               QTextDocument::MarkdownNoHTML));
  browser->setBackings(styleDocument(*doc, markdown_preview::inkMarkdownStyleSheet()));
}

void MarkdownPreview::openLink(const QString& target) {
  // Run from the event loop, not inside the tap: the callback may close the
  // page, and with it this preview.
  QTimer::singleShot(0, this, [this, target] {
    if (target.isEmpty()) return;
    static const QString kAppendix = QStringLiteral("appendix://");
    if (target.startsWith(kAppendix)) {
      if (!onAppendixLink_) return;
      try {
        auto callback = onAppendixLink_;
        callback(target.mid(kAppendix.size()));
      } catch (...) {
        // The editors report their own failures; a throw must not end the program.
      }
      return;
    }
    if (!opensOutside(target)) return;
    // A refused or failed opening says nothing, as a link that does not parse.
    kit::onSettled(engine::channel(QStringLiteral("url_launcher")).invoke(QStringLiteral("launch"), QVariantMap{{QStringLiteral("url"), target}}),
                   this, [](const kit::Result<QVariant>&) {});
  });
}
