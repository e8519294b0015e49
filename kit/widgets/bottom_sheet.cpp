#include "kit/widgets/bottom_sheet.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/widgets/modal_cover.h"

namespace kit {

namespace {
constexpr int kMaxPanelWidth = 640;
const QColor kScrim(0, 0, 0, 110);
}  // namespace

BottomSheet::BottomSheet(QWidget* anchor) : QWidget(anchor ? anchor->window() : nullptr) {
  setObjectName(QStringLiteral("bottomSheet"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFocusPolicy(Qt::StrongFocus);
  setProperty("kitNoFocusMark", true);  // it holds the focus only to hear Esc
  // The window's own focus child, not the application's: a pop-up menu the
  // sheet was chosen from holds the keyboard now, and closes before the sheet.
  previousFocus_ = parentWidget() ? parentWidget()->focusWidget() : nullptr;

  panel_ = new QFrame(this);
  panel_->setObjectName(QStringLiteral("bottomSheetPanel"));
  panel_->setAttribute(Qt::WA_StyledBackground, true);
  panel_->setStyleSheet(QStringLiteral(
      "#bottomSheetPanel { background: #F7F2E7; border-top-left-radius: 16px; border-top-right-radius: 16px; }"
      "#bottomSheetHandle { background: #D8CDB8; border-radius: 2px; }"));
  panelLayout_ = new QVBoxLayout(panel_);
  panelLayout_->setContentsMargins(0, 10, 0, 12);
  panelLayout_->setSpacing(8);
  auto* handle = new QFrame(panel_);
  handle->setObjectName(QStringLiteral("bottomSheetHandle"));
  handle->setFixedSize(32, 4);
  panelLayout_->addWidget(handle, 0, Qt::AlignHCenter);

  if (parentWidget()) {
    markModalCover(this);
    parentWidget()->installEventFilter(this);
    place();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
  }
}

BottomSheet::~BottomSheet() = default;

QWidget* BottomSheet::panel() const { return panel_; }

void BottomSheet::setContent(QWidget* content) {
  if (content_) {
    panelLayout_->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = content;
  if (content_) {
    content_->setParent(panel_);
    panelLayout_->addWidget(content_, 1);
    content_->show();
  }
  place();
  // Keyboard focus stays inside the sheet so Esc reaches it; content that
  // wants a field focused does so itself.
  if (!closing_) setFocus(Qt::PopupFocusReason);
}

void BottomSheet::dismiss() {
  if (closing_) return;
  closing_ = true;
  emit dismissed();
  leave();
}

void BottomSheet::closeSheet() {
  if (closing_) return;
  closing_ = true;
  leave();
}

void BottomSheet::leave() {
  hide();
  deleteLater();
  // Focus returns where it was before the sheet opened.
  if (previousFocus_ && previousFocus_->isVisible()) previousFocus_->setFocus(Qt::OtherFocusReason);
}

BottomSheet* BottomSheet::openOver(QWidget* window) {
  if (!window) return nullptr;
  BottomSheet* top = nullptr;
  for (auto* sheet : window->findChildren<BottomSheet*>(Qt::FindDirectChildrenOnly)) {
    if (!sheet->isClosing()) top = sheet;
  }
  return top;
}

void BottomSheet::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  setGeometry(host->rect());
  const int width = std::min(kMaxPanelWidth, host->width());
  int height = panel_->hasHeightForWidth() ? panel_->heightForWidth(width) : panel_->sizeHint().height();
  height = std::min(height, host->height() * 9 / 10);
  panel_->setGeometry((host->width() - width) / 2, host->height() - height, width, height);
}

void BottomSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kScrim);
}

void BottomSheet::mousePressEvent(QMouseEvent* event) {
  event->accept();  // nothing below the scrim gets the tap
  if (!panel_->geometry().contains(event->position().toPoint())) {
    dismiss();
    return;
  }
  // A tap on the sheet's own background leaves any text field, as on a page.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) setFocus(Qt::MouseFocusReason);
}

void BottomSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    dismiss();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool BottomSheet::focusNextPrevChild(bool next) {
  QList<QWidget*> stops;
  for (QWidget* w : panel_->findChildren<QWidget*>()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled() && !w->focusProxy()) stops << w;
  }
  if (stops.isEmpty()) return true;
  // The focus chain's order, as Tab would walk it, restricted to the sheet.
  QList<QWidget*> ordered;
  QWidget* start = stops.first();
  QWidget* w = start;
  do {
    if (stops.contains(w)) ordered << w;
    w = w->nextInFocusChain();
  } while (w && w != start && ordered.size() < stops.size());
  if (ordered.isEmpty()) ordered = stops;
  const int at = ordered.indexOf(QApplication::focusWidget());
  const int n = int(ordered.size());
  const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
  ordered[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace kit
