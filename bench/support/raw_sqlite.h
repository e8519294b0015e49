#pragma once
// The baselines' side: raw sqlite3 calls, stopped at the first failure so a
// broken baseline can never pass for a fast one.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

inline void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// Reads every column of the current row in the type it is stored in, as the
// row reader does (no conversion to text and back).
inline void readColumns(sqlite3_stmt* q) {
  for (int c = 0; c < sqlite3_column_count(q); ++c) {
    switch (sqlite3_column_type(q, c)) {
      case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(q, c)); break;
      case SQLITE_TEXT: benchmark::DoNotOptimize(sqlite3_column_text(q, c)); break;
      default: break;
    }
  }
}

}  // namespace bench
