/*
 * Builds the settings page: a stack shows a loading pane until the reminder settings are read,
 * then a scrolling column of sections for cloud sync, calendar sync, reminders, data export and
 * about. After loading, the page watches the auth, sync, encryption and version states. Each
 * watcher copies what it needs into members and calls `renderAccount`, which pushes those members
 * into the rows. Reminder changes go through `apply`, which shows the new settings at once, hands
 * the old and new settings to the reminder applier, and reports the outcome in snack bars. The
 * local row classes lay out a title, a line and a trailing widget, and keep accessible names and
 * descriptions in step with the visible text.
 */
#include "features/settings/settings_page.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_dialog.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/write_failure.h"
#include "data/app_database.h"
#include "features/settings/data_export.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/snack_bar_host.h"
#include "kit/widgets/time_picker_dialog.h"
#include "kit/widgets/toggle_switch.h"
#include "services/app_version.h"
#include "services/notification_service.h"
#include "services/sync/auth_controller.h"
#include "services/sync/calendar_sync_controller.h"
#include "services/sync/format_sync_time.h"
#include "services/sync/sync_providers.h"

namespace {

// The horizontal margin shared by rows, notes and the about block, so that their text lines up.
constexpr int kSideMargin = 16;

QLabel* rowTitle(const QString& text, QWidget* parent) {
  auto* label = ink_text::label(text, 15, theme::kInk, parent);
  label->setWordWrap(true);
  // The label lets mouse events pass through to the row beneath, so a click on the text presses
  // the row.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

QLabel* rowLine(const QString& text, QWidget* parent) {
  auto* label = ink_text::label(text, 12, theme::kFadedInk, parent);
  label->setWordWrap(true);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // An empty line is hidden, so that a row with only a title does not reserve space for a second
  // line.
  label->setVisible(!text.isEmpty());
  return label;
}

// An entry of the page: its title, the line under it and what stands at its
// end, laid out by its own layout (a push button's size hint knows only its
// text). Tab, Enter, Space and Press reach it; its accessible name is the
// title and its description the line.
class SettingsRow : public QPushButton {
 public:
  // The title and the line start empty and are filled at the end through `setTitle` and `setLine`.
  // That way the accessible name and description come from the same code that updates them later.
  SettingsRow(const QString& title, const QString& line, QWidget* parent, QWidget* trailing = nullptr)
      : QPushButton(parent) {
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    theme::setRole(this, "entry");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSideMargin, 10, kSideMargin, 10);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = rowTitle(QString(), this);
    line_ = rowLine(QString(), this);
    texts->addWidget(title_);
    texts->addWidget(line_);
    row->addLayout(texts, 1);
    if (trailing) {
      // The trailing widget is reparented and made transparent to the mouse, so a press on it
      // reaches the row. The spinner is created without a parent for this reason.
      trailing->setParent(this);
      trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
      row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    setMinimumHeight(56);
    setTitle(title);
    setLine(line);
  }

  void setTitle(const QString& title, const QString& spoken = QString()) {
    title_->setText(title);
    // `spoken` replaces only the accessible name. `renderAccount` passes "账号详情" when the email is
    // empty, so the row is not announced without a name.
    setAccessibleName(spoken.isEmpty() ? title : spoken);
  }
  void setLine(const QString& line) {
    line_->setText(line);
    line_->setVisible(!line.isEmpty());
    setAccessibleDescription(line);
  }
  // A value at the row's end ("07:30"), read after the title.
  void setValue(const QString& value) {
    // The value label is created on first use and appended to the row's layout, after the text
    // column and after any trailing widget.
    if (!value_) {
      value_ = ink_text::label(QString(), 15, theme::kFadedInk, this);
      value_->setAttribute(Qt::WA_TransparentForMouseEvents);
      static_cast<QHBoxLayout*>(layout())->addWidget(value_, 0, Qt::AlignVCenter);
    }
    value_->setText(value);
    // The accessible name becomes the title followed by the value, for example "提醒时间 07:30"; a
    // later `setTitle` resets it to the title alone.
    setAccessibleName(title_->text() + QLatin1Char(' ') + value);
  }

  // Both hints come from the layout, because QPushButton measures only its own text, which is
  // empty here.
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }

 protected:
  void changeEvent(QEvent* event) override {
    QPushButton::changeEvent(event);
    // A disabled row, such as the sync row while a sync runs, draws its title in faded ink.
    if (event->type() == QEvent::EnabledChange) {
      ink_text::style(title_, 15, isEnabled() ? theme::kInk : theme::kFadedInk);
    }
  }

 private:
  QLabel* title_;
  QLabel* line_;
  QLabel* value_ = nullptr;
};

SettingsRow* asRow(QPushButton* button) { return static_cast<SettingsRow*>(button); }

// A row that is not a control: the title, its line and a control at its
// end (a switch, a drop-down). A click on the row's text works the control
// at its end, which alone takes the focus.
class ControlRow : public QWidget {
 public:
  // The control is reparented into the row and carries the accessible name and description, since
  // it is the only part that takes focus.
  ControlRow(const QString& title, const QString& line, QWidget* control, QWidget* parent)
      : QWidget(parent), control_(control) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSideMargin, 10, kSideMargin, 10);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* heading = rowTitle(title, this);
    // The title labels the control: a drop-down is heard as "星期 周日", not
    // by its value alone.
    heading->setBuddy(control);
    texts->addWidget(heading);
    line_ = rowLine(line, this);
    texts->addWidget(line_);
    row->addLayout(texts, 1);
    control_->setParent(this);
    row->addWidget(control_, 0, Qt::AlignVCenter);
    setMinimumHeight(56);
    control_->setAccessibleName(title);
    control_->setAccessibleDescription(line);
  }

  void setLine(const QString& line) {
    line_->setText(line);
    line_->setVisible(!line.isEmpty());
    control_->setAccessibleDescription(line);
  }
  QLabel* line() const { return line_; }

 protected:
  // The press is accepted, so the release that follows is delivered here.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Only a left-button release inside the row counts, so dragging off the row cancels. A button
    // is clicked, which toggles a switch and emits its signals as a user click would; a drop-down
    // opens its list.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (auto* button = qobject_cast<QAbstractButton*>(control_)) {
      button->click();
    } else if (auto* box = qobject_cast<QComboBox*>(control_)) {
      box->showPopup();
    }
  }

 private:
  QWidget* control_;
  QLabel* line_;
};

kit::ToggleSwitch* inkSwitch(QWidget* parent) {
  auto* toggle = new kit::ToggleSwitch(parent);
  toggle->setFocusPolicy(Qt::TabFocus);
  toggle->setOnTrackColor(theme::kSealRed);
  toggle->setOnThumbColor(theme::kPaper);
  return toggle;
}

// Signals are blocked, so showing a stored state never re-runs the toggle handlers, such as
// `apply` or `setAutoSync`. An unchanged state returns early, and `update` repaints the switch at
// its new position.
void setChecked(kit::ToggleSwitch* toggle, bool on) {
  if (toggle->isChecked() == on) return;
  const QSignalBlocker block(toggle);
  toggle->setChecked(on);
  toggle->update();
}

// The small ring beside "同步中…".
class Spinner : public QWidget {
 public:
  explicit Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(18, 18);
    // A 40 ms tick advancing 30 degrees completes one turn every 12 ticks, that is every 480 ms.
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  // The timer runs only while the spinner is shown; `renderAccount` hides the spinner whenever no
  // sync is running.
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::kSealRed, 2, Qt::SolidLine, Qt::RoundCap));
    // QPainter angles are in sixteenths of a degree. A 270-degree arc leaves a 90-degree gap, and
    // the negative start moves the gap clockwise as the angle grows.
    p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
  }

 private:
  QTimer timer_;
  int angle_ = 0;
};

QLabel* note(const QString& text, QWidget* parent) {
  auto* label = ink_text::label(text, 12, theme::kFadedInk, parent);
  label->setWordWrap(true);
  label->setContentsMargins(kSideMargin, 2, kSideMargin, 10);
  return label;
}

// Later rows are appended through `columnOf`, which casts this box's layout and so depends on it
// being this QVBoxLayout.
QWidget* section(QWidget* parent, const QString& header) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(page_scaffold::sectionHeader(header, box, theme::kSealRed));
  return box;
}

QVBoxLayout* columnOf(QWidget* box) { return static_cast<QVBoxLayout*>(box->layout()); }

QString unavailableText() { return QStringLiteral("通知服务未能启动，提醒暂时无法送达；设置仍会保存。"); }

// "导出完成": the path, a button that copies it and one that closes.
class ExportDoneDialog : public ink_dialog::AnsweringDialog<bool> {
 public:
  ExportDoneDialog(QWidget* context, const QString& path)
      : AnsweringDialog<bool>(context, QStringLiteral("导出完成"), 400) {
    const QString text = QStringLiteral("数据已保存到：\n") + path;
    auto* label = page_scaffold::plainLabel(text, this);
    label->setObjectName(QStringLiteral("dialogText"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body()->addWidget(label);
    setAccessibleDescription(text);
    auto* copy = ink_dialog::textButton(QStringLiteral("复制路径"), this);
    auto* ok = ink_dialog::textButton(QStringLiteral("好"), this);
    // "复制路径" stands first; "好" is the default answer.
    setButtons(copy, ok);
    // Any link from the copy button to `reject` is cut, so copying answers `true` instead of
    // closing as a cancel.
    disconnect(copy, &QPushButton::clicked, this, &QDialog::reject);
    connect(copy, &QPushButton::clicked, this, [this] { answerWith(true); });
    connect(ok, &QPushButton::clicked, this, [this] { answerWith(false); });
    ok->setFocus(Qt::OtherFocusReason);
  }
};

}  // namespace

QString SettingsPage::weekdayName(int weekday) {
  static const QStringList names = {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                    QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                    QStringLiteral("周日")};
  // 1 stands for Monday and 7 for Sunday; a weekday outside 1–7, such as 0, gives an empty name.
  return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : QString();
}

QString SettingsPage::timeText(QTime time) { return time.toString(QStringLiteral("HH:mm")); }

// The stack opens on a loading pane; the sections are built only once the reminder settings
// arrive.
SettingsPage::SettingsPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  auto* col = page_scaffold::barPage(this, QStringLiteral("设置"), page_scaffold::backOrMore(ctx_.router));
  stack_ = new QStackedWidget(col->parentWidget());
  stack_->addWidget(page_scaffold::loadingPane(stack_));
  col->addWidget(stack_, 1);

  // Both refreshes run on their own; the page shows what they bring, and a
  // failed one leaves the state as it was known.
  kit::attempt([&] { return ctx_.container.read(e2eeControllerProvider).refresh(); });
  refreshCalendarStatus();

  auto loading = kit::attempt(
      [&] { return ReminderSettings::load(*ctx_.container.readShared(sync_providers::sharedPrefsProvider)); });
  kit::onSettled(loading, this, [this](kit::Result<ReminderSettings> stored) {
    // A store that cannot be read shows the defaults rather than no page.
    showLoaded(stored ? stored.value() : ReminderSettings{});
  });
}

// The order matters. The reminders are stored before the content is built, and `renderReminders`
// needs the built widgets. The watches are created only after the build because their callbacks
// write to rows, and the final `renderAccount` covers the case where no watch has fired yet.
void SettingsPage::showLoaded(const ReminderSettings& settings) {
  reminders_ = settings;
  loaded_ = true;
  auto* scroll = page_scaffold::scrollArea(buildContent(), stack_);
  stack_->addWidget(scroll);
  stack_->setCurrentWidget(scroll);
  renderReminders();

  authWatch_ = ctx_.container.watch(authStateProvider, this, [this](const kit::AsyncValue<AuthState>& state) {
    const AuthState* s = state.valueIfAny();
    const bool was = signedIn_;
    signedIn_ = s && s->loggedIn();
    email_ = s ? s->email : std::nullopt;
    // The calendar status is fetched on the change to signed in, because the constructor's earlier
    // attempt returned without doing anything while the user was signed out.
    if (signedIn_ && !was) refreshCalendarStatus();
    renderAccount();
  });
  syncWatch_ = ctx_.container.watch(syncUiStateProvider, this, [this](const kit::AsyncValue<SyncUiState>& state) {
    if (const SyncUiState* s = state.valueIfAny()) {
      syncing_ = s->syncing;
      autoSync_ = s->autoSync;
      lastSyncAt_ = s->lastSyncAt;
    }
    renderAccount();
  });
  e2eeWatch_ = ctx_.container.watch(e2eeUiStateProvider, this, [this](const kit::AsyncValue<E2eeUiState>& state) {
    // Without a value, the summary of a default state is shown.
    e2eeSummary_ = state.hasValue() ? state.value().summary() : E2eeUiState{}.summary();
    renderAccount();
  });
  versionWatch_ = ctx_.container.watch(appVersionProvider, this, [this](const kit::AsyncValue<QString>& version) {
    versionText_ = version.valueOr(QString());
    // `versionLine_` already exists, because this watch is created after `buildContent`.
    versionLine_->setText(app_version::aboutText(versionText_));
  });
  renderAccount();
}

QWidget* SettingsPage::buildContent() {
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 32);
  col->setSpacing(0);
  col->addWidget(buildCloudSection(content));
  col->addWidget(buildCalendarSection(content));
  col->addWidget(buildReminderSection(content));
  col->addWidget(buildDataSection(content));
  col->addWidget(buildAboutSection(content));
  col->addStretch(1);
  return content;
}

QWidget* SettingsPage::buildCloudSection(QWidget* parent) {
  QWidget* box = section(parent, QStringLiteral("云同步"));
  auto* col = columnOf(box);

  signedOutCloud_ = new QWidget(box);
  auto* out = new QVBoxLayout(signedOutCloud_);
  out->setContentsMargins(0, 0, 0, 0);
  out->setSpacing(0);
  auto* signIn = new SettingsRow(QStringLiteral("登录 / 注册"), QStringLiteral("登录后可在多台设备间同步"), signedOutCloud_);
  signIn->setObjectName(QStringLiteral("signInEntry"));
  connect(signIn, &QPushButton::clicked, this, [this] { ctx_.router.push(QStringLiteral("/account")); });
  out->addWidget(signIn);
  out->addWidget(note(QStringLiteral("不注册也能使用全部功能，数据完全保存在本机；登录仅用于多设备同步。"), signedOutCloud_));
  col->addWidget(signedOutCloud_);

  signedInCloud_ = new QWidget(box);
  auto* in = new QVBoxLayout(signedInCloud_);
  in->setContentsMargins(0, 0, 0, 0);
  in->setSpacing(0);
  accountRow_ = new SettingsRow(QString(), QString(), signedInCloud_);
  accountRow_->setObjectName(QStringLiteral("accountEntry"));
  connect(accountRow_, &QPushButton::clicked, this, [this] { ctx_.router.push(QStringLiteral("/account-detail")); });
  in->addWidget(accountRow_);
  // The spinner is created without a parent, and the row adopts it as its trailing widget.
  auto* spinner = new Spinner(nullptr);
  syncNowRow_ = new SettingsRow(QStringLiteral("立即同步"), QString(), signedInCloud_, spinner);
  syncSpinner_ = spinner;
  syncNowRow_->setObjectName(QStringLiteral("syncNowEntry"));
  connect(syncNowRow_, &QPushButton::clicked, this, &SettingsPage::syncNow);
  in->addWidget(syncNowRow_);
  autoSyncSwitch_ = inkSwitch(nullptr);
  autoSyncSwitch_->setObjectName(QStringLiteral("autoSyncSwitch"));
  in->addWidget(new ControlRow(QStringLiteral("自动同步"), QStringLiteral("回到应用时自动同步一次"), autoSyncSwitch_, signedInCloud_));
  // If setting auto sync fails, the switch returns to `autoSync_`, the last value reported by the
  // sync state. `setChecked` blocks signals, so the revert does not run this handler again.
  connect(autoSyncSwitch_, &kit::ToggleSwitch::toggled, this, [this](bool on) {
    const kit::Result<void> set =
        kit::collect(kit::attempt([&] { ctx_.container.read(syncControllerProvider).setAutoSync(on); }));
    if (!set) setChecked(autoSyncSwitch_, autoSync_);
  });
  e2eeRow_ = new SettingsRow(QStringLiteral("端到端加密"), QString(), signedInCloud_);
  e2eeRow_->setObjectName(QStringLiteral("e2eeEntry"));
  connect(e2eeRow_, &QPushButton::clicked, this, [this] { ctx_.router.push(QStringLiteral("/e2ee")); });
  in->addWidget(e2eeRow_);
  col->addWidget(signedInCloud_);
  return box;
}

QWidget* SettingsPage::buildCalendarSection(QWidget* parent) {
  QWidget* box = section(parent, QStringLiteral("日历同步"));
  auto* col = columnOf(box);
  calendarNote_ = note(QStringLiteral("登录后可绑定外部日历"), box);
  col->addWidget(calendarNote_);
  // The row starts with a default state's summary until `refreshCalendarStatus` fills
  // `calendarLine_` and `renderAccount` shows it.
  calendarRow_ = new SettingsRow(QStringLiteral("日历同步"), CalendarSyncState{}.summary(), box);
  calendarRow_->setObjectName(QStringLiteral("calendarEntry"));
  connect(calendarRow_, &QPushButton::clicked, this, [this] { ctx_.router.push(QStringLiteral("/calendar-sync")); });
  col->addWidget(calendarRow_);
  return box;
}

QWidget* SettingsPage::buildReminderSection(QWidget* parent) {
  QWidget* box = section(parent, QStringLiteral("提醒"));
  auto* col = columnOf(box);
  // Shown while no notification server answers; a switch turned on asks again.
  remindersUnavailable_ = note(unavailableText(), box);
  remindersUnavailable_->setObjectName(QStringLiteral("remindersUnavailable"));
  ink_text::style(remindersUnavailable_, 12, theme::kErrorRed);
  // The note's visibility reflects the service as found at build time; `apply` checks again after
  // each change.
  remindersUnavailable_->setVisible(!NotificationService::available());
  col->addWidget(remindersUnavailable_);

  dailySwitch_ = inkSwitch(nullptr);
  dailySwitch_->setObjectName(QStringLiteral("dailySwitch"));
  auto* dailyRow = new ControlRow(QStringLiteral("晨间计划提醒"), QString(), dailySwitch_, box);
  dailyLine_ = dailyRow->line();
  col->addWidget(dailyRow);
  connect(dailySwitch_, &kit::ToggleSwitch::toggled, this,
          [this](bool on) { apply(reminders_.copyWith({.dailyEnabled = on})); });

  dailyTimeRow_ = new SettingsRow(QStringLiteral("提醒时间"), QString(), box);
  dailyTimeRow_->setObjectName(QStringLiteral("dailyTimeEntry"));
  connect(dailyTimeRow_, &QPushButton::clicked, this, &SettingsPage::pickDailyTime);
  col->addWidget(dailyTimeRow_);

  col->addWidget(theme::makeDivider(Qt::Horizontal, box));

  weeklySwitch_ = inkSwitch(nullptr);
  weeklySwitch_->setObjectName(QStringLiteral("weeklySwitch"));
  auto* weeklyRow = new ControlRow(QStringLiteral("周计划提醒"), QString(), weeklySwitch_, box);
  weeklyLine_ = weeklyRow->line();
  col->addWidget(weeklyRow);
  connect(weeklySwitch_, &kit::ToggleSwitch::toggled, this,
          [this](bool on) { apply(reminders_.copyWith({.weeklyEnabled = on})); });

  // The item data holds the weekday number, 1 to 7, and the row control reparents the drop-down.
  weekdayBox_ = new QComboBox;
  weekdayBox_->setObjectName(QStringLiteral("weekdayBox"));
  weekdayBox_->setFocusPolicy(Qt::TabFocus);
  for (int day = 1; day <= 7; ++day) weekdayBox_->addItem(weekdayName(day), day);
  weekdayRow_ = new ControlRow(QStringLiteral("星期"), QString(), weekdayBox_, box);
  // Only a choice the user makes is applied, not the page showing the stored one.
  connect(weekdayBox_, &QComboBox::activated, this, [this](int index) {
    const int day = weekdayBox_->itemData(index).toInt();
    // Picking the day already stored applies nothing.
    if (day != reminders_.weeklyWeekday) apply(reminders_.copyWith({.weeklyWeekday = day}));
  });
  col->addWidget(weekdayRow_);

  weeklyTimeRow_ = new SettingsRow(QStringLiteral("提醒时间"), QString(), box);
  weeklyTimeRow_->setObjectName(QStringLiteral("weeklyTimeEntry"));
  connect(weeklyTimeRow_, &QPushButton::clicked, this, &SettingsPage::pickWeeklyTime);
  col->addWidget(weeklyTimeRow_);
  return box;
}

QWidget* SettingsPage::buildDataSection(QWidget* parent) {
  QWidget* box = section(parent, QStringLiteral("数据"));
  auto* entry = new SettingsRow(QStringLiteral("导出全部数据"), QStringLiteral("JSON 格式，包含任务、记事、索引等全部内容"), box);
  entry->setObjectName(QStringLiteral("exportEntry"));
  connect(entry, &QPushButton::clicked, this, &SettingsPage::exportData);
  columnOf(box)->addWidget(entry);
  return box;
}

QWidget* SettingsPage::buildAboutSection(QWidget* parent) {
  QWidget* box = section(parent, QStringLiteral("关于"));
  auto* col = columnOf(box);
  auto* about = new QWidget(box);
  auto* texts = new QVBoxLayout(about);
  texts->setContentsMargins(kSideMargin, 10, kSideMargin, 10);
  texts->setSpacing(2);
  texts->addWidget(rowTitle(QStringLiteral("Tavrin Orvanta"), about));
  versionLine_ = rowLine(app_version::aboutText(QString()), about);
  versionLine_->setObjectName(QStringLiteral("versionLine"));
  texts->addWidget(versionLine_);
  col->addWidget(about);
  col->addWidget(theme::makeDivider(Qt::Horizontal, box));
  auto* group = new SettingsRow(QStringLiteral("微信交流群"), QStringLiteral("交流软件反馈与时间管理心得"), box);
  group->setObjectName(QStringLiteral("wechatEntry"));
  connect(group, &QPushButton::clicked, this, [this] { ctx_.router.push(QStringLiteral("/wechat-group")); });
  col->addWidget(group);
  auto* credit = note(QStringLiteral("灵感来源：《时间与人生管理》"), box);
  credit->setObjectName(QStringLiteral("creditLine"));
  credit->setContentsMargins(kSideMargin, 12, kSideMargin, 0);
  col->addWidget(credit);
  return box;
}

void SettingsPage::renderAccount() {
  // Calls that arrive before the content exists, such as the one from `refreshCalendarStatus` in
  // the constructor, return here.
  if (!signedOutCloud_) return;
  signedOutCloud_->setVisible(!signedIn_);
  signedInCloud_->setVisible(signedIn_);
  const QString email = email_.value_or(QString());
  asRow(accountRow_)->setTitle(email, email.isEmpty() ? QStringLiteral("账号详情") : QString());
  asRow(accountRow_)->setLine(QStringLiteral("上次同步：") + formatSyncTime(lastSyncAt_));
  asRow(syncNowRow_)->setTitle(syncing_ ? QStringLiteral("同步中…") : QStringLiteral("立即同步"));
  // Disabling the row keeps a second sync from starting while one is running.
  syncNowRow_->setEnabled(!syncing_);
  syncSpinner_->setVisible(syncing_);
  setChecked(autoSyncSwitch_, autoSync_);
  asRow(e2eeRow_)->setLine(e2eeSummary_);
  calendarNote_->setVisible(!signedIn_);
  calendarRow_->setVisible(signedIn_);
  asRow(calendarRow_)->setLine(calendarLine_);
}

void SettingsPage::renderReminders() {
  const ReminderSettings& s = reminders_;
  setChecked(dailySwitch_, s.dailyEnabled);
  // A daily time of 07:30 gives "每天 07:30". The line stays visible while the switch is off, so the
  // stored time remains in view.
  const QString daily = QStringLiteral("每天 ") + timeText(s.dailyTime);
  dailyLine_->setText(daily);
  dailyLine_->show();
  dailySwitch_->setAccessibleDescription(daily);
  dailyTimeRow_->setVisible(s.dailyEnabled);
  asRow(dailyTimeRow_)->setValue(timeText(s.dailyTime));

  setChecked(weeklySwitch_, s.weeklyEnabled);
  // Weekday 7 at 20:00 gives "每周日 20:00".
  const QString weekly = QStringLiteral("每") + weekdayName(s.weeklyWeekday) + QStringLiteral(" ") + timeText(s.weeklyTime);
  weeklyLine_->setText(weekly);
  weeklyLine_->show();
  weeklySwitch_->setAccessibleDescription(weekly);
  weekdayRow_->setVisible(s.weeklyEnabled);
  {
    const QSignalBlocker block(weekdayBox_);
    // `findData` returns -1 for a weekday outside 1–7, which leaves the drop-down with no
    // selection.
    weekdayBox_->setCurrentIndex(weekdayBox_->findData(s.weeklyWeekday));
  }
  weeklyTimeRow_->setVisible(s.weeklyEnabled);
  asRow(weeklyTimeRow_)->setValue(timeText(s.weeklyTime));
}

void SettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Coming back from the calendar page, the binding may have changed.
  if (std::exchange(shownBefore_, true)) refreshCalendarStatus();
}

void SettingsPage::refreshCalendarStatus() {
  // An auth state that cannot be read is treated as signed out, so nothing is fetched.
  const kit::Result<bool> signedIn =
      kit::collect(kit::attempt([&] { return ctx_.container.read(authControllerProvider).state().loggedIn(); }));
  if (!signedIn || !signedIn.value()) return;
  // The calendar-sync page keeps the same state: what it bound or unbound
  // shows here without a read of our own. A controller that cannot be built
  // leaves the line as it was.
  kit::attempt([&] {
    auto& calendars = ctx_.container.read(calendarSyncControllerProvider);
    // The connection is made once and kept in `calendarWatch_`; later calls only read and refresh.
    // The lambda captures the controller by reference.
    if (!calendarWatch_) {
      calendarWatch_ = connect(&calendars, &CalendarSyncController::stateChanged, this, [this, &calendars] {
        calendarLine_ = calendars.state().summary();
        renderAccount();
      });
    }
    calendarLine_ = calendars.state().summary();
    kit::attempt([&] { return calendars.refresh(); });  // a failed read keeps the status known
  });
  renderAccount();
}

void SettingsPage::apply(const ReminderSettings& next) {
  // The new settings are shown before the applier answers, and the screen is not rolled back on
  // failure; `shown` keeps the previous settings for the applier to compare against.
  const ReminderSettings shown = reminders_;
  reminders_ = next;
  renderReminders();
  auto applied = kit::attempt([&] { return ctx_.container.read(reminderApplierProvider).apply(shown, next); });
  kit::onSettled(applied, this, [this](kit::Result<ReminderApplier::Outcome> outcome) {
    if (!outcome) {
      toast(QStringLiteral("提醒未能设置：") + outcome.error().message);
      return;
    }
    const auto& o = outcome.value();
    // Availability is checked again, since applying a change can reach or lose the notification
    // service.
    remindersUnavailable_->setVisible(!NotificationService::available());
    // A save failure is reported, and the other outcomes are still checked, so one change can
    // raise several snack bars.
    if (o.saveFailure) write_failure::report(ctx_.snackBars, write_failure::kSave, *o.saveFailure);
    // A server that went away is the likelier reason than a refusal.
    if (o.serverLost) {
      toast(unavailableText());
    } else if (o.permissionRefused) {
      toast(QStringLiteral("未获得通知权限，提醒可能无法送达"));
    }
    // Without the notification channel the section says so already.
    if (o.scheduleFailure && NotificationService::connected()) {
      toast(QStringLiteral("提醒未能设置：") + *o.scheduleFailure);
    }
  });
}

void SettingsPage::pickDailyTime() {
  kit::onSettled(kit::TimePickerDialog::pick(this, reminders_.dailyTime, QStringLiteral("晨间计划提醒")), this,
                 [this](kit::Result<std::optional<QTime>> picked) {
                   // A cancelled picker answers an empty optional, and nothing is applied.
                   if (picked && picked.value()) apply(reminders_.copyWith({.dailyTime = *picked.value()}));
                 });
}

void SettingsPage::pickWeeklyTime() {
  kit::onSettled(kit::TimePickerDialog::pick(this, reminders_.weeklyTime, QStringLiteral("周计划提醒")), this,
                 [this](kit::Result<std::optional<QTime>> picked) {
                   if (picked && picked.value()) apply(reminders_.copyWith({.weeklyTime = *picked.value()}));
                 });
}

void SettingsPage::syncNow() {
  auto synced = kit::attempt([&] { return ctx_.container.read(syncControllerProvider).syncNow(); });
  kit::onSettled(synced, this, [this](kit::Result<std::optional<QString>> message) {
    // A failed future gets a generic text; a successful one shows the controller's message, or
    // "同步完成" when there is none.
    if (!message) {
      toast(QStringLiteral("同步失败，请稍后再试"));
      return;
    }
    toast(message.value().value_or(QStringLiteral("同步完成")));
  });
}

void SettingsPage::exportData() {
  // The version as far as it is known now; the export does not wait for it.
  const kit::Result<QString> version =
      kit::collect(kit::attempt([&] { return ctx_.container.read(appVersionProvider).valueOr(QString()); }));
  // If the version cannot be read, the export's app text is built from an empty version.
  const QString appText = app_version::exportAppText(version ? version.value() : QString());
  // The same instant names the file and fills its `exportedAt` stamp.
  const QDateTime now = kit::Clock::current().now();
  // The Documents folder can be empty; the export then fails, and its reason appears after
  // "导出失败：".
  auto written = kit::attempt([&] {
    return data_export::exportAll(ctx_.container.read(databaseProvider), appText, now, data_export::documentsDirectory());
  });
  kit::onSettled(written, this, [this](kit::Result<QString> path) {
    if (!path) {
      toast(QStringLiteral("导出失败：") + path.error().message);
      return;
    }
    showExportDone(path.value());
  });
}

void SettingsPage::showExportDone(const QString& path) {
  auto* dialog = new ExportDoneDialog(this, path);
  kit::onSettled(dialog->answer(), this, [this, path](kit::Result<std::optional<bool>> copy) {
    // The copy button answers `true` and "好" answers `false`. A failed or empty answer also leaves
    // the clipboard untouched.
    if (!copy || !copy.value().value_or(false)) return;
    QGuiApplication::clipboard()->setText(path);
    toast(QStringLiteral("路径已复制"));
  });
}

// Unlike the encryption page, the current snack bar is not hidden first.
void SettingsPage::toast(const QString& text) { ctx_.snackBars.show(text); }
