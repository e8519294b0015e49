/*
 * Runs the reference script with the configured Python interpreter, feeds input on stdin and
 * returns stdout; runJson also parses that output as ordered JSON. Failures are reported through
 * ADD_FAILURE and give an empty result instead of throwing, so a calling test continues and fails
 * on its own checks.
 */
#pragma once
// Runs the independent Python implementation of the encryption formats.
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace reference {

inline QByteArray run(const QStringList& args, const QByteArray& input = {}) {
  QProcess process;
  process.start(QStringLiteral(REFERENCE_PYTHON), QStringList{QStringLiteral(REFERENCE_SCRIPT)} + args);
  if (!process.waitForStarted()) {
    ADD_FAILURE() << "cannot start " << REFERENCE_PYTHON;
    return {};
  }
  process.write(input);
  // Closing stdin lets the script see end of input even when input is empty.
  process.closeWriteChannel();
  process.waitForFinished(60000);
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << "reference failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  return process.readAllStandardOutput();
}

inline nlohmann::ordered_json runJson(const QStringList& args, const QByteArray& input = {}) {
  const QByteArray out = run(args, input);
  // With exceptions off, bad output yields a discarded value that is reported and returned.
  auto parsed = nlohmann::ordered_json::parse(out.constBegin(), out.constEnd(), nullptr, false);
  if (parsed.is_discarded()) ADD_FAILURE() << "reference printed no JSON: " << out.toStdString();
  return parsed;
}

}  // namespace reference
