/*
 * Maps each wizard page to its prompt and to the caption and enabled state of its three buttons:
 * Back, Next and a closing button. It also picks the first page from whether downloading is on.
 * Prompts are translated through Tr here, while captions stay as the English constants below.
 */
#include "wizard/PageTable.h"

#include <QCoreApplication>

namespace wizard {

namespace {
// The texts of this file as the user reads them, translated in the context "PageTable".
struct Tr {
    // Q_DECLARE_TR_FUNCTIONS gives Tr a static tr() bound to its context, so prompts can be
    // translated without any QObject.
    Q_DECLARE_TR_FUNCTIONS(PageTable)
};
}  // namespace

namespace {

// Captions stay English here, where the page logic compares them; the window shows them translated in the
// context "PageButtons".
constexpr const char* kBack = QT_TRANSLATE_NOOP("PageButtons", "Back");
constexpr const char* kNext = QT_TRANSLATE_NOOP("PageButtons", "Next");
constexpr const char* kExit = QT_TRANSLATE_NOOP("PageButtons", "Exit");
constexpr const char* kCancel = QT_TRANSLATE_NOOP("PageButtons", "Cancel");
constexpr const char* kJoinNow = QT_TRANSLATE_NOOP("PageButtons", "Join Now");
constexpr const char* kConvert = QT_TRANSLATE_NOOP("PageButtons", "Convert");
constexpr const char* kFinish = QT_TRANSLATE_NOOP("PageButtons", "Finish");
constexpr const char* kDownload = QT_TRANSLATE_NOOP("PageButtons", "Download");
// On and Off wrap an English caption as an enabled or a disabled ButtonState.
ButtonState On(const char* caption) {
    return {QString::fromUtf8(caption), true};
}
ButtonState Off(const char* caption) {
    return {QString::fromUtf8(caption), false};
}

}  // namespace

// With downloading the wizard opens on the mode page; otherwise it starts directly at video
// selection.
Page StartPage(bool download) {
    return download ? Page::TabSheetMode : Page::TabSheetStep1;
}

PageTexts PageTextsFor(Page page, const PageTableEdition& edition) {
    switch (page) {
        case Page::TabSheetMode:
            return {Tr::tr("Welcome to %1! What do you want to do?").arg(edition.title), Off(kBack),
                    On(kNext), On(kExit)};
        case Page::TabSheetStep1:
            // Back is enabled only with downloading, because only then does the mode page come
            // before this one, as StartPage shows.
            return {Tr::tr("Select the videos you want to convert. Use \"Move Up\" and \"Move Down\" to "
                           "change the order."),
                    {QString::fromUtf8(kBack), edition.download},
                    On(kNext),
                    On(edition.download ? kCancel : kExit)};
        case Page::TabSheetStep2:
            // Next reads Join Now when merging and Convert otherwise.
            return {Tr::tr("Select an output mode and specify a path for the output files."), On(kBack),
                    On(edition.merge ? kJoinNow : kConvert), On(kCancel)};
        case Page::TabSheetStep3:
            // While converting only Cancel is enabled, as in the downloading page below.
            return {Tr::tr("Conversion information."), Off(kBack), Off(kNext), On(kCancel)};
        case Page::TabSheetStep4:
            return {Tr::tr("The conversion is finished."), Off(kBack), On(kFinish), On(kExit)};
        case Page::TabSheetStep5:
            return {Tr::tr("Copy a YouTube link from your browser address bar and Paste here"), On(kBack),
                    On(kDownload), On(kCancel)};
        case Page::TabSheetStep6:
            return {Tr::tr("Downloading information."), Off(kBack), Off(kNext), On(kCancel)};
        case Page::TabSheetStep7:
            return {Tr::tr("The downloading is finished."), Off(kBack), On(kFinish), On(kExit)};
    }
    // Reached only for a value outside the enum, and gives default-constructed texts.
    return {};
}

}  // namespace wizard
