#include "common/uuid.h"

#include <QRandomGenerator>
#include <array>

#include "kit/core/clock.h"

namespace uuid {

QString generateUuidV4() {
  // QRandomGenerator::system() is the process-wide generator over the OS's
  // secure source (getrandom); it is created once and safe from any thread.
  std::array<quint32, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  std::array<quint8, 16> bytes{};
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<quint8>(words[i / 4] >> (8 * (i % 4)));
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant

  static constexpr char kHex[] = "0123456789abcdef";
  QString text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += QLatin1Char('-');
    text += QLatin1Char(kHex[bytes[i] >> 4]);
    text += QLatin1Char(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

qint64 syncNowMs() { return kit::Clock::current().wallMs(); }

}  // namespace uuid
