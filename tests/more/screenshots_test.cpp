// Renders the "more" menu and the whole guide offscreen into the build
// folder's screenshots/more/ for review.
#include <QScrollArea>
#include <gtest/gtest.h>

#include "features/guide/guide_page.h"
#include "kit/router/router.h"
#include "support/root_view.h"
#include "support/screenshot.h"
#include "support/wait.h"

namespace {

void save(QWidget* w, const QString& name) {
  ASSERT_TRUE(testing_support::settle());
  testing_support::saveScreenshot(w, QStringLiteral(TAVRIN_SCREENSHOT_DIR), name);
}

}  // namespace

TEST(MoreScreenshots, MenuAndWholeGuide) {
  testing_support::RootView view;
  ASSERT_NO_FATAL_FAILURE(view.start({.size = QSize(460, 900), .location = QStringLiteral("/more")}));
  save(view.app.get(), QStringLiteral("more_page"));

  view.router().go(QStringLiteral("/more/guide"));
  auto* guide = qobject_cast<GuidePage*>(view.router().currentPage());
  ASSERT_NE(guide, nullptr);
  save(view.app.get(), QStringLiteral("guide_top"));
  // The whole scrolling content at the page's width.
  QWidget* content = guide->scrollArea()->widget();
  const int width = guide->scrollArea()->viewport()->width();
  content->resize(width, content->heightForWidth(width) > 0 ? content->heightForWidth(width) : content->sizeHint().height());
  save(content, QStringLiteral("guide_full"));
}
