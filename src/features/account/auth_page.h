#pragma once
// The sign-in page ("/account", full screen): sign in, register with an
// e-mail code, or reset the password. The account is optional; the page
// says so.
#include <QWidget>

#include "common/page_context.h"
#include "kit/core/stream.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
namespace page_scaffold {
class FieldBlock;
}
namespace auth_page_detail {
class BusyButton;
}
namespace kit {
struct Error;
}

class AuthPage : public QWidget {
  Q_OBJECT
 public:
  enum class _AuthMode { login, registerAccount, reset };
  static constexpr int kResendSeconds = 60;

  explicit AuthPage(const PageContext& ctx, QWidget* parent = nullptr);

  // The e-mail check: the trimmed text, one "@", no white space, a dot after the "@".
  static bool isValidEmail(const QString& email);
  // White space as the check counts it, trimmed from both ends.
  static QString trimmed(const QString& text);

  _AuthMode mode() const { return mode_; }

 private:
  void setMode(_AuthMode mode);
  void render();
  void sendCode();
  void submit();
  void afterSignIn(const QString& message);
  void startCountdown();
  void tick();
  void setBusy(bool busy);
  void showSnack(const QString& text);
  void showFailure(const kit::Error& error);

  PageContext ctx_;
  _AuthMode mode_ = _AuthMode::login;
  bool busy_ = false;
  bool sending_ = false;
  int countdown_ = 0;
  kit::Subscription countdownTimer_;

  QButtonGroup* modes_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLineEdit* code_ = nullptr;
  QLineEdit* password_ = nullptr;
  QWidget* codeRow_ = nullptr;
  QPushButton* sendCode_ = nullptr;
  page_scaffold::FieldBlock* passwordBlock_ = nullptr;
  auth_page_detail::BusyButton* submit_ = nullptr;
  QPushButton* forgot_ = nullptr;
};
