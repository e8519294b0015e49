#pragma once
// The model/view lists of the journal pages (month index, appendix pages):
// a frameless view on paper whose rows a delegate paints, reached with the
// keyboard through the view (arrows move, Enter and Space open the current
// row) and read by assistive technology through each row's
// Qt::AccessibleTextRole, which holds the texts the row shows.
#include <QListView>
#include <QObject>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <functional>

#include "kit/core/stream.h"

namespace list_view_parts {

// A list view in the pages' look. `open` runs for a click, Enter and Space;
// `longPress` (optional) for a press held 500 ms and for the Delete key.
// Tab stops at the view, which shows the focus mark on its current row.
QListView* makeList(QWidget* parent, std::function<void(const QModelIndex&)> open,
                    std::function<void(const QModelIndex&)> longPress = {});

inline constexpr int kLongPressMs = 500;

// Paints what every row shares: the focus mark on the current row while the
// view has the focus, and the rule under each row.
void paintRowFrame(QPainter* painter, const QStyleOptionViewItem& option);

}  // namespace list_view_parts
