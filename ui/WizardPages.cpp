/*
 * Builds the controls of the wizard's seven pages on page widgets the caller supplies, placing
 * each child at fixed pixel coordinates inside a 540-pixel-wide page. The constructor runs
 * BuildStep1 to BuildStep7 in order. Steps 1 and 5 also create QActions owned by actionOwner;
 * their buttons and popup menus trigger those actions and copy their enabled state. The two input
 * lists' row and selection signals drive UpdateInputActions and UpdateURLActions. Those
 * connections are kept in listWatch_ so that Detach can cut them before the lists are destroyed.
 */
#include "ui/WizardPages.h"

#include <QCoreApplication>

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextOption>
#include <QTreeWidget>

#include "app/Globals.h"
#include "ui/ClickableLabel.h"
#include "ui/InputGrid.h"
#include "wizard/InputList.h"

namespace ui {

namespace {
// The texts of this file as the user reads them, translated in the context "WizardPages".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(WizardPages)
};
}  // namespace

namespace {

// Every page is 540 x 420 (the page control's client area).
constexpr int kPageWidth = 540;
// NewButton gives this height to every button; ButtonConvertDownloaded is raised to 32 afterwards.
constexpr int kButtonHeight = 26;
// Room above the first control of a page: the dark skin's title line reaches a few pixels into the page area.
constexpr int kTopMargin = 6;

// Returns the same pointer it was given, so a widget can be created, named and stored in one
// expression.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// With w > 0 the label gets that fixed width and the height its size hint asks for, which leaves
// room for a longer value later. With w left at 0 the label is sized to its current text only, so
// a later, longer text needs another adjustSize.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 0) {
    auto* label = Named(new QLabel(text, parent), name);
    label->move(x, y);
    if (w > 0)
        label->resize(w, label->sizeHint().height());
    else
        label->adjustSize();
    return label;
}

// A fixed caption that nothing changes later: it gets no object name and its callers do not keep
// the pointer.
QLabel* TitleLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// Gives the button a fixed geometry with the shared kButtonHeight.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setGeometry(x, y, w, kButtonHeight);
    return button;
}

// NewAction makes the shortcut work on the whole window; a caller that wants a narrower scope sets
// another context afterwards, as BuildStep1 does.
QAction* NewAction(QObject* parent, const char* name, const QString& caption,
                   const QKeySequence& shortcut = QKeySequence()) {
    auto* action = Named(new QAction(caption, parent), name);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

// A button that stands for an action: it runs the action and follows its enabled state.
void Bind(QPushButton* button, QAction* action) {
    // A click triggers the action, so the action's triggered handlers do the work and the button
    // holds no logic of its own.
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
    // changed fires only on later changes, so the button copies the action's current state once
    // here.
    button->setEnabled(action->isEnabled());
}

// A report-style list: read-only, whole rows selected, no root decoration.
QTreeWidget* NewReportList(QWidget* parent, const char* name, const QStringList& columns,
                           const QList<int>& widths) {
    // widths may have fewer entries than columns; only the listed columns get a width and the rest
    // keep the default.
    auto* list = Named(new QTreeWidget(parent), name);
    list->setColumnCount(columns.size());
    list->setHeaderLabels(columns);
    for (int i = 0; i < widths.size(); ++i)
        list->setColumnWidth(i, widths[i]);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With stretch off, the last column keeps its given width and a wider total scrolls sideways;
    // the one-column link list turns stretch back on.
    list->header()->setStretchLastSection(false);
    return list;
}

// A status line: title at the left, value beside it, "..." at first.
QLabel* StatusRow(QWidget* group, const char* titleName, const QString& title, const char* valueName, int y,
                  QLabel** titleOut = nullptr) {
    // Every value label starts 170 pixels from the group's left edge, 350 wide, so the rows line
    // up whatever the title's length.
    QLabel* t = NewLabel(group, titleName, title, 14, y);
    if (titleOut) *titleOut = t;
    QLabel* value = NewLabel(group, valueName, QStringLiteral("..."), 170, y, 350);
    // Plain text, so a file name that holds characters such as < or & shows as written and is not
    // taken for rich text.
    value->setTextFormat(Qt::PlainText);
    return value;
}

// The download list keeps all six columns, but the page is narrow: Name gives up width (down to about 160
// pixels) and Status what the three figures need, so that Status, Size, Speed and Progress are in sight
// without scrolling; URL lies beyond them.
void FitDownloadColumns(QTreeWidget* list) {
    // kNameMin is the least width Name keeps, kStatusMax the most width Status takes, and kPadding
    // the room added around each measured text.
    constexpr int kNameMin = 160, kStatusMax = 250, kPadding = 16;
    const QFontMetrics rows = list->fontMetrics();
    const QFontMetrics header(list->header()->font());
    // A column needs the wider of its title in the header's font and its widest expected cell in
    // the rows' font, plus kPadding.
    const auto need = [&](const QString& title, const QString& widest) {
        return std::max(header.horizontalAdvance(title), rows.horizontalAdvance(widest)) + kPadding;
    };
    // The sample strings stand for the widest values those columns are expected to show.
    const int size = need(Tr::tr("Size"), QStringLiteral("999.99MB"));
    const int speed = need(Tr::tr("Speed"), QStringLiteral("9999.99 KB/s"));
    const int progress = need(Tr::tr("Progress"), QStringLiteral("100%"));
    // The room the rows have when the vertical scroll bar shows.
    const int room = list->width() - 2 * list->frameWidth() -
                     list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // Status gets what is left after the minimum Name and the three figures, held between 100 and
    // kStatusMax. Example: with room 520 and figures of 70, 90 and 75, 520 - 160 - 235 = 125, so
    // Status is 125. With room 700 the result of 305 is cut to 250.
    const int status = std::clamp(room - kNameMin - size - speed - progress, 100, kStatusMax);
    // Name takes the rest but never less than kNameMin. With room 700 that is 700 - 250 - 235 =
    // 215. When the other columns already fill the room, Name stays at 160 and the columns run
    // past the visible width.
    const int name = std::max(kNameMin, room - status - size - speed - progress);
    const int widths[] = {name, status, size, speed, progress};
    // Only the first five columns are set; URL keeps the 600 pixels NewReportList gave it and sits
    // to the right of the visible area.
    for (int column = 0; column < 5; ++column)
        list->setColumnWidth(column, widths[column]);
}

// Takes the font by value and returns the bold copy; the label's text then gets wider, so callers
// run adjustSize after setFont.
QFont Bold(QFont f) {
    f.setBold(true);
    return f;
}

}  // namespace

// actionOwner is the QObject parent, so this object is deleted with it. Steps 1 and 5 also get
// actionOwner as the parent of their actions.
TWizardPages::TWizardPages(const PageWidgets& pages, QWidget* actionOwner) : QObject(actionOwner) {
    BuildStep1(pages.step1, actionOwner);
    BuildStep2(pages.step2);
    BuildStep3(pages.step3);
    BuildStep4(pages.step4);
    BuildStep5(pages.step5, actionOwner);
    BuildStep6(pages.step6);
    BuildStep7(pages.step7);
}

void TWizardPages::BuildStep1(QWidget* page, QWidget* actionOwner) {
    // The input grid: one 90-pixel slide per file; the list's hidden columns hold facts for the job builder.
    InputList = new wizard::InputListModel(this);
    // The grid shows InputList, which this object owns as its QObject parent.
    NextGrid = Named(new TInputGrid(InputList, page), "NextGrid");
    NextGrid->setTabKeyNavigation(false);  // Tab leaves the list for the buttons instead of walking its cells
    // The grid runs from y 6 down to y 378, leaving 8 pixels above the button row at y 386.
    NextGrid->setGeometry(0, kTopMargin, kPageWidth, 378 - kTopMargin);

    ActionAdd =
        NewAction(actionOwner, "ActionAdd", Tr::tr("&Add Video..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    ActionDelete = NewAction(actionOwner, "ActionDelete", Tr::tr("&Delete"), QKeySequence(Qt::Key_Delete));
    ActionClear =
        NewAction(actionOwner, "ActionClear", Tr::tr("&Clear"), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    ActionMoveUp = NewAction(actionOwner, "ActionMoveUp", Tr::tr("&Move Up"));
    ActionMoveDown = NewAction(actionOwner, "ActionMoveDown", Tr::tr("M&ove Down"));
    ActionPlay = NewAction(actionOwner, "ActionPlay", Tr::tr("&Play"), QKeySequence(Qt::CTRL | Qt::Key_P));
    // The shortcuts act only while Step1 is shown.
    for (QAction* a : {ActionAdd, ActionDelete, ActionClear, ActionMoveUp, ActionMoveDown, ActionPlay}) {
        // This replaces the window-wide context that NewAction set. Together with addAction on the
        // page, the keys fire only while focus is inside Step1's page, so Delete or Ctrl+P on
        // another page reach that page's own controls.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        page->addAction(a);
    }

    // The menu is a child of the grid, so it is deleted with the grid. It holds the same action
    // objects as the buttons, so their enabled states match.
    PopupMenuNextGrid = Named(new QMenu(NextGrid), "PopupMenuNextGrid");
    PopupMenuNextGrid->addActions({ActionAdd, ActionDelete, ActionClear});
    PopupMenuNextGrid->addSeparator();
    PopupMenuNextGrid->addActions({ActionMoveUp, ActionMoveDown});
    PopupMenuNextGrid->addSeparator();
    PopupMenuNextGrid->addAction(ActionPlay);
    NextGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // customContextMenuRequested gives the point in the viewport's coordinates for a scroll area,
    // so the viewport maps it to the screen.
    connect(NextGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenuNextGrid->popup(NextGrid->viewport()->mapToGlobal(at)); });

    const int y = 386;
    // Six buttons with 8-pixel gaps fill the page exactly: Add spans 0 to 100, Delete 108 to 188,
    // and so on up to Play, which spans 460 to 540.
    ButtonAdd = NewButton(page, "ButtonAdd", Tr::tr("&Add Video..."), 0, y, 100);
    ButtonDelete = NewButton(page, "ButtonDelete", Tr::tr("&Delete"), 108, y, 80);
    ButtonClear = NewButton(page, "ButtonClear", Tr::tr("&Clear"), 196, y, 80);
    ButtonMoveUp = NewButton(page, "ButtonMoveUp", Tr::tr("&Move Up"), 284, y, 80);
    ButtonMoveDown = NewButton(page, "ButtonMoveDown", Tr::tr("M&ove Down"), 372, y, 80);
    ButtonPlay = NewButton(page, "ButtonPlay", Tr::tr("&Play"), 460, y, 80);
    Bind(ButtonAdd, ActionAdd);
    Bind(ButtonDelete, ActionDelete);
    Bind(ButtonClear, ActionClear);
    Bind(ButtonMoveUp, ActionMoveUp);
    Bind(ButtonMoveDown, ActionMoveDown);
    Bind(ButtonPlay, ActionPlay);

    // The connections are kept so that Detach can break them; the lambda and the slot would
    // otherwise still run while the grid is being torn down.
    listWatch_.push_back(connect(NextGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                 &TWizardPages::UpdateInputActions));
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        listWatch_.push_back(connect(NextGrid->model(), signal, this, &TWizardPages::UpdateInputActions));
    }
    listWatch_.push_back(
        connect(NextGrid->model(), &QAbstractItemModel::modelReset, this, &TWizardPages::UpdateInputActions));
    listWatch_.push_back(
        connect(NextGrid->model(), &QAbstractItemModel::rowsMoved, this, &TWizardPages::UpdateInputActions));
    // One call at build time makes the actions match the empty list before any list signal
    // arrives.
    UpdateInputActions();
}

// wizard::InputActionStatesFor decides from the row count and the selected row, and this method
// only copies its answers. ActionAdd is never changed here, so it stays enabled.
void TWizardPages::UpdateInputActions() {
    const wizard::InputActionStates s =
        wizard::InputActionStatesFor(NextGrid->rowCount(), NextGrid->SelectedRow());
    ActionDelete->setEnabled(s.Delete);
    ActionClear->setEnabled(s.Clear);
    ActionMoveUp->setEnabled(s.MoveUp);
    ActionMoveDown->setEnabled(s.MoveDown);
    ActionPlay->setEnabled(s.Play);
}

void TWizardPages::BuildStep2(QWidget* page) {
    LabelOutputDir = NewLabel(page, "LabelOutputDir", Tr::tr("Output directory:"), 18, 22);
    EditOutputDir = Named(new QLineEdit(page), "EditOutputDir");
    EditOutputDir->setGeometry(18, 44, 404, 26);
    ButtonSelectDir = NewButton(page, "ButtonSelectDir", Tr::tr("Select..."), 430, 44, 92);
    LabelSimultaneous = NewLabel(page, "LabelSimultaneous", Tr::tr("&Simultaneous conversions:"), 18, 80);
    ComboBoxSimultaneous = Named(new QComboBox(page), "ComboBoxSimultaneous");
    ComboBoxSimultaneous->addItem(Tr::tr("Automatic"));
    // Index 0 is Automatic and index n stands for n conversions, up to
    // app::kMaxSimultaneousConversions.
    for (int n = 1; n <= app::kMaxSimultaneousConversions; ++n)
        ComboBoxSimultaneous->addItem(QString::number(n));
    ComboBoxSimultaneous->setToolTip(
        Tr::tr("How many files are converted at the same time. Automatic uses every core of the "
               "computer as far as its memory allows."));
    // The combo is sized before it is moved, so the height used to centre it is its own.
    ComboBoxSimultaneous->adjustSize();
    // The combo sits 8 pixels right of the label and is centred on it vertically. Example: a label
    // 16 high at y 80 and a combo 24 high give 80 + (16 - 24) / 2 = 76.
    ComboBoxSimultaneous->move(
        LabelSimultaneous->x() + LabelSimultaneous->width() + 8,
        LabelSimultaneous->y() + (LabelSimultaneous->height() - ComboBoxSimultaneous->height()) / 2);
    // With the buddy set, the & in the label's text (Alt+S) moves focus to the combo box.
    LabelSimultaneous->setBuddy(ComboBoxSimultaneous);
    LabelConvertTo = NewLabel(page, "LabelConvertTo", Tr::tr("Convert to:"), 18, 104);
    LabelConvertTo->setFont(Bold(LabelConvertTo->font()));
    // Resizes the label again because bold text is wider than the text it was first sized for.
    LabelConvertTo->adjustSize();
}

void TWizardPages::BuildStep3(QWidget* page) {
    ListViewConverting = NewReportList(
        page, "ListViewConverting",
        {Tr::tr("Name"), Tr::tr("Duration"), Tr::tr("Status"), Tr::tr("Progress"), Tr::tr("Path")},
        {160, 80, 90, 70, 130});
    ListViewConverting->setGeometry(0, kTopMargin, kPageWidth, 136 - kTopMargin);
    // A whole duration text fits in its column in the window's font.
    const int durationWidth =
        ListViewConverting->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 16;
    // 80 is the width NewReportList gave the duration column. The name column gives up the
    // difference but keeps at least 100 pixels. Example: a durationWidth of 96 gives Name max(100,
    // 160 - 16) = 144 and Duration 96, so the total width stays the same.
    if (durationWidth > 80) {  // the name column gives up what the duration needs
        ListViewConverting->setColumnWidth(0, std::max(100, 160 - (durationWidth - 80)));
        ListViewConverting->setColumnWidth(1, durationWidth);
    }

    GroupBoxStatus = Named(new QGroupBox(Tr::tr("Status"), page), "GroupBoxStatus");
    GroupBoxStatus->setGeometry(0, 142, kPageWidth, 148);
    // The status rows are 22 pixels apart (24, 46, 68, 90). Their title labels are also stored, so
    // they can be reached later.
    LabelCurrentFile = StatusRow(GroupBoxStatus, "LabelCurrentFileTitle", Tr::tr("Current file:"),
                                 "LabelCurrentFile", 24, &LabelCurrentFileTitle);
    LabelEstimated = StatusRow(GroupBoxStatus, "LabelEstimatedTitle", Tr::tr("Estimated overall time:"),
                               "LabelEstimated", 46, &LabelEstimatedTitle);
    LabelElapsed = StatusRow(GroupBoxStatus, "LabelElapsedTitle", Tr::tr("Elapsed time:"), "LabelElapsed", 68,
                             &LabelElapsedTitle);
    LabelTimeLeft = StatusRow(GroupBoxStatus, "LabelTimeLeftTitle", Tr::tr("Time left:"), "LabelTimeLeft", 90,
                              &LabelTimeLeftTitle);
    LabelProgressTitle = NewLabel(GroupBoxStatus, "LabelProgressTitle", Tr::tr("Overall Progress:"), 14, 116);
    ProgressBar = Named(new QProgressBar(GroupBoxStatus), "ProgressBar");
    // The range is 0 to 100, so the value is a percentage. The bar's own text is hidden, and
    // LabelProgress beside it shows the figure.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setGeometry(170, 114, 300, 20);
    LabelProgress = NewLabel(GroupBoxStatus, "LabelProgress", QStringLiteral("0%"), 480, 116, 50);

    GroupBoxPostOptions = Named(new QGroupBox(Tr::tr("Post-Progress Options"), page), "GroupBoxPostOptions");
    GroupBoxPostOptions->setGeometry(0, 296, kPageWidth, 94);
    CheckBoxPlayASound =
        Named(new QCheckBox(Tr::tr("&Play a sound when conversion is finished"), GroupBoxPostOptions),
              "CheckBoxPlayASound");
    // Each check box is moved first and then sized to its text; the boxes are 22 pixels apart
    // inside the group.
    CheckBoxPlayASound->move(14, 22);
    CheckBoxPlayASound->adjustSize();
    CheckBoxShutdown = Named(
        new QCheckBox(Tr::tr("&Shut down the computer after all tasks are finished"), GroupBoxPostOptions),
        "CheckBoxShutdown");
    CheckBoxShutdown->move(14, 44);
    CheckBoxShutdown->adjustSize();
    // Stored for both runs: a desktop notification when a run ends while the user works elsewhere.
    CheckBoxNotify =
        Named(new QCheckBox(Tr::tr("Show a desktop no&tification when finished"), GroupBoxPostOptions),
              "CheckBoxNotify");
    CheckBoxNotify->move(14, 66);
    CheckBoxNotify->adjustSize();

    // The check box sits on the page itself, below the post-options group, not inside it.
    CheckBoxPreview = Named(new QCheckBox(Tr::tr("P&review"), page), "CheckBoxPreview");
    CheckBoxPreview->move(4, 396);
    CheckBoxPreview->adjustSize();
}

// The summary block both finish pages show: a bold heading, the three counts and the "Open folder" link.
void TWizardPages::BuildSummaryBlock(QWidget* page, const SummaryNames& names, QLabel*& summary,
                                     QLabel*& total, QLabel*& succeeded, QLabel*& failed,
                                     ClickableLabel*& openFolder) {
    // The reference parameters let one block fill the members of either finish page; each caller
    // passes its own object names.
    summary = NewLabel(page, names.summary, Tr::tr("Summary"), 20, 80);
    summary->setFont(Bold(summary->font()));
    summary->adjustSize();
    // The row titles are fixed captions; only the value labels beside them are kept.
    TitleLabel(page, Tr::tr("Total files:"), 40, 104);
    TitleLabel(page, Tr::tr("Successed:"), 40, 126);
    TitleLabel(page, Tr::tr("Failed:"), 40, 148);
    // The counts start at "0" with a fixed 100-pixel width, so larger numbers fit without
    // resizing.
    total = NewLabel(page, names.total, QStringLiteral("0"), 150, 104, 100);
    succeeded = NewLabel(page, names.succeeded, QStringLiteral("0"), 150, 126, 100);
    failed = NewLabel(page, names.failed, QStringLiteral("0"), 150, 148, 100);

    openFolder = Named(new ClickableLabel(page), names.openFolder);
    openFolder->setText(Tr::tr("Open folder"));
    openFolder->ShowAsLink();
    openFolder->move(20, 194);
    openFolder->adjustSize();
}

void TWizardPages::BuildStep4(QWidget* page) {
    BuildSummaryBlock(page,
                      {"LabelFinishSummary", "LabelFinishTotalFiles", "LabelFinishSuccessed",
                       "LabelFinishFailed", "LabelOpenFolder"},
                      LabelFinishSummary, LabelFinishTotalFiles, LabelFinishSuccessed, LabelFinishFailed,
                      LabelOpenFolder);
    // The cancelled row sits at y 170, right under Failed at 148, and is built hidden like the
    // error log.
    LabelFinishCancelledTitle = NewLabel(page, "LabelFinishCancelledTitle", Tr::tr("Cancelled:"), 40, 170);
    LabelFinishCancelled = NewLabel(page, "LabelFinishCancelled", QStringLiteral("0"), 150, 170, 100);
    LabelFinishCancelledTitle->hide();
    LabelFinishCancelled->hide();

    MemoErrorLog = Named(new QPlainTextEdit(page), "MemoErrorLog");
    MemoErrorLog->setReadOnly(true);
    // Long messages wrap at the box's edge (at a blank where there is one): the page is narrow and a
    // sideways scroll hides the end of every line.
    MemoErrorLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks at a blank where one exists and anywhere otherwise, so a long path without spaces
    // still wraps.
    MemoErrorLog->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    MemoErrorLog->setGeometry(20, 214, kPageWidth - 40, 196);
    // The log starts hidden at 20 to 520 across and 214 to 410 down, under the summary block.
    MemoErrorLog->hide();
}

void TWizardPages::BuildStep5(QWidget* page, QWidget* actionOwner) {
    GroupBoxInputURLs = Named(new QGroupBox(Tr::tr(" Input URLs "), page), "GroupBoxInputURLs");
    GroupBoxInputURLs->setGeometry(0, kTopMargin, kPageWidth, 216 - kTopMargin);
    ListViewInputURL = NewReportList(GroupBoxInputURLs, "ListViewInputURL", {Tr::tr("Videos")}, {390});
    ListViewInputURL->setHeaderHidden(true);
    // With the header hidden and one column, stretch makes the column fill the list's width.
    ListViewInputURL->header()->setStretchLastSection(true);
    // ExtendedSelection lets one Remove take several links at once.
    ListViewInputURL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewInputURL->setGeometry(12, 24, 400, 180);

    // These actions keep NewAction's window-wide context and have no shortcut; Paste gets Ctrl+V
    // only through the menu's own action below.
    ActionURLPaste = NewAction(actionOwner, "ActionURLPaste", Tr::tr("&Paste"));
    ActionURLRemove = NewAction(actionOwner, "ActionURLRemove", Tr::tr("&Remove"));
    ActionURLEmpty = NewAction(actionOwner, "ActionURLEmpty", Tr::tr("&Empty"));
    ActionURLSelect = NewAction(actionOwner, "ActionURLSelect", Tr::tr("Select..."));
    ButtonURLPaste = NewButton(GroupBoxInputURLs, "ButtonURLPaste", Tr::tr("&Paste"), 422, 24, 104);
    ButtonURLRemove = NewButton(GroupBoxInputURLs, "ButtonURLRemove", Tr::tr("&Remove"), 422, 58, 104);
    ButtonURLEmpty = NewButton(GroupBoxInputURLs, "ButtonURLEmpty", Tr::tr("&Empty"), 422, 92, 104);
    Bind(ButtonURLPaste, ActionURLPaste);
    Bind(ButtonURLRemove, ActionURLRemove);
    Bind(ButtonURLEmpty, ActionURLEmpty);

    // The list's menu: Paste with Ctrl+V, and Remove.
    PopupMenuListViewURL = Named(new QMenu(ListViewInputURL), "PopupMenuListViewURL");
    // A separate menu action carries Ctrl+V, limited to Step5's page by its context and by
    // addAction, and it forwards to ActionURLPaste.
    QAction* menuPaste = Named(PopupMenuListViewURL->addAction(Tr::tr("&Paste")), "MenuPaste");
    menuPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    menuPaste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    page->addAction(menuPaste);
    connect(menuPaste, &QAction::triggered, ActionURLPaste, &QAction::trigger);
    // The menu items copy the enabled state of the actions they forward to. Because these
    // connections exist before UpdateURLActions(true) at the end, that first call already disables
    // both items.
    connect(ActionURLPaste, &QAction::changed, menuPaste,
            [this, menuPaste] { menuPaste->setEnabled(ActionURLPaste->isEnabled()); });
    QAction* menuDelete = Named(PopupMenuListViewURL->addAction(Tr::tr("&Remove")), "MenuDelete");
    connect(menuDelete, &QAction::triggered, ActionURLRemove, &QAction::trigger);
    connect(ActionURLRemove, &QAction::changed, menuDelete,
            [this, menuDelete] { menuDelete->setEnabled(ActionURLRemove->isEnabled()); });
    ListViewInputURL->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListViewInputURL, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenuListViewURL->popup(ListViewInputURL->viewport()->mapToGlobal(at));
    });

    GroupBoxSetup = Named(new QGroupBox(Tr::tr(" Setup "), page), "GroupBoxSetup");
    GroupBoxSetup->setGeometry(0, 224, kPageWidth, 68);
    TitleLabel(GroupBoxSetup, Tr::tr("Output directory:"), 12, 32);
    EditURLOutput = Named(new QLineEdit(GroupBoxSetup), "EditURLOutput");
    EditURLOutput->setGeometry(128, 27, 284, 26);
    ButtonURLSelect = NewButton(GroupBoxSetup, "ButtonURLSelect", Tr::tr("Select..."), 422, 27, 104);
    // This button is connected with clicked only, not through Bind, so it does not follow
    // ActionURLSelect's enabled state.
    connect(ButtonURLSelect, &QPushButton::clicked, ActionURLSelect, &QAction::trigger);

    GroupBoxQuality = Named(new QGroupBox(Tr::tr(" Quality "), page), "GroupBoxQuality");
    GroupBoxQuality->setGeometry(0, 300, kPageWidth, 110);
    CheckBoxYouTubeQuality = Named(new QCheckBox(Tr::tr("Prefer YouTube high quality"), GroupBoxQuality),
                                   "CheckBoxYouTubeQuality");
    CheckBoxYouTubeQuality->move(12, 30);
    CheckBoxYouTubeQuality->adjustSize();
    ButtonYouTubeQualityConfig =
        NewButton(GroupBoxQuality, "ButtonYouTubeQualityConfig", Tr::tr("Config..."), 422, 26, 104);
    // Fetches the current yt-dlp the program keeps for the sites it reads.
    ButtonUpdateDownloader =
        NewButton(GroupBoxQuality, "ButtonUpdateDownloader", Tr::tr("Update downloader"), 280, 26, 134);
    LabelYouTubeQuality = Named(new QLabel(GroupBoxQuality), "LabelYouTubeQuality");
    LabelYouTubeQuality->setWordWrap(true);
    LabelYouTubeQuality->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label spans the group's width less 12 pixels on each side and wraps within 40 pixels of
    // height.
    LabelYouTubeQuality->setGeometry(12, 62, kPageWidth - 24, 40);

    // follow passes the current Paste state back in, so a list change only refreshes Remove and
    // Empty; Paste changes only when a caller reports the clipboard itself.
    const auto follow = [this] { UpdateURLActions(!ActionURLPaste->isEnabled()); };
    listWatch_.push_back(connect(ListViewInputURL->model(), &QAbstractItemModel::rowsInserted, this, follow));
    listWatch_.push_back(connect(ListViewInputURL->model(), &QAbstractItemModel::rowsRemoved, this, follow));
    // Emptying the list resets its model rather than removing rows.
    listWatch_.push_back(connect(ListViewInputURL->model(), &QAbstractItemModel::modelReset, this, follow));
    // The selection signal keeps Remove in step with whether any row is selected.
    listWatch_.push_back(connect(ListViewInputURL, &QTreeWidget::itemSelectionChanged, this, follow));
    // true means no clipboard text, so Paste starts disabled until a caller reports text on the
    // clipboard.
    UpdateURLActions(true);
}

// After the disconnects, list changes no longer touch the actions. Clearing the vector makes a
// second call do nothing.
void TWizardPages::Detach() {
    for (const QMetaObject::Connection& c : listWatch_)
        disconnect(c);
    listWatch_.clear();
}

void TWizardPages::UpdateURLActions(bool clipboardHasNoText) {
    ActionURLPaste->setEnabled(!clipboardHasNoText);
    // Remove needs at least one selected row and Empty at least one row; an empty list disables
    // both.
    ActionURLRemove->setEnabled(!ListViewInputURL->selectedItems().isEmpty());
    ActionURLEmpty->setEnabled(ListViewInputURL->topLevelItemCount() > 0);
}

void TWizardPages::BuildStep6(QWidget* page) {
    ListViewURLDownload = NewReportList(page, "ListViewURLDownload",
                                        {Tr::tr("Name"), Tr::tr("Status"), Tr::tr("Size"), Tr::tr("Speed"),
                                         Tr::tr("Progress"), Tr::tr("URL")},
                                        {380, 250, 80, 70, 70, 600});
    // The geometry is set before FitDownloadColumns because that function measures the list's
    // current width.
    ListViewURLDownload->setGeometry(0, kTopMargin, kPageWidth, 190 - kTopMargin);
    FitDownloadColumns(ListViewURLDownload);

    GroupBoxURLStatus = Named(new QGroupBox(Tr::tr("Status"), page), "GroupBoxURLStatus");
    GroupBoxURLStatus->setGeometry(0, 198, kPageWidth, 212);
    LabelURLCurrentFile = StatusRow(GroupBoxURLStatus, "LabelURLCurrentFileTitle", Tr::tr("Current file:"),
                                    "LabelURLCurrentFile", 24);
    LabelURLStatus =
        StatusRow(GroupBoxURLStatus, "LabelURLStatusTitle", Tr::tr("Status:"), "LabelURLStatus", 48);
    LabelSpeed = StatusRow(GroupBoxURLStatus, "LabelSpeedTitle", Tr::tr("Speed:"), "LabelSpeed", 72);
    LabelURLElapsedTime = StatusRow(GroupBoxURLStatus, "LabelURLElapsedTimeTitle", Tr::tr("Elapsed time:"),
                                    "LabelURLElapsedTime", 96);
    LabelURLTimeLeft =
        StatusRow(GroupBoxURLStatus, "LabelURLTimeLeftTitle", Tr::tr("Time left:"), "LabelURLTimeLeft", 120);
    LabelQuality = StatusRow(GroupBoxURLStatus, "LabelQualityTitle", Tr::tr("Quality:"), "LabelQuality", 144);
    NewLabel(GroupBoxURLStatus, "LabelProgressBarDownloadTitle", Tr::tr("Progress:"), 14, 172);
    ProgressBarDownload = Named(new QProgressBar(GroupBoxURLStatus), "ProgressBarDownload");
    ProgressBarDownload->setRange(0, 100);
    ProgressBarDownload->setTextVisible(false);
    ProgressBarDownload->setGeometry(170, 170, 300, 20);
    LabelProgressBarDownload =
        NewLabel(GroupBoxURLStatus, "LabelProgressBarDownload", QStringLiteral("0%"), 480, 172, 50);
    // StatusRow already shows "...", but calling ResetDownloadStatus here keeps the first look
    // defined in one place for both building and later resets.
    ResetDownloadStatus();
}

// Puts every value label back to "..." and the bar and its percentage back to 0, the look each
// download run starts from.
void TWizardPages::ResetDownloadStatus() {
    for (QLabel* l : {LabelURLCurrentFile, LabelURLStatus, LabelSpeed, LabelURLElapsedTime, LabelURLTimeLeft,
                      LabelQuality})
        l->setText(QStringLiteral("..."));
    ProgressBarDownload->setValue(0);
    LabelProgressBarDownload->setText(QStringLiteral("0%"));
}

void TWizardPages::BuildStep7(QWidget* page) {
    BuildSummaryBlock(
        page,
        {"LabelURLSummary", "LabelURLTotalFiles", "LabelURLSucedded", "LabelURLFailed", "LabelURLOpenFolder"},
        LabelURLSummary, LabelURLTotalFiles, LabelURLSucedded, LabelURLFailed, LabelURLOpenFolder);

    // The button takes 280 pixels at x 20 and y 220, below the "Open folder" link at y 194.
    ButtonConvertDownloaded = NewButton(page, "ButtonConvertDownloaded",
                                        Tr::tr("Convert the downloaded file(s) now! "), 20, 220, 280);
    // setFixedHeight sets both the least and the most height, so 32 replaces kButtonHeight for
    // this button.
    ButtonConvertDownloaded->setFixedHeight(32);
}

}  // namespace ui
