/*
 * A sign-in page with three modes, login, register and password reset, all on one form. The state
 * lives in mode_, busy_, sending_ and countdown_, and render() re-derives every visible part from
 * them, so each change sets a field and then calls render. sendCode asks the auth controller for
 * an e-mail code and then runs a 60-second resend countdown, one tick per second. submit validates
 * the form and calls the controller method for the mode. After a login or registration,
 * afterSignIn asks the encryption controller whether a key is needed, then either routes to
 * "/e2ee" or starts a sync and leaves the page.
 */
#include "features/account/auth_page.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/theme/theme.h"
#include "common/widgets/page_scaffold.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/api_exception.h"
#include "services/sync/auth_controller.h"
#include "services/sync/e2ee_controller.h"
#include "services/sync/sync_controller.h"
#include "services/sync/sync_providers.h"

using page_scaffold::FieldBlock;
using page_scaffold::plainLabel;

namespace auth_page_detail {

// The submit button: filled, showing a small spinning ring in place of its
// label while a request runs.
class BusyButton : public QPushButton {
 public:
  // This matches account_widgets::BusyButton except that it takes tab focus and sets an accessible
  // name, so assistive tools still have a name while the text is blank.
  explicit BusyButton(QWidget* parent) : QPushButton(parent), spin_(new QVariantAnimation(this)) {
    theme::setRole(this, "filled");
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(44);
    spin_->setStartValue(0);
    spin_->setEndValue(360);
    spin_->setDuration(900);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }
  void setLabel(const QString& label) {
    label_ = label;
    // The accessible name keeps the label even while busy blanks the visible text.
    setAccessibleName(label_);
    if (!busy_) setText(label_);
  }
  void setBusy(bool busy) {
    busy_ = busy;
    setEnabled(!busy);
    setText(busy ? QString() : label_);
    if (busy) {
      spin_->start();
    } else {
      spin_->stop();
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    if (!busy_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = 18;
    QRectF ring((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    p.setPen(QPen(theme::kSealRed, 2.2, Qt::SolidLine, Qt::RoundCap));
    // Sixteenths of a degree: a value of 180 starts the 270-degree arc at -180 degrees.
    const int start = -spin_->currentValue().toInt() * 16;
    p.drawArc(ring, start, 270 * 16);
  }

 private:
  QString label_;
  bool busy_ = false;
  QVariantAnimation* spin_;
};

}  // namespace auth_page_detail

using auth_page_detail::BusyButton;

namespace {

// The white space the check knows: ASCII space and controls, the no-break and
// typographic spaces, line and paragraph separators, the ideographic space
// and the byte-order mark. Written out, since the regex engine's \s differs.
const QString kSpaceClass = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");

// The \A...\z pattern on a one-character string matches only when that character is in
// kSpaceClass; it is compiled once.
bool isCheckSpace(QChar c) {
  static const QRegularExpression space(QStringLiteral("\\A[%1]\\z").arg(kSpaceClass));
  return space.match(QString(c)).hasMatch();
}

// Counts grapheme clusters, not UTF-16 units, so the six-character minimum counts what the user
// sees: "e" plus a combining accent is one. For "ab" the boundaries are 1 and 2, then -1 ends the
// loop, giving 2.
int characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

QString submitLabel(AuthPage::_AuthMode mode) {
  switch (mode) {
    case AuthPage::_AuthMode::login:
      return QStringLiteral("登录");
    case AuthPage::_AuthMode::registerAccount:
      return QStringLiteral("注册并登录");
    case AuthPage::_AuthMode::reset:
      return QStringLiteral("重置密码");
  }
  // Reached only for a value outside the three enumerators.
  return {};
}

}  // namespace

QString AuthPage::trimmed(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isCheckSpace(text[start])) ++start;
  while (end > start && isCheckSpace(text[end - 1])) --end;
  return text.mid(start, end - start);
}

bool AuthPage::isValidEmail(const QString& email) {
  // \A and \z: "$" would also match before a final newline.
  static const QRegularExpression pattern(
      QStringLiteral("\\A[^@%1]+@[^@%1]+\\.[^@%1]+\\z").arg(kSpaceClass));
  return pattern.match(trimmed(email)).hasMatch();
}

// The body column is capped at 460 px wide inside a layout with 24 px margins.
AuthPage::AuthPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  auto* scroll = page_scaffold::barAndScroll(this, QStringLiteral("云同步账号"), page_scaffold::back(ctx_.router));
  auto* body = new QWidget;
  auto* centre = new QHBoxLayout(body);
  centre->setContentsMargins(24, 24, 24, 24);
  auto* column = new QWidget(body);
  column->setMaximumWidth(460);
  centre->addWidget(column);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);

  auto* heading = plainLabel(QStringLiteral("一本在手，处处同步"), column);
  theme::serifTitleStyle(26).apply(heading);
  col->addWidget(heading);
  auto* line1 = plainLabel(QStringLiteral("登录后，任务、记事与计划将在你的多台设备间保持一致。"), column);
  auto* line2 = plainLabel(QStringLiteral("不注册也能使用全部功能，数据完全保存在本机"), column);
  theme::setRole(line2, "secondary");
  col->addWidget(line1);
  col->addWidget(line2);
  col->addSpacing(4);

  // The three modes as one segmented row: the chosen one filled, no check mark.
  auto* segments = new QWidget(column);
  auto* segRow = new QHBoxLayout(segments);
  segRow->setContentsMargins(0, 0, 0, 0);
  segRow->setSpacing(0);
  // Button ids are the enum values, so render() finds the current segment with
  // static_cast<int>(mode_).
  modes_ = new QButtonGroup(this);
  modes_->setExclusive(true);
  const std::pair<_AuthMode, QString> entries[] = {{_AuthMode::login, QStringLiteral("登录")},
                                                   {_AuthMode::registerAccount, QStringLiteral("注册")},
                                                   {_AuthMode::reset, QStringLiteral("忘记密码")}};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(entries[i].second, segments);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    // first, middle and last tell the style which ends of the row get rounded.
    b->setProperty("segment", QLatin1String(i == 0 ? "first" : i == 2 ? "last" : "middle"));
    b->setProperty("filled", true);
    theme::setRole(b, "segment");
    modes_->addButton(b, static_cast<int>(entries[i].first));
    segRow->addWidget(b, 1);
  }
  // The checked segment, however it became checked (a click, Space, or
  // assistive technology's toggle, which sends no click), picks the form.
  connect(modes_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    // render() checks the current button itself, which fires idToggled again; because that id
    // already equals mode_, nothing recurses.
    if (on && static_cast<_AuthMode>(id) != mode_) setMode(static_cast<_AuthMode>(id));
  });
  col->addWidget(segments);

  email_ = new QLineEdit;
  email_->setObjectName(QStringLiteral("emailField"));
  email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  col->addWidget(new FieldBlock(QStringLiteral("邮箱"), email_, QString(), column));

  codeRow_ = new QWidget(column);
  auto* codeLayout = new QHBoxLayout(codeRow_);
  codeLayout->setContentsMargins(0, 0, 0, 0);
  codeLayout->setSpacing(12);
  code_ = new QLineEdit;
  code_->setObjectName(QStringLiteral("codeField"));
  code_->setInputMethodHints(Qt::ImhDigitsOnly);
  codeLayout->addWidget(new FieldBlock(QStringLiteral("邮箱验证码"), code_, QString(), codeRow_), 1);
  sendCode_ = new QPushButton(codeRow_);
  sendCode_->setObjectName(QStringLiteral("sendCodeButton"));
  sendCode_->setFocusPolicy(Qt::TabFocus);
  sendCode_->setMinimumHeight(36);
  sendCode_->setMinimumWidth(120);
  connect(sendCode_, &QPushButton::clicked, this, &AuthPage::sendCode);
  codeLayout->addWidget(sendCode_, 0, Qt::AlignBottom);
  col->addWidget(codeRow_);

  password_ = new QLineEdit;
  password_->setObjectName(QStringLiteral("passwordField"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  // Only the password field submits on Enter; the e-mail and code fields do not.
  connect(password_, &QLineEdit::returnPressed, this, &AuthPage::submit);
  passwordBlock_ = new FieldBlock(QStringLiteral("密码"), password_, QString(), column);
  col->addWidget(passwordBlock_);

  submit_ = new BusyButton(column);
  submit_->setObjectName(QStringLiteral("submitButton"));
  connect(submit_, &QPushButton::clicked, this, &AuthPage::submit);
  col->addSpacing(4);
  col->addWidget(submit_);

  forgot_ = new QPushButton(QStringLiteral("忘记密码？"), column);
  forgot_->setObjectName(QStringLiteral("forgotButton"));
  theme::setRole(forgot_, "text");
  forgot_->setFocusPolicy(Qt::TabFocus);
  forgot_->setCursor(Qt::PointingHandCursor);
  connect(forgot_, &QPushButton::clicked, this, [this] { setMode(_AuthMode::reset); });
  col->addWidget(forgot_, 0, Qt::AlignHCenter);
  col->addStretch(1);

  scroll->setWidget(body);
  // This first render shows login mode: the login segment checked, the code row hidden and the
  // forgot link shown.
  render();
}

void AuthPage::setMode(_AuthMode mode) {
  // Only what shows changes; every field keeps its text.
  mode_ = mode;
  render();
}

// The whole view comes from mode_, busy_, sending_ and countdown_; any path that changes one of
// them calls this afterwards.
void AuthPage::render() {
  modes_->button(static_cast<int>(mode_))->setChecked(true);
  // Register and reset both need the e-mail code; only login hides it.
  const bool withCode = mode_ != _AuthMode::login;
  codeRow_->setVisible(withCode);
  forgot_->setVisible(mode_ == _AuthMode::login);
  const bool reset = mode_ == _AuthMode::reset;
  passwordBlock_->setCaption(reset ? QStringLiteral("新密码") : QStringLiteral("密码"));
  passwordBlock_->setNote(reset ? QStringLiteral("重置后请用新密码登录") : QStringLiteral("至少 6 位"));
  submit_->setLabel(submitLabel(mode_));
  submit_->setBusy(busy_);

  // The send button is off while a request runs or the countdown is above zero; with countdown_ at
  // 42 it reads "42 秒后重发".
  sendCode_->setEnabled(!sending_ && countdown_ <= 0);
  if (sending_) {
    sendCode_->setText(QStringLiteral("发送中…"));
  } else if (countdown_ < 1) {
    sendCode_->setText(QStringLiteral("发送验证码"));
  } else {
    sendCode_->setText(QString::number(countdown_) + QStringLiteral(" 秒后重发"));
  }
  // The name copies the text, so assistive tools read the countdown as well.
  sendCode_->setAccessibleName(sendCode_->text());
}

void AuthPage::showSnack(const QString& text) {
  // Earlier bars are cleared before the new text is shown.
  ctx_.snackBars.clear();
  ctx_.snackBars.show(text);
}

// A failure that is not an ApiException leaves no message; callers still reset busy or sending.
void AuthPage::showFailure(const kit::Error& error) {
  // Only the service's own failures are worded for the user; anything else
  // (a malformed answer) is not shown, and the page simply becomes usable again.
  if (error.as<ApiException>()) showSnack(error.message);
}

void AuthPage::setBusy(bool busy) {
  busy_ = busy;
  render();
}

void AuthPage::sendCode() {
  // This repeats render's disabled state, so a queued click cannot send a second request.
  if (sending_ || countdown_ > 0) return;
  const QString email = trimmed(email_->text());
  if (!isValidEmail(email)) {
    showSnack(QStringLiteral("请先填写正确的邮箱地址"));
    return;
  }
  // sending_ is rendered before the request starts, so the button shows "发送中…" at once.
  sending_ = true;
  render();
  auto request = kit::attempt([&] { return ctx_.container.read(authControllerProvider).requestCode(email); });
  kit::onSettled(request, this, [this](kit::Result<void> sent) {
    // Sending ends either way, but the countdown starts only after success; a failed send leaves
    // the button usable.
    sending_ = false;
    if (sent) {
      showSnack(QStringLiteral("验证码已发送，请查收邮箱"));
      startCountdown();
    } else {
      showFailure(sent.error());
    }
    render();
  });
}

// The old timer is cancelled first, so only one chain of ticks runs. From 60, sixty ticks one
// second apart bring the count to 0.
void AuthPage::startCountdown() {
  countdown_ = kResendSeconds;
  countdownTimer_.cancel();
  countdownTimer_ = kit::Clock::current().schedule(1000, this, [this] { tick(); });
  render();
}

void AuthPage::tick() {
  // Scheduled on this page: a page that is gone is never ticked.
  countdown_ = std::max(0, countdown_ - 1);
  if (countdown_ > 0) {
    // Each tick schedules the next one while time remains, and at zero the chain stops.
    countdownTimer_ = kit::Clock::current().schedule(1000, this, [this] { tick(); });
  } else {
    countdownTimer_.cancel();
  }
  render();
}

// Checks run in order: e-mail, then the code outside login, then at least 6 grapheme characters of
// password. The first failure shows its message and returns.
void AuthPage::submit() {
  if (busy_) return;
  const QString email = trimmed(email_->text());
  const QString code = trimmed(code_->text());
  const QString password = password_->text();  // exactly as typed: spaces count
  if (!isValidEmail(email)) return showSnack(QStringLiteral("请填写正确的邮箱地址"));
  if (mode_ != _AuthMode::login && code.isEmpty()) return showSnack(QStringLiteral("请填写邮箱验证码"));
  if (characterCount(password) < 6) return showSnack(QStringLiteral("密码至少 6 位"));

  setBusy(true);
  // The mode is copied, so the reply is handled for the mode that was submitted even if mode_
  // changes meanwhile.
  const _AuthMode mode = mode_;
  auto call = kit::attempt([&]() -> QFuture<void> {
    AuthController& auth = ctx_.container.read(authControllerProvider);
    switch (mode) {
      case _AuthMode::reset:
        return auth.resetPassword(email, code, password);
      case _AuthMode::registerAccount:
        return auth.registerAccount(email, code, password);
      case _AuthMode::login:
        break;
    }
    return auth.login(email, password);  // a code typed earlier is not sent
  });
  kit::onSettled(call, this, [this, mode](kit::Result<void> done) {
    // On failure the fields keep their text and the button becomes usable again.
    if (!done) {
      showFailure(done.error());
      setBusy(false);
      return;
    }
    // After a reset, the password and code are cleared and the form returns to login with the
    // e-mail kept; setBusy(false) renders the new mode.
    if (mode == _AuthMode::reset) {
      showSnack(QStringLiteral("密码已重置，请用新密码登录"));
      password_->clear();
      code_->clear();
      mode_ = _AuthMode::login;
      setBusy(false);
      return;
    }
    // Login and registration stay busy until afterSignIn has its answer.
    afterSignIn(mode == _AuthMode::registerAccount ? QStringLiteral("注册成功，正在同步…") : QStringLiteral("登录成功，正在同步…"));
  });
}

void AuthPage::afterSignIn(const QString& message) {
  // A check that cannot even start counts as an unknown encryption state.
  auto needsKey = kit::attempt([&] { return ctx_.container.read(e2eeControllerProvider).refreshAfterLoginChecked(); });
  // true sends the user to the passphrase page, false syncs and leaves, and no answer leaves
  // without a sync.
  kit::onSettled(needsKey, this, [this, message](kit::Result<std::optional<bool>> answer) {
    setBusy(false);
    // A failed check counts the same as an unknown state.
    const std::optional<bool> needs = answer.ok() ? answer.value() : std::nullopt;
    if (needs == true) {
      showSnack(QStringLiteral("登录成功，该账号已开启端到端加密，请输入加密口令"));
      // replace, not push, so going back does not return to this sign-in form.
      ctx_.router.replace(QStringLiteral("/e2ee"));
      return;
    }
    // Without the account's encryption state a sync could push plaintext
    // into an encrypted account; the next sync checks again.
    if (needs.has_value()) {
      // Runs on its own; neither its message nor its failure is shown here.
      kit::attempt([this] { return ctx_.container.read(syncControllerProvider).syncNow(); });
    }
    // Shown for both the synced and the unknown case; the page closes only if there is something
    // to pop to.
    showSnack(message);
    if (ctx_.router.canPop()) ctx_.router.pop();
  });
}
