/*
 * Builds the main window from throw-away program folders made by ProgramFolder and checks what its
 * start-up, layout, settings file and closing produce. Each test makes a folder from a profile
 * text of key=value lines, constructs TFormMain on it, often runs the event loop once so the
 * deferred start shows the window, asserts on widgets or on app::GlobalVars(), and closes the
 * form. The settings file lives under the fake home's .config folder, named after the profile's
 * Name, and is read back with app::IniFile. Message boxes are answered by ModalAnswer objects,
 * which record whether a box appeared and what it said.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>

#include "ModalAnswer.h"
#include "ProgramFolder.h"
#include "app/Globals.h"
#include "app/IniFile.h"
#include "ui/FormLog.h"
#include "ui/FormMain.h"
#include "ui/ImageButton.h"

using ui::TFormMain;

namespace {

// Turns on every format key, so the format grids hold their fullest set of tiles.
const QByteArray kAllFormats =
    "AVI=1\nMP4=1\nFLV=1\nSWF=1\nMPEG=1\nRM=1\nWMV=1\nMOV=1\n3GP=1\nIPOD=1\nIPHONE=1\nAPPLETV=1\nPSP=1\n"
    "BLACKBERRY=1\nMOBILEPHONE=1\nIPAD=1\nWAV=1\nMP3=1\nWMA=1\nOGG=1\nAAC=1\nM4A=1\nFLAC=1\nMP2=1\n"
    "MKV=1\nWEBM=1\nANDROID=1\nSMARTTV=1\nOPUS=1\n";

// Position relative to the parent widget, so layout expectations stay independent of where the
// window itself sits on the screen.
QPoint Pos(const QWidget* w) {
    return w->pos();
}

// The default profile on a home with no settings file: checks what the first start writes, the
// skinned frameless window, the layout, and what closing writes back.
TEST(MainWindow, FirstStartWithEmptyHome) {
    ProgramFolder program(ProgramFolder::DefaultProfile());
    TFormMain form(program.dir());
    const QString settings = program.home() + "/.config/Reelwright Video Converter/system.dat";

    // The settings file exists before the window is shown, with every key at its default.
    ASSERT_TRUE(QFileInfo::exists(settings));
    // The file exists because the constructor has already written it, yet the form reports that
    // none was there before it started.
    EXPECT_FALSE(form.SettingsFileExisted());
    const app::IniFile ini(settings);
    for (const char* key : {"LastOpenDir", "OutputFormatClass", "OutputiPadPreset", "PreferYouTubeQuality",
                            "PreferYouTube18", "ShutDownWhenFinished"}) {
        EXPECT_TRUE(ini.ValueExists("System", key)) << key;
    }
    // With no stored folder, the last open folder starts as the fake home directory.
    EXPECT_EQ(ini.ReadString("System", "LastOpenDir", ""), program.home());
    EXPECT_EQ(ini.ReadInteger("System", "OutputWMVPreset", -1), 16);
    EXPECT_EQ(ini.ReadInteger("System", "OutputVideoFormat", -1), 1);  // the profile's DefaultVideo
    EXPECT_FALSE(form.isVisible());

    // Profile applied.
    EXPECT_EQ(form.windowTitle(), "Reelwright Video Converter");
    EXPECT_EQ(form.LabelVersion->text(), "Version: 1.0.0.1");
    EXPECT_EQ(form.LabelFinishTitle1->text(), "Reelwright Video Converter has finished the conversion.");
    EXPECT_EQ(form.LabelFinishedDownloading2->text(),
              "To convert other files, click \"Finish\". Click \"Exit\" to quit Reelwright Video Converter.");
    // Everything up to here holds straight after the constructor; the window is still hidden
    // because showing it waits for the event loop.
    EXPECT_TRUE(form.StartupCompleted());
    EXPECT_EQ(form.PageControlMain->currentWidget(), form.TabSheetMode);
    EXPECT_TRUE(form.PageControlMain->tabBar()->isHidden());
    EXPECT_TRUE(form.RzPageControlToFormat->tabBar()->isHidden());
    // The wizard's pages are switched in code only, so both tab bars stay hidden.
    EXPECT_EQ(form.PageControlMain->count(), 8);

    // The skinned window: the bitmap's size, magenta corners cut away, centred on a first start.
    EXPECT_EQ(form.size(), QSize(760, 550));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(form.mask().contains(QPoint(0, 0)));
    // (380, 275) is the centre of the 760 by 550 bitmap, which stays inside the mask, while the
    // corner pixel is cut away.
    EXPECT_TRUE(form.mask().contains(QPoint(380, 275)));
    const QSize screen = form.screen()->size();
    // Centred on the screen: on a 1920 by 1080 screen this is ((1920 - 760) / 2, (1080 - 550) / 2)
    // = (580, 265).
    EXPECT_EQ(form.pos(), QPoint((screen.width() - 760) / 2, (screen.height() - 550) / 2));

    // Layout of skin 0 and the buttons of all formats: the added ones follow the original ones in the grid.
    EXPECT_EQ(Pos(form.ButtonClose), QPoint(728, 4));
    EXPECT_EQ(Pos(form.ButtonExit), QPoint(672, 510));
    EXPECT_EQ(Pos(form.PageControlMain), QPoint(203, 74));
    EXPECT_EQ(Pos(form.ButtonToFormatVideo), QPoint(18, 135));
    EXPECT_EQ(Pos(form.ButtonToFormatDevice), QPoint(189, 135));
    EXPECT_EQ(Pos(form.ButtonToFormatAudio), QPoint(360, 135));
    EXPECT_EQ(Pos(form.RzPageControlToFormat).y(), 172);
    // Tiles sit 64 apart from x = 10 and rows 60 apart from y = 5, so index 7 lands at 10 + 7 * 64
    // = 458 and index 8 opens the second row at (10, 65).
    EXPECT_EQ(Pos(form.VideoFormatButtons[8]), QPoint(10, 65));  // the ninth wraps on the 525 wide page
    EXPECT_EQ(Pos(form.VideoFormatButtons[7]), QPoint(458, 5));
    EXPECT_EQ(form.VideoFormatButtons[0]->objectName(), "ButtonFormatAVI");
    EXPECT_EQ(form.DeviceFormatButtons[5]->objectName(), "ButtonFormatMobilePhone");
    // Second row, third column: 10 + 2 * 64 = 138.
    EXPECT_EQ(Pos(form.VideoFormatButtons[10]), QPoint(138, 65));
    EXPECT_EQ(form.VideoFormatButtons[9]->objectName(), "ButtonFormatMKV");
    EXPECT_EQ(Pos(form.DeviceFormatButtons[7]), QPoint(458, 5));
    EXPECT_EQ(Pos(form.DeviceFormatButtons[8]), QPoint(10, 65));
    EXPECT_EQ(Pos(form.AudioFormatButtons[8]), QPoint(10, 65));
    // All three grids are gathered into one list so that the visibility and height checks run over
    // every tile.
    std::vector<const ui::TImageButton*> tiles(form.VideoFormatButtons.begin(),
                                               form.VideoFormatButtons.end());
    tiles.insert(tiles.end(), form.DeviceFormatButtons.begin(), form.DeviceFormatButtons.end());
    tiles.insert(tiles.end(), form.AudioFormatButtons.begin(), form.AudioFormatButtons.end());
    for (const ui::TImageButton* b : tiles) {
        EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();
        // two rows at most: the preset list under them stays clear
        EXPECT_LE(b->y() + b->height(), 134) << b->objectName().toStdString();
    }

    // DeferredStart shows the window and sets the more-tools wording.
    EXPECT_EQ(form.LabelMoreTools->text(), "more free tools...");
    // One pass of the event loop runs the deferred start, which shows the window.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.LabelMoreTools->text(), "more free tools...");
    EXPECT_EQ(form.ActionMoreFreeTools->text(), "More Free Tools...");

    // Closing saves the settings and the placement, and ends the program.
    QSignalSpy closed(&form, &TFormMain::Closed);
    // A global changed after start-up must reach the file, which shows that closing writes the
    // current values and not the ones read at start.
    app::GlobalVars().OutputFormatClass = 2;
    form.move(40, 30);
    form.close();
    // Exactly one Closed signal per close.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.ClipboardWatchActive());
    const app::IniFile saved(settings);
    EXPECT_EQ(saved.ReadInteger("System", "OutputFormatClass", -1), 2);
    // The placement is read from the window as it stands at close, here the (40, 30) set just
    // before.
    EXPECT_EQ(saved.ReadInteger("Form", "x", -1), 40);
    EXPECT_EQ(saved.ReadInteger("Form", "y", -1), 30);
    EXPECT_EQ(saved.ReadInteger("Form", "width", -1), 760);
    // The placement group is written last, ending with the maximized flag.
    EXPECT_TRUE(saved.Text().endsWith("maximized=0\n"));
}

// One edition profile and what its window must show: which of the video, device and audio class
// buttons are visible, the top of the format pages, the first page, whether the chrome labels and
// buttons appear, and the more-tools wording.
struct EditionCase {
    const char* name;
    QByteArray keys;
    std::array<bool, 3> classVisible;
    int formatTop;
    bool startsOnMode;
    bool chrome;  // version, more tools, help and log shown
    const char* moreTools;
};

// The profile's keys decide the class buttons, the format pages' top (120 or 172 in these cases),
// the first page and the chrome. Only the Download=0 case starts on Step1. Only Skin=1 hides the
// chrome. Only the long-named edition with every format shortens the more-tools label. An edition
// with no formats keeps the format pages at 172 even though it shows no class button.
TEST(MainWindow, EditionsShapeTheWindow) {
    const EditionCase cases[] = {
        {"audio only, no download",
         "Name=A\nDownload=0\nDefaultClass=2\nWAV=1\nMP3=1\n",
         {false, false, false},
         120,
         false,
         true,
         "more free tools..."},
        {"two classes", "Name=B\nAVI=1\nWAV=1\n", {true, false, true}, 172, true, true, "more free tools..."},
        {"minimal chrome",
         "Name=Studio Media Converter\nSkin=1\nMP4=1\n",
         {false, false, false},
         120,
         true,
         false,
         "more free tools..."},
        {"compact about",
         "Name=Reelwright Pro Converter\n" + kAllFormats,
         {true, true, true},
         172,
         true,
         true,
         "more tools..."},
        {"no formats at all", "Name=E\n", {false, false, false}, 172, true, true, "more free tools..."},
    };
    for (const EditionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder program(ProgramFolder::Profile(c.keys));
        TFormMain form(program.dir());
        // Runs the deferred start before the checks, so any change it makes to the page or the
        // labels is already in place.
        QCoreApplication::processEvents();
        EXPECT_EQ(!form.ButtonToFormatVideo->isHidden(), c.classVisible[0]);
        EXPECT_EQ(!form.ButtonToFormatDevice->isHidden(), c.classVisible[1]);
        EXPECT_EQ(!form.ButtonToFormatAudio->isHidden(), c.classVisible[2]);
        EXPECT_EQ(form.RzPageControlToFormat->y(), c.formatTop);
        EXPECT_EQ(form.PageControlMain->currentWidget(),
                  c.startsOnMode ? form.TabSheetMode : form.TabSheetStep1);
        for (QWidget* w : std::initializer_list<QWidget*>{form.LabelVersion, form.LabelMoreTools,
                                                          form.ButtonHelp, form.ButtonLog}) {
            EXPECT_EQ(!w->isHidden(), c.chrome) << w->objectName().toStdString();
        }
        EXPECT_EQ(form.LabelMoreTools->text(), c.moreTools);
        form.close();
    }
}

// An audio-only edition without download jumps to the audio class page, and only its two formats
// have tiles.
TEST(MainWindow, AudioOnlyEditionShowsTheStoredClassPage) {
    ProgramFolder program(
        ProgramFolder::Profile("Name=A\nDownload=0\nDefaultClass=2\nDefaultAudio=258\nWAV=1\nMP3=1\n"));
    TFormMain form(program.dir());
    // The profile's DefaultClass and DefaultAudio are applied to the globals. A DefaultAudio of
    // 258 is read back as 2.
    EXPECT_EQ(app::GlobalVars().OutputFormatClass, 2);
    EXPECT_EQ(app::GlobalVars().OutputAudioFormat, 2);
    EXPECT_FALSE(app::GlobalVars().Download);
    EXPECT_EQ(form.RzPageControlToFormat->currentWidget(), form.TabSheetToFormatAudio);
    // WAV and MP3 fill the first two columns: 10 + 64 = 74; the third tile is hidden.
    EXPECT_EQ(Pos(form.AudioFormatButtons[1]), QPoint(74, 5));
    EXPECT_TRUE(form.AudioFormatButtons[2]->isHidden());
    form.close();
}

// Each skin number moves the close, help and next buttons and the page control to its own spot.
// Skin 3 also hides the extra chrome buttons, draws Next transparent and moves the version and
// more-tools labels; skin 2 alone sets a help tag.
TEST(MainWindow, SkinVariantsMoveTheChrome) {
    struct Case {
        const char* skin;
        QPoint close, help, next, page;
        bool chromeButtons;
        int helpTag;
        bool transparent;
    } cases[] = {
        {"1", {794, 3}, {25, 566}, {495, 566}, {240, 110}, true, 0, false},
        {"2", {728, 4}, {40, 513}, {522, 513}, {198, 74}, true, 5, false},
        {"3", {728, 4}, {10, 515}, {460, 515}, {203, 74}, false, 0, true},
        {"7", {728, 4}, {40, 510}, {522, 510}, {203, 74}, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        ProgramFolder program(ProgramFolder::Profile(QByteArray("Name=S\nAVI=1\nSkin=") + c.skin + "\n"));
        TFormMain form(program.dir());
        EXPECT_EQ(Pos(form.ButtonClose), c.close);
        EXPECT_EQ(Pos(form.ButtonHelp), c.help);
        EXPECT_EQ(Pos(form.ButtonNext), c.next);
        EXPECT_EQ(Pos(form.PageControlMain), c.page);
        EXPECT_EQ(!form.ButtonMin->isHidden(), c.chromeButtons);
        EXPECT_EQ(form.ButtonHelpTag, c.helpTag);
        EXPECT_EQ(form.ButtonNext->Transparent(), c.transparent);
        if (c.transparent) {
            EXPECT_EQ(form.LabelVersion->y(), 165);
            EXPECT_EQ(form.LabelMoreTools->y(), 180);
            EXPECT_FALSE(form.LabelTitle->font().bold());
        }
        form.close();
    }
}

// A broken skin must stop the constructor with ui::StartupError whose text names the file or the
// bad value. Any other exception escapes the test and fails it.
TEST(MainWindow, BadSkinStopsStartUpWithTheFileOrValueNamed) {
    struct Case {
        const char* what;
        QByteArray keys;
        const char* brokenFile;  // replaced by garbage, or removed when the text is empty
        QByteArray content;
        const char* named;
    } cases[] = {
        {"missing bitmap", "Name=X\n", "sounds/res/bottom_3.bmp", "", "bottom_3.bmp"},
        {"corrupt png", "Name=X\n", "sounds/res/toplogo.png", "not a png", "toplogo.png"},
        {"missing skin folder", "Name=X\nRes=9\n", nullptr, "", "sounds/res9/toplogo.png"},
        {"skin not an integer", "Name=X\nSkin=blue\n", nullptr, "", "\"blue\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder program(ProgramFolder::Profile(c.keys));
        if (c.brokenFile) {
            // The file is removed first in both cases; it is written back with the garbage text
            // only when the case gives one, so an empty text leaves it missing.
            QFile::remove(program.dir() + "/" + c.brokenFile);
            if (!c.content.isEmpty()) program.write(c.brokenFile, c.content);
        }
        try {
            TFormMain form(program.dir());
            // Reached only if the constructor returned normally.
            ADD_FAILURE() << "start-up should fail";
        } catch (const ui::StartupError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

// Values from an existing settings file win over the profile's defaults, but an off-screen
// placement is dropped.
TEST(MainWindow, StoredSettingsAndPlacementAreRestored) {
    ProgramFolder program(ProgramFolder::Profile("Name=Stored\nAVI=1\n"));
    QDir().mkpath(program.home() + "/.config/Stored");
    QFile f(program.home() + "/.config/Stored/system.dat");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An out-of-range class (258), a preset that is not a number, and a position 100000 pixels to
    // the right and 40 above the screen.
    f.write(
        "[System]\nOutputFormatClass=258\nOutputMP3Preset=x\n[Form]\nx=100000\ny=-40\nwidth=760\nheight="
        "550\n");
    f.close();
    TFormMain form(program.dir());
    EXPECT_TRUE(form.SettingsFileExisted());
    EXPECT_EQ(app::GlobalVars().OutputFormatClass, 2);
    // A preset that is not a number does not throw; the test expects index 2.
    EXPECT_EQ(app::GlobalVars().PresetIndex[app::psMP3], 2);
    // A stored place with no part on the screen is not restored: the window opens centred.
    const QSize screen = form.screen()->size();
    EXPECT_EQ(form.pos(), QPoint((screen.width() - 760) / 2, (screen.height() - 550) / 2));
    form.close();
}

// A directory at the settings path cannot be read as a file: the window says so once at start, and
// closing neither repeats the message nor replaces the directory.
TEST(MainWindow, AnUnreadableSettingsFileIsReportedOnceAndNeverWrittenOver) {
    ProgramFolder program(ProgramFolder::Profile("Name=Locked\n"));
    const QString settings = program.home() + "/.config/Locked/system.dat";
    QDir().mkpath(settings);  // there, but not a file that can be read
    ModalAnswer atStart(QMessageBox::Ok);
    // Held in a unique_ptr only so that it can be closed through a pointer later.
    auto form = std::make_unique<TFormMain>(program.dir());
    EXPECT_TRUE(atStart.seen->shown);
    EXPECT_TRUE(atStart.seen->text.contains("system.dat"));
    EXPECT_FALSE(form->SettingsFileExisted());
    ModalAnswer atClose(QMessageBox::Ok);
    form->close();
    EXPECT_FALSE(atClose.seen->shown);  // said once, at the start
    EXPECT_TRUE(QFileInfo(settings).isDir());
}

// A log window that was never shown must not overwrite the placement stored for it, while the main
// window's own groups are still saved.
TEST(MainWindow, ANeverShownLogWindowKeepsItsStoredPlacement) {
    ProgramFolder program(ProgramFolder::Profile("Name=LogPlace\n"));
    QDir().mkpath(program.home() + "/.config/LogPlace");
    const QString settings = program.home() + "/.config/LogPlace/system.dat";
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[FormLog]\nx=40\ny=30\nheight=300\nwidth=400\nmaximized=0\n");
    f.close();
    // Declared before the form, so it outlives the block in which the form saves its settings.
    ui::TFormLog log;
    {
        TFormMain form(program.dir());
        form.SetLogWindow(&log);
        form.close();
    }
    const app::IniFile ini(settings);
    EXPECT_EQ(ini.ReadInteger("FormLog", "x", -1), 40);
    EXPECT_EQ(ini.ReadInteger("FormLog", "width", -1), 400);
    EXPECT_TRUE(ini.ValueExists("Form", "x"));
    EXPECT_TRUE(ini.ValueExists("System", "LastOpenDir"));
}

// Pointing the settings folder at a path that does not exist makes the save at close fail. The
// failure is reported by a message naming system.dat, and the close still goes ahead.
TEST(MainWindow, FailedSaveAtCloseIsReportedAndTheWindowStillCloses) {
    ProgramFolder program(ProgramFolder::Profile("Name=Unsaved\n"));
    TFormMain form(program.dir());
    // The deferred start shows the window first, so the isVisible check below shows that closing
    // hid it.
    QCoreApplication::processEvents();
    app::GlobalVars().SettingsFolder = program.dir() + "/no/such/folder/";
    QSignalSpy closed(&form, &TFormMain::Closed);
    ModalAnswer answer(QMessageBox::Ok);
    form.close();
    EXPECT_TRUE(answer.seen->shown);
    EXPECT_TRUE(answer.seen->text.contains("system.dat"));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.isVisible());
}

// Setting and clearing the clipboard updates ClipboardHasNoText and emits ClipboardStateChanged;
// after the close no further change is reported.
TEST(MainWindow, ClipboardWatchFollowsTheClipboard) {
    ProgramFolder program(ProgramFolder::Profile("Name=Clip\n"));
    TFormMain form(program.dir());
    QSignalSpy changed(&form, &TFormMain::ClipboardStateChanged);
    QGuiApplication::clipboard()->setText("https://example.org/watch?v=abc");
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.ClipboardHasNoText);
    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.ClipboardHasNoText);
    // At least one signal per change made; more than one per change is allowed.
    EXPECT_GE(changed.count(), 2);
    form.close();
    // After the close query the watch has ended.
    const int seen = changed.count();
    QGuiApplication::clipboard()->setText("later");
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), seen);
}

// Log lines made before a sink is set are queued, and setting the sink hands them over in order
// before any later line.
TEST(MainWindow, LogLinesWaitForTheLogWindow) {
    ProgramFolder program(ProgramFolder::Profile("Name=Log\n"));
    TFormMain form(program.dir());
    // start-up may have logged already (a preset served with a stand-in codec); those lines come first
    const QStringList startUp = form.PendingLogLines();
    form.LogLine("one");
    form.LogLine("two");
    QStringList received;
    // The queue is flushed as the sink is set, so "three" arrives after "one" and "two".
    form.SetLogSink([&](const QString& line) { received.append(line); });
    form.LogLine("three");
    EXPECT_EQ(received, startUp + QStringList({"one", "two", "three"}));
    EXPECT_TRUE(form.PendingLogLines().isEmpty());
    form.close();
}

// A press on the convert picture selects its radio button, and the close button closes the window
// at once.
TEST(MainWindow, ChromeButtonsAndLogos) {
    ProgramFolder program(ProgramFolder::Profile("Name=Chrome\n"));
    TFormMain form(program.dir());
    QCoreApplication::processEvents();
    QSignalSpy closed(&form, &TFormMain::Closed);
    // A click on the mode page's pictures selects the choice beside them.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Sent directly to the picture, so the window's geometry and the mouse position on the screen
    // play no part.
    QCoreApplication::sendEvent(form.ImageConvertVideo, &press);
    EXPECT_TRUE(form.RadioButtonConvertVideo->isChecked());
    form.ButtonClose->click();
    EXPECT_EQ(closed.count(), 1);
}

}  // namespace
