/*
 * Builds one scrolling page of fixed guide text. The constructor fills a content widget in reading
 * order with an intro card, numbered section titles, prose blocks, a pyramid widget, four paper
 * cards and a footer, then hands it to the scroll area that page_scaffold puts under the bar. Each
 * helper in the anonymous namespace builds a new widget under the parent it is given. Prose goes
 * through paragraphsHtml, so blank lines become paragraphs and single breaks become line breaks.
 * The pyramid places its bars by hand in resizeEvent rather than through a layout. Nothing is read
 * from or written to the store.
 */
#include "features/guide/guide_page.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/task_markers.h"
#include "kit/router/router.h"

namespace {

// The prose type size, which also sets the fixed line pitch in paragraphsHtml: 14.5 × 1.8 = 26.1,
// rounded to 26 px.
constexpr double kBodySize = 14.5;
// Left and right padding of the content column. Every card and the pyramid get the width that is
// left between these margins.
constexpr int kSideMargin = 20;
// Width of the mark column in card rows. The priority letter boxes are squares of this same size,
// so each letter box fills its column exactly.
constexpr int kMarkColumn = 28;

// Guide texts are fixed, but they go through the escaper anyway so a stray
// "<" in a later edit can never turn into markup. Blank lines separate
// paragraphs; single line breaks keep numbered items on their own lines.
QString paragraphsHtml(const QString& text, const QColor& color) {
  QStringList blocks;
  // Splits on exactly two newlines. With three in a row the next paragraph starts with an empty
  // line, which renders as a leading <br/>.
  const QStringList paragraphs = text.split(QStringLiteral("\n\n"));
  // Each paragraph except the last gets a 10 px bottom margin, so the label ends flush with its
  // last line. Three paragraphs get margins of 10, 10 and 0.
  for (int i = 0; i < paragraphs.size(); ++i) {
    QStringList lines = paragraphs[i].split(QLatin1Char('\n'));
    // Each line is escaped before the lines are joined with <br/>, so the break tags added here
    // are not escaped themselves.
    for (QString& line : lines) line = line.toHtmlEscaped();
    // A fixed line pitch of 1.8 times the type size; Qt's proportional
    // heights multiply the font's own (already generous) CJK line spacing.
    blocks << QStringLiteral("<p style=\"line-height:%1px; margin-top:0px; margin-bottom:%2px; color:%3;\">%4</p>")
                  .arg(qRound(kBodySize * 1.8))
                  .arg(i + 1 < paragraphs.size() ? 10 : 0)
                  .arg(color.name(), lines.join(QStringLiteral("<br/>")));
  }
  // The paragraphs are joined with no separator. The space between them comes only from each <p>'s
  // own bottom margin.
  return blocks.join(QString());
}

// A block of guide prose: ink at 14.5 with a line height of 1.8.
QLabel* body(const QString& text, QWidget* parent, const QColor& color = theme::kInk) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("guideBody"));
  // Rich text is needed for the per-paragraph line-height. Word wrap lets the block follow the
  // width of the page.
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  // Keeps the unescaped source text beside the HTML that the label displays.
  label->setProperty("plainText", text);
  ink_text::style(label, kBodySize, color);
  label->setText(paragraphsHtml(text, color));
  return label;
}

// A wrapped label in one style, weight 400 unless given. Unlike body(), its text is not split into
// paragraphs by paragraphsHtml.
QLabel* plain(const QString& text, double px, const QColor& color, QWidget* parent, int weight = 400) {
  auto* label = ink_text::label(text, px, color, parent, weight);
  label->setWordWrap(true);
  return label;
}

// Section title: serif 18 bold, then a thin rule that fills the line; more
// air above than below so each section starts visibly.
QWidget* sectionTitle(const QString& text, QWidget* parent) {
  auto* holder = new QWidget(parent);
  holder->setObjectName(QStringLiteral("guideSectionTitle"));
  holder->setProperty("plainText", text);
  auto* row = new QHBoxLayout(holder);
  // Top margin of 22 and bottom margin of 4.
  row->setContentsMargins(0, 22, 0, 4);
  row->setSpacing(10);
  row->addWidget(page_scaffold::serifLabel(text, 18, holder, theme::kInk, 700));
  // Stretch 1 gives the divider all the width the title leaves, and AlignVCenter sets it at the
  // title's middle.
  row->addWidget(theme::makeDivider(Qt::Horizontal, holder), 1, Qt::AlignVCenter);
  return holder;
}

// The framed paper box of the four cards, with a faint shadow.
QFrame* paperCard(QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("guidePaperCard"));
  theme::setRole(card, "paperCard");
  // The effect is created as a child of the card, and setGraphicsEffect below makes the card its
  // owner.
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setColor(QColor(0, 0, 0, 0x14));
  shadow->setOffset(1, 2);
  shadow->setBlurRadius(3);
  card->setGraphicsEffect(shadow);
  // The layout is installed here, so callers add rows through card->layout(). Its 12 px spacing
  // separates the rows.
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(12);
  return card;
}

// The opening card holds two prose blocks. It uses the plainer "card" role rather than paperCard,
// so it has no shadow.
QWidget* intro(QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("guideIntro"));
  theme::setRole(card, "card");
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(8);
  col->addWidget(body(QStringLiteral("Tavrin 的计划方法，来自一本讲时间与人生管理的经典著作，以及依它设计、流行了三十年的纸质计划本。"
                                     "它不只是待办清单：待办清单帮你记住要做什么，这套方法帮你想清楚什么值得做、先做哪个。"),
                      card));
  col->addWidget(body(QStringLiteral("花两分钟读完这页，你就知道怎么用了。"), card));
  return card;
}

// The four layers of the pyramid, each bar as wide as its share of the width.
class Pyramid : public QWidget {
 public:
  // With four bars the widget is 4 × 54 + 3 × 6 = 234 px tall. That is both its size hint and the
  // minimum height set below.
  static constexpr int kBarHeight = 54;
  static constexpr int kGap = 6;

  explicit Pyramid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("guidePyramid"));
    struct Layer {
      const char16_t* title;
      const char16_t* subtitle;
      // A fraction of the widget's width. It is stored on each bar as widthFactor so that
      // resizeEvent can read it.
      double width;
    };
    // Listed from top to bottom. The widths grow from 0.5 to 1.0, so the stack narrows as it goes
    // up.
    static const Layer layers[] = {
        {u"每日任务", u"今天做的每件事", 0.5},
        {u"中期目标", u"几周到几个月", 0.66},
        {u"长期目标", u"一年以上的方向", 0.82},
        {u"治理价值观", u"我这一生什么最重要", 1.0},
    };
    for (const Layer& layer : layers) {
      // Only the full-width layer counts as the base. It gets a title and subtitle in paper
      // colour, its subtitle at 85% opacity, and a true "base" property.
      const bool base = layer.width >= 1.0;
      auto* bar = new QFrame(this);
      bar->setObjectName(QStringLiteral("pyramidBar"));
      bar->setProperty("widthFactor", layer.width);
      bar->setProperty("base", base);
      theme::setRole(bar, "pyramidBar");
      auto* col = new QVBoxLayout(bar);
      col->setContentsMargins(8, 6, 8, 6);
      col->setSpacing(1);
      QColor subtitleColor = base ? theme::kPaper : theme::kFadedInk;
      if (base) subtitleColor.setAlphaF(0.85);
      auto* title = page_scaffold::serifLabel(QString::fromUtf16(layer.title), 15, bar, base ? theme::kPaper : theme::kInk, 700);
      auto* subtitle = ink_text::label(QString::fromUtf16(layer.subtitle), 12, subtitleColor, bar);
      title->setAlignment(Qt::AlignHCenter);
      subtitle->setAlignment(Qt::AlignHCenter);
      col->addWidget(title);
      col->addWidget(subtitle);
      // The order in bars_ is the order resizeEvent stacks the bars from the top.
      bars_ << bar;
    }
    // The bars are not in a layout, so the widget states its own minimum height. Without it the
    // parent layout could shrink the widget and clip the lower bars.
    setMinimumHeight(sizeHint().height());
  }

  // The width of 240 is only a hint; the column layout stretches the pyramid to the content width.
  QSize sizeHint() const override {
    return {240, static_cast<int>(bars_.size()) * kBarHeight + (static_cast<int>(bars_.size()) - 1) * kGap};
  }

 protected:
  // Each bar is centred horizontally. On a 300 px widget the 0.5 bar is 150 wide at x 75 and the
  // 0.66 bar is 198 wide at x 51. Each bar sits 60 px below the one before.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    int y = 0;
    for (QFrame* bar : bars_) {
      const int w = qRound(width() * bar->property("widthFactor").toDouble());
      bar->setGeometry((width() - w) / 2, y, w, kBarHeight);
      y += kBarHeight + kGap;
    }
  }

 private:
  QList<QFrame*> bars_;
};

// A row of a card: a mark in a fixed column, a semibold label and an
// explanation in faded ink.
QWidget* markRow(QWidget* mark, const QString& label, const QString& explanation, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* column = new QWidget(row);
  // The fixed column keeps the labels aligned across rows whatever width each mark has.
  column->setFixedWidth(kMarkColumn);
  auto* columnLayout = new QHBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  // The mark is reparented here, so callers may create it with no parent, as the cards do.
  mark->setParent(column);
  columnLayout->addWidget(mark, 0, Qt::AlignCenter);
  layout->addWidget(column);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  texts->addWidget(plain(label, 14.5, theme::kInk, row, 600));
  texts->addWidget(plain(explanation, 13, theme::kFadedInk, row));
  // Stretch 1 gives the two text lines all the width left of the row.
  layout->addLayout(texts, 1);
  return row;
}

QWidget* priorityCard(QWidget* parent) {
  auto* card = paperCard(parent);
  card->setProperty("guideCard", QStringLiteral("priority"));
  struct Item {
    const char16_t* letter;
    const char16_t* label;
    const char16_t* explanation;
  };
  static const Item items[] = {
      {u"A", u"今天必须做", u"不做会有严重后果"},
      {u"B", u"今天应该做", u"重要，但可以缓一口气"},
      {u"C", u"今天可以做", u"做了更好，不做也行"},
  };
  for (const Item& item : items) {
    // Created without a parent; markRow moves it into its mark column.
    auto* box = page_scaffold::serifLabel(QString::fromUtf16(item.letter), 15, nullptr, theme::kSealRed, 700);
    box->setFixedSize(kMarkColumn, kMarkColumn);
    box->setAlignment(Qt::AlignCenter);
    theme::setRole(box, "letterBox");
    card->layout()->addWidget(
        markRow(box, QString::fromUtf16(item.label), QString::fromUtf16(item.explanation), card));
  }
  // A closing note under the three letter rows, in faded ink.
  card->layout()->addWidget(plain(QStringLiteral("同级再用数字排序：A1 是今天的头等大事"), 13, theme::kFadedInk, card));
  return card;
}

QWidget* symbolCard(QWidget* parent) {
  auto* card = paperCard(parent);
  card->setProperty("guideCard", QStringLiteral("symbol"));
  struct Item {
    const char16_t* symbol;
    // Only the first symbol is drawn in ochre; the others use faded ink.
    bool ochre;
    const char16_t* label;
    const char16_t* explanation;
  };
  static const Item items[] = {
      {u"✓", true, u"完成", u"Tavrin，今日毕"},
      {u"→", false, u"顺延", u"挪到未来某天，App 会自动把它排进那天"},
      {u"✗", false, u"取消", u"想清楚了不做，也是一种交代"},
  };
  for (const Item& item : items) {
    auto* symbol = ink_text::label(QString::fromUtf16(item.symbol), 20, item.ochre ? theme::kOchre : theme::kFadedInk,
                                   nullptr, 700);
    symbol->setAlignment(Qt::AlignCenter);
    card->layout()->addWidget(
        markRow(symbol, QString::fromUtf16(item.label), QString::fromUtf16(item.explanation), card));
  }
  return card;
}

QWidget* importanceCard(QWidget* parent) {
  auto* card = paperCard(parent);
  card->setProperty("guideCard", QStringLiteral("importance"));
  // Both markers are built at size 14 with no parent; markRow reparents them into its mark column.
  card->layout()->addWidget(markRow(new GoalFlag(14), QStringLiteral("小旗"),
                                    QStringLiteral("挂靠了某个目标——它在为你说重要的事出力"), card));
  card->layout()->addWidget(markRow(new RockSeal(14, false, false), QStringLiteral("石印"),
                                    QStringLiteral("本周大石头——这周非做不可的几件事之一"), card));
  return card;
}

QWidget* flowCard(QWidget* parent) {
  auto* card = paperCard(parent);
  card->setProperty("guideCard", QStringLiteral("flow"));
  struct Item {
    const char16_t* time;
    const char16_t* text;
  };
  static const Item items[] = {
      {u"早晨", u"10 分钟晨间计划：处置昨日 → 看周计划 → 标优先级"},
      {u"白天", u"按 A1 → A2 → B1 顺序做事；随手记进每日记事"},
      {u"傍晚", u"给每件事一个交代：✓ 完成、→ 顺延、✗ 取消"},
      {u"周日", u"周计划：回顾本周，写下周计划"},
  };
  for (const Item& item : items) {
    auto* row = new QWidget(card);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* tag = page_scaffold::serifLabel(QString::fromUtf16(item.time), 13, row, theme::kSealRed, 700);
    // A fixed 44 × 24 tag keeps the text column at the same x in every row.
    tag->setFixedSize(44, 24);
    tag->setAlignment(Qt::AlignCenter);
    theme::setRole(tag, "timeTag");
    // AlignTop keeps the tag beside the first line when the text wraps.
    layout->addWidget(tag, 0, Qt::AlignTop);
    layout->addWidget(plain(QString::fromUtf16(item.text), 14, theme::kInk, row), 1);
    card->layout()->addWidget(row);
  }
  return card;
}

QWidget* footer(QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* col = new QVBoxLayout(holder);
  col->setContentsMargins(0, 24, 0, 8);
  col->setSpacing(6);
  col->addWidget(theme::makeDivider(Qt::Horizontal, holder));
  col->addSpacing(12);
  // Two closing lines, each a centred serif label in faded ink.
  for (const QString& line : {QStringLiteral("方法只有用起来才有用。"), QStringLiteral("从今天的第一个 A1 开始。")}) {
    auto* label = page_scaffold::serifLabel(line, 15, holder, theme::kFadedInk, 400);
    label->setAlignment(Qt::AlignHCenter);
    col->addWidget(label);
  }
  return holder;
}

}  // namespace

GuidePage::GuidePage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  // barAndScroll builds the bar with a back or more action from the router and returns the scroll
  // area that will hold the content.
  scroll_ = page_scaffold::barAndScroll(this, QStringLiteral("使用说明"), page_scaffold::backOrMore(ctx_.router));
  // Created without a parent. setWidget at the end gives it to the scroll area.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("guideContent"));
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(kSideMargin, 16, kSideMargin, 32);
  list->setSpacing(12);

  list->addWidget(intro(content));
  list->addWidget(sectionTitle(QStringLiteral("一、先想清楚：什么对你最重要"), content));
  list->addWidget(body(QStringLiteral("这套方法的核心是一座「生产力金字塔」——你做的每件事，最好都能向上追溯到你认定的人生要事："),
                       content));
  list->addWidget(new Pyramid(content));
  list->addWidget(body(QStringLiteral("在「更多 → 价值观与目标」里写下 5~10 条你最看重的东西（健康、家庭、专业成长……），再为它们设立目标。"
                                      "之后添加任务时可以挂靠目标——不挂也行，但挂了之后你就能回答那个根本问题：我的时间，花在我说重要的事情上了吗？"),
                       content));
  list->addWidget(sectionTitle(QStringLiteral("二、每天早晨：10 分钟计划"), content));
  list->addWidget(body(QStringLiteral("每天找一段不被打扰的时间（建议早晨），点开「今日」页顶部的晨间计划，四步走完：\n\n"
                                      "① 处置昨天没做完的事——顺延、或干脆取消\n"
                                      "② 看一眼本周计划——今天要为哪件推进？\n"
                                      "③ 从待安排任务里挑出今天要做的\n"
                                      "④ 给每件事标优先级"),
                       content));
  list->addWidget(priorityCard(content));
  list->addWidget(body(QStringLiteral("然后严格按 A1 → A2 → B1 的顺序做。一天结束时每件事都该有个交代，三个符号就够了："), content));
  list->addWidget(symbolCard(content));
  list->addWidget(sectionTitle(QStringLiteral("三、紧急与重要，是两回事"), content));
  list->addWidget(body(QStringLiteral("A/B/C 排的是紧急——今天先做哪个、后做哪个，只管当天的执行顺序。\n\n"
                                      "重要是另一个维度：一件事挂靠了目标，或被立为本周大石头，它就连着你说过最重要的东西。任务行上有两个安静的记号："),
                       content));
  list->addWidget(importanceCard(content));
  list->addWidget(body(QStringLiteral("最值得盯的是「C + 小旗」：重要但不紧急，最容易被眼前的急事挤掉。"
                                      "不用自己惦记——周觉察卡会替你盯着，一周结束时看看这些事是被推进了，还是被牺牲了。"),
                       content));
  list->addWidget(sectionTitle(QStringLiteral("四、每周日晚：写下周计划"), content));
  list->addWidget(body(QStringLiteral("「本周」页是任务的上游。每周花几分钟做周计划：回顾上周的计划与复盘，再用一段文字随意写下这周想做的事——不用逐条建任务。\n\n"
                                      "每天晨间计划时，App 会把本周计划摆在你面前，从里面挑出当天要做的，再建成任务。周末再写一段周复盘。"),
                       content));
  list->addWidget(sectionTitle(QStringLiteral("五、随手记，月索引帮你找回来"), content));
  list->addWidget(body(QStringLiteral("会议要点、灵感、承诺过的事……全部记进当天的「每日记事」，只记这一处，不散落。\n\n"
                                      "写到重要内容时，点「登记到月索引」留一行摘要。月索引就像一本日记的目录：某天想找「上个月和谁敲定了什么」，先翻索引、再跳回原文。"
                                      "配合全文搜索，多年的记录都能一秒找回。"),
                       content));
  list->addWidget(sectionTitle(QStringLiteral("六、没想好哪天做的事，放进待安排任务"), content));
  list->addWidget(body(QStringLiteral("不是每件事都要立刻排进日程。暂时没想好哪天做的，丢进底栏「待办」里蓄着；做每日和每周计划时，App 会提醒你从里面挑。"
                                      "躺了 30 天还没动的事，它会提醒你：排个日子，或干脆放手。"),
                       content));
  list->addWidget(sectionTitle(QStringLiteral("七、一天的完整节奏"), content));
  list->addWidget(flowCard(content));
  list->addWidget(sectionTitle(QStringLiteral("八、你的数据放在哪"), content));
  list->addWidget(body(QStringLiteral("「Tavrin」本地优先：所有数据首先保存在你自己的设备上，不注册、不联网也能使用全部功能。\n\n"
                                      "登录云同步只是为了让多台设备保持一致；在设置里开启端到端加密后，云端保存的只是密文，服务器也无法读取你的内容。"),
                       content));
  list->addWidget(footer(content));
  // The stretch keeps the content packed at the top when the viewport is taller than the page.
  list->addStretch(1);

  // Called after the layout is filled. QScrollArea needs the widget's layout in place before
  // setWidget, or the widget does not show.
  scroll_->setWidget(content);
}
