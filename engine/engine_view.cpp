#include "engine/engine_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>
#include <exception>

namespace engine {

EngineView::EngineView(QString libraryName, QWidget* parent) : QWidget(parent), libraryName_(std::move(libraryName)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

bool EngineView::load() {
  if (main_) return true;
  // Every symbol is bound at load time: a library missing one of its
  // dependencies fails here with the loader's reason, not later mid-run.
  library_.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  // Beside the program first (the build), then the private library folder of
  // the installed layout (bin/../lib/tavrin), then the loader's own search path.
  const QDir programDir(QCoreApplication::applicationDirPath());
  const QString besideProgram = programDir.filePath(libraryName_);
  library_.setFileName(besideProgram);
  if (!library_.load()) {
    // The reason from beside the program says the most (a broken file there
    // rather than "not found" from the search path).
    const QString besideError = library_.errorString();
    library_.setFileName(QDir(programDir.filePath(QStringLiteral(TAVRIN_LIBDIR_FROM_PROGRAM))).filePath(libraryName_));
    if (!library_.load()) {
      library_.setFileName(libraryName_);
      if (!library_.load()) {
        error_ = QStringLiteral("无法加载应用库 %1：%2").arg(libraryName_, besideError);
        return false;
      }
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
  // A second call reports the first start's outcome: a failed start must
  // not read as success to whoever asks later.
  if (ran_) return result_;
  ran_ = true;
  try {
    result_ = main_(this);
  } catch (const std::exception& e) {
    // An exception crossing the library boundary would end the program with no word.
    error_ = QStringLiteral("应用启动失败：%1").arg(QString::fromUtf8(e.what()));
    result_ = -1;
    return result_;
  } catch (...) {
    error_ = QStringLiteral("应用启动失败");
    result_ = -1;
    return result_;
  }
  if (result_ != 0) error_ = QStringLiteral("应用启动失败（返回码 %1）").arg(result_);
  return result_;
}

}  // namespace engine
