/*
 * Starts a private dbus-daemon from a config written into a temporary folder, points this
 * process's session bus address at it and, when serving, exports a NotificationService under the
 * notifications name on a named connection. The constructor sets started_ only after every step
 * succeeds, so any failure returns early and leaves Started false. The service's slots record
 * notes only while events are served, which is why WaitForNotes spins the event loop. The
 * destructor disconnects, stops the daemon and restores the address variable.
 */
#include "NotificationStandIn.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

NotificationStandIn::NotificationStandIn(bool serve) {
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(
        QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                       "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>")
            .arg(dir_.filePath(QStringLiteral("bus")))
            .toUtf8());
    file.close();
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    // --print-address makes the daemon write its bus address as one line on standard output, which
    // is read below.
    daemon_.setArguments({QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--config-file=") + config, QStringLiteral("--print-address")});
    daemon_.start();
    if (!daemon_.waitForStarted(10000)) return;
    // Polls in 100 ms steps for at most 10 s in all; no line means an empty address and an early
    // return.
    QDeadlineTimer deadline(10000);
    while (!daemon_.canReadLine() && !deadline.hasExpired())
        daemon_.waitForReadyRead(100);
    const QByteArray address = daemon_.readLine().trimmed();
    if (address.isEmpty()) return;
    // The old value is kept before it is overwritten, so the destructor can put it back or unset
    // the variable.
    hadAddress_ = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    oldAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    connectionName_ = QStringLiteral("notification-standin");
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), connectionName_);
    if (!bus.isConnected()) return;
    if (serve) {
        service_ = std::make_unique<NotificationService>();
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), service_.get(),
                                QDBusConnection::ExportScriptableSlots) ||
            !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
            return;
    }
    started_ = true;
}

NotificationStandIn::~NotificationStandIn() {
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    if (hadAddress_)
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

const QList<RecordedNote>& NotificationStandIn::Notes() const {
    // The function-local static keeps the returned reference valid when no service was created.
    static const QList<RecordedNote> none;
    return service_ ? service_->notes : none;
}

bool NotificationStandIn::WaitForNotes(int count, int ms) const {
    // qWaitFor serves events while waiting, which lets the bus calls reach Notify; it returns
    // false once ms pass first.
    return QTest::qWaitFor([&] { return Notes().size() >= count; }, ms);
}

void NotificationStandIn::InvokeAction(uint id, const QString& actionKey) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    // Sent on the connection that holds the registered service, so the signal comes from the
    // notifications name.
    QDBusConnection(connectionName_).send(signal);
}
