#pragma once
// Modal layers inside a window (a sheet over its scrim, a dialog over its
// scrim) and what assistive technology is told about what they cover.
//
//   kit::markModalCover(scrim);  // scrim: a direct child of the main window
//
// Keyboard focus is trapped by the layer itself; this keeps a screen reader
// out of what lies under it. While a marked layer shows, the window's
// accessible children are that layer alone (the topmost one when layers are
// stacked), so the page it dims is neither walked into nor reported as
// showing. Once the layer hides or goes, the window's children are whole
// again.
class QWidget;

namespace kit {

void markModalCover(QWidget* layer);

// The modal layer that covers the rest of `window` now, if any.
QWidget* modalCoverOf(const QWidget* window);

}  // namespace kit
