// The search page over ten years of daily entries (1 KB each), three tasks a
// day and an appendix page a week, against raw sqlite3 running the store's
// own three LIKE statements on the same file, reading every column.
//
//   typing       "灯塔的光" typed one character at a time, 120 ms apart on
//                the wall clock: the time from the first key until the hits
//                are in the list. The baseline is a bare text field typed at
//                the same gaps, with the same 300 ms pause before it runs
//                the three statements and fills a bare list with the hits,
//                as many times as the page searched
//   one_search   one search from the end of the pause until the hits are in
//                the list; raw runs the three statements once and fills a
//                bare list with the hits
//
// Each reports `ratio` = ours / raw, both measured in the same iteration, and
// `searches` = searches each side ran per query typed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <optional>

#include "bench/support/raw_sqlite.h"
#include "bench_support.h"
#include "page_host.h"
#include "common/page_context.h"
#include "common/date_ext.h"
#include "common/like_escape.h"
#include "common/theme/theme.h"
#include "common/uuid.h"
#include "data/app_database.h"
#include "features/journal/search_page.h"
#include "features/journal/search_results_model.h"
#include "features/journal/search_results_view.h"
#include "kit/core/clock.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/sync_providers.h"

using bench::PageHost;

namespace {

constexpr int kDays = 3653;

bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

using bench::check;
using bench::readColumns;

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

// Ten years of a planner, written straight into the file.
void fill(const QString& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path.toUtf8().constData(), &db), db);
  exec(db, "BEGIN");
  sqlite3_stmt* entry = nullptr;
  sqlite3_stmt* task = nullptr;
  sqlite3_stmt* page = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO journal_entries (date, content, uuid, updated_at) VALUES (?, ?, ?, 1)", -1,
                           &entry, nullptr),
        db);
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO tasks (date, title, created_at, status, uuid, updated_at) VALUES (?, ?, ?, ?, ?, 1)",
                           -1, &task, nullptr),
        db);
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO appendix_pages (journal_date, title, content, uuid, updated_at) VALUES (?, ?, ?, ?, 1)",
                           -1, &page, nullptr),
        db);
  auto text = [](sqlite3_stmt* s, int column, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(s, column, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
  };
  const QDate first(2015, 1, 1);
  const QString filler = QStringLiteral("今天记下一些事情，计划与回顾。").repeated(24);  // ~1 KB of UTF-8
  for (int i = 0; i < kDays; ++i) {
    const qint64 day = date_ext::toStoredSeconds(first.addDays(i));
    QString content = filler;
    if (i % 100 == 0) content.insert(300, QStringLiteral("灯塔的光扫过海面，"));  // 37 days
    sqlite3_bind_int64(entry, 1, day);
    text(entry, 2, content);
    text(entry, 3, uuid::generateUuidV4());
    check(sqlite3_step(entry), db);
    sqlite3_reset(entry);
    for (int t = 0; t < 3; ++t) {
      sqlite3_bind_int64(task, 1, day);
      text(task, 2, (i * 3 + t) % 200 == 0 ? QStringLiteral("去灯塔拍日出") : QStringLiteral("整理书桌和邮件 %1").arg(t));
      sqlite3_bind_int64(task, 3, day + 3600 * (8 + t));
      text(task, 4, t == 0 ? QStringLiteral("done") : QStringLiteral("open"));
      text(task, 5, uuid::generateUuidV4());
      check(sqlite3_step(task), db);
      sqlite3_reset(task);
    }
    if (i % 7 == 0) {
      sqlite3_bind_int64(page, 1, day);
      text(page, 2, QStringLiteral("第 %1 周的附页").arg(i / 7));
      text(page, 3, (i / 7) % 20 == 0 ? QStringLiteral("照片：灯塔的光") + filler.left(200) : filler.left(200));
      text(page, 4, uuid::generateUuidV4());
      check(sqlite3_step(page), db);
      sqlite3_reset(page);
    }
  }
  sqlite3_finalize(entry);
  sqlite3_finalize(task);
  sqlite3_finalize(page);
  exec(db, "COMMIT");
  sqlite3_close(db);
}

// The store's three statements, prepared once, as raw sqlite would run them.
struct RawSearch {
  sqlite3* db = nullptr;
  sqlite3_stmt* journal = nullptr;
  sqlite3_stmt* tasks = nullptr;
  sqlite3_stmt* appendix = nullptr;

  explicit RawSearch(const QString& path) {
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_prepare_v2(db,
                             "SELECT * FROM journal_entries WHERE content LIKE ? ESCAPE '\\' AND sync_deleted = 0 "
                             "ORDER BY date DESC",
                             -1, &journal, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "SELECT * FROM tasks WHERE title LIKE ? ESCAPE '\\' AND sync_deleted = 0 "
                             "ORDER BY created_at DESC",
                             -1, &tasks, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "SELECT * FROM appendix_pages WHERE (title LIKE ? ESCAPE '\\' OR content LIKE ? ESCAPE '\\') "
                             "AND sync_deleted = 0 ORDER BY journal_date DESC, id DESC",
                             -1, &appendix, nullptr),
          db);
  }
  ~RawSearch() {
    sqlite3_finalize(journal);
    sqlite3_finalize(tasks);
    sqlite3_finalize(appendix);
    sqlite3_close(db);
  }

  // Every row read out; the text a list shows of each (column `shown`) kept.
  int run(sqlite3_stmt* q, const QByteArray& pattern, int patterns, int shown, QStringList* texts) {
    for (int i = 1; i <= patterns; ++i) sqlite3_bind_text(q, i, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
    int rows = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      readColumns(q);
      if (texts) texts->append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, shown))));
      ++rows;
    }
    check(sqlite3_reset(q), db);
    return rows;
  }

  int column(sqlite3_stmt* q, const char* name) const {
    for (int c = 0; c < sqlite3_column_count(q); ++c) {
      if (qstrcmp(sqlite3_column_name(q, c), name) == 0) return c;
    }
    std::abort();
  }

  // Seconds for the three statements; the hits found in `found` and, when
  // `texts` is given, what a list shows of each.
  double search(const QString& query, int* found, QStringList* texts = nullptr) {
    QElapsedTimer t;
    t.start();
    const QByteArray pattern = (QLatin1Char('%') + like_escape::escapeLike(query) + QLatin1Char('%')).toUtf8();
    *found = run(journal, pattern, 1, column(journal, "content"), texts) +
             run(tasks, pattern, 1, column(tasks, "title"), texts) +
             run(appendix, pattern, 2, column(appendix, "title"), texts);
    return t.nsecsElapsed() / 1e9;
  }
};

// The least a search screen does: a bare field and a bare list on a window
// of the page's size, the list refilled with the hits of each search.
struct BareSearch {
  QWidget window;
  QLineEdit* field = new QLineEdit(&window);
  QListWidget* list = new QListWidget(&window);
  QTimer pause;
  RawSearch& raw;
  int searches = 0;
  int found = 0;

  explicit BareSearch(RawSearch& rawSearch) : raw(rawSearch) {
    auto* column = new QVBoxLayout(&window);
    column->addWidget(field);
    column->addWidget(list);
    window.resize(720, 900);
    pause.setSingleShot(true);
    pause.setInterval(300);
    QObject::connect(field, &QLineEdit::textChanged, &pause, qOverload<>(&QTimer::start));
    QObject::connect(&pause, &QTimer::timeout, [this] { fill(field->text()); });
    window.show();
    QApplication::processEvents();
  }

  void fill(const QString& query) {
    QStringList texts;
    raw.search(query, &found, &texts);
    list->clear();
    list->addItems(texts);
    ++searches;
  }
  void reset() {
    field->clear();
    pause.stop();
    list->clear();
    searches = 0;
    QApplication::processEvents();
  }
  void commit(const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
  }
};

// Turns the event loop for `ms` of wall-clock time: the gap between two keys.
void keyGap(int ms) {
  QElapsedTimer gap;
  gap.start();
  while (gap.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The page on screen over the filled file, under the fake clock unless it is
// to run on the wall clock.
struct Screen {
  std::optional<kit::ScopedFakeClock> clock;
  QTemporaryDir dir;
  QString path;
  std::shared_ptr<AppDatabase> db;
  std::unique_ptr<kit::ProviderContainer> container;
  std::unique_ptr<PageHost> host;
  SearchPage* page = nullptr;

  explicit Screen(bool wallClock = false) {
    if (!wallClock) clock.emplace();
    path = dir.filePath(QStringLiteral("orvanta.sqlite"));
    {
      AppDatabase created(path);  // schema, indexes and triggers as the program makes them
      QFuture<int> opened = created.run([](kit::SqlConnection& c) { return c.userVersion(); });
      pumpUntil([&] { return opened.isFinished(); });
      QFuture<void> closed = created.close();
      pumpUntil([&] { return closed.isFinished(); });
    }
    fill(path);
    db = std::make_shared<AppDatabase>(path);
    container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
        kit::overrideWithValue(databaseProvider, db),
        kit::overrideWithValue(sync_providers::sharedPrefsProvider, kit::SharedPreferences::inMemory({})),
    });
    host = std::make_unique<PageHost>(*container, QSize(720, 900), QStringLiteral("/search"));
    page = host->place(new SearchPage(host->context()));
    host->window.show();
    QApplication::processEvents();
  }
  ~Screen() {
    host.reset();
    container.reset();
    QFuture<void> closed = db->close();
    pumpUntil([&] { return closed.isFinished(); });
  }

  void commit(const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(page->field(), &event);
  }
  void reset() {
    page->clear();
    QApplication::processEvents();
  }
  // Until the answer is in the list and the list has laid out its first rows.
  bool answered() {
    const bool done = pumpUntil([&] { return page->body() != SearchPage::Body::Searching; });
    QApplication::processEvents();
    return done && page->body() == SearchPage::Body::Results;
  }
  // Hits in the list (headings left out).
  int hits() const {
    int n = 0;
    SearchResultsModel* model = page->results()->results();
    for (int i = 0; i < model->rowCount(); ++i) n += model->row(i).kind != SearchRow::Kind::Heading;
    return n;
  }
};

void BM_TypingOneCharacterAtATime(benchmark::State& state) {
  Screen screen(true);
  RawSearch raw(screen.path);
  BareSearch bare(raw);
  const QString query = QStringLiteral("灯塔的光");
  constexpr int kKeyGapMs = 120;
  int answers = 0;
  QObject::connect(screen.page->results()->results(), &QAbstractItemModel::modelReset, [&answers] { ++answers; });
  double ours = 0, base = 0;
  qsizetype searches = 0, bareSearches = 0;
  for (auto _ : state) {
    screen.reset();
    answers = 0;
    QElapsedTimer t;
    t.start();
    for (qsizetype i = 0; i < query.size(); ++i) {
      screen.commit(query.mid(i, 1));
      if (i + 1 < query.size()) keyGap(kKeyGapMs);
    }
    // The pause runs on the wall clock: the answer is in once the list took it.
    if (!bench::pumpUntil([&] { return answers > 0; }) || !screen.answered()) state.SkipWithError("no answer");
    const double o = t.nsecsElapsed() / 1e9;
    searches += answers;

    bare.reset();
    QElapsedTimer b;
    b.start();
    for (qsizetype i = 0; i < query.size(); ++i) {
      bare.commit(query.mid(i, 1));
      if (i + 1 < query.size()) keyGap(kKeyGapMs);
    }
    if (!bench::pumpUntil([&] { return bare.searches > 0 && !bare.pause.isActive(); })) state.SkipWithError("no bare answer");
    QApplication::processEvents();
    const double r = b.nsecsElapsed() / 1e9;
    bareSearches += bare.searches;
    if (bare.found != screen.hits()) state.SkipWithError("hit counts differ");
    ours += o;
    base += r;
    state.SetIterationTime(o);
  }
  state.counters["raw_ms"] = base * 1000 / state.iterations();
  state.counters["ratio"] = ours / base;
  state.counters["searches"] = double(searches) / state.iterations();
  state.counters["raw_searches"] = double(bareSearches) / state.iterations();
  state.counters["keys"] = double(query.size());
}
BENCHMARK(BM_TypingOneCharacterAtATime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OneSearch(benchmark::State& state) {
  Screen screen;
  RawSearch raw(screen.path);
  BareSearch bare(raw);
  const QString query = QStringLiteral("灯塔");
  double ours = 0, base = 0;
  for (auto _ : state) {
    screen.reset();
    screen.commit(query);
    QElapsedTimer t;
    t.start();
    screen.clock.value()->advance(300);
    if (!screen.answered()) state.SkipWithError("no answer");
    const double o = t.nsecsElapsed() / 1e9;
    bare.reset();
    QElapsedTimer b;
    b.start();
    bare.fill(query);
    QApplication::processEvents();
    const double r = b.nsecsElapsed() / 1e9;
    if (bare.found != screen.hits()) state.SkipWithError("hit counts differ");
    ours += o;
    base += r;
    state.SetIterationTime(o);
  }
  state.counters["raw_ms"] = base * 1000 / state.iterations();
  state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_OneSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  return bench::runBenchmarks(argc, argv, [] { theme::applyInkTheme(*qApp); });
}
