// Walks the wizard through both paths with the real buttons of the main window (offscreen).
#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>

#include "MediaClips.h"
#include "ModalAnswer.h"
#include "NotificationStandIn.h"
#include "ProgramFolder.h"
#include "app/Globals.h"
#include "ui/ConversionPage.h"
#include "ui/Dialogs.h"
#include "ui/FormLog.h"
#include "ui/FormMain.h"
#include "ui/ImageButton.h"
#include "ui/InputGrid.h"
#include "ui/MainWizard.h"
#include "ui/WizardPages.h"
#include "wizard/JobBuilder.h"
#include "wizard/RunEndNotice.h"

using ui::TFormMain;

namespace {

// A short clip with audio made by the ffmpeg tool.
void MakeClip(const QString& path, const char* size, int seconds = 1) {
    // The first arg call fills the two lowest markers, %1 with the size and %2 with the path; the
    // later arg(seconds) fills the only marker left, %3.
    const QString cmd = QStringLiteral(
                            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=%1:rate=25 -f lavfi -i "
                            "sine=sample_rate=44100 -t %3 -c:v mpeg4 -c:a aac '%2'")
                            .arg(QLatin1String(size), path)
                            .arg(seconds);
    // A nonzero exit status from the shell fails the test and shows the command that was run.
    ASSERT_EQ(std::system(cmd.toLocal8Bit().constData()), 0) << cmd.toStdString();
}

// Four formats, so the edition has video, device and audio classes.
const QByteArray kFormats = "AVI=1\nMP4=1\nMP3=1\nIPOD=1\n";

// Built on first use and shared by every test in this file.
MediaClips& WizardClips() {
    static MediaClips clips;
    return clips;
}

// Every edition shares the name, version and formats; the keys of each test are appended last.
QByteArray Edition(const QByteArray& keys) {
    return ProgramFolder::Profile("Name=Reelwright Video Converter\nVersion=2.1.0.5\n" + kFormats + keys);
}

// A started main window with the wizard attached, shown as the deferred start shows it.
struct Started {
    // The program entry makes the edition title the caption of every message box.
    static void SetTitle() { ui::SetApplicationTitle(QStringLiteral("Reelwright Video Converter")); }
    // Members are built in declaration order: program, then formLog, then form. The comma operator
    // runs SetTitle before the form's constructor gets the folder. The form is destroyed first,
    // while the log window and the folder still exist.
    explicit Started(const QByteArray& profile) : program(profile), form((SetTitle(), program.dir())) {
        // As the program entry does: the log window takes the window's log lines.
        form.SetLogSink([this](const QString& line) { formLog.AppendLine(line); });
        form.SetLogWindow(&formLog);
        QCoreApplication::processEvents();  // DeferredStart
    }
    // The wizard's pages live inside the form, so every lookup goes through the form's wizard.
    ui::TWizardPages& pages() { return form.Wizard()->Pages(); }
    QWidget* page() const { return form.PageControlMain->currentWidget(); }
    // The events that the click queues run before the next check.
    void Click(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Clicks and answers the message box that the click opens; returns its text.
    QString ClickAnswering(QWidget* button, QMessageBox::StandardButton answer) {
        ModalAnswer box(answer);
        Click(button);
        EXPECT_TRUE(box.seen->shown);
        EXPECT_EQ(box.seen->title, "Reelwright Video Converter");
        return box.seen->text;
    }
    ProgramFolder program;
    ui::TFormLog formLog;
    TFormMain form;
};

// Goes mode page → Step5 link list → a download that fails at once → Step7 summary → Finish,
// pressing the buttons the user sees.
TEST(MainWizard, DownloadPathWithTheRealButtons) {
    Started w(Edition("Download=1\n"));
    ASSERT_TRUE(w.form.isVisible());
    EXPECT_EQ(w.page(), w.form.TabSheetMode);
    EXPECT_EQ(w.form.LabelTitle->text(), "Welcome to Reelwright Video Converter! What do you want to do?");
    EXPECT_FALSE(w.form.ButtonBack->isEnabled());
    EXPECT_EQ(w.form.ActionExit->text(), "Exit");

    // Next with the default choice leads to the link page, where Next reads Download.
    w.Click(w.form.ButtonNext);  // download is selected by default
    EXPECT_EQ(w.page(), w.form.TabSheetStep5);
    EXPECT_EQ(w.form.ActionNext->text(), "Download");
    EXPECT_EQ(w.pages().EditURLOutput->text(), app::GlobalVars().OutputURLDir);
    EXPECT_TRUE(w.pages().CheckBoxYouTubeQuality->isChecked());

    // An empty link list is refused and the page stays.
    EXPECT_EQ(w.ClickAnswering(w.form.ButtonNext, QMessageBox::Ok),
              "Please Copy & Paste the YouTube video links you want to download.");
    EXPECT_EQ(w.page(), w.form.TabSheetStep5);

    new QTreeWidgetItem(w.pages().ListViewInputURL, {QStringLiteral("http://www.youtube.com/watch?v=abc")});
    w.pages().EditURLOutput->setText(w.program.home() + "/Downloads");
    // Nothing leaves the machine: through a proxy that is not there the link fails at once.
    qputenv("http_proxy", "http://127.0.0.1:9");
    qunsetenv("no_proxy");
    w.Click(w.form.ButtonNext);
    // The typed folder is stored with a trailing slash and is created if missing.
    EXPECT_EQ(app::GlobalVars().OutputURLDir, w.program.home() + "/Downloads/");
    EXPECT_TRUE(QFileInfo(w.program.home() + "/Downloads").isDir());
    // The download runs in the background, so the test waits up to 60 s for the summary page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.page() == w.form.TabSheetStep7; }, 60000));
    EXPECT_EQ(w.form.LabelTitle->text(), "The downloading is finished.");
    EXPECT_EQ(w.pages().LabelURLTotalFiles->text(), "1");
    EXPECT_EQ(w.pages().LabelURLFailed->text(), "1");
    // The summary shows one link, which failed, and the link list is emptied.
    EXPECT_EQ(w.pages().ListViewInputURL->topLevelItemCount(), 0);

    // With nothing downloaded, converting the downloads is refused.
    EXPECT_EQ(w.ClickAnswering(w.pages().ButtonConvertDownloaded, QMessageBox::Ok),
              "No file downloaded! Please try again.");
    w.Click(w.form.ButtonNext);  // Finish
    EXPECT_EQ(w.page(), w.form.TabSheetMode);
    w.form.close();
}

// Goes mode → Step1 file list → Step2 output → Step3 run → Step4 summary, converting two real
// clips made with ffmpeg.
TEST(MainWizard, ConvertPathWithTheRealButtons) {
    Started w(Edition("Download=1\n"));
    // Clicking the picture checks the radio button beside it, choosing the convert path.
    QTest::mouseClick(w.form.ImageConvertVideo, Qt::LeftButton);
    EXPECT_TRUE(w.form.RadioButtonConvertVideo->isChecked());
    w.Click(w.form.ButtonNext);
    EXPECT_EQ(w.page(), w.form.TabSheetStep1);
    // Once past the mode page, Back is enabled and Exit becomes Cancel.
    EXPECT_TRUE(w.form.ButtonBack->isEnabled());
    EXPECT_EQ(w.form.ActionExit->text(), "Cancel");

    EXPECT_EQ(w.ClickAnswering(w.form.ButtonNext, QMessageBox::Ok),
              "Please add the video files you want to convert");
    const QString first = w.program.home() + "/first.mp4", second = w.program.home() + "/second.mp4";
    MakeClip(first, "64x48");
    MakeClip(second, "96x64");
    // Files are added in code, leaving out the file dialog.
    w.form.Wizard()->AddInputFiles({first, second});
    w.Click(w.form.ButtonNext);
    EXPECT_EQ(w.page(), w.form.TabSheetStep2);
    EXPECT_EQ(w.form.ActionNext->text(), "Convert");
    EXPECT_EQ(w.pages().EditOutputDir->text(), app::GlobalVars().OutputFileDir);

    // Back keeps the list; an emptied folder field is refused.
    w.Click(w.form.ButtonBack);
    EXPECT_EQ(w.page(), w.form.TabSheetStep1);
    // Back keeps the two added rows.
    EXPECT_EQ(w.pages().NextGrid->rowCount(), 2);
    w.Click(w.form.ButtonNext);
    w.pages().EditOutputDir->clear();
    // An empty output folder field cannot be created, so Next is refused and the page stays.
    EXPECT_EQ(w.ClickAnswering(w.form.ButtonNext, QMessageBox::Ok),
              "Fail to create directory! Please check if output folder have the right format!");
    EXPECT_EQ(w.page(), w.form.TabSheetStep2);

    w.pages().EditOutputDir->setText(w.program.home() + "/out");
    app::GlobalVars().PlayASoundWhenFinished = true;
    QStringList sounds;
    // The sound hook records the file name instead of playing it, so the check below sees which
    // sound the finished run asked for.
    w.form.Wizard()->Conversion().Play = [&sounds](const QString& path) {
        sounds << QFileInfo(path).fileName();
    };
    // No processEvents here: the page has switched to Step3 by the time the click returns, with
    // both buttons disabled, before any queued work runs.
    QTest::mouseClick(w.form.ButtonNext, Qt::LeftButton);
    EXPECT_EQ(w.page(), w.form.TabSheetStep3);
    EXPECT_FALSE(w.form.ButtonNext->isEnabled());
    EXPECT_FALSE(w.form.ButtonBack->isEnabled());
    EXPECT_TRUE(w.pages().CheckBoxPlayASound->isChecked());
    // WM_CONVERT_START builds the jobs and converts both files; the end of the run shows the summary.
    QElapsedTimer clock;
    clock.start();
    // Polls for up to two minutes while the conversions run.
    while (w.page() != w.form.TabSheetStep4 && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(w.page(), w.form.TabSheetStep4);
    EXPECT_EQ(w.form.ActionNext->text(), "Finish");
    // No failures, so the error log stays hidden on the summary.
    EXPECT_FALSE(w.pages().MemoErrorLog->isVisibleTo(w.form.TabSheetStep4));
    EXPECT_EQ(w.pages().LabelFinishTotalFiles->text(), "2");
    EXPECT_EQ(w.pages().LabelFinishSuccessed->text(), "2");
    EXPECT_EQ(w.pages().LabelFinishFailed->text(), "0");
    EXPECT_EQ(sounds, QStringList{"done.wav"});
    ASSERT_EQ(w.pages().ListViewConverting->topLevelItemCount(), 2);
    // Column 2 holds the status and column 3 the progress of each row.
    EXPECT_EQ(w.pages().ListViewConverting->topLevelItem(1)->text(2), "Finish.");
    EXPECT_EQ(w.pages().ListViewConverting->topLevelItem(1)->text(3), "100%");
    // The extension is taken from the current global choice, so the check holds for whatever
    // format the edition starts with.
    const QString ext =
        wizard::OutputExtension(wizard::OutputChoice::FromGlobals(app::GlobalVars()).FormatClass,
                                wizard::OutputChoice::FromGlobals(app::GlobalVars()).FormatIndex);
    // Each output is named after its input with the extension of the chosen format.
    EXPECT_EQ(QDir(w.program.home() + "/out").entryList(QDir::Files),
              (QStringList{"first" + ext, "second" + ext}));

    w.Click(w.form.ButtonNext);
    EXPECT_EQ(w.page(), w.form.TabSheetMode);
    // Finish returns to the mode page and clears the file list.
    EXPECT_EQ(w.pages().NextGrid->rowCount(), 0);
    w.form.close();
}

// A run that ends while another program has the focus is told by a desktop notification (when the user wants
// it); one that ends in front of the user is not.
TEST(MainWizard, ARunEndingWhileAnotherWindowHasTheFocusIsToldOnTheDesktop) {
    struct Case {
        const char* what;
        bool download;
        bool programActive;
        bool wanted;
        bool told;
    };
    const Case cases[] = {
        {"conversion behind another window", false, false, true, true},
        {"conversion in front of the user", false, true, true, false},
        {"conversion, notifications turned off", false, false, false, false},
        {"download behind another window", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A private desktop notification service, started fresh for each case.
        NotificationStandIn desktop;
        ASSERT_TRUE(desktop.Started()) << "dbus-daemon did not start";
        Started w(Edition(c.download ? "Download=1\n" : "Download=0\n"));
        // Tells the wizard whether the program is in front, so both cases are tested without real
        // window focus.
        w.form.Wizard()->ProgramActive = [&c] { return c.programActive; };
        QStringList opened;
        // Records what the notification's action asks to open instead of opening it, and reports
        // success.
        w.form.Wizard()->ShellOpen = [&opened](const QString& target) {
            opened << target;
            return true;
        };
        if (c.download) {
            w.Click(w.form.ButtonNext);  // download is selected by default
            new QTreeWidgetItem(w.pages().ListViewInputURL,
                                {QStringLiteral("http://www.youtube.com/watch?v=abc")});
            w.pages().EditURLOutput->setText(w.program.home() + "/Downloads");
            qputenv("http_proxy", "http://127.0.0.1:9");  // fails at once, nothing leaves the machine
            qunsetenv("no_proxy");
            // On the download path the wish is set in the globals directly.
            app::GlobalVars().NotifyWhenFinished = c.wanted;
            w.Click(w.form.ButtonNext);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.page() == w.form.TabSheetStep7; }, 60000));
        } else {
            w.form.Wizard()->AddInputFiles({WizardClips().Path("video.mp4")});
            w.Click(w.form.ButtonNext);
            w.pages().EditOutputDir->setText(w.program.home() + "/out");
            QTest::mouseClick(w.form.ButtonNext, Qt::LeftButton);
            ASSERT_EQ(w.page(), w.form.TabSheetStep3);
            // The choice as the user makes it, on the run's page.
            EXPECT_TRUE(w.pages().CheckBoxNotify->isChecked());
            // Unchecking the box on the run's page must clear the global wish.
            if (!c.wanted) QTest::mouseClick(w.pages().CheckBoxNotify, Qt::LeftButton);
            EXPECT_EQ(app::GlobalVars().NotifyWhenFinished, c.wanted);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.page() == w.form.TabSheetStep4; }, 120000));
        }
        // The text expected for this run's counts: one failed link, or one converted file.
        const wizard::RunEndNotice expected =
            c.download ? wizard::DownloadEndNotice(0, 1) : wizard::ConversionEndNotice(1, 0, 0);
        if (!c.told) {
            // Gives a notice that should not come time to arrive before checking that none did.
            QTest::qWait(500);
            EXPECT_TRUE(desktop.Notes().isEmpty());
        } else {
            ASSERT_TRUE(desktop.WaitForNotes(1));
            const RecordedNote note = desktop.Notes().front();
            EXPECT_EQ(note.appName, "Reelwright Video Converter");
            EXPECT_EQ(note.summary, expected.summary);
            EXPECT_EQ(note.body, expected.body);
            QTest::qWait(200);  // the service's answer (the note's id) arrives first
            // Invoking the notice's default action opens the output folder of that run.
            desktop.InvokeAction(note.id, QStringLiteral("default"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10000));
            EXPECT_EQ(opened, QStringList{c.download ? app::GlobalVars().OutputURLDir
                                                     : app::GlobalVars().OutputFileDir});
        }
        // The globals outlive each case, so the wish is reset for the next one.
        app::GlobalVars().NotifyWhenFinished = true;
        w.form.close();
    }
}

// Exit on Step2 asks first: No keeps the page, Yes goes back to the mode page and empties the file
// list.
TEST(MainWizard, ExitOnStep2AsksAndEmptiesTheList) {
    Started w(Edition("Download=1\n"));
    w.form.RadioButtonConvertVideo->setChecked(true);
    w.Click(w.form.ButtonNext);
    w.form.Wizard()->AddInputFiles({WizardClips().Path("video.mp4"), WizardClips().Path("audio.flac")});
    w.Click(w.form.ButtonNext);
    EXPECT_EQ(w.ClickAnswering(w.form.ButtonExit, QMessageBox::No), "Are you sure to cancel?");
    EXPECT_EQ(w.page(), w.form.TabSheetStep2);
    EXPECT_EQ(w.ClickAnswering(w.form.ButtonExit, QMessageBox::Yes), "Are you sure to cancel?");
    EXPECT_EQ(w.page(), w.form.TabSheetMode);
    EXPECT_EQ(w.pages().NextGrid->rowCount(), 0);
    w.form.close();
}

// On the run's page, Alt+F4 asks whether to cancel the conversion; No keeps the window and the
// page.
TEST(MainWizard, AltF4OnTheConversionPageAsksAndStays) {
    Started w(Edition("Download=1\n"));
    w.form.PageControlMain->setCurrentWidget(w.form.TabSheetStep3);
    EXPECT_EQ(w.form.ActionExit->text(), "Cancel");
    ModalAnswer box(QMessageBox::No);
    QTest::keyClick(&w.form, Qt::Key_F4, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(box.seen->text, "Do you really want to cancel the conversion?");
    EXPECT_TRUE(w.form.isVisible());
    EXPECT_EQ(w.page(), w.form.TabSheetStep3);
    w.form.close();
}

TEST(MainWizard, WindowManagerCloseRunsThePagesExit) {
    // Window managers take Alt+F4 themselves and ask the window to close.
    Started w(Edition("Download=1\n"));
    QSignalSpy closed(&w.form, &TFormMain::Closed);
    // Delivers a close event marked as spontaneous, as one from the window manager would be, and
    // returns whether the form accepted it.
    auto closeFromWindowManager = [&w] {
        QCloseEvent event;
        QSpontaneKeyEvent::setSpontaneous(&event);
        static_cast<QObject&>(w.form).event(&event);  // sendEvent would clear the spontaneous mark
        return event.isAccepted();
    };

    w.form.PageControlMain->setCurrentWidget(w.form.TabSheetStep3);
    // The event is refused at once; the question comes later, from the event loop, which is why
    // the ModalAnswer is made afterwards.
    EXPECT_FALSE(closeFromWindowManager());
    {
        ModalAnswer box(QMessageBox::Yes);
        QCoreApplication::processEvents();
        EXPECT_EQ(box.seen->text, "Do you really want to cancel the conversion?");
    }
    // Yes on the run's page neither closes the window nor leaves the page.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(w.page(), w.form.TabSheetStep3);

    w.form.PageControlMain->setCurrentWidget(w.form.TabSheetMode);
    EXPECT_FALSE(closeFromWindowManager());
    {
        ModalAnswer box(QMessageBox::Yes);
        QCoreApplication::processEvents();
        EXPECT_EQ(box.seen->text, "Are you sure to quit now?");
    }
    // On the mode page the quit question comes instead, and Yes closes the window.
    EXPECT_EQ(closed.count(), 1);
}

// The close box closes even from the download page without asking, and leaves no modal window
// open.
TEST(MainWizard, CloseBoxClosesWithoutAQuestionOnAnyPage) {
    Started w(Edition("Download=1\n"));
    w.form.PageControlMain->setCurrentWidget(w.form.TabSheetStep6);
    QSignalSpy closed(&w.form, &TFormMain::Closed);
    w.Click(w.form.ButtonClose);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Closing the window in the middle of a conversion ends it without moving to the summary page, and
// the output file being written is removed.
TEST(MainWizard, TheCloseBoxDuringAConversionStopsItWithoutASummaryAndLeavesNoPartialFile) {
    Started w(Edition("Download=0\n"));
    const QString clip = w.program.home() + "/long.mp4";
    // Long enough that the conversion is still running when the window closes, even on a fast machine.
    MakeClip(clip, "320x240", 120);
    w.form.Wizard()->AddInputFiles({clip});
    w.Click(w.form.ButtonNext);
    w.pages().EditOutputDir->setText(w.program.home() + "/out");
    QTest::mouseClick(w.form.ButtonNext, Qt::LeftButton);
    ASSERT_EQ(w.page(), w.form.TabSheetStep3);
    QElapsedTimer clock;
    clock.start();
    QTreeWidget* rows = w.pages().ListViewConverting;
    // Waits until the single row reports that it is converting, so the close lands during the run.
    while (!(rows->topLevelItemCount() == 1 && rows->topLevelItem(0)->text(2) == "Converting...") &&
           clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(rows->topLevelItem(0)->text(2), "Converting...");

    QSignalSpy closed(&w.form, &TFormMain::Closed);
    w.Click(w.form.ButtonClose);
    EXPECT_EQ(closed.count(), 1);
    QCoreApplication::processEvents();
    // Still Step3 after the close: no end-of-run step followed.
    EXPECT_EQ(w.page(), w.form.TabSheetStep3);  // no end-of-run step followed
    // The stopped task's notice may still be on its way; its unfinished file goes when it arrives.
    const QDir out(w.program.home() + "/out");
    clock.restart();
    // Waits up to 20 s for the output folder to empty.
    while (!out.entryList(QDir::Files).isEmpty() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(out.entryList(QDir::Files).isEmpty()) << out.entryList(QDir::Files).join(", ").toStdString();
}

// Without download the first page is Step1, which has no Back, and Exit asks to quit; Yes closes.
TEST(MainWizard, ConvertOnlyEditionStartsOnStep1AndExitQuits) {
    Started w(Edition("Download=0\n"));
    EXPECT_EQ(w.page(), w.form.TabSheetStep1);
    EXPECT_FALSE(w.form.ButtonBack->isEnabled());
    EXPECT_EQ(w.form.ActionExit->text(), "Exit");
    QSignalSpy closed(&w.form, &TFormMain::Closed);
    EXPECT_EQ(w.ClickAnswering(w.form.ButtonExit, QMessageBox::Yes), "Are you sure to quit now?");
    EXPECT_EQ(closed.count(), 1);
}

// A merge edition names the Step2 action Join Now.
TEST(MainWizard, MergeEditionJoins) {
    Started w(Edition("Download=0\nMerge=1\n"));
    w.form.Wizard()->AddInputFiles({WizardClips().Path("video.mp4")});
    w.Click(w.form.ButtonNext);
    EXPECT_EQ(w.page(), w.form.TabSheetStep2);
    EXPECT_EQ(w.form.ActionNext->text(), "Join Now");
    // A join is one task: nothing converts at the same time, so the choice is not offered.
    EXPECT_FALSE(w.pages().ComboBoxSimultaneous->isVisible());
    EXPECT_FALSE(w.pages().LabelSimultaneous->isVisible());
    w.form.close();
}

TEST(MainWizard, TheSummaryCountsCancelledFilesOnTheirOwnRow) {
    Started w(Edition(""));
    // Cancelled counts of 2 and 0 out of 3 files with 1 success. The failed count is 2 -
    // cancelled, so 1 + 0 + 2 and 1 + 2 + 0 both add up to the total of 3.
    for (const int cancelled : {2, 0}) {
        SCOPED_TRACE(cancelled);
        w.form.Wizard()->SetConversionTotals(3, 1, 2 - cancelled, cancelled);
        w.form.PageControlMain->setCurrentWidget(w.form.TabSheetStep4);
        EXPECT_EQ(w.pages().LabelFinishFailed->text(), QString::number(2 - cancelled));
        // The cancelled row and its title show only when some file was cancelled.
        EXPECT_EQ(w.pages().LabelFinishCancelled->isVisible(), cancelled > 0);
        EXPECT_EQ(w.pages().LabelFinishCancelledTitle->isVisible(), cancelled > 0);
        EXPECT_EQ(w.pages().LabelFinishCancelled->text(), QString::number(cancelled));
    }
    w.form.close();
}

// A line logged before the log window is first shown appears in it when the Log button opens it;
// closing the main window hides the log window too.
TEST(MainWizard, LogButtonShowsTheLogWindowWithStartUpLines) {
    Started w(Edition("Download=1\n"));
    w.form.LogLine(QStringLiteral("File load error: broken.avi"));
    w.Click(w.form.ButtonLog);
    ui::TFormLog* log = &w.formLog;
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(log->Lines().contains("File load error: broken.avi"));
    w.form.close();
    EXPECT_FALSE(log->isVisible());
}

// A long summary message wraps in the error log: there is no horizontal scroll range, and its
// first block takes more than one line, while the text stays unchanged.
TEST(MainWizard, TheSummaryWrapsLongMessagesInsteadOfCuttingThem) {
    Started w(Edition(""));
    const QString warning = QStringLiteral(
        "File (0): the input ended early: 3.9 s of its 6.0 s; the output holds what could be read, and the "
        "rest of the file was left out");
    w.form.Wizard()->ShowErrorLog({warning, QStringLiteral("File (1): short")});
    w.form.PageControlMain->setCurrentWidget(w.form.TabSheetStep4);
    QPlainTextEdit* memo = w.pages().MemoErrorLog;
    ASSERT_TRUE(memo->isVisible());
    // Lets the layout settle before the scroll range and the line count are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);  // nothing lies beyond the right edge
    EXPECT_GT(memo->document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_EQ(memo->toPlainText(), warning + "\nFile (1): short");  // the text itself is unchanged
    w.form.close();
}

// On the download page the status, size, speed and progress columns fit inside the viewport, and
// each is wide enough for its figures even with a vertical scroll bar.
TEST(MainWizard, TheDownloadListShowsStatusSizeSpeedAndProgressWithoutScrolling) {
    Started w(Edition("Download=1\n"));
    w.form.PageControlMain->setCurrentWidget(w.form.TabSheetStep6);
    QTreeWidget* list = w.pages().ListViewURLDownload;
    // Enough rows for the vertical scroll bar, which takes its width from the columns' room.
    for (int i = 0; i < 30; ++i)
        new QTreeWidgetItem(list, {QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i),
                                   QStringLiteral("Getting YouTube URLs, please wait..."), "12.34MB",
                                   "1234.56 KB/s", "100%", "..."});
    QCoreApplication::processEvents();
    QHeaderView* header = list->header();
    ASSERT_EQ(header->count(), 6);
    // The viewport's width excludes the scroll bar, so columns 1 to 4 must end inside what is
    // really visible.
    const int visible = list->viewport()->width();
    for (int column = 1; column <= 4; ++column) {
        EXPECT_LE(header->sectionPosition(column) + header->sectionSize(column), visible)
            << list->headerItem()->text(column).toStdString();
        EXPECT_GE(header->sectionSize(column), list->fontMetrics().horizontalAdvance("100%"));
    }
    // The figures fit their columns whole.
    EXPECT_GE(header->sectionSize(3), list->fontMetrics().horizontalAdvance("1234.56 KB/s"));
    EXPECT_GE(header->sectionSize(0), 150);  // Name gave up width, not all of it
    EXPECT_GT(header->sectionSize(5), 0);    // URL is still there, beyond the rest
    // The rows are cleared before closing.
    list->clear();
    w.form.close();
}

}  // namespace
