#pragma once
#include <QString>

namespace like_escape {

// Makes user text literal inside a LIKE pattern used with ESCAPE '\':
// backslashes are doubled first, so the ones added before "%" and "_" are
// not doubled again. Callers wrap the result in "%...%" and bind it.
QString escapeLike(const QString& text);

}  // namespace like_escape
