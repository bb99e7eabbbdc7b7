// The wizard from the keyboard: Tab reaches the picture buttons in reading order, Space and Enter press
// the focused one, Enter elsewhere goes on with Next, Alt+N and Alt+B are Next and Back (their letters
// underlined), Esc is the page's Exit or Cancel.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "MediaClips.h"
#include "ModalAnswer.h"
#include "StartedWindow.h"
#include "app/Globals.h"
#include "ui/FormLog.h"
#include "ui/ImageButton.h"
#include "ui/MainWizard.h"
#include "ui/WizardPages.h"

namespace {

struct KeyboardWindow : StartedWindow {
    KeyboardWindow() : StartedWindow(Edition("Download=1\n")) {
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Presses a key on whatever has the focus, as the keyboard does.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (QApplication::activeWindow() != &form) {  // a message box was in front
            form.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        }
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        QTest::keyClick(target, key, modifiers);
        QCoreApplication::processEvents();
    }
    // The widgets Tab visits, starting from the current focus, once round.
    QList<QWidget*> TabRound() {
        QList<QWidget*> visited;
        for (int i = 0; i < 200; ++i) {
            Key(Qt::Key_Tab);
            QWidget* w = QApplication::focusWidget();
            if (!w || visited.contains(w)) break;
            visited.append(w);
        }
        return visited;
    }
    QList<QWidget*> PictureButtonsIn(const QList<QWidget*>& round) const {
        QList<QWidget*> buttons;
        for (QWidget* w : round) {
            if (w == form.ButtonLog || w == form.ButtonBack || w == form.ButtonNext || w == form.ButtonExit ||
                w == form.ButtonHelp)
                buttons.append(w);
        }
        return buttons;
    }
    void TabTo(QWidget* target) {
        for (int i = 0; i < 200 && QApplication::focusWidget() != target; ++i)
            Key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), target);
    }
};

TEST(Keyboard, TabOrderOnTheModePageAndStep2) {
    KeyboardWindow w;
    ASSERT_EQ(w.page(), w.form.TabSheetMode);
    EXPECT_EQ(QApplication::focusWidget(), w.form.RadioButtonDownloadVideo);  // the page's first control
    QList<QWidget*> round = w.TabRound();
    // The page first, then the buttons below it left to right (Back is disabled here).
    EXPECT_EQ(w.PictureButtonsIn(round),
              (QList<QWidget*>{w.form.ButtonHelp, w.form.ButtonLog, w.form.ButtonNext, w.form.ButtonExit}));
    EXPECT_TRUE(round.contains(static_cast<QWidget*>(w.form.RadioButtonDownloadVideo)) ||
                round.contains(static_cast<QWidget*>(w.form.RadioButtonConvertVideo)));
    for (QWidget* visited : round) {
        EXPECT_TRUE(visited->isVisible()) << visited->objectName().toStdString();
        EXPECT_NE(visited, w.form.ButtonMin);
        EXPECT_NE(visited, w.form.ButtonClose);
    }

    w.form.RadioButtonConvertVideo->setChecked(true);
    w.form.ActionNext->trigger();
    w.form.Wizard()->AddInputFiles({MediaClips::Shared().Path("video.mp4")});
    w.form.ActionNext->trigger();
    ASSERT_EQ(w.page(), w.form.TabSheetStep2);
    w.form.ButtonNext->setFocus();
    round = w.TabRound();
    EXPECT_EQ(w.PictureButtonsIn(round),
              (QList<QWidget*>{w.form.ButtonExit, w.form.ButtonHelp, w.form.ButtonLog, w.form.ButtonBack,
                               w.form.ButtonNext}));
    // The format tiles of the shown class are reached too; the other classes' tiles are not.
    const auto shownTile = std::find_if(round.begin(), round.end(), [](QWidget* v) {
        return v->objectName().startsWith(QLatin1String("ButtonFormat"));
    });
    EXPECT_NE(shownTile, round.end());
    for (QWidget* visited : round)
        EXPECT_TRUE(visited->isVisible()) << visited->objectName().toStdString();
    w.form.close();
}

TEST(Keyboard, EnterAndSpacePressTheFocusedButton) {
    KeyboardWindow w;
    w.form.RadioButtonConvertVideo->setChecked(true);
    w.TabTo(w.form.ButtonNext);
    w.Key(Qt::Key_Return);
    EXPECT_EQ(w.page(), w.form.TabSheetStep1);

    w.form.Wizard()->AddInputFiles({MediaClips::Shared().Path("video.mp4")});
    w.TabTo(w.form.ButtonNext);
    w.Key(Qt::Key_Space);
    EXPECT_EQ(w.page(), w.form.TabSheetStep2);

    // The keypad's Enter too.
    w.TabTo(w.form.ButtonBack);
    w.Key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(w.page(), w.form.TabSheetStep1);
    w.form.close();
}

TEST(Keyboard, AltNAltBAndEscFollowTheButtons) {
    KeyboardWindow w;
    w.form.RadioButtonConvertVideo->setChecked(true);
    // The hidden page controls do not switch pages past the page logic.
    w.form.RadioButtonConvertVideo->setFocus();
    w.Key(Qt::Key_Tab, Qt::ControlModifier);
    w.Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w.page(), w.form.TabSheetMode);
    w.Key(Qt::Key_B, Qt::AltModifier);  // Back is disabled on the mode page
    EXPECT_EQ(w.page(), w.form.TabSheetMode);
    w.Key(Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(w.page(), w.form.TabSheetStep1);
    w.form.Wizard()->AddInputFiles({MediaClips::Shared().Path("video.mp4")});
    w.Key(Qt::Key_N, Qt::AltModifier);
    ASSERT_EQ(w.page(), w.form.TabSheetStep2);

    // Esc on Step2 is Cancel: it asks first, and No keeps the page, even from inside the folder field.
    w.form.Wizard()->Pages().EditOutputDir->setFocus();
    {
        ModalAnswer no(QMessageBox::No);
        w.Key(Qt::Key_Escape);
        EXPECT_EQ(no.seen->text, "Are you sure to cancel?");
    }
    EXPECT_EQ(w.page(), w.form.TabSheetStep2);

    w.Key(Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(w.page(), w.form.TabSheetStep1);
    {
        ModalAnswer yes(QMessageBox::Yes);
        w.Key(Qt::Key_B, Qt::AltModifier);
        EXPECT_EQ(yes.seen->text, "Are you sure to cancel and go back?");
    }
    EXPECT_EQ(w.page(), w.form.TabSheetMode);

    // Esc on the mode page is Exit: Yes closes the window.
    QSignalSpy closed(&w.form, &ui::TFormMain::Closed);
    {
        ModalAnswer yes(QMessageBox::Yes);
        w.Key(Qt::Key_Escape);
        EXPECT_EQ(yes.seen->text, "Are you sure to quit now?");
    }
    EXPECT_EQ(closed.count(), 1);
}

TEST(Keyboard, TheFocusedButtonShowsAFocusMark) {
    KeyboardWindow w;
    w.form.ButtonExit->clearFocus();
    QCoreApplication::processEvents();
    const QImage plain = w.form.ButtonExit->grab().toImage();
    w.TabTo(w.form.ButtonExit);
    const QImage focused = w.form.ButtonExit->grab().toImage();
    EXPECT_NE(plain, focused);
    // A mouse click does not move the focus onto a picture button.
    QTest::mouseClick(w.form.ButtonLog, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), w.form.ButtonExit);
    w.formLog.hide();
    w.form.close();
}

TEST(Keyboard, CaptionsUnderlineTheLetterTheirAltKeyPresses) {
    KeyboardWindow w;
    struct Case {
        ui::TImageButton* button;
        QString drawn;
    };
    // The mode page: Back, Next, Exit.
    for (const Case& c : {Case{w.form.ButtonBack, "&Back"}, Case{w.form.ButtonNext, "&Next"},
                          Case{w.form.ButtonExit, "E&xit"}})
        EXPECT_EQ(c.button->DrawnCaption(), c.drawn) << c.button->objectName().toStdString();
    w.form.RadioButtonDownloadVideo->setChecked(true);
    w.form.ActionNext->trigger();
    // Step5: Next reads "Download" and still answers Alt+N; "Cancel" underlines its l.
    EXPECT_EQ(w.form.ButtonNext->DrawnCaption(), "Dow&nload");
    EXPECT_EQ(w.form.ButtonExit->DrawnCaption(), "Cance&l");
    EXPECT_EQ(w.form.ButtonHelp->DrawnCaption(), "&Help");
    EXPECT_EQ(w.form.ButtonLog->DrawnCaption(), "Lo&g");
    w.form.Wizard()->Navigator().ShowDownloadSummary();
    EXPECT_EQ(w.form.ButtonNext->DrawnCaption(), "&Finish");
    w.form.close();
}

// Goes to a page of the convert path: Step2 with one file listed, Step3 shown as it is while converting,
// Step4 as after a run.
void ShowConvertPage(KeyboardWindow& w, QWidget* page) {
    w.form.RadioButtonConvertVideo->setChecked(true);
    w.form.ActionNext->trigger();
    w.form.Wizard()->AddInputFiles({MediaClips::Shared().Path("video.mp4")});
    w.form.ActionNext->trigger();
    ASSERT_EQ(w.page(), w.form.TabSheetStep2);
    if (page == w.form.TabSheetStep3) {
        w.form.PageControlMain->setCurrentWidget(page);  // the page as a run shows it, without the run
    } else if (page == w.form.TabSheetStep4) {
        w.form.Wizard()->Navigator().ShowConversionSummary();
    }
    ASSERT_EQ(w.page(), page);
}

TEST(Keyboard, EveryUnderlinedLetterIsAnAccessKey) {
    struct Case {
        const char* what;
        int page;  // 2, 3 or 4
        Qt::Key key;
        std::function<bool(KeyboardWindow&)> acted;
    };
    auto pages = [](KeyboardWindow& w) -> ui::TWizardPages& { return w.form.Wizard()->Pages(); };
    const Case cases[] = {
        {"Alt+S: Simultaneous conversions", 2, Qt::Key_S,
         [&](KeyboardWindow& w) { return QApplication::focusWidget() == pages(w).ComboBoxSimultaneous; }},
        {"Alt+H: the help menu", 2, Qt::Key_H,
         [](KeyboardWindow& w) {
             const bool shown = w.form.PopupMenuHelp->isVisible();
             w.form.PopupMenuHelp->hide();
             return shown;
         }},
        {"Alt+G: the log window", 2, Qt::Key_G,
         [](KeyboardWindow& w) {
             const bool shown = w.formLog.isVisible();
             w.formLog.hide();
             return shown;
         }},
        {"Alt+R: Preview", 3, Qt::Key_R,
         [&](KeyboardWindow& w) {
             // A check box's access key clicks it the way a press does: checked once the press is let go.
             return QTest::qWaitFor([&] { return pages(w).CheckBoxPreview->isChecked(); }, 2000);
         }},
        {"Alt+N: Finish", 4, Qt::Key_N, [](KeyboardWindow& w) { return w.page() == w.form.TabSheetMode; }},
        {"Alt+F: Finish, its underlined letter", 4, Qt::Key_F,
         [](KeyboardWindow& w) { return w.page() == w.form.TabSheetMode; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyboardWindow w;
        ShowConvertPage(w, c.page == 2   ? w.form.TabSheetStep2
                           : c.page == 3 ? w.form.TabSheetStep3
                                         : w.form.TabSheetStep4);
        // The menu of the stand-in help: the window's own one is filled by the program entry.
        if (w.form.PopupMenuHelp->actions().isEmpty())
            w.form.PopupMenuHelp->addAction(QStringLiteral("Help Content"));
        w.Key(c.key, Qt::AltModifier);
        EXPECT_TRUE(c.acted(w));
        w.form.close();
    }
    // Cancel on Step2 is Alt+L: it asks first.
    KeyboardWindow w;
    ShowConvertPage(w, w.form.TabSheetStep2);
    ModalAnswer no(QMessageBox::No);
    w.Key(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(no.seen->text, "Are you sure to cancel?");
    w.form.close();
}

TEST(Keyboard, AnAltLetterThatIsNoKeyTypesNothing) {
    KeyboardWindow w;
    ShowConvertPage(w, w.form.TabSheetStep2);
    QLineEdit* field = w.form.Wizard()->Pages().EditOutputDir;
    field->setText(QStringLiteral("/tmp/merge"));
    field->setFocus();
    field->end(false);
    for (Qt::Key key : {Qt::Key_J, Qt::Key_Q, Qt::Key_7})
        w.Key(key, Qt::AltModifier);
    EXPECT_EQ(field->text(), "/tmp/merge");
    EXPECT_EQ(w.page(), w.form.TabSheetStep2);
    // Plain letters still type.
    w.Key(Qt::Key_J);
    EXPECT_EQ(field->text(), "/tmp/mergej");
    w.form.close();
}

TEST(Keyboard, TabReadsEachPageTopToBottomThenTheButtons) {
    struct Case {
        const char* what;
        int page;           // 1 or 2
        QStringList first;  // the page's stops, by object name, from the first after the row of buttons
    };
    const Case cases[] = {
        {"Step1: the list, then its buttons left to right",
         1,
         {"NextGrid", "ButtonAdd", "ButtonClear"}},  // Delete waits for a selection
        {"Step2: the output folder first, then the class and format buttons",
         2,
         // (this edition offers AVI and MP4 of the video class and audio formats; AVI is chosen)
         {"EditOutputDir", "ButtonSelectDir", "ComboBoxSimultaneous", "ButtonToFormatAudio",
          "ButtonFormatMP4", "ImageComboBoxAVIPresets"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyboardWindow w;
        w.form.RadioButtonConvertVideo->setChecked(true);
        w.form.ActionNext->trigger();
        w.form.Wizard()->AddInputFiles({MediaClips::Shared().Path("video.mp4")});
        if (c.page == 2) w.form.ActionNext->trigger();
        w.form.ButtonExit->setFocus();
        const QList<QWidget*> round = w.TabRound();
        QStringList names;
        for (QWidget* v : round)
            names << v->objectName();
        ASSERT_GE(names.size(), c.first.size()) << names.join(' ').toStdString();
        EXPECT_EQ(names.mid(0, c.first.size()), c.first) << names.join(' ').toStdString();
        // The page's own controls come before every button of the row, which closes the round.
        EXPECT_EQ(names.mid(names.size() - 5),
                  (QStringList{"ButtonHelp", "ButtonLog", "ButtonBack", "ButtonNext", "ButtonExit"}));
        w.form.close();
    }
}

TEST(Keyboard, EnterGoesOnWhereThePageGoesOn) {
    KeyboardWindow w;
    EXPECT_TRUE(w.form.ButtonNext->IsDefault());
    // The mode page: Enter on a radio button is Next.
    w.form.RadioButtonConvertVideo->setChecked(true);
    w.form.RadioButtonConvertVideo->setFocus();
    w.Key(Qt::Key_Return);
    ASSERT_EQ(w.page(), w.form.TabSheetStep1);
    // A page's own push button that has the keyboard takes Enter itself: Add Video... opens the dialog.
    int asked = 0;
    w.form.Wizard()->AskFilesToOpen = [&asked](const QString&, const QString&) {
        ++asked;
        return QStringList{MediaClips::Shared().Path("video.mp4")};
    };
    w.form.Wizard()->Pages().ButtonAdd->setFocus();
    w.Key(Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.page(), w.form.TabSheetStep1);
    // Step2, from inside the folder field with a folder that cannot be made: Enter is Convert, which
    // answers with its notice and stays.
    w.form.ActionNext->trigger();
    ASSERT_EQ(w.page(), w.form.TabSheetStep2);
    w.form.Wizard()->Pages().EditOutputDir->setText(QStringLiteral("/proc/no-such-place/out/"));
    w.form.Wizard()->Pages().EditOutputDir->setFocus();
    {
        ModalAnswer ok(QMessageBox::Ok);
        w.Key(Qt::Key_Return);
        EXPECT_EQ(ok.seen->text,
                  "Fail to create directory! Please check if output folder have the right format!");
    }
    EXPECT_EQ(w.page(), w.form.TabSheetStep2);
    w.form.close();
}

TEST(Keyboard, PickingAFormatWithSpaceKeepsTheKeyboardOnTheRow) {
    KeyboardWindow w;
    w.form.RadioButtonConvertVideo->setChecked(true);
    w.form.ActionNext->trigger();
    w.form.Wizard()->AddInputFiles({MediaClips::Shared().Path("video.mp4")});
    w.form.ActionNext->trigger();
    ASSERT_EQ(w.page(), w.form.TabSheetStep2);
    // A format tile of the shown class that is not the chosen one.
    ui::TImageButton* tile = nullptr;
    for (ui::TImageButton* b : w.form.VideoFormatButtons)
        if (b && b->isVisible() && b->isEnabled()) tile = b;
    ASSERT_NE(tile, nullptr);
    w.TabTo(tile);
    w.Key(Qt::Key_Space);
    EXPECT_FALSE(tile->isEnabled());  // chosen
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->parentWidget(), tile->parentWidget())
        << focus->objectName().toStdString() << " after " << tile->objectName().toStdString();
    EXPECT_TRUE(focus->objectName().startsWith(QLatin1String("ButtonFormat")))
        << focus->objectName().toStdString();
    w.form.close();
}

// The added format tiles join the Tab order where the eye reads them: after the original ones, row by row.
TEST(Keyboard, TabVisitsEveryFormatTileInReadingOrder) {
    KeyboardWindow w;
    w.form.close();
    StartedWindow all(
        StartedWindow::Edition("Download=0\nFLV=1\nSWF=1\nMPEG=1\nRM=1\nWMV=1\nMOV=1\n3GP=1\n"
                               "MKV=1\nWEBM=1\nIPOD=1\n"));
    all.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&all.form));
    all.form.Wizard()->AddInputFiles({MediaClips::Shared().Path("video.mp4")});
    all.form.ActionNext->trigger();
    ASSERT_EQ(all.page(), all.form.TabSheetStep2);
    all.form.ButtonToFormatVideo->click();
    all.form.ButtonNext->setFocus();
    QList<QWidget*> tiles;
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        if (!f || tiles.contains(f) || f == all.form.ButtonNext) break;
        if (f->objectName().startsWith(QLatin1String("ButtonFormat"))) tiles.append(f);
    }
    QList<QWidget*> reading;
    for (ui::TImageButton* b : all.form.VideoFormatButtons)
        if (b->isVisible() && b->isEnabled()) reading.append(b);
    std::sort(reading.begin(), reading.end(),
              [](QWidget* a, QWidget* b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
    ASSERT_EQ(tiles, reading);
    EXPECT_EQ(tiles.back()->objectName(), "ButtonFormatWebM");
    // Space on the last tile chooses WebM
    while (QApplication::focusWidget() != tiles.back())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(app::GlobalVars().OutputVideoFormat, 10);
    all.form.close();
}

TEST(Keyboard, TheKeyboardComesBackWhenTheLogWindowHides) {
    KeyboardWindow w;
    w.form.ActionLog->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.formLog));
    w.formLog.ButtonOK->click();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w.form));
    w.form.close();
}

}  // namespace
