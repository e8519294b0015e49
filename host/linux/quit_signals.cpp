#include "host/linux/quit_signals.h"

#include <QSocketNotifier>
#include <array>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace host {

#if defined(Q_OS_UNIX)
namespace {

constexpr std::array kQuitSignals{SIGTERM, SIGINT, SIGHUP};

// Read end, write end. The handler may use nothing but the write end.
int pipeEnds[2] = {-1, -1};
struct sigaction previous[3];

void onQuitSignal(int number) {
  const int saved = errno;
  const char byte = static_cast<char>(number);
  // A full pipe already holds a request to quit: dropping this one is fine.
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  if (pipeEnds[0] >= 0) return;  // another one is listening already
  // pipe() and fcntl() rather than pipe2(), which not every Unix has.
  if (::pipe(pipeEnds) != 0) {
    pipeEnds[0] = pipeEnds[1] = -1;
    return;
  }
  for (const int end : pipeEnds) {
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::drain);
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = true;
  for (std::size_t i = 0; i < kQuitSignals.size(); ++i)
    if (::sigaction(kQuitSignals[i], &action, &previous[i]) != 0) installed_ = false;
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  for (std::size_t i = 0; i < kQuitSignals.size(); ++i) ::sigaction(kQuitSignals[i], &previous[i], nullptr);
  delete notifier_;
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::drain() {
  char bytes[16];
  ssize_t got = 0;
  int last = 0;
  while ((got = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0) last = bytes[got - 1];
  if (last != 0) emit quitRequested(last);
}

#else

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {}
QuitSignals::~QuitSignals() = default;
void QuitSignals::drain() {}

#endif

}  // namespace host
