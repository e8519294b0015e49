#pragma once
// Step 3 of the weekly planning: the plan of the target week on ruled paper.
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "common/page_context.h"
#include "kit/core/stream.h"

class QLabel;
class RuledPaperEditor;
class WeekRepo;
namespace kit {
class SnackBarHost;
}

namespace weekly_planning {

// Step 3: the plan of the target week on ruled paper, saved 800 ms after
// typing stops and when the step goes away.
class StepWritePlan : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAutosaveMs = 800;
  StepWritePlan(const PageContext& ctx, QDate week, bool forNextWeek, QWidget* parent = nullptr);
  ~StepWritePlan() override;
  QDate week() const { return week_; }
  bool isLoaded() const { return loaded_; }
  RuledPaperEditor* editor() const { return editor_; }
  QString savedLabel() const;
  // The store refused the last save and the text is not stored since.
  bool holdsUnsaved() const { return refused_ && isDirty(); }
  // Saves what is unsaved now; `done(true)` once it is stored (at once when
  // nothing needed saving), `done(false)` when the store refused. Not called
  // once the step is gone.
  void save(std::function<void(bool stored)> done = {});

 signals:
  void saved();

 private:
  bool isDirty() const;

  QDate week_;
  std::shared_ptr<WeekRepo> repo_;
  QPointer<kit::SnackBarHost> bars_;
  RuledPaperEditor* editor_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* savedLabel_ = nullptr;
  bool loaded_ = false;
  bool refused_ = false;
  QString lastSaved_;
  std::optional<QDateTime> savedAt_;
  kit::Subscription autosave_;
};

}  // namespace weekly_planning
