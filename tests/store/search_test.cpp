// The three searches treat "%", "_" and "\" as themselves and skip blank text.
#include "data/repos/appendix_repo.h"
#include "data/repos/journal_repo.h"
#include "data/repos/task_repo.h"
#include "store_fixture.h"

using namespace store_test;

TEST_F(StoreTest, SearchesMatchLikeMetacharactersLiterally) {
  TaskRepo tasks(db);
  JournalRepo journal(db);
  AppendixRepo appendix(db);
  // The texts come in pairs that differ only where a LIKE metacharacter would act as a wildcard or
  // an escape.
  const QStringList texts = {"100% done", "1000 done", "snake_case", "snakeXcase", "back\\slash", "backslash"};
  for (int i = 0; i < texts.size(); ++i) {
    await(tasks.addTask(texts[i]));
    // Each text gets its own day, because the journal holds one entry per date.
    await(journal.upsertEntry(QDate(2025, 1, 1).addDays(i), texts[i]));
    const AppendixPage page = await(appendix.createPage(QDate(2025, 1, 1), QStringLiteral("p%1").arg(i)));
    // Pages are created empty, so their content is set by a separate call.
    await(appendix.updateContent(page.id, texts[i]));
  }
  struct Case {
    QString query;
    QString only;
  };
  // "0%" as a wildcard would also match "1000 done", and "e_c" would also match "snakeXcase".
  // "k\s" with backslash as an escape would match "ks" in "backslash".
  const std::vector<Case> cases = {{"0%", "100% done"}, {"e_c", "snake_case"}, {"k\\s", "back\\slash"}};
  for (const Case& c : cases) {
    const auto foundTasks = await(tasks.searchTasks(c.query));
    ASSERT_EQ(foundTasks.size(), 1) << c.query.toStdString();
    EXPECT_EQ(foundTasks.first().title, c.only);
    const auto foundEntries = await(journal.search(c.query));
    ASSERT_EQ(foundEntries.size(), 1) << c.query.toStdString();
    EXPECT_EQ(foundEntries.first().content, c.only);
    const auto foundPages = await(appendix.search(c.query));
    ASSERT_EQ(foundPages.size(), 1) << c.query.toStdString();
    EXPECT_EQ(foundPages.first().content, c.only);
  }
  // Trimmed of every kind of blank, the ideographic space included.
  const QString padded = QStringLiteral("\u3000 snake_case\t\u00a0");
  // The padding trims down to "snake_case", which matches just one task.
  EXPECT_EQ(await(tasks.searchTasks(padded)).size(), 1);
  for (const QString& blank : {QString(), QStringLiteral("  "), QStringLiteral("\u3000\n")}) {
    EXPECT_TRUE(await(tasks.searchTasks(blank)).isEmpty());
    EXPECT_TRUE(await(journal.search(blank)).isEmpty());
    EXPECT_TRUE(await(appendix.search(blank)).isEmpty());
  }
  // ASCII letters match without regard to case, as LIKE does.
  EXPECT_EQ(await(tasks.searchTasks("SNAKE_")).size(), 1);
}
