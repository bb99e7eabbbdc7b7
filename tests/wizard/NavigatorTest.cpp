/*
 * Drives Navigator, the wizard's page logic, through a fake view and a fake hand-over that record
 * the page shown, the questions asked, the notices, the calls made and the list row counts. The
 * Wizard fixture builds globals that point into a temporary folder and sets the start page for the
 * edition, with or without downloading. Fire maps each trigger to one Navigator entry point. The
 * kTransitions table lists, per row, a start page, setup, queued Yes/No answers and everything
 * expected afterwards. Separate tests cover output folder checks, the end-of-run summaries,
 * dropped files, folder browsing and the shutdown order on close.
 */
#include "wizard/Navigator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "tests/wizard/FakeWizard.h"

namespace wizard {
namespace {

using testing::FakeHandOver;
using testing::FakeView;
using Calls = std::vector<std::string>;

const QString kTitle = QStringLiteral("Test Converter");

// Member order matters: tmp exists before its path is used, and nav is declared last so that the
// globals, view and hand-over it is given are already built.
struct Wizard {
    explicit Wizard(bool download) {
        globals.Download = download;
        globals.OutputFileDir = tmp.path() + QStringLiteral("/out/");
        globals.OutputURLDir = tmp.path() + QStringLiteral("/downloads/");
        // The hand-over reads the output folder through a pointer into globals, so edits made by
        // Navigator show up there directly.
        handOver.outputFileDir = &globals.OutputFileDir;
        handOver.outputDirEdit = globals.OutputFileDir;
        view.urlOutputText = globals.OutputURLDir;
        // The download edition starts on the mode page and the convert-only edition starts on
        // Step1, matching GoToStartPage.
        view.page = download ? Page::TabSheetMode : Page::TabSheetStep1;
        view.handOver = &handOver;
    }
    QTemporaryDir tmp;
    app::TGlobalVars globals;
    FakeView view;
    FakeHandOver handOver;
    // The same fake is passed twice, so one call log records the hand-overs of both roles in
    // order.
    Navigator nav{globals, kTitle, view, handOver, handOver};
};

enum class Trigger { Next, Back, Exit, ConvertDownloaded, ConversionEnded, DownloadEnded };

// Each trigger calls exactly one Navigator entry point, so a row's recorded effects come from that
// single action.
void Fire(Wizard& w, Trigger trigger) {
    switch (trigger) {
        case Trigger::Next:
            w.nav.ActionNextExecute();
            break;
        case Trigger::Back:
            w.nav.ActionBackExecute();
            break;
        case Trigger::Exit:
            w.nav.ActionExitExecute();
            break;
        case Trigger::ConvertDownloaded:
            w.nav.ButtonConvertDownloadedClick();
            break;
        case Trigger::ConversionEnded:
            w.nav.ShowConversionSummary();
            break;
        case Trigger::DownloadEnded:
            w.nav.ShowDownloadSummary();
            break;
    }
}

// Trailing fields have default values, so a short row in the table only lists what differs. Any
// rows it leaves out are expected to end at zero, meaning the list was emptied.
struct TransitionRow {
    const char* name;
    bool download;  // edition with the download path
    Page from;
    std::function<void(Wizard&)> setup;
    Trigger trigger;
    // These are queued answers for the fake view's questions. An empty queue means the action must
    // not ask anything.
    std::deque<bool> answers;
    Page to;
    QStringList questions;  // asked, in order
    QStringList notices;
    Calls calls;  // hand-overs, in order
    bool closed = false;
    int inputRows = 0;  // rows left in the input list afterwards
    int urlRows = 0;    // rows left in the link list afterwards
};

// Three input rows are enough for Next on Step1 to pass. Rows whose expected input count stays at
// 0 show that the action cleared the list.
void WithInputs(Wizard& w) {
    w.view.inputRows = 3;
}
void WithLinks(Wizard& w) {
    w.view.urlRows = 2;
}
void Nothing(Wizard&) {}

// Short aliases keep the expected-question columns of the table readable.
const char* const kCancelBack = texts::kCancelAndGoBack;
const char* const kCancel = texts::kCancel;
const char* const kQuit = texts::kQuit;

// Exit answered Yes on a page mid-path returns to the start page. On the start page, Step4 or
// Step7 it closes the window instead, and a convert-only edition returns to Step1.
const TransitionRow kTransitions[] = {
    // The transition table, one row each.
    {"mode, download selected", true, Page::TabSheetMode, Nothing, Trigger::Next, {}, Page::TabSheetStep5},
    {"mode, convert selected",
     true,
     Page::TabSheetMode,
     [](Wizard& w) {
         // The fake view starts with download selected, as the first row shows, so this row flips
         // the choice to convert.
         w.view.downloadSelected = false;
         w.view.convertSelected = true;
     },
     Trigger::Next,
     {},
     Page::TabSheetStep1},
    {"step1 next with files",
     true,
     Page::TabSheetStep1,
     WithInputs,
     Trigger::Next,
     {},
     Page::TabSheetStep2,
     {},
     {},
     {"ShowOutputChoice"},
     false,
     3},
    {"step1 back, yes",
     true,
     Page::TabSheetStep1,
     WithInputs,
     Trigger::Back,
     {true},
     Page::TabSheetMode,
     {kCancelBack}},
    {"step1 exit cancel, yes",
     true,
     Page::TabSheetStep1,
     WithInputs,
     Trigger::Exit,
     {true},
     Page::TabSheetMode,
     {kCancel}},
    {"step2 next, folder ready",
     true,
     Page::TabSheetStep2,
     WithInputs,
     Trigger::Next,
     {},
     Page::TabSheetStep3,
     {},
     {},
     {"StoreOutputChoice", "PostConvertStart"},
     false,
     3},
    {"step2 back keeps the list",
     true,
     Page::TabSheetStep2,
     WithInputs,
     Trigger::Back,
     {},
     Page::TabSheetStep1,
     {},
     {},
     {},
     false,
     3},
    {"step2 exit, yes",
     true,
     Page::TabSheetStep2,
     WithInputs,
     Trigger::Exit,
     {true},
     Page::TabSheetMode,
     {kCancel}},
    {"step3 run ends",
     true,
     Page::TabSheetStep3,
     WithInputs,
     Trigger::ConversionEnded,
     {},
     Page::TabSheetStep4,
     {},
     {},
     {},
     false,
     3},
    {"step4 finish", true, Page::TabSheetStep4, WithInputs, Trigger::Next, {}, Page::TabSheetMode},
    {"step5 download",
     true,
     Page::TabSheetStep5,
     WithLinks,
     Trigger::Next,
     {},
     Page::TabSheetStep6,
     {},
     {},
     {"StartDownloadRun"},
     false,
     0,
     2},
    {"step5 back, yes",
     true,
     Page::TabSheetStep5,
     WithLinks,
     Trigger::Back,
     {true},
     Page::TabSheetMode,
     {kCancelBack}},
    {"step5 exit, yes",
     true,
     Page::TabSheetStep5,
     WithLinks,
     Trigger::Exit,
     {true},
     Page::TabSheetMode,
     {kCancel}},
    {"step6 run ends", true, Page::TabSheetStep6, WithLinks, Trigger::DownloadEnded, {}, Page::TabSheetStep7},
    {"step7 finish", true, Page::TabSheetStep7, WithLinks, Trigger::Next, {}, Page::TabSheetMode},
    {"step7 convert downloaded",
     true,
     Page::TabSheetStep7,
     [](Wizard& w) {
         // Two downloaded files are present, so Convert downloaded hands them over and opens
         // Step1. The matching refusal row below has none.
         w.globals.DownloadedFiles = QStringList{"/d/a.mp4", "/d/b.flv"};
     },
     Trigger::ConvertDownloaded,
     {},
     Page::TabSheetStep1,
     {},
     {},
     {"AddInputFiles"}},
    {"mode exit, yes",
     true,
     Page::TabSheetMode,
     Nothing,
     Trigger::Exit,
     {true},
     Page::TabSheetMode,
     {kQuit},
     {},
     {},
     true},
    {"step1 exit in convert-only edition, yes",
     false,
     Page::TabSheetStep1,
     WithInputs,
     Trigger::Exit,
     {true},
     Page::TabSheetStep1,
     {kQuit},
     {},
     {},
     true,
     3},
    {"step4 exit, yes",
     true,
     Page::TabSheetStep4,
     Nothing,
     Trigger::Exit,
     {true},
     Page::TabSheetStep4,
     {kQuit},
     {},
     {},
     true},
    {"step7 exit, yes",
     true,
     Page::TabSheetStep7,
     Nothing,
     Trigger::Exit,
     {true},
     Page::TabSheetStep7,
     {kQuit},
     {},
     {},
     true},

    // Refusals: a notice and no page change.
    {"step1 next, empty list",
     true,
     Page::TabSheetStep1,
     Nothing,
     Trigger::Next,
     {},
     Page::TabSheetStep1,
     {},
     {texts::kAddFiles}},
    {"step5 download, no links",
     true,
     Page::TabSheetStep5,
     Nothing,
     Trigger::Next,
     {},
     Page::TabSheetStep5,
     {},
     {texts::kPasteLinks}},
    {"step7 convert downloaded, none",
     true,
     Page::TabSheetStep7,
     Nothing,
     Trigger::ConvertDownloaded,
     {},
     Page::TabSheetStep7,
     {},
     {texts::kNoDownloads}},

    // Confirmations answered No change nothing.
    {"step1 back, no",
     true,
     Page::TabSheetStep1,
     WithInputs,
     Trigger::Back,
     {false},
     Page::TabSheetStep1,
     {kCancelBack},
     {},
     {},
     false,
     3},
    {"step2 exit, no",
     true,
     Page::TabSheetStep2,
     WithInputs,
     Trigger::Exit,
     {false},
     Page::TabSheetStep2,
     {kCancel},
     {},
     {},
     false,
     3},
    {"step5 exit, no",
     true,
     Page::TabSheetStep5,
     WithLinks,
     Trigger::Exit,
     {false},
     Page::TabSheetStep5,
     {kCancel},
     {},
     {},
     false,
     0,
     2},
    {"mode exit, no", true, Page::TabSheetMode, Nothing, Trigger::Exit, {false}, Page::TabSheetMode, {kQuit}},

    // Pages where a run is going: Next and Back do nothing; Exit asks and stays.
    {"step3 next is inert",
     true,
     Page::TabSheetStep3,
     WithInputs,
     Trigger::Next,
     {},
     Page::TabSheetStep3,
     {},
     {},
     {},
     false,
     3},
    {"step3 back is inert",
     true,
     Page::TabSheetStep3,
     WithInputs,
     Trigger::Back,
     {},
     Page::TabSheetStep3,
     {},
     {},
     {},
     false,
     3},
    {"step3 exit, yes, stops and stays",
     true,
     Page::TabSheetStep3,
     WithInputs,
     Trigger::Exit,
     {true},
     Page::TabSheetStep3,
     {texts::kCancelConversion},
     {},
     {"StopEncoderAndWait"},
     false,
     3},
    {"step6 exit, yes, aborts and stays",
     true,
     Page::TabSheetStep6,
     Nothing,
     Trigger::Exit,
     {true},
     Page::TabSheetStep6,
     {texts::kCancelDownloading},
     {},
     {"AbortTransfers"}},
    {"step6 next is inert", true, Page::TabSheetStep6, Nothing, Trigger::Next, {}, Page::TabSheetStep6},

    // Convert-only edition: the start page is Step1.
    {"convert-only: step1 back is inert",
     false,
     Page::TabSheetStep1,
     WithInputs,
     Trigger::Back,
     {},
     Page::TabSheetStep1,
     {},
     {},
     {},
     false,
     3},
    {"convert-only: step2 exit, yes",
     false,
     Page::TabSheetStep2,
     WithInputs,
     Trigger::Exit,
     {true},
     Page::TabSheetStep1,
     {kCancel}},
    {"convert-only: step4 finish",
     false,
     Page::TabSheetStep4,
     WithInputs,
     Trigger::Next,
     {},
     Page::TabSheetStep1},
};

// Each row gets a fresh Wizard, so no recorded call, question or list count carries over from
// another row.
TEST(NavigatorTest, TransitionTable) {
    for (const auto& row : kTransitions) {
        SCOPED_TRACE(row.name);
        Wizard w(row.download);
        w.view.page = row.from;
        // RefreshPage brings the navigator's page display in line with the forced page before
        // setup and the trigger run.
        w.nav.RefreshPage();
        row.setup(w);
        // Answers are queued after setup and before the trigger, so only questions asked by the
        // trigger use them.
        w.view.answers = row.answers;

        Fire(w, row.trigger);

        EXPECT_EQ(w.view.page, row.to);
        EXPECT_EQ(w.view.questions, row.questions);
        EXPECT_EQ(w.view.notices, row.notices);
        EXPECT_EQ(w.handOver.calls, row.calls);
        EXPECT_EQ(w.view.closed, row.closed);
        EXPECT_EQ(w.view.inputRows, row.inputRows);
        EXPECT_EQ(w.view.urlRows, row.urlRows);
        // Whatever page the wizard ends on, its texts are the ones shown.
        EXPECT_EQ(w.view.shown.title, PageTextsFor(w.view.page, {kTitle, row.download, false}).title);
    }
}

// Both editions are started from Step4 to check that GoToStartPage chooses by edition, not by the
// current page.
TEST(NavigatorTest, StartPageFollowsTheEdition) {
    for (bool download : {true, false}) {
        Wizard w(download);
        w.view.page = Page::TabSheetStep4;
        w.nav.GoToStartPage();
        EXPECT_EQ(w.view.page, download ? Page::TabSheetMode : Page::TabSheetStep1);
        EXPECT_EQ(w.view.shown, PageTextsFor(w.view.page, {kTitle, download, false}));
    }
}

// Leaving Step2 must create the whole missing folder chain, copy the run options from globals into
// the view and process pending events once before the hand-over starts the conversion.
TEST(NavigatorTest, ConversionStartsOnlyWhenTheOutputFolderIsReady) {
    Wizard w(true);
    w.view.page = Page::TabSheetStep2;
    w.view.inputRows = 1;
    w.globals.PlayASoundWhenFinished = true;
    w.globals.ShutDownWhenFinished = false;
    // The view's checked state is the opposite of the stored false, so the later check shows that
    // globals overwrite the view.
    w.view.shutdownChecked = true;
    w.handOver.outputDirEdit = w.tmp.path() + QStringLiteral("/new/nested/folder/");

    w.nav.ActionNextExecute();

    EXPECT_TRUE(QDir(w.handOver.outputDirEdit).exists()) << "missing parents are created";
    EXPECT_EQ(w.view.page, Page::TabSheetStep3);
    EXPECT_EQ(w.view.pendingEventsProcessed, 1);
    EXPECT_TRUE(w.view.playASoundChecked);
    EXPECT_FALSE(w.view.shutdownChecked);
    EXPECT_EQ(w.handOver.calls.back(), "PostConvertStart");
}

TEST(NavigatorTest, UnusableOutputFolderKeepsThePageAndTheNewText) {
    QTemporaryDir tmp;
    QFile blocker(tmp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Every case is refused with one notice and the page stays the same. The typed text is still
    // stored in globals, as checked below.
    const QString cases[] = {
        QString(),                                    // emptied field: never the root folder
        QStringLiteral("   "),                        // blanks only
        QStringLiteral("relative/folder/"),           // would land in whatever folder the program runs in
        tmp.path() + QStringLiteral("/file/"),        // a file is in the way
        tmp.path() + QStringLiteral("/file/below/"),  // ... of a missing parent
    };
    for (const QString& folder : cases) {
        SCOPED_TRACE(folder.toStdString());
        Wizard w(true);
        w.view.page = Page::TabSheetStep2;
        w.view.inputRows = 1;
        w.handOver.outputDirEdit = folder;
        w.nav.ActionNextExecute();
        EXPECT_EQ(w.view.page, Page::TabSheetStep2);
        EXPECT_EQ(w.view.notices, QStringList{texts::kFolderFailed});
        EXPECT_EQ(w.globals.OutputFileDir, folder);
        // The choice is stored before the folder check, but PostConvertStart never follows a
        // refused folder.
        EXPECT_EQ(w.handOver.calls, Calls{"StoreOutputChoice"});

        // The same rule on the download page.
        w.view.page = Page::TabSheetStep5;
        // The same Wizard is reused on Step5 with one link so that only the folder text can cause
        // the refusal.
        w.view.urlRows = 1;
        w.view.urlOutputText = folder;
        w.view.notices.clear();
        w.nav.ActionNextExecute();
        EXPECT_EQ(w.view.page, Page::TabSheetStep5);
        EXPECT_EQ(w.view.notices, QStringList{texts::kFolderFailed});
    }
    // The blocking file must still be a plain file afterwards, so the rejected folders were never
    // created.
    EXPECT_TRUE(QFileInfo(tmp.path() + QStringLiteral("/file")).isFile()) << "nothing was written";
}

// Entering Step5 loads the view from globals and turns off the quality setting. StoreStep5Settings
// writes it back and adds the missing trailing "/".
TEST(NavigatorTest, Step5SettingsRoundTrip) {
    Wizard w(true);
    w.globals.OutputURLDir = QStringLiteral("/home/u/Videos/");
    w.globals.PreferYouTubeQuality = false;
    w.view.qualityConfigEnabled = true;
    w.nav.ActionNextExecute();  // mode page, download selected
    EXPECT_EQ(w.view.page, Page::TabSheetStep5);
    EXPECT_EQ(w.view.urlOutputText, QStringLiteral("/home/u/Videos/"));
    EXPECT_FALSE(w.view.qualityChecked);
    EXPECT_FALSE(w.view.qualityConfigEnabled);
    // The quality label reflects the stored preference, false here, not the checkbox.
    EXPECT_EQ(w.view.qualityText, QStringLiteral("no preference"));  // the summary of the stored preference

    w.view.urlOutputText = QStringLiteral("/media/usb");
    w.view.qualityChecked = true;
    w.nav.StoreStep5Settings();
    EXPECT_EQ(w.globals.OutputURLDir, QStringLiteral("/media/usb/"));
    EXPECT_TRUE(w.globals.PreferYouTubeQuality);
}

// Starting a download run empties the previous run's file list and creates the download folder,
// which is tmp/downloads/ from the fixture.
TEST(NavigatorTest, DownloadStartEmptiesTheDownloadedFiles) {
    Wizard w(true);
    w.view.page = Page::TabSheetStep5;
    w.view.urlRows = 1;
    w.globals.DownloadedFiles = QStringList{"/old/run.mp4"};
    w.nav.ActionNextExecute();
    EXPECT_TRUE(w.globals.DownloadedFiles.isEmpty());
    EXPECT_TRUE(QDir(w.globals.OutputURLDir).exists());
}

TEST(NavigatorTest, ConvertDownloadedHandsTheFilesToTheInputList) {
    Wizard w(true);
    w.view.page = Page::TabSheetStep7;
    w.globals.DownloadedFiles = QStringList{"/d/a.mp4", "/d/b.flv"};
    w.nav.ButtonConvertDownloadedClick();
    EXPECT_EQ(w.handOver.addedFiles, w.globals.DownloadedFiles);
    EXPECT_EQ(w.view.shown, PageTextsFor(Page::TabSheetStep1, {kTitle, true, false}));
}

// Finish on Step4 empties the convert path's two lists and Finish on Step7 empties the download
// path's two lists. The same Wizard is reused, so the second part starts from the page the first
// part left.
TEST(NavigatorTest, FinishEmptiesBothListsOfItsPath) {
    Wizard w(true);
    w.view.page = Page::TabSheetStep4;
    w.view.inputRows = 2;
    w.view.convertingRows = 2;
    w.nav.ActionNextExecute();
    EXPECT_EQ(w.view.inputRows, 0);
    EXPECT_EQ(w.view.convertingRows, 0);

    w.view.page = Page::TabSheetStep7;
    w.view.urlRows = 2;
    w.view.urlDownloadRows = 2;
    w.nav.ActionNextExecute();
    EXPECT_EQ(w.view.urlRows, 0);
    EXPECT_EQ(w.view.urlDownloadRows, 0);
}

TEST(NavigatorTest, ConversionSummaryShowsTotalsAndErrors) {
    Wizard w(true);
    w.view.page = Page::TabSheetStep3;
    w.globals.ConvertTotal = 5;
    w.globals.ConvertSucceeded = 3;
    w.globals.ConvertErrors = QStringList{"a.avi: broken", "b.avi: broken"};
    w.nav.ShowConversionSummary();
    // The totals are total, succeeded and failed, with failed = 5 - 3 = 2. The error log is shown
    // only while there are errors.
    EXPECT_EQ(w.view.conversionTotals, (std::vector<int>{5, 3, 2}));
    EXPECT_TRUE(w.view.errorLogVisible);
    EXPECT_EQ(w.view.errorLog, w.globals.ConvertErrors);

    w.globals.ConvertErrors.clear();
    w.nav.ShowConversionSummary();
    EXPECT_FALSE(w.view.errorLogVisible);
}

TEST(NavigatorTest, ACancelledRunCountsItsStoppedFilesApartFromTheFailed) {
    Wizard w(true);
    w.view.page = Page::TabSheetStep3;
    // Three files: one finished, one failed with its own error, one stopped by the cancel.
    w.globals.ConvertTotal = 3;
    w.globals.ConvertSucceeded = 1;
    w.globals.ConvertCancelled = 1;
    w.nav.ShowConversionSummary();
    // Failures are total minus succeeded minus cancelled: 3 - 1 - 1 = 1.
    EXPECT_EQ(w.view.conversionTotals, (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(w.view.conversionCancelled, 1);
    // A count that cannot be (more stopped than not finished) never makes the failures negative.
    w.globals.ConvertCancelled = 5;
    w.nav.ShowConversionSummary();
    // With 5 cancelled, 3 - 1 - 5 would be negative, so failures drop to 0 and the cancelled count
    // is capped at 3 - 1 = 2.
    EXPECT_EQ(w.view.conversionTotals, (std::vector<int>{3, 1, 0}));
    EXPECT_EQ(w.view.conversionCancelled, 2);
}

// Files are taken on every page except the two where a run is in progress. Step4 first acts as
// Finish and Step7 empties its link list, then the files open Step1.
TEST(NavigatorTest, DroppedFilesOpenTheInputListUnlessARunIsGoing) {
    struct Case {
        Page from;
        bool taken;
        Page to;
        int inputRows, convertingRows, urlRows;  // after the drop; each list starts with 2 rows
    };
    // clang-format off
    const Case cases[] = {
        {Page::TabSheetMode,  true,  Page::TabSheetStep1, 2, 2, 2},
        {Page::TabSheetStep1, true,  Page::TabSheetStep1, 2, 2, 2},
        {Page::TabSheetStep2, true,  Page::TabSheetStep1, 2, 2, 2},
        {Page::TabSheetStep3, false, Page::TabSheetStep3, 2, 2, 2},  // converting
        {Page::TabSheetStep4, true,  Page::TabSheetStep1, 0, 0, 2},  // as Finish, then the files
        {Page::TabSheetStep5, true,  Page::TabSheetStep1, 2, 2, 2},
        {Page::TabSheetStep6, false, Page::TabSheetStep6, 2, 2, 2},  // downloading
        {Page::TabSheetStep7, true,  Page::TabSheetStep1, 2, 2, 0},
    };
    // clang-format on
    const QStringList files{"/v/a.mp4", "/v/b.mkv"};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from));
        Wizard w(true);
        w.view.page = c.from;
        w.nav.RefreshPage();
        // All three lists start at 2 rows after the refresh, so any clearing seen afterwards comes
        // from the drop itself.
        w.view.inputRows = w.view.convertingRows = w.view.urlRows = 2;
        EXPECT_EQ(w.nav.FilesDropped(files), c.taken);
        EXPECT_EQ(w.view.page, c.to);
        EXPECT_EQ(w.handOver.addedFiles, c.taken ? files : QStringList());
        EXPECT_EQ(w.view.inputRows, c.inputRows);
        EXPECT_EQ(w.view.convertingRows, c.convertingRows);
        EXPECT_EQ(w.view.urlRows, c.urlRows);
        if (c.taken) EXPECT_EQ(w.view.shown, PageTextsFor(Page::TabSheetStep1, {kTitle, true, false}));
    }
}

// Ending a download run opens Step7, empties both link lists and the stream addresses, and shows
// totals of count, succeeded and failed: 3 - 1 = 2.
TEST(NavigatorTest, DownloadSummaryResetsTheRunAndShowsTotals) {
    Wizard w(true);
    w.view.page = Page::TabSheetStep6;
    w.view.urlRows = 3;
    w.view.urlDownloadRows = 3;
    w.globals.DownloadCount = 3;
    w.globals.DownloadSucceeded = 1;
    w.globals.StreamDefault = QStringLiteral("http://x/default");
    w.globals.StreamSlots[4] = QStringLiteral("http://x/4");
    w.nav.ShowDownloadSummary();
    EXPECT_EQ(w.view.page, Page::TabSheetStep7);
    EXPECT_EQ(w.view.urlRows, 0);
    EXPECT_EQ(w.view.urlDownloadRows, 0);
    EXPECT_TRUE(w.view.downloadStatusReset);
    EXPECT_TRUE(w.globals.StreamDefault.isEmpty());
    EXPECT_TRUE(w.globals.StreamSlots[4].isEmpty());
    EXPECT_EQ(w.view.downloadTotals, (std::vector<int>{3, 1, 2}));
}

// The browser starts in the stored folder. The chosen folder gets a trailing "/" in both the view
// and globals, and a cancelled browse, with no result, changes nothing.
TEST(NavigatorTest, SelectDirStoresTheChosenFolderWithDelimiter) {
    Wizard w(true);
    w.globals.OutputFileDir = QStringLiteral("/start/");
    w.view.browseResult = QStringLiteral("/chosen/folder");
    w.nav.ButtonSelectDirClick();
    EXPECT_EQ(w.view.browsePrompt, QString::fromUtf8(texts::kSelectFolder));
    EXPECT_EQ(w.view.browseStart, QStringLiteral("/start/"));
    EXPECT_EQ(w.view.outputDirText, QStringLiteral("/chosen/folder/"));
    EXPECT_EQ(w.globals.OutputFileDir, QStringLiteral("/chosen/folder/"));

    w.view.browseResult.reset();  // cancelled
    w.nav.ButtonSelectDirClick();
    EXPECT_EQ(w.globals.OutputFileDir, QStringLiteral("/chosen/folder/"));
}

// Closing asks no question on any page, running or not. It stops in a fixed order: detach encoder
// events, stop the encoder, abort transfers, leave the clipboard chain, then save.
TEST(NavigatorTest, CloseStopsEverythingWithoutAQuestion) {
    for (Page page : {Page::TabSheetMode, Page::TabSheetStep3, Page::TabSheetStep6}) {
        Wizard w(true);
        w.view.page = page;
        EXPECT_TRUE(w.nav.FormCloseQuery());
        w.nav.FormClose();
        EXPECT_TRUE(w.view.questions.isEmpty());
        EXPECT_EQ(w.handOver.calls, (Calls{"DetachEncoderEvents", "StopEncoderAndWait", "AbortTransfers",
                                           "LeaveClipboardChain", "SaveSettingsAndPlacements"}));
        EXPECT_TRUE(w.view.errors.isEmpty());
    }
}

// A save failure during close is shown as an error instead of being dropped.
TEST(NavigatorTest, FailedSaveAtCloseIsShown) {
    Wizard w(true);
    w.handOver.saveError = QStringLiteral("Cannot write settings");
    EXPECT_TRUE(w.nav.FormCloseQuery());
    w.nav.FormClose();
    EXPECT_EQ(w.view.errors, QStringList{"Cannot write settings"});
}

// Each checkbox click writes straight to globals, in both directions, without waiting for a page
// change.
TEST(NavigatorTest, RunCheckBoxesStoreAtOnce) {
    Wizard w(true);
    w.nav.CheckBoxPlayASoundClick(true);
    w.nav.CheckBoxShutdownClick(true);
    EXPECT_TRUE(w.globals.PlayASoundWhenFinished);
    EXPECT_TRUE(w.globals.ShutDownWhenFinished);
    w.nav.CheckBoxShutdownClick(false);
    EXPECT_FALSE(w.globals.ShutDownWhenFinished);
}

// The folder opened is the stored output folder from globals, the one set by the fixture.
TEST(NavigatorTest, OpenFolderOpensTheOutputFolder) {
    Wizard w(true);
    w.nav.LabelOpenFolderClick();
    EXPECT_EQ(w.view.opened, QStringList{w.globals.OutputFileDir});
}

}  // namespace
}  // namespace wizard
