#pragma once
// One sync: push every local change since the last push, pull every server
// change since the last pull, stamp the time.
//
// A run belongs to the session it started in. When the token changes (sign-out,
// another account) or invalidateRuns() is called (an unlock reset the pull
// position), the run sends nothing more and writes no sync.* key; it ends
// with SyncRunAbandoned.
#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "kit/core/result.h"
#include "services/sync/e2ee_cipher.h"

namespace kit {
class SharedPreferences;
}
class AppDatabase;
class SecureStore;
class SyncApi;

struct SyncResult {
  int undecryptable = 0;  // pulled records dropped: no key, or they did not decrypt
};

// The session ended or changed while the run was under way.
class SyncRunAbandoned : public kit::Failure {
 public:
  SyncRunAbandoned() : kit::Failure(QStringLiteral("同步已中止")) {}
};

// The service reported more pages without moving its position forward.
class SyncStalledError : public kit::Failure {
 public:
  SyncStalledError() : kit::Failure(QStringLiteral("同步失败，请稍后再试")) {}
};

class SyncEngine : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPushBatch = 1000;
  // Pulled records are stored in one transaction per this many (and at the
  // end of the pull); the position is stored after each.
  static constexpr int kPullCommitRecords = 5000;
  using CipherSupplier = std::function<std::optional<E2eeCipher>()>;
  using Progress = std::function<void(int done, int total)>;

  SyncEngine(std::shared_ptr<AppDatabase> db, std::shared_ptr<SyncApi> api, std::shared_ptr<kit::SharedPreferences> prefs,
             std::shared_ptr<SecureStore> secure, CipherSupplier cipherSupplier, QObject* parent = nullptr);
  ~SyncEngine() override;

  QFuture<SyncResult> syncNow();
  QFuture<SyncResult> repushAll(Progress onProgress);

  // Every run already under way stops at its next step.
  void invalidateRuns() { ++generation_; }

  struct Run;

 private:
  QFuture<void> push(std::shared_ptr<Run> run, Progress onProgress);
  QFuture<void> pushFrom(std::shared_ptr<Run> run, int index, Progress onProgress);
  QFuture<void> pullFrom(std::shared_ptr<Run> run, qint64 since);
  QFuture<void> commitPulled(std::shared_ptr<Run> run, bool stalled, std::optional<qint64> next);
  QFuture<SyncResult> finish(std::shared_ptr<Run> run);
  std::shared_ptr<Run> startRun();

  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<SyncApi> api_;
  std::shared_ptr<kit::SharedPreferences> prefs_;
  std::shared_ptr<SecureStore> secure_;
  CipherSupplier cipherSupplier_;
  quint64 generation_ = 0;
};
