/*
 * Message boxes, a folder browser limited to a root, opening links or files with the desktop, and
 * a nesting wait cursor, all built on Qt widgets. Two pieces of state live here. The application
 * title is set once with SetApplicationTitle and read by ApplicationTitle, which becomes the
 * caption of every box that ShowBox makes. The wait depth counts unmatched BeginWaitCursor calls,
 * so the cursor changes only on the first call and comes back only when the last one ends.
 */
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>
#include <array>

#include "app/FileNameBytes.h"
#include "app/UtilFuncs.h"
#include "ui/DialogFrame.h"

namespace ui {

namespace {

// Number of BeginWaitCursor calls not yet matched by EndWaitCursor; it never drops below zero.
int g_waitDepth = 0;
QString g_applicationTitle;

// Buttons are added in this order whatever order the flags name them in, and the custom captions
// are matched to positions in this order.
constexpr std::array<QMessageBox::StandardButton, 10> kButtonOrder = {
    QMessageBox::Yes,   QMessageBox::No,     QMessageBox::Ok,       QMessageBox::Cancel,  QMessageBox::Abort,
    QMessageBox::Retry, QMessageBox::Ignore, QMessageBox::YesToAll, QMessageBox::NoToAll, QMessageBox::Help};

// Paths are cleaned before they are compared, so "/a/b/." and "/a/b" match. A subfolder must begin
// with the root as app::AddTrailingBackslash extends it, not with the bare root.
bool IsInside(const QString& folder, const QString& root) {
    const QString f = QDir::cleanPath(folder), r = QDir::cleanPath(root);
    return f == r || f.startsWith(app::AddTrailingBackslash(r));
}

}  // namespace

void SetApplicationTitle(const QString& title) {
    g_applicationTitle = title;
}

QString ApplicationTitle() {
    return g_applicationTitle;
}

// Only buttons whose flag is set are added, and index counts the added ones only. Captions replace
// the text of the first last+1 of them. For example, Yes|No with captions {"Save","Discard"} and
// last 1 shows "Save" and "Discard". With last -1 every button keeps its standard text.
QMessageBox::StandardButton MessageDialogEx(const QString& message, const QString& caption, TMsgDlgType type,
                                            int last, const QStringList& captions,
                                            QMessageBox::StandardButtons buttons, QWidget* parent) {
    QMessageBox box(parent);
    SetDialogFrame(&box);
    box.setText(message);
    box.setWindowTitle(caption);
    switch (type) {
        case mtWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case mtError:
            box.setIcon(QMessageBox::Critical);
            break;
        case mtInformation:
            box.setIcon(QMessageBox::Information);
            break;
        case mtConfirmation:
            box.setIcon(QMessageBox::Question);
            break;
        case mtCustom:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    int index = 0;
    for (QMessageBox::StandardButton b : kButtonOrder) {
        if (!(buttons & b)) continue;
        QPushButton* button = box.addButton(b);
        // An empty caption, or a position past the end of the caption list, leaves the standard
        // text in place.
        if (index <= last && index < captions.size() && !captions[index].isEmpty())
            button->setText(captions[index]);
        ++index;
    }
    // The desktop's sound theme decides what each kind of alert sounds like.
    QApplication::beep();
    box.exec();
    // Turns the clicked button back into its standard value, so the caller compares against flags
    // and never against caption text.
    return box.standardButton(box.clickedButton());
}

namespace {

// A message box as the static QMessageBox functions make it, with the program's dialog frame.
QMessageBox::StandardButton ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& message,
                                    QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, ApplicationTitle(), message, buttons, parent);
    SetDialogFrame(&box);
    // For a box built from standard buttons, exec returns the value of the button that was
    // pressed, so the cast gives the result.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void ShowNotice(QWidget* parent, const QString& message) {
    ShowBox(parent, QMessageBox::Information, message, QMessageBox::Ok);
}

bool Confirm(QWidget* parent, const QString& message) {
    return ShowBox(parent, QMessageBox::Question, message, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void ShowError(QWidget* parent, const QString& message) {
    ShowBox(parent, QMessageBox::Critical, message, QMessageBox::Ok);
}

// Popups close first, topmost first. The loop stops if a popup refuses to close, because otherwise
// the same popup would be returned again forever.
void CancelOpenDialogs() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close()) break;
    }
    // Each visible modal dialog is rejected, which ends its exec loop as if the user had
    // cancelled.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible() && dialog->isModal()) dialog->reject();
    }
}

bool BrowseForFolder(QWidget* owner, QString* path, const QString& prompt, int flags, const QString& root) {
    Q_UNUSED(flags);  // the Qt dialog always shows file-system folders only, in its current style
    QFileDialog dialog(owner, prompt);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Starts in the caller's path, or in the root when the path is empty. A start outside the root
    // is replaced by the root.
    QString start = path->isEmpty() ? root : *path;
    if (!root.isEmpty() && !IsInside(start, root)) start = root;
    dialog.setDirectory(start);
    if (!root.isEmpty()) {
        // Keep the browser below the root.
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&dialog, root](const QString& dir) {
                             if (!IsInside(dir, root)) dialog.setDirectory(root);
                         });
    }
    // A folder chosen outside the root reopens the dialog instead of being accepted. Cancel, or an
    // empty selection, returns false and leaves *path unchanged.
    while (dialog.exec() == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) break;
        QString folder = chosen.first();
        // Trailing slashes are dropped, but a lone "/" is kept. For example, "/home/u//" becomes
        // "/home/u".
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        if (!root.isEmpty() && !IsInside(folder, root)) continue;
        *path = folder;
        return true;
    }
    return false;
}

bool OpenInShell(const QString& target) {
    if (target.trimmed().isEmpty()) return false;
    // Text with "://" or a "mailto:" prefix is opened as a URL. Anything else is treated as a file
    // name and made absolute against the current directory first. Blank text opens nothing and
    // returns false.
    const QUrl url = target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("mailto:"))
                         ? QUrl(target)
                         : app::UrlFromFileName(QFileInfo(target).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}

void BeginWaitCursor() {
    if (g_waitDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWaitCursor() {
    // An extra End call with no Begin to match is ignored, so the depth cannot go negative.
    if (g_waitDepth <= 0) return;
    if (--g_waitDepth == 0) QApplication::restoreOverrideCursor();
}

int WaitCursorDepth() {
    return g_waitDepth;
}

}  // namespace ui
