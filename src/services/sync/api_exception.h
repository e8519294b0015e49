#pragma once
// The two failures of the service clients. The message is always the short
// Chinese text a page shows as it is; the status is absent when no answer
// arrived at all (time-out, no network).
#include <QString>
#include <optional>

#include "kit/core/result.h"

class ApiException : public kit::Failure {
 public:
  explicit ApiException(QString message, std::optional<int> statusCode = std::nullopt)
      : kit::Failure(std::move(message)), statusCode_(statusCode) {}
  std::optional<int> statusCode() const { return statusCode_; }
  // The text form of the failure is its message.
  QString toString() const { return message(); }

 private:
  std::optional<int> statusCode_;
};

// The expired or missing sign-in. Always the same value.
class UnauthorizedException : public ApiException {
 public:
  UnauthorizedException() : ApiException(QStringLiteral("登录已过期，请重新登录"), 401) {}
};

// A success answer that lacks what the client must read (no token on
// sign-in, a record without a text uuid). Deliberately not an ApiException:
// callers treat it as an unexpected failure and do not show it as a message.
class MalformedAnswerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
