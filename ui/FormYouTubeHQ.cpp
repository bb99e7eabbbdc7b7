/*
 * Lets the user reorder a list of YouTube quality rows in a modal dialog. editor_ holds the rows
 * and the selected index, and the tree view only mirrors it. Every change to editor_, whether a
 * move or a refill from one of the two fixed orders, is followed by ShowRows, which rebuilds the
 * view from editor_ and restores its selection. A selection the user makes in the view flows back
 * into editor_ through itemSelectionChanged. ShowQualityDialog runs the dialog and writes the
 * edited order back into the caller's order only when OK accepts it.
 */
#include "ui/FormYouTubeHQ.h"

#include <QCoreApplication>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/DialogFrame.h"

namespace ui {

namespace {
// The texts of this file as the user reads them, translated in the context "FormYouTubeHQ".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(FormYouTubeHQ)
};
}  // namespace

TFormYouTubeHQ::TFormYouTubeHQ(QWidget* owner, const download::QualityOrder& order)
    : QDialog(owner, kDialogFrame), editor_(order) {
    setObjectName(QStringLiteral("FormYouTubeHQ"));
    setWindowTitle(Tr::tr("Prefer YouTube high quality"));

    ListViewYouTubeHQ = new QTreeWidget(this);
    ListViewYouTubeHQ->setObjectName(QStringLiteral("ListViewYouTubeHQ"));
    ListViewYouTubeHQ->setHeaderLabels({Tr::tr("Type"), Tr::tr("Format"), Tr::tr("Video"), Tr::tr("Audio")});
    ListViewYouTubeHQ->setRootIsDecorated(false);
    ListViewYouTubeHQ->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewYouTubeHQ->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewYouTubeHQ->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewYouTubeHQ->header()->setSectionsMovable(false);
    // The four column widths add up to 80 + 90 + 90 + 130 = 390 pixels, which fits inside the
    // 410-pixel minimum width set below.
    for (const auto& [column, width] : {std::pair{0, 80}, {1, 90}, {2, 90}, {3, 130}})
        ListViewYouTubeHQ->setColumnWidth(column, width);
    ListViewYouTubeHQ->setMinimumSize(410, 190);

    // autoDefault is off so a focused side button never becomes the default, and Enter keeps
    // reaching ButtonOK.
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    ButtonUp = button("ButtonUp", Tr::tr("&Up"));
    ButtonDown = button("ButtonDown", Tr::tr("&Down"));
    ButtonDefault = button("ButtonDefault", Tr::tr("&Default"));
    ButtonBestAvailable = button("ButtonBestAvailable", Tr::tr("&Best Available"));
    ButtonOK = button("ButtonOK", Tr::tr("&OK"));
    ButtonCancel = button("ButtonCancel", Tr::tr("&Cancel"));
    ButtonOK->setDefault(true);

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {ButtonUp, ButtonDown, ButtonDefault, ButtonBestAvailable})
        side->addWidget(b);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(ListViewYouTubeHQ);
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ButtonOK);
    bottom->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);

    connect(ButtonUp, &QPushButton::clicked, this, [this] { Move(true); });
    connect(ButtonDown, &QPushButton::clicked, this, [this] { Move(false); });
    connect(ButtonDefault, &QPushButton::clicked, this, [this] { Refill(download::kDefaultQualityOrder); });
    connect(ButtonBestAvailable, &QPushButton::clicked, this,
            [this] { Refill(download::kBestQualityOrder); });
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Passes the selected row's index to editor_, or -1 when the current item is not selected,
    // which means no selection.
    connect(ListViewYouTubeHQ, &QTreeWidget::itemSelectionChanged, this, [this] {
        auto* item = ListViewYouTubeHQ->currentItem();
        editor_.Select(item && item->isSelected() ? ListViewYouTubeHQ->indexOfTopLevelItem(item) : -1);
    });
    ShowRows();

    // Fixing the dialog at its laid-out size makes width() and height() final before the centring
    // below uses them.
    adjustSize();
    setFixedSize(sizeHint());
    if (owner) {
        const QRect main = owner->window()->frameGeometry();
        // Centres the dialog over the owner's top-level frame: a frame at left 100 and 800 wide
        // holding a 500-wide dialog gives x = 100 + (800 - 500) / 2 = 250.
        move(main.left() + (main.width() - width()) / 2, main.top() + (main.height() - height()) / 2);
    }
}

void TFormYouTubeHQ::ShowRows() {
    // Blocking signals keeps clear() and setCurrentItem from firing itemSelectionChanged, which
    // would otherwise write passing indexes back into editor_ while the view is rebuilt.
    const QSignalBlocker quiet(ListViewYouTubeHQ);
    ListViewYouTubeHQ->clear();
    for (const auto& row : editor_.Rows())
        new QTreeWidgetItem(ListViewYouTubeHQ, {row.type, row.format, row.video, row.audio});
    // topLevelItem gives null for an index out of range, including -1, so the view ends with no
    // selection when editor_ has none.
    if (QTreeWidgetItem* selected = ListViewYouTubeHQ->topLevelItem(editor_.Selected())) {
        ListViewYouTubeHQ->setCurrentItem(selected);
        selected->setSelected(true);
        ListViewYouTubeHQ->scrollToItem(selected);
    }
}

void TFormYouTubeHQ::Move(bool up) {
    // The view is redrawn only when the editor reports that the row moved. Focus goes back to the
    // list either way.
    if (up ? editor_.MoveUp() : editor_.MoveDown()) ShowRows();
    ListViewYouTubeHQ->setFocus();
}

void TFormYouTubeHQ::Refill(const download::QualityOrder& order) {
    // Fill replaces every row, and ShowRows then shows whatever selection editor_ keeps after the
    // fill.
    editor_.Fill(order);
    ShowRows();
}

bool ShowQualityDialog(QWidget* owner, download::QualityOrder& order) {
    TFormYouTubeHQ dialog(owner, order);
    // On Cancel or close the caller's order stays as it was, and only OK copies dialog.Order()
    // into it.
    if (dialog.exec() != QDialog::Accepted) return false;
    order = dialog.Order();
    return true;
}

}  // namespace ui
