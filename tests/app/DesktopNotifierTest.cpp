// Desktop notifications against a stand-in of the notification service on a private session bus: what a
// note carries, which choices open the folder, and that a desktop without the service or without a bus
// shows nothing and reports nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "NotificationStandIn.h"
#include "app/DesktopNotifier.h"

namespace {

struct NotifierOnBus {
    NotificationStandIn standIn;
    app::DesktopNotifier notifier;
    QStringList opened;
    NotifierOnBus() {
        notifier.OnOpenFolder = [this](const QString& folder) { opened << folder; };
    }
};

TEST(DesktopNotifier, ANoteCarriesTheProgramTheTextsAndAnOpenFolderAction) {
    NotifierOnBus bus;
    ASSERT_TRUE(bus.standIn.Started()) << "dbus-daemon did not start";
    bus.notifier.Notify("Reelwright Video Converter", "Conversion ended with problems",
                        "12 files converted, 1 failed", "/home/user/Videos/", "Open folder");
    ASSERT_TRUE(bus.standIn.WaitForNotes(1));
    const RecordedNote& note = bus.standIn.Notes().front();
    EXPECT_EQ(note.appName, "Reelwright Video Converter");
    EXPECT_EQ(note.appIcon, "reelwright");
    EXPECT_EQ(note.summary, "Conversion ended with problems");
    EXPECT_EQ(note.body, "12 files converted, 1 failed");
    // Pairs of key and label: a click on the note and its button both open the folder.
    EXPECT_EQ(note.actions, (QStringList{"default", "Open folder", "open-folder", "Open folder"}));
    EXPECT_EQ(note.hints.value("desktop-entry").toString(), "reelwright");
}

TEST(DesktopNotifier, OnlyAChoiceOfItsOwnNoteOpensThatNotesFolder) {
    struct Case {
        const char* what;
        int note;  // index of the note chosen; -1 a note of another program
        const char* key;
        QStringList opened;
    };
    const Case cases[] = {
        {"click on the note", 0, "default", {"/first/"}},
        {"its button", 1, "open-folder", {"/second/"}},
        {"an action it does not offer", 0, "reply", {}},
        {"another program's note", -1, "default", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NotifierOnBus bus;
        ASSERT_TRUE(bus.standIn.Started());
        bus.notifier.Notify("R", "Conversion finished", "1 file converted", "/first/", "Open folder");
        bus.notifier.Notify("R", "Download finished", "1 file downloaded", "/second/", "Open folder");
        ASSERT_TRUE(bus.standIn.WaitForNotes(2));
        // The service's reply (the note's id) reaches the notifier before any choice can be made.
        QTest::qWait(200);
        const uint id = c.note < 0 ? 9999 : bus.standIn.Notes().at(c.note).id;
        bus.standIn.InvokeAction(id, c.key);
        if (c.opened.isEmpty()) {
            QTest::qWait(500);
            EXPECT_TRUE(bus.opened.isEmpty()) << bus.opened.join(",").toStdString();
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !bus.opened.isEmpty(); }, 10000));
            EXPECT_EQ(bus.opened, c.opened);
        }
    }
}

TEST(DesktopNotifier, ADesktopWithoutTheServiceShowsNothingAndTheProgramGoesOn) {
    NotificationStandIn bare(/*serve=*/false);
    ASSERT_TRUE(bare.Started());
    app::DesktopNotifier notifier;
    bool opened = false;
    notifier.OnOpenFolder = [&opened](const QString&) { opened = true; };
    notifier.Notify("R", "Conversion finished", "1 file converted", "/out/", "Open folder");
    notifier.Notify("R", "Conversion finished", "1 file converted", "/out/", "Open folder");
    // The bus answers that nobody serves the name; the answers are taken without a word.
    QTest::qWait(500);
    EXPECT_FALSE(opened);
}

TEST(DesktopNotifier, WithoutASessionBusNothingIsSent) {
    const QByteArray old = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir dir;
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.filePath("no-bus")).toUtf8());
    {
        app::DesktopNotifier notifier;
        notifier.Notify("R", "Conversion finished", "1 file converted", "/out/", "Open folder");
        QTest::qWait(100);
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", old);
}

}  // namespace
