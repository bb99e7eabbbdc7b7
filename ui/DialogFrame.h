#pragma once
// The frame every dialog of the program asks the window manager for: a title and a close box only. Without
// the customize hint, window managers that read the frame hints (openbox, xfwm) add minimise and maximise
// buttons to a dialog.

#include <QWidget>

namespace ui {

inline constexpr Qt::WindowFlags kDialogFrame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

inline void SetDialogFrame(QWidget* dialog) {
    dialog->setWindowFlags(kDialogFrame);
}

}  // namespace ui
