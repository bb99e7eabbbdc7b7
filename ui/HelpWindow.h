#pragma once
// THelpWindow: the program's own help, read offline: the README installed beside the program
// (doc/README.md), shown as formatted text in a window of the program. Links in it open with the desktop.

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace ui {

// Where the installed README lies for the program in programDir.
QString HelpDocumentPath(const QString& programDir);

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the README beside the program; a missing file is said in the window itself.
    THelpWindow(const QString& programDir, const QString& title, QWidget* owner);

    QTextBrowser* Text = nullptr;
};

// Shows the one help window of owner (made on first use), in front.
void ShowHelpWindow(const QString& programDir, const QString& title, QWidget* owner);

}  // namespace ui
