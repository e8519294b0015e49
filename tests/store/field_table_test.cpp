// The field tables against the files SQLite holds: every column of every
// table, fresh or upgraded, has exactly one field with the file's
// nullability, and a wire key unless it is a bookkeeping column.
#include <QFile>
#include <set>

#include "data/row_fields.h"
#include "store_fixture.h"

using namespace store_test;

namespace {

struct FileColumn {
  QString name;
  bool notNull = false;
  bool hasDefault = false;
  bool primaryKey = false;
};

const QStringList kBookkeeping = {"uuid", "updated_at", "sync_deleted", "id"};

}  // namespace

TEST_F(StoreTest, EveryColumnOfEveryTableHasOneFieldAndOneWireKey) {
  for (const bool upgraded : {false, true}) {
    SCOPED_TRACE(upgraded ? "upgraded from version 1" : "fresh file");
    if (upgraded) {
      db.reset();
      ASSERT_TRUE(QFile::remove(path()));
      writeVersion1(path());
      db = std::make_shared<AppDatabase>(path());
    }
    QStringList fileTables;
    for (const auto& row : select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                  "AND name NOT LIKE 'journal_fts%' ORDER BY rowid"))
      fileTables << row.text("name");
    QStringList described;
    for (const fields::TableInfo& t : fields::all()) described << t.name;
    if (upgraded) {
      fileTables.sort();
      described.sort();
    }
    EXPECT_EQ(fileTables, described);

    for (const fields::TableInfo& t : fields::all()) {
      SCOPED_TRACE(t.name.toStdString());
      QList<FileColumn> file;
      for (const auto& row : select(QStringLiteral("PRAGMA table_info(%1)").arg(t.name)))
        file << FileColumn{row.text("name"), row.integer("notnull") != 0, !row.isNull("dflt_value"),
                           row.integer("pk") != 0};
      QStringList fileNames, fieldNames;
      for (const FileColumn& c : file) fileNames << c.name;
      for (const fields::ColumnInfo& c : t.columns) fieldNames << c.sql;
      // A fresh file has the table's order; an upgraded one has the later
      // columns at the end, and every reader goes by name.
      if (upgraded) {
        fileNames.sort();
        fieldNames.sort();
      }
      EXPECT_EQ(fileNames, fieldNames);

      std::set<std::string> wireKeys;
      for (const FileColumn& c : file) {
        const fields::ColumnInfo* field = t.column(c.name);
        ASSERT_NE(field, nullptr) << c.name.toStdString();
        SCOPED_TRACE(c.name.toStdString());
        if (!c.primaryKey) {
          EXPECT_EQ(field->nullable, !c.notNull);
        }
        EXPECT_EQ(field->key, c.primaryKey);
        if (field->required) {
          EXPECT_FALSE(c.hasDefault);
        }
        if (kBookkeeping.contains(c.name)) {
          EXPECT_TRUE(field->wire.empty()) << "travels in the record envelope, not the payload";
          continue;
        }
        EXPECT_FALSE(field->wire.empty()) << "a column without a wire key is never synced";
        EXPECT_EQ(wireKeys.count(field->wire), 0u) << field->wire;
        wireKeys.insert(field->wire);
        if (!field->target.isEmpty()) {
          EXPECT_NE(fields::table(field->target), nullptr) << field->target.toStdString();
        }
      }
    }
  }
}
