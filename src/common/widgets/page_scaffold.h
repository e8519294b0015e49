#pragma once
// The pieces every page of the planner is built from, so that no page draws
// its own app bar, field or confirmation. A page reads top to bottom:
//
//   MyPage::MyPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
//     auto* scroll = page_scaffold::barAndScroll(this, QStringLiteral("账号详情"),
//                                                page_scaffold::back(ctx_.router));
//     auto* body = new QWidget;
//     auto* col = new QVBoxLayout(body);
//     col->addWidget(page_scaffold::sectionHeader(QStringLiteral("操作"), body));
//     auto* entry = page_scaffold::entryRow(QStringLiteral("退出登录"), QStringLiteral("本机数据保留，仅退出账号"), body);
//     connect(entry, &QPushButton::clicked, this, &MyPage::signOut);
//     col->addWidget(entry);
//     scroll->setWidget(body);
//   }
//
// The page is the app bar (a "‹" back button when the page can be left, and
// the title in the theme's serif app-bar face) over the body. Both sit in a
// column at most 720 wide, centred, on the paper background: the width the
// tab pages have beside the rail, for full-screen pages too. Questions go
// through ink_dialog::confirm (ink_dialog.h beside this file).
#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <functional>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QBoxLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;
namespace kit {
class Router;
}

namespace page_scaffold {

inline constexpr int kBodyMaxWidth = 720;

// A 40 px ink icon button of a page's header (day and week arrows, the
// week's way back): named by its tooltip, reached by Tab.
QToolButton* iconButton(ink_icons::Kind kind, const QString& name, const QString& tooltip, QWidget* parent);

// A page's or sheet's seal-red filled action, 40 px high, reached by Tab.
QPushButton* filledButton(const QString& text, QWidget* parent);

// The bottom row of a guided flow, added to `into`: "上一步" at the start and
// the filled "下一步" at the end, named `<prefix>Back` and `<prefix>Next`.
struct StepButtons {
  QPushButton* back = nullptr;
  QPushButton* next = nullptr;
};
StepButtons stepButtons(QBoxLayout* into, const QString& prefix, QWidget* parent);

// The bar: back button (named "backButton", accessible name "返回") when
// `onBack` is set, then the title (named "pageTitle").
QWidget* appBar(const QString& title, std::function<void()> onBack, QWidget* parent);
// The same bar with `middle` (a search field) where the title stands.
QWidget* appBar(QWidget* middle, std::function<void()> onBack, QWidget* parent);

// The trailing end of the bar of a page laid out by barPage() or
// barAndScroll(), where the page adds its actions (buttons, a saved label)
// in reading order.
QHBoxLayout* barActions(QWidget* page);

// Lays `page` out as the bar over a body column (capped and centred) and
// returns that column, to which the page adds its body.
QVBoxLayout* barPage(QWidget* page, const QString& title, std::function<void()> onBack);
QVBoxLayout* barPage(QWidget* page, QWidget* middle, std::function<void()> onBack);
// The same with a frameless, vertically scrolling body; the page hands its
// content to the area's setWidget().
QScrollArea* barAndScroll(QWidget* page, const QString& title, std::function<void()> onBack);
// A frameless, vertically scrolling area around `content`.
QScrollArea* scrollArea(QWidget* content, QWidget* parent);

// Where the back button leads: the page below, when there is one.
std::function<void()> back(kit::Router& router);
// The page below, or the "more" tab when the page was reached directly.
std::function<void()> backOrMore(kit::Router& router);

// A pane that shows only a small indeterminate progress line, centred.
QWidget* loadingPane(QWidget* parent);

// A plain-text, word-wrapping label (user text is never read as markup).
QLabel* plainLabel(const QString& text, QWidget* parent);

// A plain-text heading in the theme's serif face at `size` logical pixels.
QLabel* serifLabel(const QString& text, double size, QWidget* parent, const QColor& color = theme::kInk,
                   int weight = 600);
// A section's serif heading (16) with an optional control at its end
// ("添加约会"), over a divider: the sections of a page's body.
QWidget* sectionHeading(const QString& title, QWidget* trailing, QWidget* parent);

// A section's small header ("操作", "危险操作") in `color`.
QLabel* sectionHeader(const QString& text, QWidget* parent, const QColor& color = theme::kFadedInk);

// A field under its caption with an optional note below. The caption is the
// field's accessible name and follows setCaption().
class FieldBlock : public QWidget {
  Q_OBJECT
 public:
  FieldBlock(const QString& caption, QLineEdit* field, const QString& note, QWidget* parent);
  void setCaption(const QString& caption);
  void setNote(const QString& note);
  QLineEdit* field() const { return field_; }
  QLabel* caption() const { return caption_; }
  QLabel* note() const { return note_; }

 private:
  QLineEdit* field_;
  QLabel* caption_;
  QLabel* note_;
};

// A full-width entry of a list: an optional icon, the title and a line under
// it, in `color` (the line in faded ink for ink entries). A button, so Tab,
// Enter, Space and Press reach it; its accessible name is the title and its
// description the line.
QPushButton* entryRow(const QString& title, const QString& subtitle, QWidget* parent,
                      const QColor& color = theme::kInk, const QPixmap& icon = {});

}  // namespace page_scaffold
