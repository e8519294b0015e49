#include "engine/engine_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>

namespace engine {

EngineView::EngineView(QString libraryName, QWidget* parent) : QWidget(parent), libraryName_(std::move(libraryName)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

bool EngineView::load() {
  if (main_) return true;
  // Beside the program first (the build and the installed layout), then the
  // loader's own search path.
  const QString besideProgram = QDir(QCoreApplication::applicationDirPath()).filePath(libraryName_);
  library_.setFileName(besideProgram);
  if (!library_.load()) {
    library_.setFileName(libraryName_);
    if (!library_.load()) {
      error_ = QStringLiteral("无法加载应用库 %1：%2").arg(libraryName_, library_.errorString());
      return false;
    }
  }
  main_ = reinterpret_cast<AppMain>(library_.resolve(kAppMainSymbol));
  if (!main_) {
    error_ = QStringLiteral("应用库 %1 缺少入口 %2").arg(libraryName_, QString::fromLatin1(kAppMainSymbol));
    library_.unload();
    return false;
  }
  return true;
}

int EngineView::run() {
  if (!main_ && !load()) return -1;
  if (ran_) return 0;
  ran_ = true;
  return main_(this);
}

}  // namespace engine
