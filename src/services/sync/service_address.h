#pragma once
// Where the cloud service lives. One origin for the whole program; a
// self-hosted service (or a test) points TAVRIN_SERVICE_URL elsewhere.
#include <QString>
#include <QUrl>

namespace service_address {

inline constexpr const char* kDefaultOrigin = "https://sync.tavrin.cn";
inline constexpr const char* kOverrideVariable = "TAVRIN_SERVICE_URL";

// The origin in use: the override when set and non-empty, else the default.
// A trailing slash is dropped so paths can be appended as they are.
QUrl origin();
QUrl originFrom(const QString& overrideValue);

// Origin plus a path prefix such as "/api".
QUrl baseUrl(const QString& pathPrefix);

// Credentials travel only over TLS, or in clear to this machine itself.
bool isLoopbackHost(const QString& host);
bool isAllowed(const QUrl& url);

}  // namespace service_address
