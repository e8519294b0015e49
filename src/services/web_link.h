#pragma once
// Addresses that come from outside the program (the service, a stored
// setting) and are handed to the user's browser. Only web addresses go:
// a "file:", "javascript:" or custom-scheme address could run or reveal
// something on this machine, so it is never opened.
#include <QFuture>
#include <QString>
#include <QUrl>
#include <optional>

namespace web_link {

// The address as a URL when it is an http or https address with a host;
// none for anything else, unparsable text included.
std::optional<QUrl> browsable(const QString& address);

// Asks the host's URL opener to show a browsable address in the user's
// browser. Answers whether it opened; a refused address answers false
// without reaching the opener. Fails when the opener itself fails.
QFuture<bool> openInBrowser(const QString& address);

}  // namespace web_link
