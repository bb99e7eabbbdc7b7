/*
 * Drives the wizard's pages. Each Next, Back, Exit, drop and close handler reads the active page
 * from the view, checks what that page needs, asks for confirmation where the step throws work
 * away, then changes page and refreshes its texts. The user's choices are written into the shared
 * globals record, which later pages and both summaries read back. Conversion and download runs are
 * started, stopped and aborted only through the two hand-over objects. Most page changes go
 * through Show, which pairs SetActivePage with RefreshPage so the texts match the new page.
 */
#include "wizard/Navigator.h"

#include <algorithm>
#include <utility>

#include "app/UtilFuncs.h"
#include "wizard/OutputFolder.h"
#include "wizard/PageTable.h"

namespace wizard {

namespace {
// Translates in the context "Navigator", the same context the header's QT_TRANSLATE_NOOP marks on
// the texts, so the extracted translations are found.
QString Text(const char* text) {
    return QCoreApplication::translate("Navigator", text);
}
}  // namespace

Navigator::Navigator(app::TGlobalVars& globals, QString title, WizardView& view,
                     ConversionHandOver& conversion, DownloadHandOver& download)
    : globals_(globals),
      title_(std::move(title)),
      view_(view),
      conversion_(conversion),
      download_(download) {}

Page Navigator::StartPage() const {
    // Qualified because the member has the same name; unqualified lookup would find this member
    // instead of the free function.
    return wizard::StartPage(globals_.Download);
}

void Navigator::RefreshPage() {
    // The texts depend on the page and on the Download and Merge flags, so this runs again after
    // any page or mode change.
    view_.ShowPageTexts(PageTextsFor(view_.ActivePage(), {title_, globals_.Download, globals_.Merge}));
}

void Navigator::Show(Page page) {
    view_.SetActivePage(page);
    RefreshPage();
}

void Navigator::GoToStartPage() {
    Show(StartPage());
}

// ---- Next -------------------------------------------------------------------------------------------

void Navigator::ActionNextExecute() {
    switch (view_.ActivePage()) {
        case Page::TabSheetMode:
            return NextFromMode();
        case Page::TabSheetStep1:
            return NextFromStep1();
        case Page::TabSheetStep2:
            return NextFromStep2();
        case Page::TabSheetStep4:
            return FinishConversion();
        case Page::TabSheetStep5:
            return NextFromStep5();
        case Page::TabSheetStep7:
            return FinishDownload();
        // Step3 and Step6 are the pages of a running conversion or download.
        case Page::TabSheetStep3:
        case Page::TabSheetStep6:
            return;  // Next is disabled while a run is going
    }
}

void Navigator::NextFromMode() {
    if (view_.DownloadVideoSelected()) {
        // The Step5 fields are filled from the globals before the texts are refreshed; with
        // neither mode selected, nothing happens.
        view_.SetActivePage(Page::TabSheetStep5);
        ShowStep5Settings();
        RefreshPage();
    } else if (view_.ConvertVideoSelected()) {
        Show(Page::TabSheetStep1);
    }
}

void Navigator::NextFromStep1() {
    // Step2 is reached only with at least one input row; otherwise the page stays and a notice is
    // shown.
    if (view_.InputRowCount() < 1) {
        view_.Notice(Text(texts::kAddFiles));
        return;
    }
    Show(Page::TabSheetStep2);
    view_.ShowOutputChoice();
}

void Navigator::NextFromStep2() {
    // The choice is stored first, so the folder typed on Step2 is the one ForceFolder creates; if
    // creation fails, the choice stays stored and the page stays on Step2.
    view_.StoreOutputChoice();
    if (!ForceFolder(globals_.OutputFileDir)) {
        view_.Notice(Text(texts::kFolderFailed));
        return;
    }
    view_.ProcessPendingEvents();
    Show(Page::TabSheetStep3);
    // The run page's check boxes mirror the stored finish options; clicking them writes back
    // through CheckBoxPlayASoundClick and CheckBoxShutdownClick.
    view_.SetPlayASoundChecked(globals_.PlayASoundWhenFinished);
    view_.SetShutdownChecked(globals_.ShutDownWhenFinished);
    // The run is started last, after its page and options are in place.
    conversion_.PostConvertStart();
}

void Navigator::NextFromStep5() {
    // Settings are stored before the checks, so what the user typed survives a notice.
    StoreStep5Settings();
    if (view_.URLRowCount() < 1) {
        view_.Notice(Text(texts::kPasteLinks));
        return;
    }
    if (!ForceFolder(globals_.OutputURLDir)) {
        view_.Notice(Text(texts::kFolderFailed));
        return;
    }
    Show(Page::TabSheetStep6);
    // Emptied before each run, so ButtonConvertDownloadedClick later offers only this run's files.
    globals_.DownloadedFiles.clear();
    download_.StartDownloadRun();
}

void Navigator::FinishConversion() {
    // Finish on the summary empties both lists, so the next batch starts with nothing listed.
    view_.ClearInputList();
    view_.ClearConvertingList();
    GoToStartPage();
    RefreshPage();
}

void Navigator::FinishDownload() {
    view_.ClearURLList();
    view_.ClearURLDownloadList();
    GoToStartPage();
    RefreshPage();
}

// ---- Back and Exit ----------------------------------------------------------------------------------

void Navigator::BackToStartEmptyingInputs() {
    view_.ClearInputList();
    GoToStartPage();
    RefreshPage();
}

void Navigator::BackToStartEmptyingLinks() {
    view_.ClearURLList();
    GoToStartPage();
    RefreshPage();
}

void Navigator::ActionBackExecute() {
    switch (view_.ActivePage()) {
        case Page::TabSheetStep1:
            // Back is disabled here in convert-only editions: there is no page before Step1.
            if (!globals_.Download) return;
            if (view_.Confirm(Text(texts::kCancelAndGoBack))) BackToStartEmptyingInputs();
            return;
        case Page::TabSheetStep2:
            // Going back from Step2 keeps the input list.
            Show(Page::TabSheetStep1);
            return;
        case Page::TabSheetStep5:
            if (view_.Confirm(Text(texts::kCancelAndGoBack))) BackToStartEmptyingLinks();
            return;
        default:
            return;
    }
}

void Navigator::ActionExitExecute() {
    switch (view_.ActivePage()) {
        case Page::TabSheetStep1:
            // With downloads, Step1 is not the start page and Exit returns to the mode page;
            // without them, Step1 is the start page and Exit closes the window.
            if (globals_.Download) {
                if (view_.Confirm(Text(texts::kCancel))) BackToStartEmptyingInputs();
            } else if (view_.Confirm(Text(texts::kQuit))) {
                view_.CloseWindow();
            }
            return;
        case Page::TabSheetStep2:
            if (view_.Confirm(Text(texts::kCancel))) BackToStartEmptyingInputs();
            return;
        case Page::TabSheetStep3:
            // The page stays: the end of the run leads to the summary.
            if (view_.Confirm(Text(texts::kCancelConversion))) {
                // Waits for the encoder to stop before the texts are refreshed.
                conversion_.StopEncoderAndWait();
                RefreshPage();
            }
            return;
        case Page::TabSheetStep5:
            if (view_.Confirm(Text(texts::kCancel))) BackToStartEmptyingLinks();
            return;
        case Page::TabSheetStep6:
            // The aborted transfer ends the run, which shows the summary.
            if (view_.Confirm(Text(texts::kCancelDownloading))) download_.AbortTransfers();
            return;
        case Page::TabSheetMode:
        case Page::TabSheetStep4:
        case Page::TabSheetStep7:
            if (view_.Confirm(Text(texts::kQuit))) view_.CloseWindow();
            return;
    }
}

// ---- Folders and settings of the pages --------------------------------------------------------------

void Navigator::ButtonSelectDirClick() {
    const auto folder = view_.BrowseForFolder(Text(texts::kSelectFolder), globals_.OutputFileDir);
    // A cancelled dialog (no value) or an empty pick keeps the present folder.
    if (!folder || folder->isEmpty()) return;
    view_.SetOutputDirText(app::AddTrailingBackslash(*folder));
    // The global is read back from the view, so both hold the same text with its trailing
    // separator.
    globals_.OutputFileDir = view_.OutputDirText();
}

void Navigator::ShowStep5Settings() {
    view_.SetURLOutputText(globals_.OutputURLDir);
    view_.SetYouTubeQualityChecked(globals_.PreferYouTubeQuality);
    // The quality settings can be changed only while the preference is checked.
    view_.SetYouTubeQualityConfigEnabled(globals_.PreferYouTubeQuality);
    view_.SetYouTubeQualityText(download_.QualitySummaryText(globals_.PreferYouTubeQuality));
}

void Navigator::StoreStep5Settings() {
    // The separator is added here so later folder + name joins form a valid path.
    globals_.OutputURLDir = app::AddTrailingBackslash(view_.URLOutputText());
    globals_.PreferYouTubeQuality = view_.YouTubeQualityChecked();
}

void Navigator::CheckBoxPlayASoundClick(bool checked) {
    globals_.PlayASoundWhenFinished = checked;
}

void Navigator::CheckBoxShutdownClick(bool checked) {
    globals_.ShutDownWhenFinished = checked;
}

// ---- Summaries --------------------------------------------------------------------------------------

void Navigator::ShowConversionSummary() {
    view_.SetActivePage(Page::TabSheetStep4);
    view_.ShowErrorLog(globals_.ConvertErrors);
    RefreshPage();
    // Files a cancel stopped are counted apart from those that failed.
    const int cancelled =
        std::clamp(globals_.ConvertCancelled, 0, globals_.ConvertTotal - globals_.ConvertSucceeded);
    view_.SetConversionTotals(globals_.ConvertTotal, globals_.ConvertSucceeded,
                              globals_.ConvertTotal - globals_.ConvertSucceeded - cancelled, cancelled);
}

void Navigator::LabelOpenFolderClick() {
    view_.OpenInShell(globals_.OutputFileDir);
}

void Navigator::ShowDownloadSummary() {
    // Unlike the conversion summary, the link lists and stream slots are emptied before this
    // summary shows.
    view_.ClearURLList();
    view_.ClearURLDownloadList();
    globals_.ClearStreamSlots();
    view_.ResetDownloadStatus();
    Show(Page::TabSheetStep7);
    // Failed is derived as count minus succeeded.
    view_.SetDownloadTotals(globals_.DownloadCount, globals_.DownloadSucceeded,
                            globals_.DownloadCount - globals_.DownloadSucceeded);
}

bool Navigator::FilesDropped(const QStringList& files) {
    switch (view_.ActivePage()) {
        case Page::TabSheetStep3:
        case Page::TabSheetStep6:
            return false;  // the run's pages stay until it ends
        case Page::TabSheetStep4:
            // As Finish: the finished batch leaves the lists first.
            view_.ClearInputList();
            view_.ClearConvertingList();
            break;
        case Page::TabSheetStep7:
            view_.ClearURLList();
            view_.ClearURLDownloadList();
            break;
        default:
            break;
    }
    // Show runs only when the page changes, so Step1 is not refreshed twice.
    if (view_.ActivePage() != Page::TabSheetStep1) Show(Page::TabSheetStep1);
    view_.AddInputFiles(files);
    return true;
}

void Navigator::ButtonConvertDownloadedClick() {
    // Needs at least one file from the last download run.
    if (globals_.DownloadedFiles.isEmpty()) {
        view_.Notice(Text(texts::kNoDownloads));
        return;
    }
    Show(Page::TabSheetStep1);
    view_.AddInputFiles(globals_.DownloadedFiles);
}

// ---- Close ------------------------------------------------------------------------------------------

bool Navigator::FormCloseQuery() {
    // The encoder's events are detached before it is stopped, so the stop is not reported back to
    // the pages while the window closes.
    conversion_.DetachEncoderEvents();
    conversion_.StopEncoderAndWait();
    download_.AbortTransfers();
    view_.LeaveClipboardChain();
    return true;
}

void Navigator::FormClose() {
    const QString error = view_.SaveSettingsAndPlacements();
    // A save error is shown, but the close goes on.
    if (!error.isEmpty()) view_.ShowError(error);
}

}  // namespace wizard
