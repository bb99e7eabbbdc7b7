#pragma once
// The frame every dialog of the program asks the window manager for: a dialog (its window type, transient
// for its owner) with a title and a close box only, never minimise or maximise. Window managers that follow
// the frame hints draw just that; openbox draws its own buttons for every window by its own policy (its
// maximise does nothing for these fixed-size dialogs).

#include <QWidget>

namespace ui {

inline constexpr Qt::WindowFlags kDialogFrame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

inline void SetDialogFrame(QWidget* dialog) {
    dialog->setWindowFlags(kDialogFrame);
}

}  // namespace ui
