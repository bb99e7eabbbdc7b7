#pragma once
// Tab order as the eye reads a page: the controls that Tab reaches, top to bottom and, within a row, left
// to right, wherever they were created (inside group boxes and inner pages too). Controls added later take
// their place by where they sit, so no list needs to be kept by hand.

#include <vector>

class QWidget;

namespace ui {

// The controls of page that take the keyboard with Tab, in reading order. A control counts once: the parts
// of a composite control (a combo box's own line edit) are left to it. Two controls are in one row when
// the middle of the lower one lies within the height of the higher one.
std::vector<QWidget*> ReadingOrder(QWidget* page);

// Chains the controls of each page in reading order, the pages one after another, then the widgets of
// after (the row of buttons below the pages) in the order given.
void ArrangeTabOrder(const std::vector<QWidget*>& pages, const std::vector<QWidget*>& after);

}  // namespace ui
