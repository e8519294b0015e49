/*
 * Turns a stored exception into an Error whose message is a Failure's text, a std::exception's
 * what(), or a fixed Chinese fallback, unwrapping QtConcurrent's wrapper first.
 */
#include "kit/core/result.h"

#include <QException>

namespace kit {

Error errorFrom(std::exception_ptr exception) {
  try {
    // Rethrowing lets the catch clauses below pick the most specific type; every branch keeps the
    // original pointer.
    std::rethrow_exception(exception);
  } catch (const Failure& failure) {
    return {failure.message(), exception};
  } catch (const QUnhandledException& wrapped) {
    // QtConcurrent wraps exceptions that are not QExceptions; unwrap them.
    if (wrapped.exception()) return errorFrom(wrapped.exception());
    return {QStringLiteral("未知错误"), exception};
  } catch (const std::exception& e) {
    return {QString::fromUtf8(e.what()), exception};
  } catch (...) {
    return {QStringLiteral("未知错误"), exception};
  }
}

}  // namespace kit
