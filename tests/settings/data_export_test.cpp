// The data export: its file name, what it holds and in what order, the
// dialog that names the file, and what the user sees when it cannot be written.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <nlohmann/json.hpp>

#include "common/widgets/ink_dialog.h"
#include "data/repos/appendix_repo.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/goal_repo.h"
#include "data/repos/journal_repo.h"
#include "data/repos/task_repo.h"
#include "data/repos/week_repo.h"
#include "features/settings/data_export.h"
#include "settings_fixture.h"
#include "support/scratch.h"

using namespace settings_test;
using Json = nlohmann::ordered_json;

namespace {

// The appendix pages come last, after the members older files already had.
const QStringList kMembers = {"exportedAt",     "app",            "governingValues", "goals",
                              "tasks",          "appointments",   "journalEntries",  "indexEntries",
                              "weeklyItems",    "weeklyNotes",    "appendixPages"};

// Collects an object's member names in stored order. ordered_json keeps insertion order, so
// comparing the result with kMembers checks order as well as presence.
QStringList keysOf(const Json& object) {
  QStringList out;
  for (const auto& [key, value] : object.items()) out << QString::fromStdString(key);
  return out;
}

// Takes one string field from each row in row order. at() throws on a row without the field, and
// get<std::string> throws on a value that isn't a string, so either case fails the test.
QStringList titles(const Json& rows, const char* field) {
  QStringList out;
  for (const auto& row : rows) out << QString::fromStdString(row.at(field).get<std::string>());
  return out;
}

// Only the minute goes into the name: 10:00:59 gives "-1000" with the seconds dropped. Month, day,
// hour and minute are padded to two digits, so 2 Jan 2024 at 03:04 gives "2024年01月02日-0304".
TEST(ExportFileName, IsTheLocalMinuteWithLeadingZeros) {
  const std::vector<std::pair<QDateTime, QString>> cases = {
      {QDateTime(QDate(2024, 5, 8), QTime(10, 0, 59)), "Tavrin备份-2024年05月08日-1000.json"},
      {QDateTime(QDate(2024, 1, 2), QTime(3, 4)), "Tavrin备份-2024年01月02日-0304.json"},
      {QDateTime(QDate(2024, 12, 31), QTime(23, 59)), "Tavrin备份-2024年12月31日-2359.json"},
  };
  // fileName is called directly with each time, with no app or fake clock involved.
  for (const auto& [time, name] : cases) EXPECT_EQ(data_export::fileName(time), name);
}

// A freshly created database has no rows, yet every member must be present, and in kMembers order.
TEST(ExportContent, AnEmptyStoreStillHasEveryMember) {
  testing_support::ScratchDir dir{QStringLiteral("export")};
  AppDatabase db(dir.filePath(QStringLiteral("empty.sqlite")));
  // The app name given here is written unchanged as the "app" member. No version is appended in
  // this direct call.
  const Json data = await(data_export::collect(db, QStringLiteral("orvanta"), QDateTime(QDate(2024, 5, 8), QTime(10, 0))));
  EXPECT_EQ(keysOf(data), kMembers);
  // Each list member must be an empty array, not null and not missing. Streaming the name into the
  // failure message shows which member failed.
  for (const char* list : {"governingValues", "goals", "tasks", "appointments", "journalEntries", "indexEntries",
                           "weeklyItems", "weeklyNotes", "appendixPages"}) {
    EXPECT_TRUE(data.at(list).is_array() && data.at(list).empty()) << list;
  }
  EXPECT_EQ(data.at("app"), "orvanta");
  // The database is closed explicitly before the scratch directory is destroyed at the end of the
  // scope.
  await(db.close());
}

// Drives the export through the real settings page, so the file name comes from the fixture's fake
// clock and the file lands in the test home's Documents folder.
class Export : public SettingsTest {
 protected:
  // One live row in every table, and a deleted task and appendix page beside them.
  void seed() {
    // The id returned for the governing value is passed to addGoal, so the goal is stored under
    // that value.
    auto& goals = container->read(goalRepoProvider);
    const qint64 value = await(goals.addValue(QStringLiteral("健康"), 0, QStringLiteral("身体是一切的本钱")));
    await(goals.addGoal(QStringLiteral("跑完半程马拉松"), GoalType::Long, value));
    auto& tasks = container->read(taskRepoProvider);
    AddTaskOptions today;
    today.date = QDate(2024, 5, 8);
    await(tasks.addTask(QStringLiteral("买牛奶"), today));
    // This task is soft-deleted at once. Its row stays in the table, but the export must leave it
    // out.
    const qint64 gone = await(tasks.addTask(QStringLiteral("已删除的任务"), today));
    await(tasks.softDeleteTask(gone));
    await(container->read(appointmentRepoProvider).addAppointment(QDate(2024, 5, 8), 540, 600, QStringLiteral("牙医")));
    auto& journal = container->read(journalRepoProvider);
    const qint64 entry = await(journal.upsertEntry(QDate(2024, 5, 8), QStringLiteral("今天跑了五公里")));
    await(journal.addToIndex(entry, QStringLiteral("第一次五公里")));
    await(container->read(weekRepoProvider).upsertPlan(QDate(2024, 5, 8), QStringLiteral("本周重点")));
    // The weekly item is written with raw SQL. Its week_start is 6 May 2024 at local midnight in
    // seconds, the Monday of the seeded Wednesday's week.
    await(db->run([](kit::SqlConnection& c) {
      return c.execute(QStringLiteral("INSERT INTO weekly_items (uuid, updated_at, sync_deleted, week_start, title, sort_order, status)"
                                      " VALUES ('item-1', 1, 0, ?, '读完一本书', 0, 'open')"),
                       {QDateTime(QDate(2024, 5, 6), QTime(0, 0)).toSecsSinceEpoch()}, {QStringLiteral("weekly_items")});
    }));
    // The page is created with a title only. Its content is then set by a separate update, which
    // the export has to reflect.
    const AppendixPage appendix = await(container->read(appendixRepoProvider).createPage(QDate(2024, 5, 8), QStringLiteral("附页标题")));
    await(container->read(appendixRepoProvider).updateContent(appendix.id, QStringLiteral("附页的正文")));
    // The second page is soft-deleted straight away, so exactly one appendix page should be
    // exported.
    const AppendixPage dropped = await(container->read(appendixRepoProvider).createPage(QDate(2024, 5, 8), QStringLiteral("已删除的附页")));
    await(container->read(appendixRepoProvider).softDelete(dropped.id));
  }

  // Presses the entry and answers the path the dialog names.
  QString exportByHand() {
    pressEntry("导出全部数据");
    ink_dialog::InkDialog* dialog = nullptr;
    // Polls for up to 20000 ms until a dialog is open over the app. If none appears, it returns an
    // empty path, and the caller's path checks then fail.
    if (!waitUntil([&] { return (dialog = ink_dialog::InkDialog::openOver(app.get())) != nullptr; }, 20000)) return {};
    EXPECT_EQ(dialog->title(), QStringLiteral("导出完成"));
    const QString text = dialog->findChild<QLabel*>(QStringLiteral("dialogText"))->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("数据已保存到：\n"))) << text.toStdString();
    // The text reads "数据已保存到：\n<path>". section(…, 1) returns everything after the first newline,
    // so the whole path comes back.
    return text.section(QLatin1Char('\n'), 1);
  }
};

// Seeds every table, exports through the page, then checks the raw bytes, the parsed members, the
// row form and the copy-path button.
TEST_F(Export, HoldsEveryLiveRowInTheirOrderAndNamesItsFile) {
  start();
  seed();
  // The page reads the version asynchronously from the fixture's app_version channel. The export's
  // "app" member carries that version and build as "orvanta 1.4.2+17", so the test waits for the
  // version to be shown first.
  ASSERT_TRUE(waitUntil([&] { return shows("版本 1.4.2"); }));
  const QString path = exportByHand();
  // The name follows the fake clock's 10:00 on 8 May 2024.
  EXPECT_EQ(path, QDir(documents()).filePath(QStringLiteral("Tavrin备份-2024年05月08日-1000.json")));
  screenshot("export_done");

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The file is pretty-printed with a two-space indent. exportedAt comes first, as local time with
  // milliseconds and no zone.
  EXPECT_TRUE(bytes.startsWith("{\n  \"exportedAt\": \"2024-05-08T10:00:00.000\",\n  \"app\": \"orvanta 1.4.2+17\",\n"))
      << bytes.left(120).toStdString();
  EXPECT_TRUE(bytes.contains("\"买牛奶\"")) << "Chinese is written as it is";
  // Soft-deleted rows must appear nowhere in the file, not even in a field other than the title.
  EXPECT_FALSE(bytes.contains("已删除的任务"));
  EXPECT_FALSE(bytes.contains("已删除的附页"));

  const Json data = Json::parse(bytes.toStdString());
  EXPECT_EQ(keysOf(data), kMembers);
  EXPECT_EQ(titles(data["governingValues"], "name"), QStringList{"健康"});
  EXPECT_EQ(titles(data["goals"], "title"), QStringList{"跑完半程马拉松"});
  EXPECT_EQ(titles(data["tasks"], "title"), QStringList{"买牛奶"});
  EXPECT_EQ(titles(data["appointments"], "title"), QStringList{"牙医"});
  EXPECT_EQ(titles(data["journalEntries"], "content"), QStringList{"今天跑了五公里"});
  EXPECT_EQ(titles(data["indexEntries"], "summary"), QStringList{"第一次五公里"});
  EXPECT_EQ(titles(data["weeklyItems"], "title"), QStringList{"读完一本书"});
  EXPECT_EQ(titles(data["weeklyNotes"], "plan"), QStringList{"本周重点"});
  // A row in its export form: camelCase names in field order, days as milliseconds.
  const Json& task = data["tasks"][0];
  // The sync columns uuid, updatedAt and syncDeleted come first, then id.
  EXPECT_EQ(keysOf(task).mid(0, 4), (QStringList{"uuid", "updatedAt", "syncDeleted", "id"}));
  // A date field holds local midnight of that day in milliseconds since the epoch.
  EXPECT_EQ(task["date"], QDateTime(QDate(2024, 5, 8), QTime(0, 0)).toMSecsSinceEpoch());
  EXPECT_EQ(task["syncDeleted"], 0);
  // An appendix page in the same form as every other row, so a backup keeps it whole.
  ASSERT_EQ(data["appendixPages"].size(), 1u);
  const Json& appendix = data["appendixPages"][0];
  EXPECT_EQ(keysOf(appendix), (QStringList{"uuid", "updatedAt", "syncDeleted", "id", "title", "content", "journalDate",
                                           "createdAt"}));
  EXPECT_EQ(appendix["title"], "附页标题");
  EXPECT_EQ(appendix["content"], "附页的正文");
  EXPECT_EQ(appendix["journalDate"], QDateTime(QDate(2024, 5, 8), QTime(0, 0)).toMSecsSinceEpoch());
  // The stored page is looked up by the exported uuid. Its own toJson must equal the exported
  // object, so the export adds, drops and renames nothing for appendix pages.
  const auto stored = await(container->read(appendixRepoProvider).pageByUuid(
      QString::fromStdString(appendix["uuid"].get<std::string>())));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(appendix, stored->toJson());

  // "复制路径" puts the path on the clipboard and says so.
  ASSERT_TRUE(testing_support::answerDialog(app.get(), QStringLiteral("导出完成"), QStringLiteral("复制路径")));
  EXPECT_TRUE(waitForSnack("路径已复制"));
  // The clipboard must hold exactly the returned path, not the whole dialog text.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
}

// The fake clock starts at 10:00:00. After 30 s it reads 10:00:30, which is the same minute and so
// the same name, and the second file replaces the first. Another 30 s gives 10:01:00, which yields
// "-1001".
TEST_F(Export, TwoExportsInOneMinuteLeaveOneFileAndInTwoMinutesTwo) {
  start();
  const QString first = exportByHand();
  ASSERT_TRUE(testing_support::answerDialog(app.get(), QStringLiteral("导出完成"), QStringLiteral("好")));
  clock->advance(30'000);
  EXPECT_EQ(exportByHand(), first);
  ASSERT_TRUE(testing_support::answerDialog(app.get(), QStringLiteral("导出完成"), QStringLiteral("好")));
  // Only visible files are listed here, and exactly one must remain.
  EXPECT_EQ(QDir(documents()).entryList(QDir::Files), QStringList{QFileInfo(first).fileName()});
  clock->advance(30'000);
  const QString second = exportByHand();
  EXPECT_NE(second, first);
  EXPECT_EQ(QDir(documents()).entryList(QDir::Files).size(), 2);
  EXPECT_TRUE(QFileInfo(second).fileName().endsWith(QStringLiteral("-1001.json")));
}

// Putting an empty file at the Documents path makes the folder impossible to create. The error
// must arrive as a snack bar, with no completion dialog.
TEST_F(Export, AFolderThatCannotBeMadeIsReportedAndNoDialogOpens) {
  start();
  // A file where the Documents folder should be.
  QFile blocker(documents());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  pressEntry("导出全部数据");
  // The test first waits for the prefix, then compares the full message, which includes the
  // blocked path.
  ASSERT_TRUE(waitUntil([&] { return snack().startsWith(QStringLiteral("导出失败：")); }, 20000));
  EXPECT_EQ(snack(), QStringLiteral("导出失败：无法创建文件夹：%1（已有同名的文件）").arg(documents()));
  EXPECT_EQ(ink_dialog::InkDialog::openOver(app.get()), nullptr);
}

// Each reason the system gives reads in Chinese, behind what could not be done.
TEST(ExportWrite, WhatTheSystemRefusesIsSaidInChinese) {
  // Each case prepares the temporary root, names the target folder under it, and gives the
  // expected message.
  struct Case {
    const char* name;
    std::function<void(const QDir& root)> prepare;
    const char* folder;  // under the root
    QString said;        // %1: the folder's path
  };
  const std::vector<Case> cases = {
      {"a file where the folder goes", [](const QDir& root) { QFile(root.filePath("taken")).open(QIODevice::WriteOnly); },
       "taken", QStringLiteral("无法创建文件夹：%1（已有同名的文件）")},
      {"a folder where the file goes",
       [](const QDir& root) { root.mkpath(QStringLiteral("docs/备份.json")); }, "docs",
       QStringLiteral("无法写入文件：这是一个文件夹，不是文件")},
      {"a file above the folder", [](const QDir& root) { QFile(root.filePath("flat")).open(QIODevice::WriteOnly); },
       "flat/docs", QStringLiteral("无法创建文件夹：%1（路径中有一段不是文件夹）")},
  };
  // Every case gets a new QTemporaryDir, which is removed at the end of its iteration, so the
  // cases cannot affect one another.
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QDir root(dir.path());
    c.prepare(root);
    const QString folder = root.filePath(QString::fromUtf8(c.folder));
    try {
      // An empty object is enough. A write that succeeds is itself a failure here.
      await(data_export::write(Json::object(), folder, QStringLiteral("备份.json")));
      ADD_FAILURE() << c.name << ": written";
    } catch (...) {
      // The worker's failure arrives wrapped by the thread pool.
      const kit::Error error = kit::errorFrom(std::current_exception());
      // The path is filled in only where the message has a placeholder. For the first case this
      // gives "无法创建文件夹：<root>/taken（已有同名的文件）". The folder-as-file message has no placeholder and
      // is compared as it stands.
      EXPECT_EQ(error.message, c.said.contains(QStringLiteral("%1")) ? c.said.arg(folder) : c.said) << c.name;
    }
  }
}

// A fresh test home has no Documents folder, and the export must create it rather than fail.
TEST_F(Export, AMissingDocumentsFolderIsCreated) {
  start();
  ASSERT_FALSE(QDir(documents()).exists());
  const QString path = exportByHand();
  EXPECT_TRUE(QFileInfo::exists(path));
  // Nothing but the export is left behind: the temporary file was renamed.
  EXPECT_EQ(QDir(documents()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace
