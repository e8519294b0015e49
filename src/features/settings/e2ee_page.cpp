/*
 * Builds the encryption page as a stack of four panes (busy, locked, on and off), each wrapped in
 * a scroll area, and shows one of them according to the encryption UI state it watches. The
 * constructor builds every pane up front, subscribes to that state and then asks the controller to
 * refresh, so `render` picks the pane whenever a new state arrives. Each button handler first
 * checks its input locally, asks for confirmation where the action re-uploads data, and then calls
 * the controller. The controller answers with an optional message: a message means the step failed
 * and is shown, none means it succeeded. Pass phrase fields are cleared only after a reported
 * success, so a failed attempt keeps the text for a retry.
 */
#include "features/settings/e2ee_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_dialog.h"
#include "common/widgets/page_scaffold.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/sync_controller.h"
#include "services/sync/sync_providers.h"

namespace {

// A card holding a top-aligned icon beside wrapped text; the icon is drawn at 24 pixels with a
// stroke of 2 in `tint`.
QFrame* infoCard(ink_icons::Kind kind, const QString& text, const QColor& tint, QWidget* parent) {
  auto* card = new QFrame(parent);
  theme::setRole(card, "card");
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(12);
  auto* icon = new QLabel(card);
  icon->setPixmap(ink_icons::pixmap(kind, tint, 24, 2.0));
  icon->setAlignment(Qt::AlignTop);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* label = page_scaffold::plainLabel(text, card);
  // Seal red marks only the icon, and its text stays in ink; any other tint, such as the error red
  // of the warning card on the off pane, colors the text as well.
  const QColor textColor = tint == theme::kSealRed ? theme::kInk : tint;
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, textColor);
  label->setPalette(palette);
  row->addWidget(label, 1);
  return card;
}

// The masked entry used for every pass phrase field on the page, whether unlock, change or set.
QLineEdit* passField(QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setEchoMode(QLineEdit::Password);
  theme::setRole(field, "passphrase");  // one "•" per hidden character
  field->setMinimumHeight(36);
  return field;
}

QWidget* fieldBlock(const QString& label, QLineEdit* field, const QString& note, QWidget* parent) {
  return new page_scaffold::FieldBlock(label, field, note, parent);
}

// A tappable row: icon, title and subtitle.
QPushButton* actionRow(ink_icons::Kind kind, const QString& title, const QString& subtitle, const QColor& color, QWidget* parent) {
  // An ink-colored row draws its icon in faded ink, so the icon sits quieter than the title; a
  // colored row, such as the red "关闭加密", uses the same color for both.
  auto* row = page_scaffold::entryRow(title, subtitle, parent, color, ink_icons::pixmap(kind, color == theme::kInk ? theme::kFadedInk : color, 24, 2.0));
  row->setMinimumHeight(64);
  return row;
}

// Every pane passes through this, so `render` can rely on each entry of the stack being a
// QScrollArea whose inner widget is the pane.
QWidget* scrollBody(QWidget* content, QWidget* parent) { return page_scaffold::scrollArea(content, parent); }

// User-perceived characters, so "至少 8 位" counts what the user typed.
int characterCount(const QString& text) {
  // Grapheme boundaries count an accented letter written as a base plus a combining mark, or a
  // composed emoji, once, where QString::size would count its UTF-16 units.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

}  // namespace

// Length is checked before equality, so "abc" typed twice reports the 8-character rule rather than
// a match. Neither check reaches the controller.
std::optional<QString> E2eePage::checkNewPassphrase(const QString& passphrase, const QString& repeated) {
  if (characterCount(passphrase) < 8) return QStringLiteral("加密口令至少 8 位");
  if (passphrase != repeated) return QStringLiteral("两次输入的口令不一致");
  return std::nullopt;
}

E2eePage::E2eePage(const PageContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), controller_(ctx.container.read(e2eeControllerProvider)) {
  auto* col = page_scaffold::barPage(this, QStringLiteral("端到端加密"), page_scaffold::back(ctx_.router));

  stack_ = new QStackedWidget(col->parentWidget());
  busyPage_ = buildBusy();
  lockedPage_ = buildLocked();
  onPage_ = buildOn();
  offPage_ = buildOff();
  // Every pane is wrapped before it is added; `render` finds a pane by identity, so nothing
  // depends on this order. Until a state arrives, the stack shows its first entry, the busy pane.
  for (QWidget* page : {busyPage_, lockedPage_, onPage_, offPage_}) stack_->addWidget(scrollBody(page, stack_));
  col->addWidget(stack_, 1);

  // The watch is kept in a member so that the subscription lasts as long as the page. A state
  // without a value, whether loading or failed, leaves the current pane unchanged.
  watch_ = ctx_.container.watch(e2eeUiStateProvider, this,
                                [this](const kit::AsyncValue<E2eeUiState>& state) {
                                  if (state.hasValue()) render(*state.optionalValue());
                                });
  // The refresh is requested only after the watch exists, so the state it brings is delivered to
  // `render`.
  controller_.refresh();
}

QWidget* E2eePage::buildBusy() {
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(16, 16, 16, 16);
  auto* card = new QFrame(page);
  theme::setRole(card, "card");
  auto* c = new QVBoxLayout(card);
  c->setContentsMargins(20, 20, 20, 20);
  c->setSpacing(10);
  auto* head = page_scaffold::plainLabel(QStringLiteral("正在处理，请不要离开此页…"), card);
  QFont bold = head->font();
  bold.setBold(true);
  head->setFont(bold);
  c->addWidget(head);
  auto* body = page_scaffold::plainLabel(QStringLiteral("正在派生密钥并重新上传全部数据，数据多时可能需要一会儿。"), card);
  theme::setRole(body, "secondary");
  c->addWidget(body);
  // Shared with `render`, which switches it between a 0–1000 scale and the moving indicator.
  progress_ = new QProgressBar(card);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(4);
  progress_->setAccessibleName(QStringLiteral("进度"));
  c->addWidget(progress_);
  col->addWidget(card);
  col->addStretch(1);
  return page;
}

QWidget* E2eePage::buildLocked() {
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(16);
  col->addWidget(infoCard(ink_icons::Kind::Shield,
                          QStringLiteral("这个账号已开启端到端加密。云端数据是密文，需要输入你设置过的加密口令，验证通过后才会开始同步。"),
                          theme::kSealRed, page));
  // Read by `onUnlock`; it is cleared only after a successful unlock.
  unlockField_ = passField(page);
  col->addWidget(fieldBlock(QStringLiteral("加密口令"), unlockField_, {}, page));
  auto* go = page_scaffold::filledButton(QStringLiteral("验证并开始同步"), page);
  connect(go, &QPushButton::clicked, this, &E2eePage::onUnlock);
  col->addWidget(go);
  col->addStretch(1);
  return page;
}

QWidget* E2eePage::buildOn() {
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(12);
  col->addWidget(infoCard(ink_icons::Kind::Lock,
                          QStringLiteral("端到端加密已开启。你的内容以密文上传，服务器与任何人都无法读取；外部日历同步来的日程除外。"),
                          theme::kSealRed, page));

  auto* changeRow = actionRow(ink_icons::Kind::Key, QStringLiteral("更换口令"), QStringLiteral("需要先验证当前口令"), theme::kInk, page);
  // Opening the form hides this row through `setChangeFormOpen`, and cancel or a successful change
  // brings it back.
  connect(changeRow, &QPushButton::clicked, this, [this] { setChangeFormOpen(true); });
  changeRow_ = changeRow;
  col->addWidget(changeRow);

  changeForm_ = new QWidget(page);
  auto* form = new QVBoxLayout(changeForm_);
  form->setContentsMargins(0, 4, 0, 4);
  form->setSpacing(12);
  currentField_ = passField(changeForm_);
  newField_ = passField(changeForm_);
  newRepeatField_ = passField(changeForm_);
  form->addWidget(fieldBlock(QStringLiteral("当前口令"), currentField_, {}, changeForm_));
  form->addWidget(fieldBlock(QStringLiteral("新口令"), newField_, QStringLiteral("至少 8 位"), changeForm_));
  form->addWidget(fieldBlock(QStringLiteral("再输一遍新口令"), newRepeatField_, {}, changeForm_));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("取消"), changeForm_);
  theme::setRole(cancel, "text");
  cancel->setFocusPolicy(Qt::TabFocus);
  connect(cancel, &QPushButton::clicked, this, [this] { setChangeFormOpen(false); });
  auto* submit = page_scaffold::filledButton(QStringLiteral("更换口令"), changeForm_);
  connect(submit, &QPushButton::clicked, this, &E2eePage::onChange);
  buttons->addWidget(cancel);
  buttons->addWidget(submit);
  form->addLayout(buttons);
  // The form starts hidden; only the change row, the cancel button or a completed change toggle
  // it.
  changeForm_->setVisible(false);
  col->addWidget(changeForm_);

  col->addWidget(theme::makeDivider(Qt::Horizontal, page));
  auto* off = actionRow(ink_icons::Kind::Lock, QStringLiteral("关闭加密"), QStringLiteral("内容将以明文重新上传到云端"), theme::kSealRed, page);
  connect(off, &QPushButton::clicked, this, &E2eePage::onDisable);
  col->addWidget(off);
  col->addStretch(1);
  return page;
}

QWidget* E2eePage::buildOff() {
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(16);
  col->addWidget(infoCard(ink_icons::Kind::Shield,
                          QStringLiteral("开启后你的内容以密文存储，服务器与任何人都无法读取；外部日历同步来的日程除外。"),
                          theme::kSealRed, page));
  // The error red tint colors this card's text as well, setting the warning apart from the
  // seal-red card above it.
  col->addWidget(infoCard(ink_icons::Kind::Shield,
                          QStringLiteral("加密口令只存在你的设备上。忘记口令 = 云端数据永久无法恢复，我们无法帮你找回。"),
                          theme::kErrorRed, page));
  setField_ = passField(page);
  setRepeatField_ = passField(page);
  col->addWidget(fieldBlock(QStringLiteral("设置加密口令"), setField_, QStringLiteral("至少 8 位"), page));
  col->addWidget(fieldBlock(QStringLiteral("再输一遍口令"), setRepeatField_, {}, page));
  auto* go = page_scaffold::filledButton(QStringLiteral("开启端到端加密"), page);
  connect(go, &QPushButton::clicked, this, &E2eePage::onEnable);
  col->addWidget(go);
  col->addStretch(1);
  return page;
}

// Busy takes precedence over everything. Next, a remote that is enabled but has no local key shows
// the locked pane, and an enabled remote shows the on pane. Anything else, including a remote that
// is not enabled, falls through to the off pane.
void E2eePage::render(const E2eeUiState& state) {
  QWidget* page = offPage_;
  if (state.busy) {
    page = busyPage_;
    if (state.progress) {
      progress_->setRange(0, 1000);
      // A fraction scaled to 1000 steps: 0.425 becomes 425 out of 1000.
      progress_->setValue(static_cast<int>(*state.progress * 1000));
    } else {
      progress_->setRange(0, 0);  // moving without a value
    }
  } else if (state.remoteEnabled && !state.hasLocalKey) {
    page = lockedPage_;
  } else if (state.remoteEnabled) {
    page = onPage_;
  }
  // The stack holds scroll areas, so the pane is matched against each area's inner widget rather
  // than passed to setCurrentWidget directly.
  for (int i = 0; i < stack_->count(); ++i) {
    auto* scroll = static_cast<QScrollArea*>(stack_->widget(i));
    if (scroll->widget() == page) stack_->setCurrentIndex(i);
  }
}

void E2eePage::setChangeFormOpen(bool open) {
  changeFormOpen_ = open;
  changeForm_->setVisible(open);
  changeRow_->setVisible(!open);
}

void E2eePage::showMessage(const QString& text) {
  // The showing snack bar is hidden before the new one is shown, so the latest answer is the one
  // on screen.
  ctx_.snackBars.hideCurrent();
  ctx_.snackBars.show(text);
}

void E2eePage::confirm(const QString& title, const QString& text, const QString& cancel, const QString& accept,
                       bool danger, std::function<void()> done) {
  // Only an answered `true` runs `done`. A cancelled dialog, a `false` answer or a failed result
  // does nothing.
  kit::onSettled(ink_dialog::confirm(this, {title, text, cancel, accept, danger}), this,
                 [done = std::move(done)](kit::Result<bool> yes) {
                   if (yes && yes.value()) done();
                 });
}

void E2eePage::onEnable() {
  // The local check runs before the dialog, so an unfit pass phrase never gets as far as the
  // confirmation.
  if (auto problem = checkNewPassphrase(setField_->text(), setRepeatField_->text())) {
    showMessage(*problem);
    return;
  }
  confirm(QStringLiteral("开启端到端加密"),
          QStringLiteral("开启后所有内容将重新加密上传。请务必牢记口令：忘记口令 = 云端数据永久无法恢复，我们无法帮你找回。"),
          QStringLiteral("再想想"), QStringLiteral("我已牢记，开启"), false, [this] {
            // The pass phrase is read from the field again only once the user has accepted the
            // dialog.
            kit::onSettled(controller_.enable(setField_->text()), this, [this](kit::Result<std::optional<QString>> r) {
              // A failed future becomes a generic message. A controller message also counts as
              // failure, and the fields stay filled so the user can retry.
              const auto message = r ? r.value() : std::optional<QString>(QStringLiteral("操作失败，请稍后再试"));
              if (message) {
                showMessage(*message);
                return;
              }
              setField_->clear();
              setRepeatField_->clear();
              showMessage(QStringLiteral("端到端加密已开启，数据已重新加密上传"));
            });
          });
}

void E2eePage::onUnlock() {
  const QString passphrase = unlockField_->text();
  // Only emptiness is checked here. The length rule applies to a new pass phrase, not to one set
  // earlier.
  if (passphrase.isEmpty()) {
    showMessage(QStringLiteral("请输入加密口令"));
    return;
  }
  kit::onSettled(controller_.unlock(passphrase), this, [this](kit::Result<std::optional<QString>> r) {
    const auto message = r ? r.value() : std::optional<QString>(QStringLiteral("操作失败，请稍后再试"));
    if (message) {
      showMessage(*message);
      return;
    }
    unlockField_->clear();
    showMessage(QStringLiteral("口令验证通过，正在同步…"));
    // Once the pass phrase is accepted, a sync starts right away, and the page waits for its
    // outcome before leaving.
    auto synced = kit::attempt([&] { return ctx_.container.read(syncControllerProvider).syncNow(); });
    kit::onSettled(synced, this, [this](kit::Result<std::optional<QString>> done) {
      // A message from the sync is shown over the unlock notice. Whatever the sync returns, the
      // page then pops back to where it came from, if the router can pop.
      if (done && done.value()) showMessage(*done.value());
      if (ctx_.router.canPop()) ctx_.router.pop();
    });
  });
}

void E2eePage::onChange() {
  // The new pass phrase is checked before the current one, so an unfit new pair is reported first
  // even when the current field is empty.
  if (auto problem = checkNewPassphrase(newField_->text(), newRepeatField_->text())) {
    showMessage(*problem);
    return;
  }
  if (currentField_->text().isEmpty()) {
    showMessage(QStringLiteral("请输入当前口令"));
    return;
  }
  kit::onSettled(controller_.changePassphrase(currentField_->text(), newField_->text()), this,
                 [this](kit::Result<std::optional<QString>> r) {
                   const auto message = r ? r.value() : std::optional<QString>(QStringLiteral("操作失败，请稍后再试"));
                   if (message) {
                     showMessage(*message);
                     return;
                   }
                   // On success, the form closes and all three fields are cleared, leaving no pass
                   // phrase in the widgets.
                   setChangeFormOpen(false);
                   currentField_->clear();
                   newField_->clear();
                   newRepeatField_->clear();
                   showMessage(QStringLiteral("口令已更换，数据已重新加密上传"));
                 });
}

// Two dialogs in a row, both marked as dangerous; `disable` runs only when both are accepted.
void E2eePage::onDisable() {
  confirm(QStringLiteral("关闭端到端加密"),
          QStringLiteral("关闭后，你的内容将以明文重新上传到云端，服务器将可以读取。确定继续吗？"), QStringLiteral("取消"),
          QStringLiteral("继续"), true, [this] {
            confirm(QStringLiteral("最后确认"), QStringLiteral("云端数据将不再加密。真的要关闭吗？"), QStringLiteral("我再想想"),
                    QStringLiteral("确认关闭"), true, [this] {
                      kit::onSettled(controller_.disable(), this, [this](kit::Result<std::optional<QString>> r) {
                        const auto message =
                            r ? r.value() : std::optional<QString>(QStringLiteral("操作失败，请稍后再试"));
                        // Here, no message means success and is shown as the closing notice, while
                        // any message, including the generic failure, replaces it.
                        showMessage(message ? *message : QStringLiteral("端到端加密已关闭，数据已明文重新上传"));
                      });
                    });
          });
}
