/*
 * Builds the "更多" page: a scrolling list of menu rows from one static table, each a TapArea that
 * routes to its entry's path when tapped. The settings row alone carries an update dot; it starts
 * from the update controller's current state and then follows every state the controller
 * publishes. rowFor and showsUpdateDot let callers find a row by route and read the dot's state.
 */
#include "features/more/more_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/task_markers.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "services/app_update_controller.h"

namespace {

constexpr int kIconSize = 24;
constexpr int kTextIndent = 68;  // where the titles start; the dividers begin there too

struct MenuEntry {
  ink_icons::Kind icon;
  MorePage::Row row;
};

// The table is built once; its order is the order the rows appear on the page.
const QList<MenuEntry>& entries() {
  static const QList<MenuEntry> list = {
      {ink_icons::Kind::Book, {QStringLiteral("使用说明"), QStringLiteral("两分钟读懂这套方法"), QStringLiteral("/more/guide")}},
      {ink_icons::Kind::ClosedBook, {QStringLiteral("月索引"), QStringLiteral("一年的人生目录"), QStringLiteral("/more/month-index")}},
      {ink_icons::Kind::PagePlus, {QStringLiteral("附页"), QStringLiteral("记事的详情加页"), QStringLiteral("/more/appendix")}},
      {ink_icons::Kind::Magnifier,
       {QStringLiteral("全文搜索"), QStringLiteral("在所有记事、任务和附页里查找"), QStringLiteral("/more/search")}},
      {ink_icons::Kind::Flower, {QStringLiteral("价值观与目标"), QStringLiteral("生产力金字塔的底座"), QStringLiteral("/more/values")}},
      {ink_icons::Kind::Gear, {QStringLiteral("设置"), QStringLiteral("提醒、数据导出、检查更新"), QStringLiteral("/more/settings")}},
  };
  return list;
}

const QString kSettingsRoute = QStringLiteral("/more/settings");

// One menu row: icon, title (with the update dot when asked), subtitle, chevron.
TapArea* entry(ink_icons::Kind icon, const QString& route, const QString& subtitle, const QString& title, QWidget* parent,
               UpdateDot** dotOut = nullptr, bool showDot = false) {
  auto* row = new TapArea(parent);
  // The object name holds the route, which is how rowFor finds the row.
  row->setObjectName(QStringLiteral("moreRow:") + route);
  row->setMinimumHeight(64);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(20, 10, 16, 10);
  layout->setSpacing(0);

  auto* iconLabel = new QLabel(row);
  iconLabel->setFixedSize(kIconSize, kIconSize);
  iconLabel->setPixmap(ink_icons::pixmap(icon, theme::kSealRed, kIconSize, 2.0));
  layout->addWidget(iconLabel);
  // A spacer after the 20-pixel margin and 24-pixel icon makes titles start at 68: 68 - 20 - 24 =
  // 24.
  layout->addSpacing(kTextIndent - 20 - kIconSize);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(0);
  titleRow->addWidget(ink_text::label(title, 16, theme::kInk, row));
  // Only a caller that asks for a dot gets one, handed back through dotOut for later updates.
  if (dotOut) {
    titleRow->addSpacing(6);
    auto* dot = new UpdateDot(row);
    dot->setObjectName(QStringLiteral("updateDot"));
    dot->setVisible(showDot);
    titleRow->addWidget(dot, 0, Qt::AlignVCenter);
    *dotOut = dot;
  }
  titleRow->addStretch(1);
  texts->addLayout(titleRow);
  texts->addWidget(ink_text::label(subtitle, 12, theme::kFadedInk, row));
  layout->addLayout(texts, 1);

  auto* chevron = new QLabel(row);
  chevron->setPixmap(ink_icons::pixmap(ink_icons::Kind::ChevronRight, theme::kFadedInk, 20, 2.0));
  layout->addWidget(chevron);
  // Children ignore the mouse, so a click anywhere on the row reaches the TapArea.
  for (auto* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->setAccessibleName(title);
  row->setAccessibleDescription(subtitle);
  return row;
}

QWidget* indentedDivider(QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(kTextIndent, 0, 0, 0);
  layout->addWidget(theme::makeDivider(Qt::Horizontal, holder));
  return holder;
}

}  // namespace

const QList<MorePage::Row>& MorePage::rows() {
  // Copies the Row part of each entry once, in the same order.
  static const QList<Row> list = [] {
    QList<Row> out;
    for (const auto& e : entries()) out << e.row;
    return out;
  }();
  return list;
}

MorePage::MorePage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  auto* scroll = page_scaffold::barAndScroll(this, QStringLiteral("更多"), {});
  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 4, 0, 24);
  list->setSpacing(0);

  auto& controller = ctx_.container.read(appUpdateControllerProvider);
  // The dot's first visibility comes from the current state; later changes arrive through the
  // listener below.
  const bool hasUpdate = controller.state().hasUpdateInfo();
  bool first = true;
  for (const auto& e : entries()) {
    // A divider goes before every row but the first.
    if (!first) list->addWidget(indentedDivider(content));
    first = false;
    const bool isSettings = e.row.route == kSettingsRoute;
    TapArea* row = entry(e.icon, e.row.route, e.row.subtitle, e.row.title, content,
                         isSettings ? &settingsDot_ : nullptr, isSettings && hasUpdate);
    // The route is captured by value, so each row keeps its own destination.
    connect(row, &TapArea::tapped, this, [this, route = e.row.route] { ctx_.router.go(route); });
    list->addWidget(row);
  }
  list->addSpacing(32);
  // The method's source, named without its author.
  auto* credit = ink_text::label(QStringLiteral("灵感来源：《时间与人生管理》"), 12, theme::kFadedInk, content);
  credit->setObjectName(QStringLiteral("creditLine"));
  credit->setAlignment(Qt::AlignHCenter);
  list->addWidget(credit);
  list->addStretch(1);
  scroll->setWidget(content);

  // Only whether update information exists matters here.
  updates_ = controller.states().listen([this](const AppUpdateState& state) {
    // Guarded because the dot exists only when an entry uses the settings route.
    if (settingsDot_) settingsDot_->setVisible(state.hasUpdateInfo());
  });
}

QWidget* MorePage::rowFor(const QString& route) const {
  return findChild<QWidget*>(QStringLiteral("moreRow:") + route);
}

// isHidden reflects an explicit hide, so the answer holds even before the page is shown.
bool MorePage::showsUpdateDot() const { return settingsDot_ && !settingsDot_->isHidden(); }
