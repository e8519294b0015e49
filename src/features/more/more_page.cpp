#include "features/more/more_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/task_markers.h"
#include "features/more/page_bar.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "services/app_update_controller.h"

namespace {

enum class Icon { OpenBook, ClosedBook, PagePlus, Magnifier, Flower, Gear };

constexpr int kIconSize = 24;
constexpr int kTextIndent = 68;  // where the titles start; the dividers begin there too

// Line icons on a 24 x 24 grid, stroked like the rest of the planner's icons.
QPixmap menuIcon(Icon kind, const QColor& color, int size, qreal dpr) {
  if (kind == Icon::OpenBook) return ink_icons::pixmap(ink_icons::Kind::Book, color, size, dpr);
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 24.0, size / 24.0);
  p.setPen(QPen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (kind) {
    case Icon::ClosedBook:
      p.drawRoundedRect(QRectF(5, 3, 14, 18), 1.5, 1.5);
      p.drawLine(QPointF(8, 3), QPointF(8, 21));
      p.drawLine(QPointF(11, 8), QPointF(16, 8));
      break;
    case Icon::PagePlus: {
      QPainterPath page;
      page.moveTo(6, 3);
      page.lineTo(14, 3);
      page.lineTo(19, 8);
      page.lineTo(19, 21);
      page.lineTo(6, 21);
      page.closeSubpath();
      p.drawPath(page);
      p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
      p.drawLine(QPointF(12.5, 11.5), QPointF(12.5, 17.5));
      p.drawLine(QPointF(9.5, 14.5), QPointF(15.5, 14.5));
      break;
    }
    case Icon::Magnifier:
      p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
      p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
      break;
    case Icon::Flower:
      for (int i = 0; i < 5; ++i) {
        p.save();
        p.translate(12, 10);
        p.rotate(i * 72.0);
        p.drawEllipse(QRectF(-2.4, -7.5, 4.8, 6));
        p.restore();
      }
      p.drawEllipse(QPointF(12, 10), 1.6, 1.6);
      p.drawLine(QPointF(12, 15.5), QPointF(12, 21.5));
      break;
    case Icon::Gear: {
      p.drawEllipse(QPointF(12, 12), 3, 3);
      for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(12, 12);
        p.rotate(i * 45.0);
        p.drawLine(QPointF(0, -6.5), QPointF(0, -9));
        p.restore();
      }
      p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
      break;
    }
    case Icon::OpenBook:
      break;
  }
  return pm;
}

struct MenuEntry {
  Icon icon;
  MorePage::Row row;
};

const QList<MenuEntry>& entries() {
  static const QList<MenuEntry> list = {
      {Icon::OpenBook, {QStringLiteral("使用说明"), QStringLiteral("两分钟读懂这套方法"), QStringLiteral("/more/guide")}},
      {Icon::ClosedBook, {QStringLiteral("月索引"), QStringLiteral("一年的人生目录"), QStringLiteral("/more/month-index")}},
      {Icon::PagePlus, {QStringLiteral("附页"), QStringLiteral("记事的详情加页"), QStringLiteral("/more/appendix")}},
      {Icon::Magnifier,
       {QStringLiteral("全文搜索"), QStringLiteral("在所有记事、任务和附页里查找"), QStringLiteral("/more/search")}},
      {Icon::Flower, {QStringLiteral("价值观与目标"), QStringLiteral("生产力金字塔的底座"), QStringLiteral("/more/values")}},
      {Icon::Gear, {QStringLiteral("设置"), QStringLiteral("提醒、数据导出、检查更新"), QStringLiteral("/more/settings")}},
  };
  return list;
}

const QString kSettingsRoute = QStringLiteral("/more/settings");

// One menu row: icon, title (with the update dot when asked), subtitle, chevron.
TapArea* entry(Icon icon, const QString& route, const QString& subtitle, const QString& title, QWidget* parent,
               UpdateDot** dotOut = nullptr, bool showDot = false) {
  auto* row = new TapArea(parent);
  row->setObjectName(QStringLiteral("moreRow:") + route);
  row->setMinimumHeight(64);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(20, 10, 16, 10);
  layout->setSpacing(0);

  auto* iconLabel = new QLabel(row);
  iconLabel->setFixedSize(kIconSize, kIconSize);
  iconLabel->setPixmap(menuIcon(icon, theme::kSealRed, kIconSize, 2.0));
  layout->addWidget(iconLabel);
  layout->addSpacing(kTextIndent - 20 - kIconSize);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(0);
  titleRow->addWidget(ink_text::label(title, 16, theme::kInk, row));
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
  for (auto* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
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
  static const QList<Row> list = [] {
    QList<Row> out;
    for (const auto& e : entries()) out << e.row;
    return out;
  }();
  return list;
}

MorePage::MorePage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setAutoFillBackground(true);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(page_bar::make(QStringLiteral("更多"), {}, this));

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 4, 0, 24);
  list->setSpacing(0);

  auto& controller = ctx_.container.read(appUpdateControllerProvider);
  const bool hasUpdate = controller.state().hasUpdateInfo();
  bool first = true;
  for (const auto& e : entries()) {
    if (!first) list->addWidget(indentedDivider(content));
    first = false;
    const bool isSettings = e.row.route == kSettingsRoute;
    TapArea* row = entry(e.icon, e.row.route, e.row.subtitle, e.row.title, content,
                         isSettings ? &settingsDot_ : nullptr, isSettings && hasUpdate);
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
  col->addWidget(scroll, 1);

  // Only whether update information exists matters here.
  updates_ = controller.states().listen([this](const AppUpdateState& state) {
    if (settingsDot_) settingsDot_->setVisible(state.hasUpdateInfo());
  });
}

QWidget* MorePage::rowFor(const QString& route) const {
  return findChild<QWidget*>(QStringLiteral("moreRow:") + route);
}

bool MorePage::showsUpdateDot() const { return settingsDot_ && !settingsDot_->isHidden(); }
