#pragma once
// Drop-down boxes as assistive technology should meet them.
//
// Qt's own interface for a combo box, on Linux, names the box by its current
// item (so "星期 周日" is heard as "周日") and keeps the pop-up's list among
// its children while the pop-up is closed, where its items sit at (0,0)
// reported as showing. Once installed, every QComboBox is named by its
// accessible name or its buddy label (its current item only when it has
// neither), says its current item as its value, and has the list as a child
// only while the pop-up shows; Press opens the pop-up.
namespace kit {

// Call once, before the first combo box is shown.
void installComboBoxAccess();

}  // namespace kit
