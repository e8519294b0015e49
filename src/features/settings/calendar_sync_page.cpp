/*
 * Builds the calendar-sync page, whose Feishu and ICS cards each switch among a no-status, a bound
 * and a not-bound look, and builds the Feishu authorisation sheet. The page keeps a copy of the
 * controller's CalendarSyncState, fed by a provider watch, plus three busy flags of its own. Each
 * change to the flags is followed by render, which sets visibility and button texts from the state
 * and the flags. Each action runs as a chain of kit futures: call the integrations API, report
 * through a snack bar, let afterBindingChange re-check the bindings and pull, then refresh the
 * status, which comes back to the page through the watch.
 */
#include "features/settings/calendar_sync_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_dialog.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "kit/core/chain.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/api_exception.h"
#include "services/sync/format_sync_time.h"
#include "services/sync/sync_providers.h"
#include "services/web_link.h"

namespace calendar_sync_detail {

// A small turning ring: the page's and the sheet's "working" mark.
class ProgressRing : public QWidget {
 public:
  // The angle runs from 0 to 360 every 900 ms and loops without end (loop count -1). Each value
  // change only schedules a repaint, and paintEvent reads the current angle.
  explicit ProgressRing(int diameter, QColor color, QWidget* parent = nullptr)
      : QWidget(parent), color_(std::move(color)), spin_(new QVariantAnimation(this)) {
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("进行中"));
    spin_->setStartValue(0);
    spin_->setEndValue(360);
    spin_->setDuration(900);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }

  // Paints the ring at `angle` into `rect` (also used inside a button).
  static void paint(QPainter& p, const QRectF& rect, const QColor& color, int angle) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt arcs use sixteenths of a degree and count counter-clockwise from three o'clock. Negating
    // the angle makes the 270 degree arc turn clockwise as the value grows; for example, value 90
    // starts the arc at six o'clock. The 1.5 inset keeps the 2 px pen inside the rect.
    p.drawArc(rect.adjusted(1.5, 1.5, -1.5, -1.5), -angle * 16, 270 * 16);
    p.restore();
  }

 protected:
  // The animation runs only while the ring is shown, so a hidden ring causes no repaints.
  void showEvent(QShowEvent*) override { spin_->start(); }
  void hideEvent(QHideEvent*) override { spin_->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paint(p, QRectF(rect()), color_, spin_->currentValue().toInt());
  }

 private:
  QColor color_;
  QVariantAnimation* spin_;
};

// A wide filled button with a line icon before its label; while busy the
// icon gives way to a turning ring and the button cannot be pressed.
class BusyButton : public QPushButton {
 public:
  // This is the same endless 900 ms spin as ProgressRing, but it starts only through
  // setBusy(true).
  explicit BusyButton(QPixmap icon, QWidget* parent)
      : QPushButton(parent), icon_(std::move(icon)), spin_(new QVariantAnimation(this)) {
    theme::setRole(this, "filled");
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(44);
    setIcon(QIcon(icon_));
    setIconSize(QSize(18, 18));
    spin_->setStartValue(0);
    spin_->setEndValue(360);
    spin_->setDuration(900);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }

  void setBusy(bool busy, const QString& label) {
    busy_ = busy;
    setText(label);
    // Disabling the button while busy blocks a second click until render clears the busy state.
    setEnabled(!busy);
    // The ring is painted where the icon stands; an empty icon keeps its room.
    QPixmap blank(icon_.size());
    blank.setDevicePixelRatio(icon_.devicePixelRatio());
    blank.fill(Qt::transparent);
    setIcon(QIcon(busy ? blank : icon_));
    if (busy) {
      spin_->start();
    } else {
      spin_->stop();
    }
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    if (!busy_) return;
    // Where the style put the icon: left of the centred label.
    const QFontMetrics metrics(font());
    // Recomputes that spot from the font: icon, an 8 px gap, then the text, centred as a block.
    // With a 300 px button, an 18 px icon and 100 px of text, the content is 126 wide and the ring
    // starts at x = 87.
    const int content = iconSize().width() + 8 + metrics.horizontalAdvance(text());
    const int left = (width() - content) / 2;
    QPainter p(this);
    const QRectF ring(left, (height() - iconSize().height()) / 2.0, iconSize().width(), iconSize().height());
    // The ring is drawn in the paper colour, matching the paper-coloured sync icon the page gives
    // this button.
    ProgressRing::paint(p, ring, theme::kPaper, spin_->currentValue().toInt());
  }

 private:
  QPixmap icon_;
  bool busy_ = false;
  QVariantAnimation* spin_;
};

}  // namespace calendar_sync_detail

using calendar_sync_detail::BusyButton;
using calendar_sync_detail::ProgressRing;

namespace {

QLabel* textLine(const QString& text, double px, const QColor& color, QWidget* parent) {
  auto* label = ink_text::label(text, px, color, parent);
  // Every text line on this page wraps, so long status or error texts make a card taller rather
  // than wider.
  label->setWordWrap(true);
  return label;
}

// `body` is an out-parameter: it receives the frame's layout so the caller can append rows to it.
QFrame* card(const QString& title, QVBoxLayout*& body, QWidget* parent) {
  auto* frame = new QFrame(parent);
  theme::setRole(frame, "card");
  body = new QVBoxLayout(frame);
  body->setContentsMargins(16, 14, 16, 14);
  body->setSpacing(8);
  if (!title.isEmpty()) {
    auto* heading = new QLabel(title, frame);
    heading->setTextFormat(Qt::PlainText);
    theme::serifTitleStyle(17).apply(heading);
    body->addWidget(heading);
  }
  return frame;
}

// What a failed call tells the user: the service's own words, or `fallback`
// for anything that is not a service failure.
QString failureText(const kit::Error& error, const QString& fallback) {
  // as<ApiException>() yields a pointer only for a service failure; any other kind of error falls
  // through to the fallback.
  if (const auto* api = error.as<ApiException>()) return api->message();
  return fallback;
}

// render uses kReading while the state is loading and kReadFailed once loading has ended without a
// status.
const QString kReading = QStringLiteral("正在读取绑定状态…");
const QString kReadFailed = QStringLiteral("绑定状态读取失败，请返回重进或检查网络");

}  // namespace

// ---- the page ---------------------------------------------------------------

CalendarSyncPage::CalendarSyncPage(const PageContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("calendarSyncPage"));
  auto* scroll = page_scaffold::barAndScroll(this, QStringLiteral("日历同步"), page_scaffold::backOrMore(ctx_.router));
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  // Cards stand 16 from the sides and 12 apart, as the theme's card margins give.
  col->setContentsMargins(theme::kCardMargins.left(), 8 + theme::kCardMargins.top(), theme::kCardMargins.right(), 24);
  col->setSpacing(theme::kCardMargins.top() + theme::kCardMargins.bottom());

  QVBoxLayout* explainBody = nullptr;
  auto* explain = card(QString(), explainBody, body);
  explainBody->addWidget(textLine(
      QStringLiteral("绑定后，飞书、谷歌、Outlook 等日历里的日程会自动同步到这里，在月历和当日视野中一并呈现。"
                     "同步是单向只读的：这些日程在本 App 里不可编辑，改动请在源头日历进行。"),
      13.5, theme::kFadedInk, explain));
  col->addWidget(explain);
  // The ICS card must exist before render runs, because only buildBoundPart for the ICS source
  // creates icsUrl_, which render uses unconditionally.
  col->addWidget(buildFeishuCard(body));
  col->addWidget(buildIcsCard(body));

  syncButton_ = new BusyButton(ink_icons::pixmap(ink_icons::Kind::Sync, theme::kPaper, 18, 2.0), body);
  syncButton_->setObjectName(QStringLiteral("syncCalendarsButton"));
  syncButton_->setBusy(false, QStringLiteral("立即同步日历"));
  connect(syncButton_, &QPushButton::clicked, this, &CalendarSyncPage::syncCalendars);
  auto* syncRow = new QHBoxLayout;
  syncRow->setContentsMargins(0, 6, 0, 0);
  syncRow->addWidget(syncButton_);
  col->addLayout(syncRow);
  col->addStretch(1);
  scroll->setWidget(body);

  // Rendering once before the watch gives every card its no-status look, with the reading text,
  // until a value arrives.
  render();
  // States without a value are skipped, so the cards keep the last status they showed instead of
  // going blank.
  watch_ = ctx_.container.watch(calendarSyncStateProvider, this, [this](const kit::AsyncValue<CalendarSyncState>& s) {
    if (!s.hasValue()) return;
    state_ = *s.optionalValue();
    render();
  });
  // Asks the controller to fetch the status now. The empty handler drops the outcome; the page
  // learns the status only from the watch above.
  kit::onSettled(kit::attempt([this] { return controller().refresh(); }), this, [](kit::Result<void>) {});
}

QWidget* CalendarSyncPage::buildBoundPart(Card& c, Source source, QWidget* parent) {
  c.bound = new QWidget(parent);
  auto* col = new QVBoxLayout(c.bound);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  c.syncedLine = textLine(QString(), 13.5, theme::kInk, c.bound);
  col->addWidget(c.syncedLine);
  // Only the ICS card gets icsUrl_; the bound Feishu card shows no address line.
  if (source == Source::Ics) {
    icsUrl_ = new kit::ElidedLabel(c.bound);
    icsUrl_->setObjectName(QStringLiteral("icsBoundUrl"));
    icsUrl_->setMaxLines(2);
    ink_text::style(icsUrl_, 12.5, theme::kFadedInk);
    col->addWidget(icsUrl_);
  }
  c.errorLine = textLine(QString(), 13, theme::kErrorRed, c.bound);
  col->addWidget(c.errorLine);
  auto* unbindButton = ink_dialog::textButton(QStringLiteral("解绑"), c.bound);
  unbindButton->setObjectName(source == Source::Feishu ? QStringLiteral("feishuUnbind") : QStringLiteral("icsUnbind"));
  // source is captured by value, so each card's button unbinds its own source.
  connect(unbindButton, &QPushButton::clicked, this, [this, source] { unbind(source); });
  col->addWidget(unbindButton, 0, Qt::AlignRight);
  return c.bound;
}

QWidget* CalendarSyncPage::buildCard(Card& c, Source source, const QString& title, const QString& name,
                                     QWidget* parent) {
  // Children stack as: the no-status text, the bound part, then the not-bound part. render shows
  // exactly one of the three per card.
  QVBoxLayout* col = nullptr;
  auto* frame = card(title, col, parent);
  frame->setObjectName(name);
  c.unknown = textLine(QString(), 13.5, theme::kFadedInk, frame);
  col->addWidget(c.unknown);
  col->addWidget(buildBoundPart(c, source, frame));
  c.unbound = new QWidget(frame);
  auto* unbound = new QVBoxLayout(c.unbound);
  unbound->setContentsMargins(0, 0, 0, 0);
  unbound->setSpacing(8);
  col->addWidget(c.unbound);
  return frame;
}

QWidget* CalendarSyncPage::buildFeishuCard(QWidget* parent) {
  QWidget* frame = buildCard(feishu_, Source::Feishu, QStringLiteral("飞书日历"), QStringLiteral("feishuCard"), parent);
  // The cast holds because buildCard gave the not-bound widget a QVBoxLayout.
  auto* unbound = static_cast<QVBoxLayout*>(feishu_.unbound->layout());
  unbound->addWidget(textLine(QStringLiteral("通过飞书授权后，你的飞书日历日程会自动同步进来。"), 13.5, theme::kInk,
                              feishu_.unbound));
  // render shows this line only while the Feishu status reports a pending authorisation.
  pendingLine_ = textLine(QStringLiteral("上次授权还在等待确认，可重新发起绑定。"), 13, theme::kOchre, feishu_.unbound);
  unbound->addWidget(pendingLine_);
  feishuBind_ = page_scaffold::filledButton(QStringLiteral("绑定飞书日历"), feishu_.unbound);
  feishuBind_->setObjectName(QStringLiteral("feishuBind"));
  connect(feishuBind_, &QPushButton::clicked, this, &CalendarSyncPage::bindFeishu);
  unbound->addWidget(feishuBind_, 0, Qt::AlignLeft);
  return frame;
}

QWidget* CalendarSyncPage::buildIcsCard(QWidget* parent) {
  QWidget* frame = buildCard(ics_, Source::Ics, QStringLiteral("订阅链接（ICS）"), QStringLiteral("icsCard"), parent);
  auto* unbound = static_cast<QVBoxLayout*>(ics_.unbound->layout());
  unbound->addWidget(textLine(
      QStringLiteral("谷歌日历、Outlook、iCloud 等都支持生成日历订阅链接（ICS），把链接粘贴到下面即可同步。"), 13.5,
      theme::kInk, ics_.unbound));
  icsField_ = new QLineEdit(ics_.unbound);
  icsField_->setObjectName(QStringLiteral("icsLinkField"));
  icsField_->setPlaceholderText(QStringLiteral("粘贴订阅链接，如 https://…/basic.ics"));
  // The placeholder doubles as the accessible name, because the field has no separate label.
  icsField_->setAccessibleName(icsField_->placeholderText());
  // These hints keep virtual keyboards from capitalising or predicting text inside a link.
  icsField_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  icsField_->setMinimumHeight(36);
  // textEdited fires only on user edits, so typing clears an old error, but the clear() after a
  // successful bind does not trigger it.
  connect(icsField_, &QLineEdit::textEdited, this, [this] { setIcsError(QString()); });
  // Pressing Enter binds just like the button does; bindIcs's own guard drops a second start while
  // one is running.
  connect(icsField_, &QLineEdit::returnPressed, this, &CalendarSyncPage::bindIcs);
  unbound->addWidget(icsField_);
  icsError_ = textLine(QString(), 12.5, theme::kSealRed, ics_.unbound);
  icsError_->setObjectName(QStringLiteral("icsLinkError"));
  icsError_->setVisible(false);
  unbound->addWidget(icsError_);
  icsBind_ = page_scaffold::filledButton(QStringLiteral("绑定"), ics_.unbound);
  icsBind_->setObjectName(QStringLiteral("icsBind"));
  connect(icsBind_, &QPushButton::clicked, this, &CalendarSyncPage::bindIcs);
  unbound->addWidget(icsBind_, 0, Qt::AlignLeft);
  return frame;
}

CalendarSyncController& CalendarSyncPage::controller() const {
  // The controller is looked up in the container on each call rather than kept as a member.
  return ctx_.container.read(calendarSyncControllerProvider);
}

void CalendarSyncPage::render() {
  const auto& status = state_.status;
  auto showCard = [&](Card& c, bool bound, const std::optional<QDateTime>& lastSyncAt,
                      const std::optional<QString>& error) {
    c.unknown->setVisible(!status);
    c.unknown->setText(state_.loading ? kReading : kReadFailed);
    c.bound->setVisible(status && bound);
    c.unbound->setVisible(status && !bound);
    // The synced line is rewritten even while hidden, so it is already current when the bound look
    // appears.
    c.syncedLine->setText(QStringLiteral("已绑定 · 上次同步 ") + formatSyncTime(lastSyncAt));
    c.errorLine->setVisible(error.has_value());
    c.errorLine->setText(error ? QStringLiteral("同步异常：") + *error : QString());
  };
  // Without a status, both cards read default-constructed statuses, which the pending, button and
  // link lines below also use.
  const FeishuStatus feishu = status ? status->feishu : FeishuStatus{};
  const IcsStatus ics = status ? status->ics : IcsStatus{};
  showCard(feishu_, feishu.bound, feishu.lastSyncAt, feishu.error);
  showCard(ics_, ics.bound, ics.lastSyncAt, ics.error);

  pendingLine_->setVisible(feishu.pending);
  // While the start call runs, the button shows progress text and refuses clicks; bindFeishu
  // clears the flag once the call settles.
  feishuBind_->setText(startingFeishu_ ? QStringLiteral("正在发起授权…") : QStringLiteral("绑定飞书日历"));
  feishuBind_->setEnabled(!startingFeishu_);

  const QString url = ics.url.value_or(QString());
  // The link line hides when the service sent no address or an empty one.
  icsUrl_->setVisible(!url.isEmpty());
  icsUrl_->setText(url);
  icsBind_->setText(bindingIcs_ ? QStringLiteral("绑定中…") : QStringLiteral("绑定"));
  icsBind_->setEnabled(!bindingIcs_);

  // The sync button's busy ring is driven from syncing_ here, so all three busy flags take effect
  // in this one place.
  syncButton_->setBusy(syncing_, syncing_ ? QStringLiteral("同步中…") : QStringLiteral("立即同步日历"));
}

void CalendarSyncPage::setIcsError(const QString& text) {
  icsError_->setText(text);
  // An empty text both clears the error line and hides it.
  icsError_->setVisible(!text.isEmpty());
}

void CalendarSyncPage::showSnack(const QString& text) {
  // Said at once; an undo bar of another page steps back and returns after.
  kit::SnackBarOptions options;
  options.showAtOnce = true;
  ctx_.snackBars.show(text, options);
}

QFuture<void> CalendarSyncPage::afterBindingChange() {
  return kit::attempt([this] {
    auto& sync = ctx_.container.read(syncControllerProvider);
    // The cache must be dropped before syncNow; otherwise that sync would act on the binding state
    // from before the change.
    sync.invalidateCalendarBoundCache();
    // Its message is not shown here: the page reports the binding itself.
    return sync.syncNow().then([](const std::optional<QString>&) {});
  });
}

void CalendarSyncPage::bindIcs() {
  // A second Enter or click while a bind is running is ignored.
  if (bindingIcs_) return;
  // Whitespace around a pasted link is dropped, so a field holding only spaces counts as empty.
  const QString link = icsField_->text().trimmed();
  if (link.isEmpty()) {
    setIcsError(QStringLiteral("请先粘贴订阅链接"));
    return;
  }
  bindingIcs_ = true;
  setIcsError(QString());
  render();
  auto bound = kit::attempt([this, link] { return ctx_.container.read(integrationsApiProvider).bindIcs(link); });
  // This runs only when the bind call succeeded. The busy flag is cleared and the field emptied at
  // that point, before the follow-up sync, so the form is released even if that sync is slow.
  auto changed = kit::then(bound, this, [this](const Json&) {
    bindingIcs_ = false;
    icsField_->clear();
    render();
    showSnack(QStringLiteral("订阅链接绑定成功"));
    return afterBindingChange();
  });
  // The status refresh waits for the follow-up sync and is skipped when an earlier step failed.
  auto refreshed = kit::then(changed, this, [this] { return controller().refresh(); });
  // Any failure along the chain ends here. A success needs nothing more, because the watch brings
  // the new status.
  kit::onSettled(refreshed, this, [this](kit::Result<void> done) {
    if (done) return;
    // The field keeps what the user pasted unless the binding itself went through.
    bindingIcs_ = false;
    // A failure that comes after the bind went through also lands here, so the error text is set
    // even though the field was already cleared.
    setIcsError(failureText(done.error(), QStringLiteral("绑定失败，请稍后再试")));
    render();
  });
}

void CalendarSyncPage::unbind(Source source) {
  const bool feishu = source == Source::Feishu;
  const ink_dialog::Question question{
      feishu ? QStringLiteral("解绑飞书日历") : QStringLiteral("解绑订阅链接"),
      feishu ? QStringLiteral("解绑后会移除所有由飞书同步来的日程，本机手动创建的日程不受影响。确定解绑吗？")
             : QStringLiteral("解绑后会移除所有由订阅链接同步来的日程，本机手动创建的日程不受影响。确定解绑吗？"),
      QStringLiteral("取消"), QStringLiteral("解绑"), true};
  kit::onSettled(ink_dialog::confirm(this, question), this, [this, feishu](kit::Result<bool> yes) {
    // A failed dialog and a cancel answer both end here, with no service call.
    if (!yes || !yes.value()) return;
    auto unbound = kit::attempt([this, feishu] {
      auto& api = ctx_.container.read(integrationsApiProvider);
      return feishu ? api.unbindFeishu() : api.unbindIcs();
    });
    auto changed = kit::then(unbound, this, [this, feishu] {
      showSnack(feishu ? QStringLiteral("已解绑飞书日历") : QStringLiteral("已解绑订阅链接"));
      return afterBindingChange();
    });
    // Both outcomes refresh the status, so after a failed unbind the card still shows whatever
    // binding the service reports.
    kit::onSettled(changed, this, [this](kit::Result<void> done) {
      if (!done) showSnack(failureText(done.error(), QStringLiteral("解绑失败，请稍后再试")));
      // The service removes the imported events; they leave with the next pull.
      kit::attempt([this] { return controller().refresh(); });
    });
  });
}

void CalendarSyncPage::bindFeishu() {
  // Clicks are ignored while the start call is running.
  if (startingFeishu_) return;
  startingFeishu_ = true;
  render();
  auto started = kit::attempt([this] { return ctx_.container.read(integrationsApiProvider).startFeishu(); });
  kit::onSettled(started, this, [this](kit::Result<FeishuStart> start) {
    // The flag is cleared before branching, so the button comes back whether the start succeeded
    // or failed.
    startingFeishu_ = false;
    render();
    if (!start) {
      showSnack(failureText(start.error(), QStringLiteral("发起授权失败，请稍后再试")));
      return;
    }
    // The sheet opens only after a successful start, which carries the pairing code, the page
    // address and the expiry.
    auto answer = FeishuAuthSheet::open(this, controller(), start.value());
    kit::onSettled(answer, this, [this](kit::Result<std::optional<bool>> closed) {
      // A failed sheet future, a dismissal with no value and a cancel all count as not bound.
      const bool bound = closed && closed.value().value_or(false);
      // A ready future lets the refresh below run in the not-bound case too, without waiting on a
      // sync.
      QFuture<void> changed = kit::readyFuture();
      if (bound) {
        showSnack(QStringLiteral("飞书日历绑定成功"));
        changed = afterBindingChange();
      }
      // settle runs the refresh once the follow-up sync has settled, whether it succeeded or
      // failed; the last handler only drops the refresh's result.
      auto refreshed = kit::settle(changed, this, [this](QFuture<void>) { return controller().refresh(); });
      kit::onSettled(refreshed, this, [](kit::Result<void>) {});
    });
  });
}

void CalendarSyncPage::syncCalendars() {
  // A second click while a sync is running is ignored.
  if (syncing_) return;
  syncing_ = true;
  render();
  // First the service imports the bound calendars; then the local sync pulls the appointments the
  // service wrote.
  auto imported = kit::attempt([this] { return ctx_.container.read(integrationsApiProvider).syncNow(); });
  auto message = kit::then(imported, this, [this](const IntegrationsSyncResult& result) {
    const QString toast = result.toastMessage();
    auto synced = kit::attempt([this] { return ctx_.container.read(syncControllerProvider).syncNow(); });
    // The local sync's failure message wins over the service's toast. A nullopt from syncNow means
    // success, so the toast is shown.
    return kit::then(synced, this, [toast](const std::optional<QString>& failed) { return failed.value_or(toast); });
  });
  kit::onSettled(message, this, [this](kit::Result<QString> said) {
    // A failure in either call reaches here, and the snack shows the service's own words or the
    // fallback.
    showSnack(said ? said.value() : failureText(said.error(), QStringLiteral("同步失败，请稍后再试")));
    syncing_ = false;
    render();
    // The status is refreshed even after a failure, so last-sync times and error lines can update.
    kit::attempt([this] { return controller().refresh(); });
  });
}

// ---- the authorisation sheet ---------------------------------------------------

QFuture<std::optional<bool>> FeishuAuthSheet::open(QWidget* context, CalendarSyncController& controller,
                                                   const FeishuStart& start) {
  // The builder styles the sheet container, then returns the content widget, which answers through
  // `done`.
  return kit::showBottomSheet<bool>(context, [&](kit::SheetAnswer<bool> done) -> QWidget* {
    ink_sheet::applyLook(done.sheet());
    return new FeishuAuthSheet(controller, start, done);
  });
}

FeishuAuthSheet::FeishuAuthSheet(CalendarSyncController& controller, FeishuStart start, kit::SheetAnswer<bool> done)
    : start_(std::move(start)), done_(std::move(done)) {
  setObjectName(QStringLiteral("feishuAuthSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 4, 24, 8);
  col->setSpacing(12);
  col->addWidget(ink_sheet::title(QStringLiteral("绑定飞书日历"), 18, this));
  col->addWidget(textLine(QStringLiteral("请在浏览器中完成授权，并核对页面上显示的配对码："), 13.5, theme::kInk, this));

  auto* code = new QLabel(start_.userCode, this);
  code->setObjectName(QStringLiteral("feishuUserCode"));
  code->setTextFormat(Qt::PlainText);
  code->setAlignment(Qt::AlignCenter);
  // The pairing code is selectable and is also the accessible name, so it can be copied or read
  // aloud; the 4 px letter spacing below spreads its characters apart.
  code->setTextInteractionFlags(Qt::TextSelectableByMouse);
  code->setAccessibleName(start_.userCode);
  theme::serifTitleStyle(30, theme::kSealRed).apply(code);
  QFont spaced = code->font();
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  code->setFont(spaced);
  col->addSpacing(4);
  col->addWidget(code);
  col->addSpacing(4);

  openButton_ = page_scaffold::filledButton(QStringLiteral("打开授权页面"), this);
  openButton_->setObjectName(QStringLiteral("feishuOpenPage"));
  openButton_->setIcon(QIcon(ink_icons::pixmap(ink_icons::Kind::OpenInNew, theme::kPaper, 18, 2.0)));
  openButton_->setIconSize(QSize(18, 18));
  openButton_->setMinimumHeight(44);
  connect(openButton_, &QPushButton::clicked, this, &FeishuAuthSheet::openAuthorisationPage);
  col->addWidget(openButton_);

  waitingRow_ = new QWidget(this);
  auto* waiting = new QHBoxLayout(waitingRow_);
  waiting->setContentsMargins(0, 0, 0, 0);
  waiting->setSpacing(8);
  waiting->addStretch(1);
  // The ring turns only while visible, so hiding the waiting row on expiry stops the ring too.
  ring_ = new ProgressRing(16, theme::kSealRed, waitingRow_);
  waiting->addWidget(ring_);
  waiting->addWidget(ink_text::label(QStringLiteral("等待授权完成…"), 13, theme::kFadedInk, waitingRow_));
  waiting->addStretch(1);
  col->addWidget(waitingRow_);
  expiredLine_ = textLine(QStringLiteral("授权已超时，请关闭后重新发起绑定"), 13, theme::kErrorRed, this);
  expiredLine_->setAlignment(Qt::AlignCenter);
  expiredLine_->setVisible(false);
  col->addWidget(expiredLine_);

  buttons_ = new QWidget(this);
  auto* row = new QHBoxLayout(buttons_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  closeButton_ = ink_dialog::textButton(QStringLiteral("取消"), buttons_);
  closeButton_->setObjectName(QStringLiteral("feishuSheetClose"));
  // Cancel answers false. After expiry the same button, relabelled, still answers false.
  connect(closeButton_, &QPushButton::clicked, this, [this] { done_.answer(false); });
  row->addWidget(closeButton_);
  col->addWidget(buttons_);

  // The wait ends by itself at its next tick once this sheet is gone.
  QPointer<FeishuAuthSheet> self(this);
  // keepGoing answers false once the sheet is destroyed (the QPointer goes null) or once its
  // bottom sheet has begun closing.
  auto keepGoing = [self] { return self && self->stillShown(); };
  // expiresIn is scaled by 1000 for the wait, so 600 becomes 600000.
  auto bound = kit::attempt([&] { return controller.waitForFeishuBound(keepGoing, start_.expiresIn * 1000); });
  kit::onSettled(bound, this, [this](kit::Result<bool> answer) {
    // A failure other than the service's ends the wait; the sheet keeps
    // waiting in look until the user closes it.
    if (!answer || !stillShown()) return;
    // true means the binding went through and the sheet closes with true; false means the wait ran
    // out and the sheet switches to its expired look.
    if (answer.value()) {
      done_.answer(true);
    } else {
      setExpired();
    }
  });
}

FeishuAuthSheet::~FeishuAuthSheet() = default;

bool FeishuAuthSheet::stillShown() const {
  // The bottom sheet may already be gone, so a null sheet counts as not shown.
  kit::BottomSheet* sheet = done_.sheet();
  return sheet && !sheet->isClosing();
}

kit::SnackBarHost& FeishuAuthSheet::messages() {
  // The message host is created on first use and reused afterwards, so later messages all go to
  // the same host.
  if (!messages_) {
    messages_ = ink_sheet::messageHost(done_.sheet(), this, buttons_);
    // The message says the opening failed: the button to try again stays in reach.
    messages_->addBottomObstacle(openButton_);
  }
  return *messages_;
}

void FeishuAuthSheet::setExpired() {
  expired_ = true;
  // Once expired, the open button is disabled, and openAuthorisationPage also returns early if it
  // is triggered anyway.
  openButton_->setEnabled(false);
  waitingRow_->setVisible(false);
  expiredLine_->setVisible(true);
  closeButton_->setText(QStringLiteral("关闭"));
}

void FeishuAuthSheet::openAuthorisationPage() {
  if (expired_) return;
  // Only a web address reaches the browser: whatever the service sent, a
  // "file:" or "javascript:" address is never opened.
  kit::onSettled(kit::attempt([this] { return web_link::openInBrowser(start_.verificationUri); }), this,
                 [this](kit::Result<bool> opened) {
                   if (opened) return;  // not opened, or refused: nothing to say
                   // Hiding the current message first keeps repeated failures from stacking up;
                   // each new message stays for 4 s.
                   messages().hideCurrent();
                   kit::SnackBarOptions options;
                   options.durationMs = 4000;
                   messages().show(QStringLiteral("打开浏览器失败，请稍后再试"), options);
                 });
}
