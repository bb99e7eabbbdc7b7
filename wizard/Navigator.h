#pragma once
// The wizard's page logic: RefreshPage, the Next, Back and Exit transitions with their checks, notices and
// confirmations, the Step5 settings, both summary pages and the close path. The window is reached only
// through WizardView; the conversion and download runs only through their halves of the hand-over.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "app/Globals.h"
#include "wizard/Page.h"
#include "wizard/WizardHandOver.h"
#include "wizard/WizardView.h"

namespace wizard {

// Texts the wizard shows in its message boxes.
namespace texts {
// The messages in English, as the page logic and its tests name them; shown translated (context "Navigator").
inline constexpr const char* kAddFiles =
    QT_TRANSLATE_NOOP("Navigator", "Please add the video files you want to convert");
inline constexpr const char* kFolderFailed = QT_TRANSLATE_NOOP(
    "Navigator", "Fail to create directory! Please check if output folder have the right format!");
inline constexpr const char* kPasteLinks =
    QT_TRANSLATE_NOOP("Navigator", "Please Copy & Paste the YouTube video links you want to download.");
inline constexpr const char* kNoDownloads =
    QT_TRANSLATE_NOOP("Navigator", "No file downloaded! Please try again.");
inline constexpr const char* kCancelAndGoBack =
    QT_TRANSLATE_NOOP("Navigator", "Are you sure to cancel and go back?");
inline constexpr const char* kCancel = QT_TRANSLATE_NOOP("Navigator", "Are you sure to cancel?");
inline constexpr const char* kQuit = QT_TRANSLATE_NOOP("Navigator", "Are you sure to quit now?");
inline constexpr const char* kCancelConversion =
    QT_TRANSLATE_NOOP("Navigator", "Do you really want to cancel the conversion?");
inline constexpr const char* kCancelDownloading =
    QT_TRANSLATE_NOOP("Navigator", "Do you really want to cancel the downloading?");
inline constexpr const char* kSelectFolder = QT_TRANSLATE_NOOP("Navigator", "Please select a folder");
}  // namespace texts

class Navigator {
public:
    // title: the application title (fills the welcome line).
    Navigator(app::TGlobalVars& globals, QString title, WizardView& view, ConversionHandOver& conversion,
              DownloadHandOver& download);

    void RefreshPage();
    void GoToStartPage();

    void ActionNextExecute();
    void ActionBackExecute();
    void ActionExitExecute();  // also Alt+F4

    void ButtonSelectDirClick();
    void ShowStep5Settings();
    void StoreStep5Settings();
    void CheckBoxPlayASoundClick(bool checked);
    void CheckBoxShutdownClick(bool checked);

    void ShowConversionSummary();
    void LabelOpenFolderClick();
    void ShowDownloadSummary();
    void ButtonConvertDownloadedClick();
    // Files dropped anywhere on the window: unless a conversion or download is running (false then, nothing
    // changes), the input list opens with them, after the finish steps of a summary page.
    bool FilesDropped(const QStringList& files);

    // Any close: detaches and stops the runs; the close is always allowed.
    bool FormCloseQuery();
    // Saves settings and placements; an error is shown and the close goes on.
    void FormClose();

    Page StartPage() const;

private:
    void NextFromMode();
    void NextFromStep1();
    void NextFromStep2();
    void NextFromStep5();
    void FinishConversion();
    void FinishDownload();
    void BackToStartEmptyingInputs();
    void BackToStartEmptyingLinks();
    void Show(Page page);

    app::TGlobalVars& globals_;
    QString title_;
    WizardView& view_;
    ConversionHandOver& conversion_;
    DownloadHandOver& download_;
};

}  // namespace wizard
