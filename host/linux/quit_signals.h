#pragma once
// Logout, shutdown and service managers end a program with SIGTERM (a
// terminal with SIGINT or SIGHUP); left to their default, these end it on the
// spot, losing what an editor still holds and leaving the folder's lock.
// Here each becomes a request to quit, heard on the UI thread: the handler
// only writes the signal's number into a pipe, which a socket notifier reads.
#include <QObject>

class QSocketNotifier;

namespace host {

class QuitSignals : public QObject {
  Q_OBJECT
 public:
  // Takes SIGTERM, SIGINT and SIGHUP over for the life of this object; one
  // at a time per process.
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // False when the pipe or a handler could not be set up: the signals then
  // keep their default.
  bool installed() const { return installed_; }

 signals:
  void quitRequested(int signal);

 private:
  void drain();

  QSocketNotifier* notifier_ = nullptr;
  bool installed_ = false;
};

}  // namespace host
