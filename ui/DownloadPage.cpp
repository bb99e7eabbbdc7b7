/*
 * The main window's link list and quality settings (Step5) and the download page (Step6) work
 * through this class. The constructor fills the std::function seams with the real dialogs and the
 * clipboard, then connects the page's actions and buttons to the handler methods; tests may
 * replace those seams. The download run drives Step6 through the DownloadView overrides, and
 * status texts are translated on their way to the screen. Updating yt-dlp runs on updater_. Its
 * result is posted back to the main dispatcher, and the alive_ flag stops that posted step from
 * using a page that has already been destroyed.
 */
#include "ui/DownloadPage.h"

#include <QCoreApplication>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "app/UtilFuncs.h"
#include "core/Dispatcher.h"
#include "download/LinkList.h"
#include "download/Quality.h"
#include "download/YtDlp.h"
#include "download/YtDlpKeeper.h"
#include "ui/Dialogs.h"
#include "ui/FormYouTubeHQ.h"
#include "ui/WizardPages.h"

namespace ui {

namespace {
// The texts of this file as the user reads them, translated in the context "DownloadPage".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(DownloadPage)
};
// The run's statuses are English (it compares them); a known one is shown translated, any other text (a
// reason with a file name in it) as it is.
QString ShownStatus(const QString& status) {
    // The status is used as the source text in the "DownloadStatus" context. Qt returns the text
    // unchanged when it has no translation for it, so a reason that contains a file name is shown
    // as it is.
    return QCoreApplication::translate("DownloadStatus", status.toUtf8().constData());
}

// Works on a copy and translates only the status column. A row too short to have that column
// passes through untouched.
QStringList Shown(QStringList columns) {
    if (columns.size() > download::colStatus)
        columns[download::colStatus] = ShownStatus(columns[download::colStatus]);
    return columns;
}

}  // namespace

TDownloadPage::TDownloadPage(TWizardPages& pages, QWidget* owner, app::TGlobalVars& globals)
    : QObject(owner), pages_(pages), owner_(owner), globals_(globals) {
    // True only when OK is pressed. Cancel, or closing the box, counts as a refusal.
    AskOkCancel = [this](const QString& text) {
        return MessageDialogEx(text, ApplicationTitle(), mtInformation, -1, {},
                               QMessageBox::Ok | QMessageBox::Cancel, owner_) == QMessageBox::Ok;
    };
    EditQualityOrder = [this](download::QualityOrder& order) { return ShowQualityDialog(owner_, order); };
    ChooseFolder = [this](QString& folder) {
        return BrowseForFolder(owner_, &folder, Tr::tr("Please select a folder"),
                               bifReturnOnlyFSDirs | bifNewDialogStyle);
    };
    // Reads the system clipboard each time it is called, so a paste always sees the current text.
    ClipboardText = [] { return QGuiApplication::clipboard()->text(); };

    connect(pages_.ActionURLPaste, &QAction::triggered, this, [this] { ActionURLPasteExecute(); });
    connect(pages_.ActionURLRemove, &QAction::triggered, this, [this] { ActionURLRemoveExecute(); });
    connect(pages_.ActionURLEmpty, &QAction::triggered, this, [this] { ActionURLEmptyExecute(); });
    connect(pages_.ActionURLSelect, &QAction::triggered, this, [this] { ActionURLSelectExecute(); });
    connect(pages_.ListViewInputURL, &QTreeWidget::itemDoubleClicked, this,
            [this] { ListViewInputURLDblClick(); });
    connect(pages_.ButtonYouTubeQualityConfig, &QPushButton::clicked, this,
            [this] { ButtonYouTubeQualityConfigClick(); });
    // Shows the outcome of an update as a plain information box over the owner window.
    ShowUpdateOutcome = [this](const QString& text) {
        MessageDialogEx(text, ApplicationTitle(), mtInformation, -1, {}, QMessageBox::Ok, owner_);
    };
    connect(pages_.ButtonUpdateDownloader, &QPushButton::clicked, this,
            [this] { ButtonUpdateDownloaderClick(); });
}

TDownloadPage::~TDownloadPage() {
    *alive_ = false;
    // Passed to UpdateKeptYtDlp as its cancel flag. The join below then waits for the worker to
    // return.
    updateCancel_ = true;
    if (updater_.joinable()) updater_.join();
}

void TDownloadPage::ButtonUpdateDownloaderClick() {
    // The thread stays joinable until the posted result joins it, so a second click during an
    // update does nothing.
    if (updater_.joinable()) return;
    pages_.ButtonUpdateDownloader->setEnabled(false);
    pages_.ButtonUpdateDownloader->setText(Tr::tr("Updating..."));
    // The URL and folder are read here on the main thread and captured by value, so the worker
    // never reads the globals.
    const QString url = download::YtDlpReleaseUrl(globals_.YtDlpReleaseURL, globals_.YtDlpChannel);
    const QString folder = globals_.YtDlpKeptFolder;
    updater_ = std::thread([this, url, folder, alive = alive_] {
        const download::YtDlpUpdateResult result = download::UpdateKeptYtDlp(url, folder, &updateCancel_);
        core::mainDispatcher().post([this, alive, result] {
            // The page is already destroyed, and its destructor has already joined the thread.
            if (!*alive) return;
            // The join happens on the main thread, after the worker has posted this step as its
            // last action. That makes updater_ unjoinable again, which allows the next update.
            updater_.join();
            pages_.ButtonUpdateDownloader->setText(Tr::tr("Update downloader"));
            pages_.ButtonUpdateDownloader->setEnabled(true);
            if (ShowUpdateOutcome)
                ShowUpdateOutcome(result.ok ? Tr::tr("yt-dlp %1 is ready for downloads.").arg(result.version)
                                            : Tr::tr("yt-dlp was not updated: %1").arg(result.error));
        });
    });
}

// ---- Step5 -------------------------------------------------------------------------------------------

void TDownloadPage::ActionURLPasteExecute() {
    const QString text = ClipboardText();
    // An empty clipboard adds nothing.
    if (text.isEmpty()) return;
    // The current links are passed in so AddLinks can check new lines against them. Only the list
    // it returns is appended, one row per link, at the end of the list.
    QStringList rows = Links();
    // Web links of any site: a media file downloads without yt-dlp, a page needs it (the run says so).
    const bool otherSites = true;
    const QStringList added =
        download::AddLinks(download::SplitPastedText(text), rows, AskOkCancel, otherSites);
    for (const QString& link : added)
        new QTreeWidgetItem(pages_.ListViewInputURL, {link});
}

void TDownloadPage::ActionURLRemoveExecute() {
    QTreeWidget* list = pages_.ListViewInputURL;
    QList<int> removed;
    // Rows are removed from the bottom up, so each index still to be visited stays valid. For the
    // same reason, removed holds its indexes in descending order.
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
        if (!list->topLevelItem(i)->isSelected()) continue;
        removed << i;
        delete list->takeTopLevelItem(i);
    }
    const int select = download::RowAfterRemove(removed, list->topLevelItemCount());
    // topLevelItem gives null for an index out of range, so an emptied list selects nothing.
    if (QTreeWidgetItem* item = list->topLevelItem(select)) {
        list->setCurrentItem(item);
        item->setSelected(true);
        list->scrollToItem(item);
    }
    list->setFocus();
}

void TDownloadPage::ActionURLEmptyExecute() {
    pages_.ListViewInputURL->clear();
}

void TDownloadPage::ActionURLSelectExecute() {
    QString folder = globals_.OutputURLDir;
    // Starts the browser at the stored output folder. Cancel leaves both the edit box and the
    // stored folder unchanged.
    if (!ChooseFolder(folder)) return;
    pages_.EditURLOutput->setText(app::AddTrailingBackslash(folder));
    // The stored folder is read back from the edit box, so it keeps the form shown there.
    globals_.OutputURLDir = pages_.EditURLOutput->text();
}

void TDownloadPage::ListViewInputURLDblClick() {
    const QList<QTreeWidgetItem*> selected = pages_.ListViewInputURL->selectedItems();
    // Only the first selected link is opened, whatever its row.
    if (!selected.isEmpty()) OpenInShell(selected.first()->text(0));
}

void TDownloadPage::ButtonYouTubeQualityConfigClick() {
    // A copy is edited, so cancelling the dialog leaves the stored order and the label as they
    // were.
    download::QualityOrder order = globals_.QualityOrder;
    if (!EditQualityOrder(order)) return;
    globals_.QualityOrder = order;
    pages_.LabelYouTubeQuality->setText(QualitySummaryText());
}

QString TDownloadPage::QualitySummaryText() const {
    return download::QualitySummary(pages_.CheckBoxYouTubeQuality->isChecked(), globals_.QualityOrder);
}

// ---- Step6: what the run shows ------------------------------------------------------------------------

QStringList TDownloadPage::Links() const {
    // Column 0 of each row, from top to bottom.
    QStringList links;
    for (int i = 0; i < pages_.ListViewInputURL->topLevelItemCount(); ++i)
        links << pages_.ListViewInputURL->topLevelItem(i)->text(0);
    return links;
}

void TDownloadPage::ClearDownloadRows() {
    pages_.ListViewURLDownload->clear();
}

void TDownloadPage::AddDownloadRow(const QStringList& columns) {
    new QTreeWidgetItem(pages_.ListViewURLDownload, Shown(columns));
}

void TDownloadPage::InsertDownloadRow(int row, const QStringList& columns) {
    pages_.ListViewURLDownload->insertTopLevelItem(row, new QTreeWidgetItem(Shown(columns)));
}

int TDownloadPage::DownloadRowCount() const {
    return pages_.ListViewURLDownload->topLevelItemCount();
}

QString TDownloadPage::DownloadRowText(int row, download::DownloadColumn column) const {
    const QTreeWidgetItem* item = pages_.ListViewURLDownload->topLevelItem(row);
    return item ? item->text(column) : QString();
}

void TDownloadPage::SetDownloadRowText(int row, download::DownloadColumn column, const QString& text) {
    if (QTreeWidgetItem* item = pages_.ListViewURLDownload->topLevelItem(row))
        item->setText(column, column == download::colStatus ? ShownStatus(text) : text);
}

void TDownloadPage::SetDownloadLabel(download::DownloadLabel label, const QString& text) {
    // Indexed by the label's enum value, so this order must follow download::DownloadLabel.
    QLabel* const labels[] = {pages_.LabelURLCurrentFile, pages_.LabelURLStatus,   pages_.LabelSpeed,
                              pages_.LabelURLElapsedTime, pages_.LabelURLTimeLeft, pages_.LabelQuality};
    const QString shown = label == download::lblStatus ? ShownStatus(text) : text;
    // Long names and reasons are shortened in their middle to the label's width; the tooltip holds them
    // whole.
    QLabel* l = labels[label];
    // The text is elided to the label's current width, so a label that has not been laid out yet
    // elides to whatever width it has at that moment.
    l->setText(l->fontMetrics().elidedText(shown, Qt::ElideMiddle, l->width()));
    l->setToolTip(shown);
}

void TDownloadPage::SetDownloadProgress(int percent) {
    pages_.ProgressBarDownload->setValue(percent);
    // The bar and its caption show the same number, for example 42 shows "42%".
    pages_.LabelProgressBarDownload->setText(QString::number(percent) + u'%');
}

void TDownloadPage::LogDownloadLine(const QString& line) {
    // With no handler set, log lines are dropped.
    if (OnLogLine) OnLogLine(line);
}

void TDownloadPage::DownloadRunEnded() {
    // With no handler set, the end of the run goes unnoticed here.
    if (OnRunEnded) OnRunEnded();
}

}  // namespace ui
