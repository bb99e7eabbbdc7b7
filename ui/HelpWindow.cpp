/*
 * Builds the program's offline help window. The constructor reads doc/README.md beside the
 * program, shows it as Markdown in a borderless text browser, or a translated notice naming the
 * path when the file cannot be read or is empty, and sizes the window to its screen.
 * ShowHelpWindow reuses the help window already made as a direct child of owner, places a new one
 * only on first use, then brings it to the front.
 */
#include "ui/HelpWindow.h"

#include <QCoreApplication>

#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/FileNameBytes.h"
#include "app/UtilFuncs.h"

namespace ui {

namespace {
// The texts of this file as the user reads them, translated in the context "HelpWindow".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(HelpWindow)
};
}  // namespace

QString HelpDocumentPath(const QString& programDir) {
    return app::AddTrailingBackslash(programDir) + QStringLiteral("doc/README.md");
}

THelpWindow::THelpWindow(const QString& programDir, const QString& title, QWidget* owner)
    : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(title + Tr::tr(" - Help"));
    // Closing only hides the window, so ShowHelpWindow finds the same window again next time.
    setAttribute(Qt::WA_DeleteOnClose, false);
    Text = new QTextBrowser(this);
    Text->setObjectName(QStringLiteral("HelpText"));
    Text->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Text);

    const QString path = HelpDocumentPath(programDir);
    std::ifstream file(app::FileNameToStd(path), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file is treated like a missing one, so the window never opens blank.
    if (file && !text.str().empty()) {
        Text->setMarkdown(QString::fromStdString(text.str()));
    } else {
        Text->setPlainText(Tr::tr("The help text was not found at %1. It is installed with the program; "
                                  "the file README.md of the program's sources is the same text.")
                               .arg(app::FileNameForDisplay(path)));
    }
    // Large enough to read comfortably, never larger than the screen.
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // With an available area of 1366 x 768: width min(760, 1229) = 760, height min(640, 614) =
    // 614.
    resize(std::min(760, available.width() * 9 / 10), std::min(640, available.height() * 8 / 10));
}

void ShowHelpWindow(const QString& programDir, const QString& title, QWidget* owner) {
    // With a null owner nothing is searched, so every call makes a new window.
    auto* window = owner ? owner->findChild<THelpWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!window) {
        window = new THelpWindow(programDir, title, owner);
        // The first time over the main window's middle, inside the screen.
        if (owner) {
            const QRect main = owner->frameGeometry();
            const QScreen* screen = owner->screen();
            const QRect available = screen ? screen->availableGeometry() : main;
            QRect placed(QPoint(0, 0), window->size());
            placed.moveCenter(main.center());
            // The std::max keeps the clamp's upper bound at or above its lower one when the window
            // is wider than the screen, which pins it to the left edge.
            placed.moveLeft(std::clamp(placed.left(), available.left(),
                                       std::max(available.left(), available.right() - placed.width())));
            // The top stays at least 30 pixels below the available area's top.
            placed.moveTop(std::clamp(placed.top(), available.top() + 30,
                                      std::max(available.top() + 30, available.bottom() - placed.height())));
            window->move(placed.topLeft());
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace ui
