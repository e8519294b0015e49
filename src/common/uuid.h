#pragma once
// Row identities and the sync clock.
#include <QString>
#include <QtGlobal>

namespace uuid {

// A random version-4 identity, 36 lowercase characters in groups 8-4-4-4-12,
// drawn from the operating system's cryptographically secure source.
QString generateUuidV4();

// Whole milliseconds since the epoch, the unit of every updated_at. Read
// through kit::Clock so tests can fix the stamp.
qint64 syncNowMs();

}  // namespace uuid
