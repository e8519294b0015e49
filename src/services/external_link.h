#pragma once
// Addresses that arrive from the service (the calendar binding's
// authorisation page) and are handed to the user's browser. Only web pages
// go out: a "javascript:", "file:" or custom-scheme address could run or
// open something on this machine instead.
#include <QString>
#include <QUrl>

namespace external_link {

// True for an absolute http or https address with a host.
bool mayOpenInBrowser(const QUrl& url);
// The same for text as the service sent it; false when it does not parse.
bool mayOpenInBrowser(const QString& address);

}  // namespace external_link
