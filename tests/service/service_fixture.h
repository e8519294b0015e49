/*
 * Gives each service test both clients on one shared HTTP client, pointed at a fresh fake service
 * and reading the fixture's token through a callback on every call, so setting or clearing token
 * affects the next request. settle waits up to 20 seconds and collects the result; failureOf also
 * expects a failure and flattens it into an Outcome.
 */
#pragma once
// Both service clients wired to a fresh fake service over real HTTP, with a
// token the test sets or clears.
#include <gtest/gtest.h>

#include <optional>

#include "fake_service/fake_service.h"
#include "kit/core/result.h"
#include "services/sync/api_exception.h"
#include "services/sync/integrations_api.h"
#include "services/sync/sync_api.h"
#include "support/wait.h"

struct Outcome {
  QString message;
  std::optional<int> status;
  bool unauthorized = false;
  bool apiFailure = false;  // an ApiException (or subclass) rather than another failure
};

template <class T>
kit::Result<T> settle(QFuture<T> future) {
  EXPECT_TRUE(testing_support::waitFor(future, 20000)) << "future did not settle";
  return kit::collect(future);
}

template <class T>
Outcome failureOf(QFuture<T> future) {
  auto result = settle(future);
  EXPECT_FALSE(result.ok()) << "expected a failure";
  if (result.ok()) return {};
  Outcome out;
  out.message = result.error().message;
  // Status and the unauthorized flag are filled only for API failures; other failures, such as
  // malformed answers, leave them at their defaults.
  if (const auto* api = result.error().template as<ApiException>()) {
    out.apiFailure = true;
    out.status = api->statusCode();
    out.unauthorized = result.error().template as<UnauthorizedException>() != nullptr;
  }
  return out;
}

class ServiceFixture : public ::testing::Test {
 public:
  fake_service::FakeService fake;
  std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>();
  std::optional<QString> token;
  SyncApi api{fake.apiUrl(), http, [this] { return token; }};
  IntegrationsApi integrations{fake.integrationsUrl(), http, [this] { return token; }};

  void signIn(const std::string& email = "ann@example.com") {
    token = QString::fromStdString(fake.createAccount(email, "secret1"));
  }
  void answer(const std::string& path, int status, const std::string& body, const std::string& method = {}) {
    fake.injectFault(path, fake_service::Fault{status, body}, method);
  }
};
