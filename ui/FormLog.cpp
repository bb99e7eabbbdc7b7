/*
 * Provides a resizable log window that stays on top and shows lines appended from any thread, with
 * buttons to close, clear and save it. AppendLine forwards calls from other threads to the
 * window's own thread, and Lines reads the text back. Delete and Save ask through the replaceable
 * AskDelete and ChooseSaveFile hooks, and SaveLines does the writing. The window's place is read
 * from the "FormLog" section when it is shown by the program, and stored again in done(). An event
 * filter on the bottom panel centres the button row again each time the panel is resized.
 */
#include "ui/FormLog.h"

#include <QCoreApplication>

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShowEvent>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include "app/SettingsStore.h"
#include "ui/DialogFrame.h"

namespace ui {

namespace {
// The texts of this file as the user reads them, translated in the context "FormLog".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(FormLog)
};
}  // namespace

namespace {

// The same section name is used when the placement is loaded in showEvent and when it is stored in
// SavePlacement.
const QString kPlacementSection = QStringLiteral("FormLog");
constexpr int kPanelHeight = 40;
constexpr int kButtonGap = 8;

// The button is at least 75 wide and always 25 high: a size hint 90 wide gives 90x25, and one 60
// wide gives 75x25.
QPushButton* MakeButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->resize(std::max(75, button->sizeHint().width()), 25);
    return button;
}

}  // namespace

TFormLog::TFormLog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormLog"));
    setWindowTitle(Tr::tr("Log"));
    // A tool window that stays above the others and can be resized and maximised.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setSizeGripEnabled(true);
    // OK, Enter, Esc and the window manager's close only hide it; only the main window ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(265, 125);
    resize(455, 182);

    MemoLog = new QPlainTextEdit(this);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFixedHeight(kPanelHeight);
    PanelBottom->installEventFilter(this);

    ButtonOK = MakeButton(Tr::tr("&OK"), PanelBottom);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonDelete = MakeButton(Tr::tr("&Delete Log"), PanelBottom);
    ButtonDelete->setObjectName(QStringLiteral("ButtonDelete"));
    ButtonSave = MakeButton(Tr::tr("&Save Log..."), PanelBottom);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    // This sets only the vertical centring, (40 - 25) / 2 = 7; PanelBottomResize sets the
    // horizontal positions.
    for (QPushButton* b : {ButtonOK, ButtonDelete, ButtonSave})
        b->move(0, (kPanelHeight - b->height()) / 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MemoLog, 1);
    layout->addWidget(PanelBottom);

    connect(ButtonOK, &QPushButton::clicked, this, &TFormLog::ButtonOKClick);
    connect(ButtonDelete, &QPushButton::clicked, this, &TFormLog::ButtonDeleteClick);
    connect(ButtonSave, &QPushButton::clicked, this, &TFormLog::ButtonSaveClick);

    // The buttons call these members rather than the default functions, so assigning other
    // functions changes how Delete confirms and how Save picks a file.
    AskDelete = [this] { return DefaultAskDelete(); };
    ChooseSaveFile = [this] { return DefaultChooseSaveFile(); };
}

void TFormLog::AppendLine(const QString& line) {
    // A call from another thread is queued to the window's thread with its own copy of the line,
    // because the text widget may only be touched from that thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, line] { AppendLine(line); }, Qt::QueuedConnection);
        return;
    }
    MemoLog->appendPlainText(line);
    // The cursor goes to the start of the new line, so the log follows its end but the starts of the lines
    // stay in view.
    QTextCursor cursor = MemoLog->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock);
    MemoLog->setTextCursor(cursor);
}

// An empty log gives an empty list, not one empty line; "a\nb" gives {"a", "b"}.
QStringList TFormLog::Lines() const {
    const QString text = MemoLog->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TFormLog::ButtonOKClick() {
    accept();
}

void TFormLog::ButtonDeleteClick() {
    // Only Yes clears the log; No, Cancel or closing the box leave it as it is.
    if (AskDelete() != QMessageBox::Yes) return;
    MemoLog->clear();
    // Once deleted, the log can no longer be saved while the program runs.
    ButtonSave->setEnabled(false);
}

// Returns the standard button that exec reports, which ButtonDeleteClick compares with Yes.
int TFormLog::DefaultAskDelete() {
    QMessageBox box(QMessageBox::Question, Tr::tr("Delete log?"), Tr::tr("Really delete log file?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    SetDialogFrame(&box);
    QApplication::beep();
    return box.exec();
}

void TFormLog::ButtonSaveClick() {
    const QString file = ChooseSaveFile();
    // An empty name means the user cancelled the file dialog, so nothing is written.
    if (file.isEmpty()) return;
    const QString error = SaveLines(Lines(), file);
    if (!error.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, windowTitle(), error, QMessageBox::Ok, this);
        SetDialogFrame(&box);
        box.exec();
    }
}

QString TFormLog::DefaultChooseSaveFile() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);  // the folder must exist; replacing a file is confirmed
    dialog.setDefaultSuffix(QStringLiteral("log"));
    dialog.setNameFilters(
        {Tr::tr("Log-Files (*.log)"), Tr::tr("Text-Files (*.txt)"), Tr::tr("All Files (*.*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

// Returns an empty string on success, or otherwise a translated message naming the file and the
// reason.
QString TFormLog::SaveLines(const QStringList& lines, const QString& file) {
    // Written to a temporary file and renamed, so a failed save never leaves a cut-off log behind.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return Tr::tr("Cannot save the log to \"%1\": %2").arg(file, out.errorString());
    }
    for (const QString& line : lines) {
        out.write(line.toUtf8());
        // Every line is written as UTF-8 and ends with a newline, and Text mode turns that newline
        // into the platform's line ending.
        out.write("\n");
    }
    if (!out.commit()) return Tr::tr("Cannot save the log to \"%1\": %2").arg(file, out.errorString());
    return QString();
}

// Centres the three buttons as one row with 8 pixels between them. With widths 75, 90 and 100, the
// row is 281 wide, so a 455-wide panel gives left = 227 - 140 = 87. A panel narrower than the row
// gives a negative left.
void TFormLog::PanelBottomResize() {
    const int rowWidth =
        ButtonOK->width() + kButtonGap + ButtonDelete->width() + kButtonGap + ButtonSave->width();
    const int left = PanelBottom->width() / 2 - rowWidth / 2;
    ButtonOK->move(left, ButtonOK->y());
    ButtonDelete->move(ButtonOK->x() + ButtonOK->width() + kButtonGap, ButtonDelete->y());
    ButtonSave->move(ButtonDelete->x() + ButtonDelete->width() + kButtonGap, ButtonSave->y());
}

bool TFormLog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelBottom && event->type() == QEvent::Resize) PanelBottomResize();
    // The event is still passed on, so the resize is handled as usual as well.
    return QDialog::eventFilter(watched, event);
}

void TFormLog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    wasShown_ = true;
    // The frame's current geometry, not maximised, is the default when nothing is stored. The
    // window's own size stands in for the screen when no screen is known.
    if (event->spontaneous()) return;  // restored from minimised: the place stays
    const QRect frame = frameGeometry();
    const QSize screen = this->screen() ? this->screen()->size() : QSize(frame.width(), frame.height());
    const app::WindowPlacement p =
        app::LoadPlacement(kPlacementSection, {frame.x(), frame.y(), frame.width(), frame.height(), false},
                           screen.width(), screen.height(), placementFile_);
    move(p.x, p.y);
    if (p.maximized) setWindowState(windowState() | Qt::WindowMaximized);
    // Centres the buttons for the size the window has after the move and any maximising.
    PanelBottomResize();
}

// Stores the outer frame's position and size together with the maximised flag.
void TFormLog::SavePlacement() {
    const QRect frame = frameGeometry();
    app::SavePlacement(kPlacementSection,
                       {frame.x(), frame.y(), frame.width(), frame.height(), isMaximized()}, placementFile_);
}

// accept and reject both end here, so OK, Enter, Esc and closing the window all store the
// placement before the window hides.
void TFormLog::done(int result) {
    SavePlacement();
    QDialog::done(result);
}

}  // namespace ui
