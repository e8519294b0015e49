/*
 * Shows the signed-in account: a header with email, registration day and last sync time, then
 * entries to sign out and to delete the cloud account. Three container watches refill the header
 * whenever auth state, account info or sync UI state changes. Sign-out asks once, clears the
 * session and runs afterLogout, which resets the sync and E2EE controllers, shows a snack bar and
 * leaves the page. Deletion asks twice and, on failure, shows the error and stays.
 */
#include "features/account/account_detail_page.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_dialog.h"
#include "common/widgets/page_scaffold.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/auth_controller.h"
#include "services/sync/e2ee_controller.h"
#include "services/sync/format_sync_time.h"
#include "services/sync/sync_controller.h"
#include "services/sync/sync_providers.h"

using page_scaffold::plainLabel;

AccountDetailPage::AccountDetailPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  // The bar gets a back action; the returned scroll area receives the body at the end of the
  // constructor.
  auto* scroll = page_scaffold::barAndScroll(this, QStringLiteral("账号详情"), page_scaffold::back(ctx_.router));
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 8, 0, 24);
  col->setSpacing(0);

  auto* header = new QWidget(body);
  auto* head = new QVBoxLayout(header);
  head->setContentsMargins(16, 16, 16, 16);
  head->setSpacing(6);
  // The three labels start empty, and the watches below fill them as values arrive.
  email_ = plainLabel(QString(), header);
  email_->setObjectName(QStringLiteral("accountEmail"));
  theme::serifTitleStyle(22).apply(email_);
  createdAt_ = plainLabel(QString(), header);
  createdAt_->setObjectName(QStringLiteral("createdAt"));
  theme::setRole(createdAt_, "secondary");
  // Stays hidden until account info with a creation time arrives, so no blank line shows.
  createdAt_->hide();
  lastSync_ = plainLabel(QString(), header);
  lastSync_->setObjectName(QStringLiteral("lastSync"));
  theme::setRole(lastSync_, "secondary");
  head->addWidget(email_);
  head->addWidget(createdAt_);
  head->addWidget(lastSync_);
  col->addWidget(header);
  col->addWidget(theme::makeDivider(Qt::Horizontal, body));

  col->addWidget(page_scaffold::sectionHeader(QStringLiteral("操作"), body));
  auto* signOut = page_scaffold::entryRow(QStringLiteral("退出登录"), QStringLiteral("本机数据保留，仅退出账号"), body);
  signOut->setObjectName(QStringLiteral("signOutEntry"));
  connect(signOut, &QPushButton::clicked, this, &AccountDetailPage::signOut);
  col->addWidget(signOut);

  col->addWidget(page_scaffold::sectionHeader(QStringLiteral("危险操作"), body, theme::kErrorRed));
  auto* remove = page_scaffold::entryRow(QStringLiteral("注销账号"), QStringLiteral("删除云端全部数据，本机数据保留"), body,
                                         theme::kErrorRed);
  remove->setObjectName(QStringLiteral("deleteAccountEntry"));
  connect(remove, &QPushButton::clicked, this, &AccountDetailPage::deleteAccount);
  col->addWidget(remove);
  col->addStretch(1);
  scroll->setWidget(body);

  authWatch_ = ctx_.container.watch(authStateProvider, this, [this](const kit::AsyncValue<AuthState>& state) {
    const AuthState* s = state.valueIfAny();
    // While auth state has no value or no email, the label is cleared rather than left stale.
    email_->setText(s && s->email ? *s->email : QString());
  });
  infoWatch_ = ctx_.container.watch(accountInfoProvider, this, [this](const kit::AsyncValue<std::optional<AccountInfo>>& info) {
    const auto* value = info.valueIfAny();
    // A loaded value, an account and a creation time must all be present, or the line is hidden.
    // The numbers are inserted unpadded, so month 3 day 7 shows as 3月7日.
    if (value && *value && (*value)->createdAt) {
      const QDate day = (*value)->createdAt->date();
      createdAt_->setText(QStringLiteral("注册时间：%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day()));
      createdAt_->show();
    } else {
      createdAt_->hide();
    }
  });
  syncWatch_ = ctx_.container.watch(syncUiStateProvider, this, [this](const kit::AsyncValue<SyncUiState>& state) {
    const SyncUiState* s = state.valueIfAny();
    // The time is kept in a member for showLastSync. With no state it becomes nullopt, and
    // formatSyncTime chooses the text for that case.
    lastSyncAt_ = s ? s->lastSyncAt : std::nullopt;
    showLastSync();
  });
}

void AccountDetailPage::showLastSync() { lastSync_->setText(QStringLiteral("上次同步：") + formatSyncTime(lastSyncAt_)); }

void AccountDetailPage::afterLogout(const QString& message) {
  // Both controllers forget the session they held; neither may stop the page.
  kit::attempt([this] { ctx_.container.read(syncControllerProvider).resetAfterLogout(); });
  kit::attempt([this] { ctx_.container.read(e2eeControllerProvider).resetAfterLogout(); });
  ctx_.snackBars.show(message);
  // The page pops only when another page lies beneath it, so a root page stays shown; the snack
  // bar appears either way.
  if (ctx_.router.canPop()) ctx_.router.pop();
}

void AccountDetailPage::signOut() {
  // confirm answers asynchronously. A failed result or a false answer, as from cancel, ends here
  // without touching the session.
  auto answer = ink_dialog::confirm(this, {QStringLiteral("退出登录"), QStringLiteral("本机数据保留，仅退出账号；重新登录即可继续同步。"),
                                           QStringLiteral("取消"), QStringLiteral("退出")});
  kit::onSettled(answer, this, [this](kit::Result<bool> yes) {
    if (!yes || !yes.value()) return;
    // attempt turns a throw from clearSession into a failed result, so the continuation below
    // still runs.
    auto cleared = kit::attempt([&] { return ctx_.container.read(authControllerProvider).clearSession(); });
    kit::onSettled(cleared, this, [this](kit::Result<void>) {
      // The stores were emptied in memory at once, so a failed write-through
      // still leaves the user signed out here.
      afterLogout(QStringLiteral("已退出登录"));
    });
  });
}

void AccountDetailPage::deleteAccount() {
  // Deletion needs two confirmations in a row, and each step goes on only on a true answer.
  auto first = ink_dialog::confirm(
      this, {QStringLiteral("注销账号"), QStringLiteral("注销将删除云端账号和全部同步数据，且无法恢复。本机数据不受影响。确定继续吗？"),
             QStringLiteral("取消"), QStringLiteral("继续"), true});
  kit::onSettled(first, this, [this](kit::Result<bool> go) {
    if (!go || !go.value()) return;
    auto second = ink_dialog::confirm(this, {QStringLiteral("最后确认"), QStringLiteral("云端数据删除后不可恢复。真的要注销账号吗？"),
                                             QStringLiteral("我再想想"), QStringLiteral("确认注销"), true});
    kit::onSettled(second, this, [this](kit::Result<bool> sure) {
      if (!sure || !sure.value()) return;
      auto deleted = kit::attempt([&] { return ctx_.container.read(authControllerProvider).deleteAccount(); });
      kit::onSettled(deleted, this, [this](kit::Result<void> done) {
        // On failure only the error message is shown: the controllers are not reset and the page
        // stays open.
        if (!done) {
          ctx_.snackBars.show(done.error().message);
          return;
        }
        afterLogout(QStringLiteral("账号已注销，云端数据已删除"));
      });
    });
  });
}
