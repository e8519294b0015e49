#pragma once
// The sync time as the settings, account and calendar-sync pages show it.
#include <QDateTime>
#include <QString>
#include <optional>

// Relative to kit::Clock::current(), so the text follows a test's clock too.
QString formatSyncTime(const std::optional<QDateTime>& time);
