// The log window, the shutdown countdown, the About windows and the help menu, driven through their real
// buttons on the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <thread>

#include "ui/ClickableLabel.h"
#include "ui/FormAbout.h"
#include "ui/FormAboutPaid.h"
#include "ui/FormLog.h"
#include "ui/FormShutdown.h"
#include "ui/HelpMenu.h"
#include "ui/HelpWindow.h"
#include "wizard/HelpLinks.h"

namespace ui {
namespace {

const QString kTitle = QStringLiteral("Reelwright Video Converter");

// Creates the parent folders first, so a path under a folder that does not exist yet can be
// written. The ASSERT_TRUE is a fatal gtest assertion inside a void helper: on an open failure it
// returns from this helper only, and the calling test goes on with the file unwritten.
void WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content instead of failing the read.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers the next modal message box with the given button, once it is open.
void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* seenCaption = nullptr,
                          QString* seenText = nullptr) {
    // The zero-delay timer only queues the lambda. It runs once an event loop spins, which is the
    // modal loop started by the click that follows. This helper must therefore be called before
    // that click, because the click does not return until the box is answered. The caption and
    // text pointers are filled before the answering click, so the caller can read them after its
    // own click returns.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (seenCaption) *seenCaption = box->windowTitle();
        if (seenText) *seenText = box->text();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
}

// ---- TFormLog -----------------------------------------------------------------------------------------

struct LogWindow {
    // Placement goes to a file in the temporary folder, so the tests never touch real settings.
    // The save dialog is replaced by a lambda returning saveTo, and an empty saveTo stands for a
    // cancelled dialog. tmp is declared before form, so it already exists when the constructor
    // body uses it and outlives the form on destruction.
    LogWindow() {
        form.SetPlacementFile(tmp.filePath(QStringLiteral("system.dat")));
        form.ChooseSaveFile = [this] { return saveTo; };
    }
    QTemporaryDir tmp;
    TFormLog form;
    QString saveTo;
};

// The worker's 50 lines are appended from another thread. processEvents runs after join so that
// any lines delivered through the event loop have arrived before Lines() is read. The expected
// order is "first" and then the worker's lines in the order they were sent.
TEST(FormLogTest, LinesFromAnyThreadArriveInOrder) {
    LogWindow w;
    w.form.AppendLine(QStringLiteral("first"));
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            w.form.AppendLine(QStringLiteral("worker %1").arg(i));
    });
    worker.join();
    QCoreApplication::processEvents();
    const QStringList lines = w.form.Lines();
    ASSERT_EQ(lines.size(), 51);
    EXPECT_EQ(lines.front(), "first");
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(lines[i + 1], QStringLiteral("worker %1").arg(i));
}

// No and Cancel must both leave the line and the Save button untouched. Only Yes clears the log
// and disables Save.
TEST(FormLogTest, DeleteAsksAndYesDisablesSaveForGood) {
    LogWindow w;
    w.form.show();
    w.form.AppendLine(QStringLiteral("one"));

    for (auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        AnswerNextMessageBox(answer);
        QTest::mouseClick(w.form.ButtonDelete, Qt::LeftButton);
        EXPECT_EQ(w.form.Lines(), QStringList{"one"});
        EXPECT_TRUE(w.form.ButtonSave->isEnabled());
    }

    QString caption, text;
    AnswerNextMessageBox(QMessageBox::Yes, &caption, &text);
    QTest::mouseClick(w.form.ButtonDelete, Qt::LeftButton);
    EXPECT_EQ(caption, "Delete log?");
    EXPECT_EQ(text, "Really delete log file?");
    EXPECT_TRUE(w.form.Lines().isEmpty());
    EXPECT_FALSE(w.form.ButtonSave->isEnabled());

    // Later lines still appear, but the log can no longer be saved.
    w.form.AppendLine(QStringLiteral("two"));
    w.form.hide();
    w.form.show();
    EXPECT_EQ(w.form.Lines(), QStringList{"two"});
    EXPECT_FALSE(w.form.ButtonSave->isEnabled());
}

// The old file is longer than the new log, so any leftover bytes would show that the file was not
// truncated. Each log line is written followed by a newline, including the last one.
TEST(FormLogTest, SaveWritesOneLinePerLogLineReplacingTheFile) {
    LogWindow w;
    w.form.show();
    w.saveTo = w.tmp.filePath(QStringLiteral("run.log"));
    WriteFile(w.saveTo, "old content that is longer than the new log\n");
    w.form.AppendLine(QStringLiteral("#12.3: broken frame"));
    w.form.AppendLine(QStringLiteral("File has been added to convert list."));
    QTest::mouseClick(w.form.ButtonSave, Qt::LeftButton);
    EXPECT_EQ(ReadFile(w.saveTo), "#12.3: broken frame\nFile has been added to convert list.\n");

    // An empty saveTo makes ChooseSaveFile answer as a cancelled dialog. The line added since the
    // last save must then not reach the file.
    w.saveTo.clear();  // dialog cancelled: nothing written
    w.form.AppendLine(QStringLiteral("more"));
    QTest::mouseClick(w.form.ButtonSave, Qt::LeftButton);
    EXPECT_EQ(ReadFile(w.tmp.filePath(QStringLiteral("run.log"))),
              "#12.3: broken frame\nFile has been added to convert list.\n");
}

// SaveLines is called statically with a path whose folder is missing. It must return an error text
// naming the target and must not create the folder or the file.
TEST(FormLogTest, SaveIntoAMissingFolderFailsWithAMessageAndWritesNothing) {
    QTemporaryDir tmp;
    const QString target = tmp.filePath(QStringLiteral("missing/run.log"));
    const QString error = TFormLog::SaveLines({QStringLiteral("x")}, target);
    EXPECT_TRUE(error.contains(target)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
}

// The widths include odd values (265, 301), so the integer halving of both the panel width and the
// row width is checked as well. The row spans from the left edge of OK to one past the right edge
// of Save. OK starts at half the panel minus half the row, each button follows the previous one
// with exactly 8 pixels between them, and the 40-pixel panel sits on the window's last row.
TEST(FormLogTest, ButtonRowStaysCentredWithEightPixelGaps) {
    LogWindow w;
    w.form.show();
    for (int width : {455, 265, 800, 301}) {
        SCOPED_TRACE(width);
        w.form.resize(width, 200);
        QCoreApplication::processEvents();
        const QPushButton* ok = w.form.ButtonOK;
        const QPushButton* del = w.form.ButtonDelete;
        const QPushButton* save = w.form.ButtonSave;
        const int row = save->geometry().right() + 1 - ok->x();
        EXPECT_EQ(ok->x(), w.form.PanelBottom->width() / 2 - row / 2);
        EXPECT_EQ(del->x(), ok->geometry().right() + 1 + 8);
        EXPECT_EQ(save->x(), del->geometry().right() + 1 + 8);
        EXPECT_EQ(w.form.PanelBottom->height(), 40);
        EXPECT_EQ(w.form.PanelBottom->geometry().bottom(), w.form.height() - 1);
    }
}

// The stored position is applied on show. The stored 500x200 size is not taken as is: the window
// keeps 455x182, and the assertion's message says the stored size only serves to keep the window
// on the screen. Escape hides the window and writes the new x and y back to the same file. OK also
// hides it.
TEST(FormLogTest, PlacementIsRestoredOnShowAndStoredOnClose) {
    LogWindow w;
    WriteFile(w.tmp.filePath(QStringLiteral("system.dat")),
              "[FormLog]\nx=120\ny=80\nheight=200\nwidth=500\n");
    EXPECT_EQ(w.form.windowTitle(), "Log");
    EXPECT_TRUE(w.form.windowFlags() & Qt::WindowStaysOnTopHint);
    w.form.show();
    EXPECT_EQ(w.form.pos(), QPoint(120, 80));
    EXPECT_EQ(w.form.size(), QSize(455, 182)) << "the stored size only keeps the window on the screen";

    w.form.move(30, 40);
    QTest::keyClick(&w.form, Qt::Key_Escape);
    EXPECT_FALSE(w.form.isVisible());
    const QByteArray stored = ReadFile(w.tmp.filePath(QStringLiteral("system.dat")));
    EXPECT_TRUE(stored.contains("x=30")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("y=40")) << stored.toStdString();

    w.form.show();
    QTest::mouseClick(w.form.ButtonOK, Qt::LeftButton);
    EXPECT_FALSE(w.form.isVisible());
}

// ---- TFormShutdown --------------------------------------------------------------------------------------

TEST(FormShutdownTest, CountsThirtyToZeroAndEndsWithOkOnTheNextTick) {
    // The constructor already starts a one-second timer. The test stops it and calls the tick
    // handler directly so the count does not depend on wall time. Thirty ticks take the label from
    // 30 to 0 with the window still shown, and only the thirty-first tick closes it as Accepted.
    TFormShutdown form(kTitle);
    EXPECT_EQ(form.windowTitle(), "Shutdown");
    EXPECT_EQ(form.size(), QSize(234, 149));
    EXPECT_EQ(form.TimerShutdown->interval(), 1000);
    EXPECT_TRUE(form.TimerShutdown->isActive());
    form.TimerShutdown->stop();  // the test drives the clock
    form.show();
    EXPECT_EQ(form.LabelShutdownDescription->text(),
              "If you don't press cancel now, \nReelwright Video Converter\nwill shut down the computer.");
    EXPECT_EQ(form.LabelTimeOut->text(), "Time left: 30");
    for (int tick = 1; tick <= 30; ++tick) {
        form.TimerShutdownTimer();
        ASSERT_TRUE(form.isVisible()) << tick;
    }
    EXPECT_EQ(form.LabelTimeOut->text(), "Time left: 0");
    form.TimerShutdownTimer();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// After 29 ticks one second is left. Each of the three ways (the Cancel button, Return, Escape)
// must close the dialog as Rejected, so Return cancels too instead of accepting.
TEST(FormShutdownTest, CancelEnterAndEscEndWithCancel) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        TFormShutdown form(kTitle);
        form.TimerShutdown->stop();
        form.show();
        for (int tick = 0; tick < 29; ++tick)
            form.TimerShutdownTimer();
        EXPECT_EQ(form.LabelTimeOut->text(), "Time left: 1");
        if (way == 0) QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
        if (way == 1) QTest::keyClick(&form, Qt::Key_Return);
        if (way == 2) QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
}

// ---- About windows and help menu ----------------------------------------------------------------------

struct ProgramFolder {
    // The profile text is written into lame.dll in the temporary folder, and the forms are given
    // that folder. Unless withLogo is false, a 175x242 picture is saved as
    // sounds/res/leftlogo.png. The tests below show that TFormAbout::Create fails without this
    // picture unless the skin needs none.
    explicit ProgramFolder(const QByteArray& profile, bool withLogo = true) {
        WriteFile(dir.filePath(QStringLiteral("lame.dll")), profile);
        if (withLogo) {
            QImage logo(175, 242, QImage::Format_RGB32);
            logo.fill(Qt::darkCyan);
            QDir().mkpath(dir.filePath(QStringLiteral("sounds/res")));
            EXPECT_TRUE(logo.save(dir.filePath(QStringLiteral("sounds/res/leftlogo.png"))));
        }
    }
    QString Path() const { return dir.path(); }
    QTemporaryDir dir;
};

const QByteArray kProfile =
    "[SYSTEM]\nName=Reelwright Video Converter\nVersion=2.1.0.5\nCopyright=Reelwright Team\n";

// An edition with web pages of its own (the paid edition's row of the table).
const QString kProTitle = QStringLiteral("Reelwright Pro Converter");
// This profile is for the edition that has web pages of its own. Its links are compared with the
// wizard::HelpLinks functions for kProTitle.
const QByteArray kProProfile =
    "[SYSTEM]\nName=Reelwright Pro Converter\nVersion=2.1.0.5\nCopyright=Reelwright Team\n";

// Create returns null and fills error on failure, so the error is printed when the assertion
// fails. Links are collected in opened instead of being opened. Clicking the picture and the
// Update button both open the update link, hence the two UpdateLink entries at the end. The title
// "About " with a trailing space and the LabalTitle name are checked as they stand.
TEST(FormAboutTest, ShowsTitleVersionOwnerAndOpensItsLinks) {
    ProgramFolder program(kProProfile);
    QStringList opened;
    QString error;
    auto form = TFormAbout::Create(
        kProTitle, program.Path(), [&](const QString& t) { opened << t; }, nullptr, &error);
    ASSERT_NE(form, nullptr) << error.toStdString();
    form->show();
    EXPECT_EQ(form->windowTitle(), "About ");
    EXPECT_EQ(form->size(), QSize(535, 298));
    EXPECT_EQ(form->LabalTitle->text(), "Reelwright Pro Converter 2.1.0.5");
    EXPECT_EQ(form->LabelVersion->text(), "2.1.0.5");
    EXPECT_TRUE(form->LabelCopyright->text().contains(QString::number(QDate::currentDate().year())));
    EXPECT_TRUE(form->LabelCopyright->text().contains("Reelwright Team"));
    EXPECT_FALSE(form->ImageLeft->pixmap().isNull());
    EXPECT_EQ(form->PageControlMain->tabText(0), "About");
    EXPECT_EQ(form->PageControlMain->tabText(1), "Update");
    EXPECT_EQ(form->LabelWeb->text(), wizard::HomePageLink(kProTitle));

    QTest::mouseClick(form->LabelWeb, Qt::LeftButton);
    QTest::mouseClick(form->LabelSupportEmail, Qt::LeftButton);
    QTest::mouseClick(form->ImageLeft, Qt::LeftButton);
    form->PageControlMain->setCurrentIndex(1);
    QTest::mouseClick(form->ButtonUpdates, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{wizard::HomePageLink(kProTitle), wizard::SupportLink(kProTitle),
                                   wizard::UpdateLink(kProTitle), wizard::UpdateLink(kProTitle)}));

    QTest::mouseClick(form->ButtonOK, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

// For kTitle the four link labels are looked up by object name and must be hidden, not shown
// empty. The compact window's link line is hidden too.
TEST(FormAboutTest, AnEditionWithoutPagesShowsNoEmptyLinkLines) {
    ProgramFolder program(kProfile);
    QString error;
    auto form = TFormAbout::Create(
        kTitle, program.Path(), [](const QString&) {}, nullptr, &error);
    ASSERT_NE(form, nullptr) << error.toStdString();
    form->show();
    for (const char* name : {"LabelWebTitle", "LabelWeb", "LabelSupportTitle", "LabelSupportEmail"}) {
        auto* label = form->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_FALSE(label->isVisible()) << name;
    }
    TFormAboutPaid paid(
        kTitle, program.Path(), [](const QString&) {}, nullptr);
    paid.show();
    EXPECT_FALSE(paid.LabelWeb->isVisible());
}

// With Skin=3 and no picture file, Create still succeeds, so this skin does not need the picture.
// The page control moves to x=10, and the window is 10 + 329 + 15 = 354 pixels wide. OK is
// right-aligned with the page control.
TEST(FormAboutTest, SkinThreeHasNoPictureAndIsNarrower) {
    ProgramFolder program(kProfile + "Skin=3\n", /*withLogo=*/false);
    QString error;
    auto form = TFormAbout::Create(
        kTitle, program.Path(), [](const QString&) {}, nullptr, &error);
    ASSERT_NE(form, nullptr) << error.toStdString();
    form->show();
    EXPECT_FALSE(form->PanelmageLeft->isVisible());
    EXPECT_EQ(form->PageControlMain->x(), 10);
    EXPECT_EQ(form->width(), 10 + 329 + 15);
    EXPECT_EQ(form->ButtonOK->geometry().right(), form->PageControlMain->geometry().right());
}

// Each failure must name its cause in the error: the missing picture's file name, or the skin
// value that is not a number ("blue").
TEST(FormAboutTest, MissingPictureOrBadSkinIsReported) {
    {
        ProgramFolder program(kProfile, /*withLogo=*/false);
        QString error;
        EXPECT_EQ(TFormAbout::Create(
                      kTitle, program.Path(), [](const QString&) {}, nullptr, &error),
                  nullptr);
        EXPECT_TRUE(error.contains("leftlogo.png")) << error.toStdString();
    }
    {
        ProgramFolder program(kProfile + "Skin=blue\n");
        QString error;
        EXPECT_EQ(TFormAbout::Create(
                      kTitle, program.Path(), [](const QString&) {}, nullptr, &error),
                  nullptr);
        EXPECT_TRUE(error.contains("blue")) << error.toStdString();
    }
}

// The compact window is built directly, with no Create step and no error output. Return accepts
// it.
TEST(FormAboutPaidTest, CompactWindowTextsAndLink) {
    ProgramFolder program(kProProfile);
    QStringList opened;
    TFormAboutPaid form(
        kProTitle, program.Path(), [&](const QString& t) { opened << t; }, nullptr);
    form.show();
    EXPECT_EQ(form.windowTitle(), "About Reelwright Pro Converter");
    EXPECT_EQ(form.size(), QSize(445, 217));
    EXPECT_EQ(form.LabelAppName->text(), kProTitle);
    EXPECT_EQ(form.LabelVersion->text(), "Version 2.1.0.5");
    EXPECT_TRUE(form.LabelCopyRight->text().contains("Reelwright Team"));
    EXPECT_FALSE(form.LabelWarning->text().isEmpty());
    QTest::mouseClick(form.LabelWeb, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{wizard::HomePageLink(kProTitle)});
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// Whether a label shows its whole text: it fits its box, or it is shortened with "..." and its tooltip holds
// all of it (a link keeps the whole text to open, and draws it shortened).
::testing::AssertionResult ShowsWholeText(const QLabel* label) {
    // Empty labels and labels hidden within their window pass at once. A ClickableLabel that draws
    // itself elided passes only when its tooltip equals the whole text. A plain label ending in
    // the "…" character with no tooltip fails. A plain label ending in "…" that has a tooltip
    // still goes on to the fit check below.
    const QString what = label->objectName() + " \"" + label->text() + "\"";
    if (label->text().isEmpty() || !label->isVisibleTo(label->window())) return ::testing::AssertionSuccess();
    if (auto* link = qobject_cast<const ClickableLabel*>(label); link && link->Elided()) {
        if (link->toolTip() == link->text()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what.toStdString() << " is cut and has no whole tooltip";
    }
    if (label->text().endsWith(QChar(0x2026)) && label->toolTip().isEmpty())
        return ::testing::AssertionFailure() << what.toStdString() << " is cut and has no whole tooltip";
    const QRect box = label->contentsRect();
    // Word-wrapped labels are measured by the height they need at their current width. Other
    // labels are measured by the single-block text size against the contents rectangle, minus
    // margins. Failing either check falls through to the failure below.
    if (label->wordWrap()) {
        if (label->heightForWidth(label->width()) <= label->height()) return ::testing::AssertionSuccess();
    } else {
        const QSize need = label->fontMetrics().size(0, label->text());
        if (need.width() <= box.width() && need.height() <= box.height())
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << what.toStdString() << " does not fit its " << box.width() << "x" << box.height() << " box";
}

::testing::AssertionResult InsideParent(const QWidget* w) {
    // Hidden widgets and widgets with no parent pass. Geometry is in parent coordinates, so it is
    // compared with the parent's own rect.
    if (!w->isVisibleTo(w->window()) || !w->parentWidget()) return ::testing::AssertionSuccess();
    if (w->parentWidget()->rect().contains(w->geometry())) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << w->objectName().toStdString() << " runs out of its parent";
}

TEST(FormAboutTest, EveryEditionsTextsAreShownWhole) {
    // The branding table's editions, and a family title long enough to stretch every line.
    const QString titles[] = {kTitle, QStringLiteral("ReelKit Free MP3 Converter"),
                              QStringLiteral("ReelKit Free Video to Audio and Ringtone Converter Deluxe"),
                              QStringLiteral("Studio Media Converter"),
                              QStringLiteral("Reelwright Pro Converter")};
    for (const QString& title : titles) {
        for (const char* skin : {"Skin=0\n", "Skin=3\n"}) {
            SCOPED_TRACE(title.toStdString() + " " + skin);
            ProgramFolder program("[SYSTEM]\nName=" + title.toUtf8() +
                                  "\nVersion=2.1.0.5\nCopyright=Reelwright Team and Friends\n" + skin);
            QString error;
            auto about = TFormAbout::Create(
                title, program.Path(), [](const QString&) {}, nullptr, &error);
            ASSERT_NE(about, nullptr) << error.toStdString();
            about->show();
            for (int page = 0; page < about->PageControlMain->count(); ++page) {
                about->PageControlMain->setCurrentIndex(page);
                for (const QLabel* label : about->PageControlMain->widget(page)->findChildren<QLabel*>()) {
                    EXPECT_TRUE(ShowsWholeText(label));
                    EXPECT_TRUE(InsideParent(label));
                }
                for (const QWidget* button :
                     about->PageControlMain->widget(page)->findChildren<QPushButton*>())
                    EXPECT_TRUE(InsideParent(button));
            }
            // LabelWeb may draw shortened, but its text must still be the whole link that a click
            // opens.
            EXPECT_EQ(about->LabelWeb->text(), wizard::HomePageLink(title));  // still opens the whole link

            TFormAboutPaid paid(
                title, program.Path(), [](const QString&) {}, nullptr);
            paid.show();
            for (const QLabel* label : paid.findChildren<QLabel*>()) {
                EXPECT_TRUE(ShowsWholeText(label));
                EXPECT_TRUE(InsideParent(label));
            }
            // When the compact window shortens the title, its tooltip must hold the whole title.
            if (paid.LabelAppName->text() != title) EXPECT_EQ(paid.LabelAppName->toolTip(), title);
        }
    }
}

// A bare window with a Help button at a fixed place. THelpMenu is given no menu and no action of
// its own (both null), unlike the test that passes them in. Links go to opened, and offline help
// is counted in helpShown. program is declared first, so its folder exists when the constructor
// uses it. menu is declared after window, so it is destroyed before the window.
struct MainWindowStandIn {
    explicit MainWindowStandIn(bool compact, const QString& title = kTitle) {
        window.setGeometry(100, 100, 800, 600);
        buttonHelp = new QPushButton(QStringLiteral("Help"), &window);
        buttonHelp->setGeometry(40, 510, 90, 30);
        menu = std::make_unique<THelpMenu>(&window, nullptr, nullptr, title, program.Path(), compact,
                                           [this](const QString& t) { opened << t; });
        menu->ShowHelp = [this] { ++helpShown; };
    }
    ProgramFolder program{kProfile};
    QWidget window;
    QPushButton* buttonHelp;
    std::unique_ptr<THelpMenu> menu;
    QStringList opened;
    int helpShown = 0;
};

// About is skipped because it opens a modal window. The six other items plus the "more tools"
// label give seven link requests in this order.
void TriggerEveryLink(MainWindowStandIn& main) {
    for (QAction* a : main.menu->PopupMenuHelp->actions()) {
        if (!a->isSeparator() && a != main.menu->ActionAbout) a->trigger();
    }
    main.menu->LabelMoreToolsClick();
}

TEST(HelpMenuTest, ItemsInOrderAndEachLinkOpensItsPage) {
    MainWindowStandIn main(false, kProTitle);
    QStringList captions;
    for (QAction* a : main.menu->PopupMenuHelp->actions())
        captions << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(captions, (QStringList{"Help Content", "How Tos && Tutorial Videos...", "-", "Home Page...",
                                     "More Free Tools...", "-", "Check for Updates...",
                                     "Contact Technical Support...", "-", "About"}));
    TriggerEveryLink(main);
    EXPECT_EQ(main.opened, (QStringList{wizard::HelpContentLink(kProTitle), wizard::HowToLink(kProTitle),
                                        wizard::HomePageLink(kProTitle), wizard::MoreToolsLink(kProTitle),
                                        wizard::UpdateLink(kProTitle), wizard::SupportLink(kProTitle),
                                        wizard::MoreToolsLink(kProTitle)}));
    EXPECT_EQ(main.helpShown, 0);
    EXPECT_EQ(MainWindowStandIn(true).menu->ActionMoreFreeTools->text(), "More Tools...");
}

// For kTitle not one of the seven requests opens a page, and each of them shows the offline help
// instead.
TEST(HelpMenuTest, AnEditionWithoutPagesShowsTheOfflineHelpForEveryLink) {
    MainWindowStandIn main(false);
    TriggerEveryLink(main);
    EXPECT_TRUE(main.opened.isEmpty()) << main.opened.join(", ").toStdString();
    EXPECT_EQ(main.helpShown, 7);
}

// ShowHelp is cleared so the real help window is built. Without the file, the window's text must
// name the path it looked for. The Markdown heading must come through as formatted text, without
// the "##" marks. A second ShowHelpWindow call must reuse the same child window.
TEST(HelpMenuTest, TheHelpWindowShowsTheReadmeBesideTheProgram) {
    MainWindowStandIn main(false);
    main.menu->ShowHelp = nullptr;
    // Without the file the window says where it looked.
    {
        THelpWindow missing(main.program.Path(), kTitle, &main.window);
        EXPECT_TRUE(missing.Text->toPlainText().contains(HelpDocumentPath(main.program.Path())));
    }
    QDir().mkpath(main.program.Path() + "/doc");
    WriteFile(HelpDocumentPath(main.program.Path()),
              "# Reelwright\n\n## Using the program\n\nDrop a *folder*.\n");
    ShowHelpWindow(main.program.Path(), kTitle, &main.window);
    auto* help = main.window.findChild<THelpWindow*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), kTitle + " - Help");
    EXPECT_TRUE(help->Text->toPlainText().contains("Using the program"));
    EXPECT_FALSE(help->Text->toPlainText().contains("##"));     // read as formatted text, not shown raw
    ShowHelpWindow(main.program.Path(), kTitle, &main.window);  // one window, brought to the front again
    EXPECT_EQ(main.window.findChildren<THelpWindow*>().size(), 1);
}

// When the window's own menu and action are passed in, THelpMenu fills that menu with its ten
// entries. It puts the given action at index 4, renames it for the compact edition, and routes its
// trigger to the more-tools link.
TEST(HelpMenuTest, FillsTheWindowsOwnMenuAndMoreToolsAction) {
    ProgramFolder program(kProfile);
    QWidget window;
    QMenu menu(&window);
    QAction moreTools(QStringLiteral("more free tools"), &window);
    QStringList opened;
    THelpMenu help(&window, &menu, &moreTools, kProTitle, program.Path(), true,
                   [&](const QString& t) { opened << t; });
    EXPECT_EQ(help.PopupMenuHelp, &menu);
    EXPECT_EQ(menu.actions().size(), 10);
    EXPECT_EQ(menu.actions().at(4), &moreTools);
    EXPECT_EQ(moreTools.text(), "More Tools...");
    moreTools.trigger();
    EXPECT_EQ(opened, QStringList{wizard::MoreToolsLink(kProTitle)});
}

// The window is made active first, so the F1 key reaches it even with the Help button hidden.
// kProTitle opens its help-content link. kTitle, which has no pages, shows the offline help once.
TEST(HelpMenuTest, F1WorksWithTheHelpButtonHidden) {
    for (const QString& title : {kProTitle, kTitle}) {
        SCOPED_TRACE(title.toStdString());
        MainWindowStandIn main(false, title);
        main.buttonHelp->hide();
        main.window.show();
        QApplication::setActiveWindow(&main.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main.window));
        QTest::keyClick(&main.window, Qt::Key_F1);
        // The edition's help page, or the offline help where the edition has none.
        EXPECT_EQ(main.opened, title == kTitle ? QStringList() : QStringList{wizard::HelpContentLink(title)});
        EXPECT_EQ(main.helpShown, title == kTitle ? 1 : 0);
    }
}

// The menu opens at the Help button's bottom-left corner in global coordinates, moved right by the
// skin offset passed in (5 here).
TEST(HelpMenuTest, MenuDropsBelowTheButtonShiftedByTheSkinOffset) {
    MainWindowStandIn main(false);
    main.window.show();
    const QPoint buttonBottomLeft = main.buttonHelp->mapToGlobal(QPoint(0, main.buttonHelp->height()));
    EXPECT_EQ(THelpMenu::PopupPosition(main.buttonHelp, 5), buttonBottomLeft + QPoint(5, 0));
}

// ShowModal is replaced so the dialog's class and position are captured instead of running a modal
// loop. The expected place centres the dialog's fixed size on the window's frame, with integer
// halving. For example, with a frame of 800x600 at (100, 100), the full window of 535x298 lands at
// (232, 251).
TEST(HelpMenuTest, AboutPicksTheWindowOfTheEditionAndCentresIt) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        MainWindowStandIn main(compact);
        main.window.show();
        QString shownClass;
        QPoint placed;
        main.menu->ShowModal = [&](QDialog* d) {
            shownClass = QString::fromLatin1(d->metaObject()->className());
            placed = d->pos();
        };
        main.menu->ActionAbout->trigger();
        EXPECT_EQ(shownClass, compact ? "ui::TFormAboutPaid" : "ui::TFormAbout");
        const QRect m = main.window.frameGeometry();
        const QSize s = compact ? QSize(445, 217) : QSize(535, 298);
        EXPECT_EQ(placed,
                  QPoint(m.left() + (m.width() - s.width()) / 2, m.top() + (m.height() - s.height()) / 2));
    }
}

}  // namespace
}  // namespace ui
