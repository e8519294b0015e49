#pragma once
// The few line icons the planner draws itself, in the ink theme's stroke
// style, so they look the same on every desktop whatever its icon theme.
#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace ink_icons {

enum class Kind {
  Flag,          // outlined flag (goal)
  Send,          // paper plane
  Close,         // a cross
  Check,         // a check mark
  Blocked,       // a circle with a slash ("no goal")
  Inbox,         // a tray (the undated list)
  Book,          // an open book (the guide)
  Sunrise,       // a half sun over the horizon
  Note,          // a page with lines
  Plus,
  ChevronLeft,
  ChevronRight,
  ClosedBook,    // a bound book (the month index)
  PagePlus,      // a page with a folded corner and a plus (appendix)
  Magnifier,     // search
  Flower,        // five petals on a stem (values)
  Gear,          // settings
  ChevronDown,
  ChevronUp,
  Eye,           // an eye (preview)
  Pencil,        // a pencil (edit)
  EditNote,      // a page with lines and a pencil over its corner
  CalendarEdit,  // a calendar leaf with a pencil (plan the week)
  ArrowLeft,     // back to where something came from
  MoreVertical,  // three dots, one above the other (a menu)
  Clock,         // a clock face (appointments)
  AddTask,       // a check mark with a plus (a new task)
  Trash,         // a bin with a lid (delete)
  Shield,        // a shield with a check (encryption on offer)
  Lock,          // a padlock (encrypted)
  Key,           // a key (change the pass phrase)
  Sync,          // two arcs turning (sync now)
  OpenInNew,     // a box with an arrow out of it (open in the browser)
};

QPixmap pixmap(Kind kind, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon icon(Kind kind, const QColor& color, int size);

}  // namespace ink_icons
