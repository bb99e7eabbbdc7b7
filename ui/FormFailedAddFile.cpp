/*
 * Shows a fixed-size dialog that lists the files that could not be added, with a warning icon, an
 * explanation and a button that hands a support link to a callback the caller supplies. The
 * constructor places every widget at fixed coordinates inside the 425 by 290 area. AddFiles fills
 * the one-column list, and PlaceOver centres the dialog over another widget. Close accepts the
 * dialog.
 */
#include "ui/FormFailedAddFile.h"

#include <QCoreApplication>

#include <algorithm>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "ui/DialogFrame.h"

namespace ui {

namespace {
// The texts of this file as the user reads them, translated in the context "FormFailedAddFile".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(FormFailedAddFile)
};
}  // namespace

// openLink may be empty; More Information then does nothing, because the click handler checks it
// before calling.
TFormFailedAddFile::TFormFailedAddFile(const QString& supportLink,
                                       std::function<void(const QString&)> openLink, QWidget* parent)
    : QDialog(parent), supportLink_(supportLink), openLink_(std::move(openLink)) {
    setObjectName(QStringLiteral("FormFailedAddFile"));
    setWindowTitle(Tr::tr("Failed to Add Files"));
    setFixedSize(425, 290);  // a fixed dialog border
    SetDialogFrame(this);

    ImageIcon = new QLabel(this);
    ImageIcon->setObjectName(QStringLiteral("ImageIcon"));
    ImageIcon->setGeometry(12, 12, 48, 48);
    ImageIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));

    LabelTitle = new QLabel(
        Tr::tr("Failed to add the following files. The converter might not support the file type or "
               "might not support the codec that was used to compress the file. Click \"More "
               "Information\" to view a list of supported file types and releavant codecs."),
        this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setWordWrap(true);
    LabelTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelTitle->setGeometry(72, 10, 341, 72);

    ListViewFiles = new QTreeWidget(this);
    ListViewFiles->setObjectName(QStringLiteral("ListViewFiles"));
    ListViewFiles->setHeaderLabels({Tr::tr("File")});
    ListViewFiles->setColumnWidth(0, 380);
    ListViewFiles->setRootIsDecorated(false);
    ListViewFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewFiles->header()->setStretchLastSection(false);
    ListViewFiles->setGeometry(12, 88, 401, 154);

    ButtonMoreInfo = new QPushButton(Tr::tr("More Information..."), this);
    ButtonMoreInfo->setObjectName(QStringLiteral("ButtonMoreInfo"));
    ButtonMoreInfo->setGeometry(12, 252, 140, 26);
    // With auto-default off, this button does not become the default while it has the focus, so
    // Enter keeps pressing Close.
    ButtonMoreInfo->setAutoDefault(false);
    ButtonClose = new QPushButton(Tr::tr("Close"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setGeometry(323, 252, 90, 26);
    ButtonClose->setDefault(true);

    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonMoreInfo, &QPushButton::clicked, this, [this] {
        if (openLink_) openLink_(supportLink_);
    });
}

// Each call appends rows to those already listed. The tooltip repeats the text, so a row cut off
// at the list's edge can still be read whole.
void TFormFailedAddFile::AddFiles(const QStringList& texts) {
    for (const QString& text : texts) {
        auto* row = new QTreeWidgetItem(ListViewFiles, {text});
        row->setToolTip(0, text);
    }
    // Long messages widen the column, so the list scrolls sideways to show them whole.
    ListViewFiles->resizeColumnToContents(0);
    // The column never gets narrower than the design width: contents 250 wide keep 380, and
    // contents 600 wide give 600.
    ListViewFiles->setColumnWidth(0, std::max(ListViewFiles->columnWidth(0), 380));
}

// A null owner leaves the dialog where it is. For example, an owner at (100, 50) of size 800x600
// gives (100 + 187, 50 + 155) = (287, 205).
void TFormFailedAddFile::PlaceOver(const QWidget* owner) {
    if (!owner) return;
    move(owner->x() + (owner->width() - width()) / 2, owner->y() + (owner->height() - height()) / 2);
}

}  // namespace ui
