#pragma once
// One program per data folder. Two programs on one database and one
// preference file would disagree at once (live queries only hear their own
// process) and both would sync and write the preferences, so the first
// program holds a lock file in the data folder and listens on a local socket
// named after that folder; a later launch on the same folder asks it to bring
// its window forward and ends without opening anything.
//
// The socket lives in the user's runtime folder, accepts only the user's own
// processes, and understands one request: "raise\n", answered "raised\n" once
// the first program has raised its window.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace host {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Claim {
    First,       // this program owns the folder now: the lock is held and requests are heard
    HandedOver,  // another program owns it and has raised its window
    Unanswered,  // another live program holds the lock but did not answer
    Failed,      // the folder cannot be locked at all (error() says why: a full disk, no permission...)
  };

  explicit SingleInstance(QString dataFolder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the folder's lock, taking over a lock left by a program that was
  // killed, and starts listening; or, while a live program holds it, asks that
  // one to raise its window, waiting up to `answerTimeoutMs` for it to answer
  // (it may be between taking the lock and listening). Blocks the calling
  // thread: it runs before any window exists.
  Claim claim(int answerTimeoutMs = 10000);
  QString error() const { return error_; }

  QString lockFilePath() const;
  // The socket of a data folder: one per user and folder.
  static QString serverName(const QString& dataFolder);

 signals:
  // A later launch asked for the window; it is answered once the slots ran.
  void raiseRequested();

 private:
  bool listen();
  void serve(class QLocalSocket* socket);
  Claim askToRaise(int answerTimeoutMs);
  // Whether the lock's program is running (or cannot be known not to be).
  bool heldByALiveProgram() const;
  // Sets error() and answers true when the folder takes no file; false when
  // it does, so the lock is only busy.
  bool refused();
  // The errno of writing a lock-sized file into the folder; 0 when it can be.
  static int writeRefusal(const QString& folder);

  QString folder_;
  QLockFile lock_;
  QLocalServer server_;
  QString error_;
};

// The text shown when another program holds the folder and does not answer.
QString unansweredText();
// The text shown when the folder's lock cannot be written (`errnum` says why).
QString lockRefusedText(const QString& dataFolder, int errnum);

}  // namespace host
