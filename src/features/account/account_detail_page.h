#pragma once
// The account page ("/account-detail", full screen): who is signed in, when
// the account was made and last synced, sign-out and account deletion.
#include <QDateTime>
#include <QWidget>
#include <optional>

#include "common/page_context.h"
#include "kit/core/stream.h"
#include "kit/state/provider.h"

class QLabel;

class AccountDetailPage : public QWidget {
  Q_OBJECT
 public:
  explicit AccountDetailPage(const PageContext& ctx, QWidget* parent = nullptr);

 private:
  void signOut();
  void deleteAccount();
  void afterLogout(const QString& message);
  void showLastSync();

  PageContext ctx_;
  kit::Watch authWatch_;
  kit::Watch infoWatch_;
  kit::Watch syncWatch_;
  std::optional<QDateTime> lastSyncAt_;

  QLabel* email_ = nullptr;
  QLabel* createdAt_ = nullptr;
  QLabel* lastSync_ = nullptr;
};
