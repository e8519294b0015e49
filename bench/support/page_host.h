#pragma once
// A window that holds pages as the shell would: a column that fills it, the
// snack bars over it, and a router started on a blank page of its own, so a
// page under measure meets the same surroundings in every benchmark.
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "common/page_context.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"

namespace bench {

class PageHost {
 public:
  PageHost(kit::ProviderContainer& container, QSize size, const QString& location) : container_(container) {
    window.resize(size);
    layout_ = new QVBoxLayout(&window);
    layout_->setContentsMargins(0, 0, 0, 0);
    kit::RouterConfig config;
    config.branches = {kit::Route::page(location, [](const kit::RouteParams&) { return new QWidget; })};
    config.initialLocation = location;
    router = std::make_unique<kit::Router>(std::move(config));
    router->start();
  }

  PageContext context() { return PageContext{container_, *router, snackBars}; }

  // Puts `page` in the column and returns it. Place the first page before
  // the window is shown, so it is shown with it.
  template <class Page>
  Page* place(Page* page) {
    layout_->addWidget(page);
    return page;
  }

  QWidget window;
  kit::SnackBarHost snackBars{&window};  // before the window goes
  std::unique_ptr<kit::Router> router;

 private:
  kit::ProviderContainer& container_;
  QVBoxLayout* layout_ = nullptr;
};

}  // namespace bench
