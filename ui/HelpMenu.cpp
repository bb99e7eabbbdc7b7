/*
 * Builds the help drop-down menu and carries out its entries. Each link entry looks up its address
 * from the title with a wizard lookup function at the moment it is triggered. OpenLink hands a
 * non-empty address to the injected shell opener and calls ShowHelp for an empty one. ShowModal
 * and ShowHelp are public function members, set to defaults here and replaceable afterwards. About
 * builds either the compact window or TFormAbout, centres it over the main window and runs it
 * through ShowModal.
 */
#include "ui/HelpMenu.h"

#include <QCoreApplication>

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>
#include <memory>

#include "ui/DialogFrame.h"
#include "ui/FormAbout.h"
#include "ui/FormAboutPaid.h"
#include "ui/HelpWindow.h"
#include "wizard/HelpLinks.h"

namespace ui {

namespace {
// The texts of this file as the user reads them, translated in the context "HelpMenu".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(HelpMenu)
};
}  // namespace

THelpMenu::THelpMenu(QWidget* mainWindow, QMenu* popupMenu, QAction* actionMoreFreeTools,
                     const QString& title, const QString& programDir, bool compactAbout, ShellOpener open)
    : QObject(mainWindow),
      mainWindow_(mainWindow),
      title_(title),
      programDir_(programDir),
      compactAbout_(compactAbout),
      open_(std::move(open)) {
    // The default ShowModal runs a modal loop, so the About method returns only after the dialog
    // closes.
    ShowModal = [](QDialog* dialog) { dialog->exec(); };
    ShowHelp = [this] { ShowHelpWindow(programDir_, title_, mainWindow_); };

    // Uses the caller's popup menu when one is given, and otherwise creates one owned by the main
    // window.
    PopupMenuHelp = popupMenu ? popupMenu : new QMenu(mainWindow);
    PopupMenuHelp->setObjectName(QStringLiteral("PopupMenuHelp"));

    ActionHelpContent = AddLinkAction("HelpTopics1", Tr::tr("Help Content"), &wizard::HelpContentLink);
    // The action is added to the main window as well, so F1 works anywhere in that window while
    // the menu is closed.
    ActionHelpContent->setShortcut(QKeySequence(Qt::Key_F1));
    ActionHelpContent->setShortcutContext(Qt::WindowShortcut);
    mainWindow->addAction(ActionHelpContent);
    ActionHowTosTutorialVideos =
        AddLinkAction("QuickStart1", Tr::tr("How Tos && Tutorial Videos..."), &wizard::HowToLink);
    PopupMenuHelp->addSeparator();
    ActionHomePage = AddLinkAction("Homepage1", Tr::tr("Home Page..."), &wizard::HomePageLink);
    const QString moreTools = compactAbout ? Tr::tr("More Tools...") : Tr::tr("More Free Tools...");
    // A supplied action is renamed and routed to LabelMoreToolsClick, which opens the same
    // MoreToolsLink as the action created in the else branch.
    if (actionMoreFreeTools) {
        ActionMoreFreeTools = actionMoreFreeTools;
        ActionMoreFreeTools->setText(moreTools);
        PopupMenuHelp->addAction(ActionMoreFreeTools);
        connect(ActionMoreFreeTools, &QAction::triggered, this, &THelpMenu::LabelMoreToolsClick);
    } else {
        ActionMoreFreeTools = AddLinkAction("MoreRelatedTools1", moreTools, &wizard::MoreToolsLink);
    }
    PopupMenuHelp->addSeparator();
    ActionCheckforUpdates =
        AddLinkAction("CheckforUpdates1", Tr::tr("Check for Updates..."), &wizard::UpdateLink);
    ActionContactTechnicalSupport = AddLinkAction(
        "ContactTechnicalSupport1", Tr::tr("Contact Technical Support..."), &wizard::SupportLink);
    PopupMenuHelp->addSeparator();
    ActionAbout = PopupMenuHelp->addAction(Tr::tr("About"));
    ActionAbout->setObjectName(QStringLiteral("About1"));
    connect(ActionAbout, &QAction::triggered, this, &THelpMenu::ActionAboutExecute);
}

QAction* THelpMenu::AddLinkAction(const char* name, const QString& caption,
                                  QString (*lookup)(const QString&)) {
    QAction* action = PopupMenuHelp->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    // lookup runs with title_ each time the entry is triggered, so the address is never cached.
    connect(action, &QAction::triggered, this, [this, lookup] { OpenLink(lookup(title_)); });
    return action;
}

QPoint THelpMenu::PopupPosition(const QWidget* buttonHelp, int menuOffset) {
    // Places the menu under the button's bottom edge, shifted right by menuOffset: offset 10 on a
    // button 24 pixels high gives the local point (10, 24).
    return buttonHelp->mapToGlobal(QPoint(menuOffset, buttonHelp->height()));
}

void THelpMenu::ActionHelpExecute(QWidget* buttonHelp, int menuOffset) {
    PopupMenuHelp->popup(PopupPosition(buttonHelp, menuOffset));
}

void THelpMenu::LabelMoreToolsClick() {
    OpenLink(wizard::MoreToolsLink(title_));
}

void THelpMenu::OpenLink(const QString& address) {
    // An empty address opens the help window instead, if ShowHelp is set, and otherwise does
    // nothing.
    if (address.isEmpty()) {
        if (ShowHelp) ShowHelp();
        return;
    }
    open_(address);
}

void THelpMenu::ActionAboutExecute() {
    // The About window's links and its Updates button: an edition without pages gets the offline help.
    const auto openOrHelp = [this](const QString& address) { OpenLink(address); };
    // The unique_ptr deletes the dialog when this method returns, after ShowModal has finished
    // with it.
    std::unique_ptr<QDialog> about;
    if (compactAbout_) {
        about = std::make_unique<TFormAboutPaid>(title_, programDir_, openOrHelp, mainWindow_);
    } else {
        QString error;
        // Create gives null and fills error on failure, and an error box then appears in place of
        // the About window.
        about = TFormAbout::Create(title_, programDir_, openOrHelp, mainWindow_, &error);
        if (!about) {
            QMessageBox box(QMessageBox::Critical, title_, error, QMessageBox::Ok, mainWindow_);
            SetDialogFrame(&box);
            box.exec();
            return;
        }
    }
    // Centred over the main window (the compact window then centres itself on the screen when shown).
    const QRect main = mainWindow_->frameGeometry();
    about->move(main.left() + (main.width() - about->width()) / 2,
                main.top() + (main.height() - about->height()) / 2);
    ShowModal(about.get());
}

}  // namespace ui
