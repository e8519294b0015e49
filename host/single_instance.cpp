#include "host/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "kit/sql/error_text.h"

namespace host {

namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
// Longer than any request; a peer that sends more is not one of ours.
constexpr qint64 kMaxRequest = 64;
// A connection that says nothing is dropped after this long.
constexpr int kRequestTimeoutMs = 5000;

// Only the user's own processes may ask for the window: the socket file is
// the user's already, this also holds where that cannot be relied on.
bool fromThisUser(qintptr descriptor) {
#if defined(Q_OS_LINUX)
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == getuid();
#elif defined(Q_OS_UNIX)
  uid_t uid = 0;
  gid_t gid = 0;
  if (getpeereid(static_cast<int>(descriptor), &uid, &gid) != 0) return false;
  return uid == getuid();
#else
  Q_UNUSED(descriptor);
  return true;
#endif
}

int remaining(const QDeadlineTimer& deadline) { return static_cast<int>(std::max<qint64>(0, deadline.remainingTime())); }

}  // namespace

SingleInstance::SingleInstance(QString dataFolder, QObject* parent)
    : QObject(parent), folder_(std::move(dataFolder)), lock_(QDir(folder_).filePath(QStringLiteral("orvanta.lock"))) {
  // A running program keeps its lock however long it runs; only a lock whose
  // program is gone counts as stale.
  lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
  server_.close();
  if (lock_.isLocked()) lock_.unlock();
}

QString SingleInstance::lockFilePath() const { return QDir(folder_).filePath(QStringLiteral("orvanta.lock")); }

QString SingleInstance::serverName(const QString& dataFolder) {
  const QFileInfo info(dataFolder);
  const QString canonical = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                                               : info.canonicalFilePath();
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  QString name = QStringLiteral("tavrin-%1.socket").arg(digest);
#if defined(Q_OS_UNIX)
  // A shared temporary folder needs the user in the name as well.
  if (folder == QDir::tempPath()) name = QStringLiteral("tavrin-%1-%2.socket").arg(getuid()).arg(digest);
#endif
  return QDir(folder).filePath(name);
}

SingleInstance::Claim SingleInstance::claim(int answerTimeoutMs) {
  if (const QString why = kit::makeFolderOrSayWhy(folder_); !why.isEmpty()) {
    error_ = QStringLiteral("无法创建数据文件夹 %1：%2").arg(folder_, why);
    return Claim::Failed;
  }
  // tryLock removes a lock left by a program that is no longer running.
  if (lock_.tryLock(0)) return listen() ? Claim::First : Claim::Failed;
  if (lock_.error() != QLockFile::LockFailedError) {
    refused();  // sets error() whatever the probe finds
    return Claim::Failed;
  }
  // A lock whose program is gone and that could not be taken over: the
  // folder refuses the new one (a full disk cannot even hold the note that
  // takes the old one away).
  if (!heldByALiveProgram() && refused()) return Claim::Failed;
  return askToRaise(answerTimeoutMs);
}

bool SingleInstance::heldByALiveProgram() const {
  qint64 pid = 0;
  QString hostname, app;
  // A lock that cannot be read may be one being written right now.
  if (!lock_.getLockInfo(&pid, &hostname, &app)) return true;
  if (hostname != QSysInfo::machineHostName()) return true;  // another machine's, on a shared folder
#if defined(Q_OS_UNIX)
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
#else
  return true;
#endif
}

bool SingleInstance::refused() {
  const int refusal = writeRefusal(folder_);
  if (refusal == 0) {
    if (lock_.error() == QLockFile::LockFailedError) return false;  // only busy: the caller waits
    error_ = QStringLiteral("无法锁定数据文件夹 %1").arg(folder_);
    return true;
  }
  error_ = lockRefusedText(folder_, refusal);
  return true;
}

int SingleInstance::writeRefusal(const QString& folder) {
#if defined(Q_OS_UNIX)
  const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("orvanta.lock.probe")));
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // As much as a lock holds: a full disk still takes an empty file.
  const QByteArray note = QByteArray::number(QCoreApplication::applicationPid()) + "\norvanta\n" +
                          QSysInfo::machineHostName().toUtf8() + '\n';
  int refusal = 0;
  errno = 0;
  if (::write(fd, note.constData(), static_cast<size_t>(note.size())) != note.size()) refusal = errno ? errno : ENOSPC;
  ::close(fd);
  ::unlink(path.constData());
  return refusal;
#else
  Q_UNUSED(folder);
  return 0;
#endif
}

bool SingleInstance::listen() {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = serverName(folder_);
  if (!server_.listen(name)) {
    // A killed program leaves its socket file behind; holding the lock, we
    // know nobody listens on it any more.
    QLocalServer::removeServer(name);
    if (!server_.listen(name)) {
      // The folder is ours all the same; only later launches cannot reach us.
      std::fprintf(stderr, "Tavrin: 无法在 %s 等候再次启动：%s\n", name.toLocal8Bit().constData(),
                   server_.errorString().toLocal8Bit().constData());
      return true;
    }
  }
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) serve(socket);
  });
  return true;
}

void SingleInstance::serve(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  if (!fromThisUser(socket->socketDescriptor())) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    if (socket->bytesAvailable() > kMaxRequest || !socket->canReadLine()) {
      if (socket->bytesAvailable() > kMaxRequest) socket->abort();
      return;
    }
    const QByteArray request = socket->readLine(kMaxRequest);
    if (request != kRaise) {
      socket->abort();
      return;
    }
    emit raiseRequested();
    socket->write(kRaised);
    socket->flush();
    socket->disconnectFromServer();
  });
}

SingleInstance::Claim SingleInstance::askToRaise(int answerTimeoutMs) {
  const QDeadlineTimer deadline(answerTimeoutMs);
  const QString name = serverName(folder_);
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(remaining(deadline))) {
      socket.write(kRaise);
      socket.waitForBytesWritten(remaining(deadline));
      QByteArray answer;
      while (!answer.contains('\n') && answer.size() <= kMaxRequest) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(remaining(deadline))) break;
        answer += socket.readAll();
      }
      return answer.startsWith(kRaised) ? Claim::HandedOver : Claim::Unanswered;
    }
    // The holder may have ended meanwhile: the folder is free then, unless
    // it cannot be written.
    if (lock_.tryLock(0)) return listen() ? Claim::First : Claim::Failed;
    if (!heldByALiveProgram() && refused()) return Claim::Failed;
    // Or it took the lock and is about to listen.
    if (deadline.hasExpired()) return Claim::Unanswered;
    QThread::msleep(50);
  }
}

QString lockRefusedText(const QString& dataFolder, int errnum) {
  switch (errnum) {
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("磁盘已满，无法打开数据。请腾出空间后重试。");
    case EROFS:
      return QStringLiteral("数据所在的磁盘是只读的，无法打开数据。");
    case EACCES:
    case EPERM:
      return QStringLiteral("没有权限写入数据文件夹 %1，无法打开数据。").arg(dataFolder);
    default: {
      const QString words = kit::osErrorText(errnum);
      return QStringLiteral("无法锁定数据文件夹 %1：%2")
          .arg(dataFolder, words.isEmpty() ? QString::fromLocal8Bit(std::strerror(errnum)) : words);
    }
  }
}

QString unansweredText() {
  return QStringLiteral("另一个 Tavrin 正在使用这份数据，但没有回应。请先关闭它，再重新打开。");
}

}  // namespace host
