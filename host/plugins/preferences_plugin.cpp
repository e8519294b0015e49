/*
 * Serves key-value preferences through QSettings. Away from macOS it uses a JSON format of its
 * own, so strings, booleans and 64-bit integers come back with their types. Each channel call
 * checks its arguments on the calling thread, then queues a job on a one-thread pool. The job
 * opens a fresh QSettings, refuses to touch a file that no longer parses, then reads, or writes
 * and syncs. readJson is also reused by isReadable to check the file directly.
 */
#include "host/plugins/preferences_plugin.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QtConcurrent>
#include <memory>

#include "kit/core/result.h"

namespace host {

namespace {

bool isInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
  const QByteArray data = device.readAll();
  if (data.trimmed().isEmpty()) return true;  // a new, empty file
  QJsonParseError error{};
  const auto doc = QJsonDocument::fromJson(data, &error);
  // Returning false makes QSettings report a format error, which isReadable turns into a refusal.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QJsonValue value = it.value();
    if (value.isString()) {
      map.insert(it.key(), value.toString());
    } else if (value.isBool()) {
      map.insert(it.key(), value.toBool());
    } else if (value.isDouble()) {
      const double d = value.toDouble();
      const qint64 i = value.toInteger();
      // Only whole numbers are ours; a fraction means someone else wrote it.
      if (static_cast<double>(i) != d && value.toVariant().typeId() != QMetaType::LongLong) return false;
      map.insert(it.key(), QVariant::fromValue(i));
    } else {
      // Arrays, objects and null are never written by this store, so they too mark the file as
      // written by something else.
      return false;
    }
  }
  return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
  QJsonObject object;
  for (auto it = map.begin(); it != map.end(); ++it) {
    const QVariant& v = it.value();
    // Bool is tested before isInteger. Anything that is neither, a QString included, is written as
    // text.
    if (v.typeId() == QMetaType::Bool) {
      object.insert(it.key(), v.toBool());
    } else if (isInteger(v)) {
      object.insert(it.key(), QJsonValue(v.toLongLong()));
    } else {
      object.insert(it.key(), v.toString());
    }
  }
  return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QFuture<QVariant> refused(const QString& message) {
  return kit::failedFuture<QVariant>(engine::PlatformException(message));
}

}  // namespace

QSettings::Format PreferencesPlugin::jsonFormat() {
#ifdef Q_OS_MACOS
  return QSettings::NativeFormat;
#else
  // The static local registers the format once per process.
  static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson, Qt::CaseSensitive);
  return format;
#endif
}

PreferencesPlugin::PreferencesPlugin(QString path) : path_(std::move(path)), worker_(std::make_shared<QThreadPool>()) {
  // One thread keeps the calls in order: a set followed by a remove of the
  // same key must end with the key gone.
  worker_->setMaxThreadCount(1);
  // With no expiry, the single thread is kept for the plug-in's life rather than recreated between
  // calls.
  worker_->setExpiryTimeout(-1);
  // Calling it here registers the format before any job on the worker opens a QSettings.
  jsonFormat();
}

// Queued jobs capture this, so the destructor waits for them to finish.
PreferencesPlugin::~PreferencesPlugin() { worker_->waitForDone(); }

QSettings* PreferencesPlugin::open() const {
  auto* settings = path_.isEmpty() ? new QSettings(jsonFormat(), QSettings::UserScope, QCoreApplication::organizationName(),
                                                   QCoreApplication::applicationName())
                                   : new QSettings(path_, jsonFormat());
  return settings;
}

bool PreferencesPlugin::isReadable(const QSettings& settings) {
  if (settings.status() != QSettings::NoError) return false;
#ifdef Q_OS_MACOS
  return true;
#else
  // QSettings shares one parsed copy of a file between its instances and only
  // the first one to read a damaged file is told; check the file itself, or a
  // write would replace the damaged file with this one key.
  QFile file(settings.fileName());
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) return false;
  QSettings::SettingsMap ignored;
  return readJson(file, ignored);
#endif
}

QString PreferencesPlugin::filePath() const {
  std::unique_ptr<QSettings> settings(open());
  return settings->fileName();
}

void PreferencesPlugin::registerWith(engine::Registrar& registrar) {
  registrar.adopt(std::make_shared<PreferencesPlugin>()).serve(registrar.channel(QLatin1String(kChannel)));
}

void PreferencesPlugin::serve(engine::Channel& channel) {
  channel.setMethodHandler(QStringLiteral("getAll"), [this](const QVariant&) {
    return QtConcurrent::run(worker_.get(), [this]() -> QVariant {
      std::unique_ptr<QSettings> settings(open());
      if (!isReadable(*settings)) {
        // Throwing on the worker fails the call rather than answering an empty map.
        throw engine::PlatformException(QStringLiteral("偏好设置文件无法读取：%1").arg(settings->fileName()));
      }
      QVariantMap all;
      for (const QString& key : settings->allKeys()) all.insert(key, settings->value(key));
      return all;
    });
  });
  channel.setMethodHandler(QStringLiteral("set"), [this](const QVariant& arguments) {
    const QVariantMap args = arguments.toMap();
    const QString key = args.value(QStringLiteral("key")).toString();
    QVariant value = args.value(QStringLiteral("value"));
    if (key.isEmpty()) return refused(QStringLiteral("偏好设置的键为空"));
    if (isInteger(value)) {
      // Integers of any width are stored as qint64, the type readJson gives back, so a value reads
      // back as it was set.
      value = QVariant::fromValue(value.toLongLong());
    } else if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Bool) {
      return refused(QStringLiteral("偏好设置只保存文字、开关和整数"));
    }
    return QtConcurrent::run(worker_.get(), [this, key, value]() -> QVariant {
      std::unique_ptr<QSettings> settings(open());
      // A damaged file is not overwritten with what little this run knows.
      if (!isReadable(*settings)) return false;
      settings->setValue(key, value);
      settings->sync();
      // True only when sync reached the file without error.
      return settings->status() == QSettings::NoError;
    });
  });
  channel.setMethodHandler(QStringLiteral("remove"), [this](const QVariant& arguments) {
    const QString key = arguments.toMap().value(QStringLiteral("key")).toString();
    if (key.isEmpty()) return refused(QStringLiteral("偏好设置的键为空"));
    return QtConcurrent::run(worker_.get(), [this, key]() -> QVariant {
      std::unique_ptr<QSettings> settings(open());
      // As with set, a damaged file answers false and is left as it is.
      if (!isReadable(*settings)) return false;
      settings->remove(key);
      settings->sync();
      return settings->status() == QSettings::NoError;
    });
  });
}

}  // namespace host
