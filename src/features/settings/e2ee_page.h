#pragma once
// The encryption page ("/e2ee", full screen): turn end-to-end encryption on,
// unlock it on this device, change the pass phrase or turn it off.
#include <QWidget>
#include <functional>

#include "common/page_context.h"
#include "kit/state/provider.h"
#include "services/sync/e2ee_controller.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

class E2eePage : public QWidget {
  Q_OBJECT
 public:
  explicit E2eePage(const PageContext& ctx, QWidget* parent = nullptr);

  // What a pass phrase must be before anything is sent; none when it is fine.
  static std::optional<QString> checkNewPassphrase(const QString& passphrase, const QString& repeated);

 private:
  QWidget* buildBusy();
  QWidget* buildLocked();
  QWidget* buildOn();
  QWidget* buildOff();
  void render(const E2eeUiState& state);
  void showMessage(const QString& text);
  void setChangeFormOpen(bool open);
  // A dialog answered through `done`, without a nested event loop.
  void confirm(const QString& title, const QString& text, const QString& cancel, const QString& accept, bool danger,
               std::function<void()> done);

  void onEnable();
  void onUnlock();
  void onChange();
  void onDisable();

  PageContext ctx_;
  E2eeController& controller_;
  kit::Watch watch_;
  bool changeFormOpen_ = false;

  QStackedWidget* stack_ = nullptr;
  QWidget* busyPage_ = nullptr;
  QWidget* lockedPage_ = nullptr;
  QWidget* onPage_ = nullptr;
  QWidget* offPage_ = nullptr;
  QProgressBar* progress_ = nullptr;

  QLineEdit* unlockField_ = nullptr;
  QLineEdit* currentField_ = nullptr;
  QLineEdit* newField_ = nullptr;
  QLineEdit* newRepeatField_ = nullptr;
  QLineEdit* setField_ = nullptr;
  QLineEdit* setRepeatField_ = nullptr;
  QWidget* changeRow_ = nullptr;
  QWidget* changeForm_ = nullptr;
};
