#include "ui/FormAbout.h"

#include <QCoreApplication>

#include <QDate>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "app/EditionProfile.h"
#include "app/Folders.h"
#include "ui/ClickableLabel.h"
#include "ui/DialogFrame.h"
#include "ui/SideLogo.h"
#include "wizard/AboutTexts.h"
#include "wizard/HelpLinks.h"

namespace ui {

namespace {
// The texts of this file as the user reads them, translated in the context "FormAbout".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(FormAbout)
};
}  // namespace

namespace {

// The client area is fixed at this size. With skin 3, Create narrows the width afterwards.
constexpr int kClientWidth = 535;
constexpr int kClientHeight = 298;
constexpr int kPageControlWidth = 329;
constexpr int kPageControlHeight = 245;
// The gap between the right edge of the tab widget and the right edge of the window.
constexpr int kRightMargin = 15;

// Makes a plain label at fixed coordinates; the width and height default to one 300-pixel line.
QLabel* Label(const QString& text, QWidget* parent, int x, int y, int w = 300, int h = 18) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    return label;
}

}  // namespace

TFormAbout::TFormAbout(const QString& title, ShellOpener open, QWidget* owner)
    : QDialog(owner), title_(title), open_(std::move(open)) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(Tr::tr("About "));
    // Single border, close box only.
    SetDialogFrame(this);
    setFixedSize(kClientWidth, kClientHeight);

    // The panel covers x 10 to 184, just left of the tab widget's left edge at 191.
    PanelmageLeft = new QWidget(this);
    PanelmageLeft->setObjectName(QStringLiteral("PanelmageLeft"));
    PanelmageLeft->setGeometry(10, 10, 175, 242);
    ImageLeft = new ClickableLabel(PanelmageLeft);
    ImageLeft->setObjectName(QStringLiteral("ImageLeft"));
    ImageLeft->setAlignment(Qt::AlignCenter);
    ImageLeft->setGeometry(0, 0, 175, 242);

    PageControlMain = new QTabWidget(this);
    PageControlMain->setObjectName(QStringLiteral("PageControlMain"));
    // Right-aligned in the window: x = 535 - 15 - 329 = 191.
    PageControlMain->setGeometry(kClientWidth - kRightMargin - kPageControlWidth, 8, kPageControlWidth,
                                 kPageControlHeight);
    BuildAboutPage();
    BuildUpdatePage();

    ButtonOK = new QPushButton(Tr::tr("&OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    // The button's right edge lines up with the tab widget's: right() is 519, so x = 520 - 75 =
    // 445. y = 298 - 37 = 261.
    ButtonOK->setGeometry(PageControlMain->geometry().right() + 1 - 75, kClientHeight - 25 - 12, 75, 25);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormAbout::BuildAboutPage() {
    TabSheetAbout = new QWidget;
    TabSheetAbout->setObjectName(QStringLiteral("TabSheetAbout"));
    PageControlMain->addTab(TabSheetAbout, Tr::tr("About"));

    // A long edition title with its version takes two lines.
    LabalTitle = Label(QString(), TabSheetAbout, 12, 12, 300, 36);
    // Create fills it last, with the title followed by the version text.
    LabalTitle->setObjectName(QStringLiteral("LabalTitle"));
    QFont bold = LabalTitle->font();
    bold.setBold(true);
    LabalTitle->setFont(bold);
    LabalTitle->setWordWrap(true);
    LabalTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelCopyright = Label(QString(), TabSheetAbout, 12, 52, 300, 40);
    LabelCopyright->setObjectName(QStringLiteral("LabelCopyright"));
    LabelCopyright->setWordWrap(true);
    LabelCopyright->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The object name lets Create find this caption and hide it when there is no web link.
    Label(Tr::tr("Web site:"), TabSheetAbout, 12, 100, 80)->setObjectName(QStringLiteral("LabelWebTitle"));
    LabelWeb = new ClickableLabel(TabSheetAbout);
    LabelWeb->setObjectName(QStringLiteral("LabelWeb"));
    LabelWeb->ShowAsLink();
    LabelWeb->setGeometry(12, 120, 300, 18);
    // Opens the link text itself. The support label instead opens SupportLink(title_), not its
    // shown text.
    connect(LabelWeb, &ClickableLabel::clicked, this, [this] { open_(LabelWeb->text()); });

    // Create finds this caption by its object name as well.
    Label(Tr::tr("Support:"), TabSheetAbout, 12, 148, 80)->setObjectName(QStringLiteral("LabelSupportTitle"));
    LabelSupportEmail = new ClickableLabel(TabSheetAbout);
    LabelSupportEmail->setObjectName(QStringLiteral("LabelSupportEmail"));
    LabelSupportEmail->ShowAsLink();
    LabelSupportEmail->setGeometry(12, 168, 300, 18);
    connect(LabelSupportEmail, &ClickableLabel::clicked, this,
            [this] { open_(wizard::SupportLink(title_)); });
}

void TFormAbout::BuildUpdatePage() {
    TabSheetUpdate = new QWidget;
    TabSheetUpdate->setObjectName(QStringLiteral("TabSheetUpdate"));
    PageControlMain->addTab(TabSheetUpdate, Tr::tr("Update"));

    Label(Tr::tr("Product information"), TabSheetUpdate, 12, 12);
    GroupBoxPInfo = new QGroupBox(TabSheetUpdate);
    GroupBoxPInfo->setObjectName(QStringLiteral("GroupBoxPInfo"));
    GroupBoxPInfo->setGeometry(12, 32, 300, 50);
    // "%s" is a placeholder that Create replaces with the profile's version.
    LabelVersion = Label(QStringLiteral("%s"), GroupBoxPInfo, 12, 18, 276);
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));

    Label(Tr::tr("Check for update"), TabSheetUpdate, 12, 96);
    // The text breaks its line after "the". The label is as wide as that first line, so the line is not
    // wrapped again and no lone word is left on a line of its own; where the page is too narrow for it in
    // the window's type, the type is set a little smaller. Longer texts still wrap, and the button sits
    // below the whole text.
    const QString hintText =
        Tr::tr("To ensure you're using the latest version, click on the \nUpdates button below.");
    // The height given here is only a first guess; the height is fitted to the wrapped text below.
    auto* hint = Label(hintText, TabSheetUpdate, 12, 116, 300, 36);
    const QString firstLine = hintText.section(u'\n', 0, 0);
    // 329 - 24 = 305 pixels.
    const int room = kPageControlWidth - 12 - 12;  // the page's inner width right of the label's left edge
    QFont hintFont = hint->font();
    // Shrinks the font by half a point at a time until the first line fits in 305 pixels, stopping
    // at 7 points.
    while (QFontMetrics(hintFont).horizontalAdvance(firstLine) > room && hintFont.pointSizeF() > 7)
        hintFont.setPointSizeF(hintFont.pointSizeF() - 0.5);
    hint->setFont(hintFont);
    hint->setFixedWidth(std::clamp(QFontMetrics(hintFont).horizontalAdvance(firstLine) + 2, 300, room));
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->setWordWrap(true);
    // The height is set to what the wrapped text needs at the chosen width, so the button below
    // can be placed under it.
    hint->setFixedHeight(hint->heightForWidth(hint->width()));
    ButtonUpdates = new QPushButton(Tr::tr("&Updates..."), TabSheetUpdate);
    ButtonUpdates->setObjectName(QStringLiteral("ButtonUpdates"));
    // The button sits at 160, or 9 pixels below the hint if the hint reaches further down.
    ButtonUpdates->setGeometry(12, std::max(160, hint->geometry().bottom() + 9), 90, 25);
    connect(ButtonUpdates, &QPushButton::clicked, this, [this] { open_(wizard::UpdateLink(title_)); });
}

std::unique_ptr<TFormAbout> TFormAbout::Create(const QString& title, const QString& programDir,
                                               ShellOpener open, QWidget* owner, QString* error) {
    const int year = QDate::currentDate().year();
    const app::EditionProfile profile = app::ReadEditionProfile(app::EditionProfilePath(programDir));
    const std::optional<int> skin = profile.SkinNumber();
    // A skin value that is not a number fails before any window is built. The error quotes the raw
    // skin text.
    if (!skin) {
        if (error) *error = Tr::tr("'%1' is not a valid integer value").arg(profile.Skin);
        return nullptr;
    }

    std::unique_ptr<TFormAbout> form(new TFormAbout(title, std::move(open), owner));
    // Must come before the title is set at the end, because the title copies this label's text.
    form->LabelVersion->setText(form->LabelVersion->text().replace(QStringLiteral("%s"), profile.Version));
    form->LabelCopyright->setText(wizard::OwnershipLine(year, profile.Copyright));

    if (*skin == 3) {
        // No picture: the page control moves to the left and the window gets narrower.
        form->PanelmageLeft->hide();
        // The tab widget moves to x 10, its right edge to 338. The OK button moves to 339 - 75 =
        // 264, and the width becomes 10 + 329 + 15 = 354.
        QRect pc = form->PageControlMain->geometry();
        pc.moveLeft(10);
        form->PageControlMain->setGeometry(pc);
        form->ButtonOK->move(pc.right() + 1 - form->ButtonOK->width(), form->ButtonOK->y());
        form->setFixedWidth(pc.left() + pc.width() + kRightMargin);
    } else {
        const QString file = app::SkinFolderName(programDir, profile.Res) + QStringLiteral("leftlogo.png");
        QImageReader reader(file);
        const QImage card = reader.read();
        // The error says whether the file is missing or could not be read, and gives the reader's
        // reason in the second case.
        if (card.isNull()) {
            if (error) {
                *error = QFileInfo::exists(file)
                             ? Tr::tr("Cannot read the picture \"%1\": %2").arg(file, reader.errorString())
                             : Tr::tr("Cannot open file \"%1\". No such file or directory.").arg(file);
            }
            return nullptr;
        }
        const QImage picture = DrawSideLogo(card, SideLogoWordsFor(profile));
        // Centred in the panel; a picture larger than the panel is shown whole, scaled down.
        const QSize panel = form->PanelmageLeft->size();
        // A picture at most 175 by 242 is shown at its own size. A larger one is scaled to fit the
        // panel with its aspect kept.
        const bool fits = picture.width() <= panel.width() && picture.height() <= panel.height();
        form->ImageLeft->setPixmap(QPixmap::fromImage(
            fits ? picture : picture.scaled(panel, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // The connection's context is the form, so it goes away with the form.
        connect(form->ImageLeft, &ClickableLabel::clicked, form.get(),
                [f = form.get()] { f->open_(wizard::UpdateLink(f->title_)); });
    }

    form->LabelWeb->SetLinkText(wizard::HomePageLink(title));
    form->LabelSupportEmail->SetLinkText(wizard::SupportLink(title));
    // An edition without web pages shows no empty "Web site:" or "Support:" line.
    for (ClickableLabel* link : {form->LabelWeb, form->LabelSupportEmail}) {
        if (!link->text().isEmpty()) continue;
        link->hide();
        const char* titleName = link == form->LabelWeb ? "LabelWebTitle" : "LabelSupportTitle";
        if (auto* t = form->TabSheetAbout->findChild<QLabel*>(QLatin1String(titleName))) t->hide();
    }
    // Gives the title, a space, then the version. It relies on "%s" having already been replaced
    // above.
    form->LabalTitle->setText(QStringLiteral("%1 %2").arg(title, form->LabelVersion->text()));
    return form;
}

}  // namespace ui
