// Renders the "more" menu and the whole guide offscreen into the build
// folder's screenshots/more/ for review.
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/screenshot.h"
#include "app/orvanta_app.h"
#include "data/app_database.h"
#include "features/guide/guide_page.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "services/sync/sync_providers.h"
#include "support/wait.h"

namespace {

void save(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral(TAVRIN_SCREENSHOT_DIR), name);
}

}  // namespace

TEST(MoreScreenshots, MenuAndWholeGuide) {
  QTemporaryDir dir;
  auto db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("orvanta.sqlite")));
  {
    kit::ProviderContainer container({kit::overrideWithValue(databaseProvider, db),
                                      kit::overrideWithValue(sync_providers::sharedPrefsProvider,
                                                             kit::SharedPreferences::inMemory({}))});
    OrvantaApp app(container);
    app.resize(460, 900);
    app.show();
    app.router().go(QStringLiteral("/more"));
    QApplication::processEvents();
    save(&app, QStringLiteral("more_page"));

    app.router().go(QStringLiteral("/more/guide"));
    auto* guide = qobject_cast<GuidePage*>(app.router().currentPage());
    ASSERT_NE(guide, nullptr);
    QApplication::processEvents();
    save(&app, QStringLiteral("guide_top"));
    // The whole scrolling content at the page's width.
    QWidget* content = guide->scrollArea()->widget();
    content->resize(guide->scrollArea()->viewport()->width(), content->heightForWidth(guide->scrollArea()->viewport()->width()) > 0
                                                                   ? content->heightForWidth(guide->scrollArea()->viewport()->width())
                                                                   : content->sizeHint().height());
    QApplication::processEvents();
    save(content, QStringLiteral("guide_full"));
  }
  testing_support::await(db->close());
}
