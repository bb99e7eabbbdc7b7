/*
 * Checks RunStartup and ReadEdition against a throwaway home folder. RunStartup receives the
 * globals, the program folder, the title, a StartupView that gets events in order, and
 * StartupSteps holding a library loader and a preset check. The test doubles here record what they
 * were asked and what they answered. Start-up settles the settings folder and file, then loads the
 * libraries from the program's lib folder, and only when that succeeds runs the preset check,
 * whose notes come back as log lines. ReadEdition reads the program folder's profile, applies it
 * to the globals only if it is usable, and otherwise throws StartupError.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "../common/HomeOverride.h"
#include "TempDir.h"
#include "app/IniFile.h"
#include "app/Startup.h"

namespace {

// A home folder of the test's own (no documents folder, no config folder yet), restored afterwards.
struct FreshHome {
    // The temporary folder is declared before the override, so it exists when home() is computed.
    // Because members are destroyed in reverse order, it is removed only after the old home is
    // restored.
    TempDir tmp;
    HomeOverride homeOverride{home()};
    // Only the home folder is made; its config and documents folders stay absent, so start-up has
    // to create them or do without.
    FreshHome() { QDir().mkpath(home()); }
    QString home() const { return tmp.path("home"); }
    QString settingsFolder(const QString& title) const { return home() + "/.config/" + title + "/"; }
};

// Records what start-up tells the window, in order, as "Event: text" lines.
struct RecordingStartupView : app::StartupView {
    QStringList events;
    void StartupLog(const QString& line) override { events << "Log: " + line; }
    void FirstStart() override { events << "FirstStart"; }
    void SettingsUnreadable(const QString& message) override { events << "Unreadable: " + message; }
    void SettingsLoaded() override { events << "SettingsLoaded"; }
};

// Stub start-up steps: the first records each folder the libraries are sought in and, when told to
// fail, fills the message start-up logs; the second counts calls and returns two fixed notes.
struct Steps {
    bool librariesLoad = true;
    QStringList libraryFolders;  // where the libraries were looked for
    int presetChecks = 0;
    app::StartupSteps steps() {
        return {
            [this](const QString& folder, QString* message) {
                libraryFolders << folder;
                if (!librariesLoad) *message = QStringLiteral("libavcodec.so.59: not found");
                return librariesLoad;
            },
            [this] {
                ++presetChecks;
                return QStringList{"Preset not available: RM \"Real\" (rv10)", "3GP: AAC in place of AMR"};
            }};
    }
};

TEST(Startup, FirstStartWritesTheDefaultsThenASecondStartReadsThem) {
    FreshHome home;
    const QString title = QStringLiteral("Startup Converter");
    app::TGlobalVars g;
    g.OutputFormatClass = 2;  // what an edition's profile may have set before
    RecordingStartupView view;
    Steps steps;
    // The home holds no settings file yet, so this is a first start.
    app::StartupOutcome outcome = app::RunStartup(g, "/opt/prog", title, view, steps.steps());

    // FirstStart comes before SettingsLoaded, and each preset note arrives after them as its own
    // log line.
    EXPECT_EQ(view.events,
              QStringList({"FirstStart", "SettingsLoaded", "Log: Preset not available: RM \"Real\" (rv10)",
                           "Log: 3GP: AAC in place of AMR"}));
    EXPECT_FALSE(outcome.settingsExisted);
    EXPECT_FALSE(outcome.settingsUnreadable);
    EXPECT_TRUE(outcome.completed);
    // The libraries are sought once, in the lib folder under the program folder.
    EXPECT_EQ(steps.libraryFolders, QStringList{"/opt/prog/lib"});
    // The settings folder is the title under the home's .config folder, created by start-up.
    EXPECT_EQ(g.SettingsFolder, home.settingsFolder(title));
    // No documents folder: the three folders start at home.
    EXPECT_EQ(g.LastOpenDir, home.home());
    EXPECT_EQ(g.OutputFileDir, home.home());
    EXPECT_EQ(g.OutputURLDir, home.home());
    const app::IniFile written(home.settingsFolder(title) + "system.dat");
    // The class set before start-up is written as it was, so the first start saves the current
    // record rather than fixed defaults.
    EXPECT_EQ(written.ReadInteger("System", "OutputFormatClass", -1), 2);
    EXPECT_EQ(written.ReadString("System", "LastOpenDir", ""), home.home());

    // The user changes a setting; the next start reads it back and neither centres nor writes.
    app::IniFile stored(home.settingsFolder(title) + "system.dat");
    stored.WriteString("System", "OutputFileDir", "/media/out/");
    // UpdateFile puts the change on disk before the second start reads it.
    ASSERT_TRUE(stored.UpdateFile());
    app::TGlobalVars again;
    RecordingStartupView secondView;
    outcome = app::RunStartup(again, "/opt/prog", title, secondView, steps.steps());
    // The second start reports no FirstStart, and the fresh record takes class 2 from the file.
    EXPECT_TRUE(outcome.settingsExisted);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(secondView.events,
              QStringList({"SettingsLoaded", "Log: Preset not available: RM \"Real\" (rv10)",
                           "Log: 3GP: AAC in place of AMR"}));
    EXPECT_EQ(again.OutputFileDir, "/media/out/");
    EXPECT_EQ(again.OutputFormatClass, 2);
}

TEST(Startup, ASettingsFileThatIsNoRegularFileIsReportedOnceAndLeftAlone) {
    struct Case {
        const char* what;
        bool (*make)(const QString& path);
    } cases[] = {
        {"folder", [](const QString& path) { return QDir().mkpath(path); }},
        {"fifo",
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
    };
    // A folder and a FIFO both stand where the file should be; opening a FIFO for reading would
    // also block until a writer appears.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own home so the two do not share a settings folder.
        FreshHome home;
        const QString title = QStringLiteral("Locked");
        const QString settings = home.settingsFolder(title) + "system.dat";
        ASSERT_TRUE(QDir().mkpath(home.settingsFolder(title)));
        ASSERT_TRUE(c.make(settings));
        app::TGlobalVars g;
        RecordingStartupView view;
        Steps steps;
        const app::StartupOutcome outcome = app::RunStartup(g, "/opt/prog", title, view, steps.steps());

        EXPECT_TRUE(outcome.settingsUnreadable);
        EXPECT_FALSE(outcome.settingsExisted);
        EXPECT_TRUE(outcome.completed);  // the rest of start-up goes on
        // Said once, between the defaults and the pages; the preset notes follow as usual.
        ASSERT_EQ(view.events.size(), 5) << view.events.join(" | ").toStdString();
        EXPECT_TRUE(view.events[1].startsWith("Unreadable: ")) << view.events[1].toStdString();
        EXPECT_TRUE(view.events[1].contains("system.dat"));
        view.events.removeAt(1);
        EXPECT_EQ(view.events, QStringList({"FirstStart", "SettingsLoaded",
                                            "Log: Preset not available: RM \"Real\" (rv10)",
                                            "Log: 3GP: AAC in place of AMR"}));
        // The folder or FIFO is still not a regular file afterwards.
        EXPECT_FALSE(QFileInfo(settings).isFile()) << "never written over";
        EXPECT_EQ(g.LastOpenDir, home.home());  // the defaults stay in force
    }
}

TEST(Startup, MissingLibrariesAreLoggedAndEndStartUpBeforeThePresetCheck) {
    FreshHome home;
    app::TGlobalVars g;
    RecordingStartupView view;
    Steps steps;
    // The loader stub now fails and supplies the message start-up should log.
    steps.librariesLoad = false;
    const app::StartupOutcome outcome = app::RunStartup(g, "/opt/prog", "Bare", view, steps.steps());

    // The failure message is the last event; no preset notes follow.
    EXPECT_EQ(view.events, QStringList({"FirstStart", "SettingsLoaded", "Log: libavcodec.so.59: not found"}));
    EXPECT_FALSE(outcome.completed);
    // The preset check never ran, so start-up stops straight after the failed load.
    EXPECT_EQ(steps.presetChecks, 0);
    // The settings part had run: the window still opens with them.
    EXPECT_TRUE(QFileInfo(home.settingsFolder("Bare") + "system.dat").isFile());
}

TEST(Startup, AnEditionWhoseSkinIsNoNumberStopsStartUpNamingValueAndFile) {
    TempDir program;
    // A name is present but the skin value is not a number, which ReadEdition treats as fatal.
    program.write("lame.dll", "[SYSTEM]\nName=X\nSkin=blue\nDownload=0\n");
    app::TGlobalVars g;
    g.Download = true;
    try {
        app::ReadEdition(program.path(), g);
        ADD_FAILURE() << "start-up should fail";
    } catch (const app::StartupError& e) {
        // The message must quote the bad value and name the file.
        EXPECT_NE(std::string(e.what()).find("\"blue\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("lame.dll"), std::string::npos) << e.what();
    }
    // Download stays true although the profile says 0, so the profile is checked completely before
    // any of it is applied.
    EXPECT_TRUE(g.Download) << "nothing of a refused edition is applied";

    program.write("lame.dll", "[SYSTEM]\nName=X\nSkin=3\nDownload=0\nMerge=1\n");
    // With a numeric skin the edition is returned, and its Download and Merge keys reach the
    // globals.
    const app::Edition edition = app::ReadEdition(program.path(), g);
    EXPECT_EQ(edition.skinNumber, 3);
    EXPECT_EQ(edition.profile.Name, "X");
    EXPECT_FALSE(g.Download);
    EXPECT_TRUE(g.Merge);
}

TEST(Startup, ABrokenEditionProfileStopsStartUpBeforeAnythingIsApplied) {
    TempDir program;
    app::TGlobalVars g;
    g.Download = true;
    // The first iteration writes nothing, so the program folder has no profile at all; the next
    // two write bytes that are no profile and a profile without a name.
    for (const QByteArray& profile :
         {QByteArray(), QByteArray("\x7f\x45\x4c\x46 binary"), QByteArray("[SYSTEM]\nDownload=0\n")}) {
        if (!profile.isEmpty()) program.write("lame.dll", profile);
        try {
            app::ReadEdition(program.path(), g);
            ADD_FAILURE() << "start-up should fail";
        } catch (const app::StartupError& e) {
            // Each refusal names the file and tells the user to reinstall.
            EXPECT_NE(std::string(e.what()).find("lame.dll"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Reinstall"), std::string::npos) << e.what();
        }
        // Download stays on after every refusal.
        EXPECT_TRUE(g.Download);
    }
}

}  // namespace
