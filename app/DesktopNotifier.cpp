#include "app/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace app {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// "default" is what a click on the note itself invokes; the second action is shown as a button.
const QString kDefaultAction = QStringLiteral("default");
const QString kOpenFolderAction = QStringLiteral("open-folder");
// The service chooses how long a note stays.
constexpr int kServerDefaultTimeout = -1;

}  // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

DesktopNotifier::~DesktopNotifier() {
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
}

bool DesktopNotifier::Connect() {
    if (connected_) return true;
    if (triedToConnect_) return false;  // no bus now means no bus for this window's life
    triedToConnect_ = true;
    // A connection of its own, made at the first note: nothing of the bus is touched at start-up, and it
    // ends with this object.
    connectionName_ = QStringLiteral("reelwright-notifications-%1").arg(quintptr(this), 0, 16);
    // The address as the environment names it now (the D-Bus library reads it only once per process).
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    bus_ = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)
                             : QDBusConnection::connectToBus(address, connectionName_);
    if (!bus_.isConnected()) return false;
    // The service's signals go to every listener; ids of other programs' notes are not in folders_.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(ActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(NotificationClosed(uint, uint)));
    connected_ = true;
    return true;
}

void DesktopNotifier::Notify(const QString& appName, const QString& summary, const QString& body,
                             const QString& folder, const QString& actionText) {
    if (!Connect()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    // Lets the service show the program's name and icon and group its notes.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("reelwright"));
    const QStringList actions = folder.isEmpty()
                                    ? QStringList()
                                    : QStringList{kDefaultAction, actionText, kOpenFolderAction, actionText};
    call << appName << uint(0) << QStringLiteral("reelwright") << summary << body << actions << hints
         << kServerDefaultTimeout;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, folder](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        // No service, or one that failed: the note is simply not shown.
        if (reply.isValid() && !folder.isEmpty()) folders_.insert(reply.value(), folder);
        w->deleteLater();
    });
}

void DesktopNotifier::ActionInvoked(uint id, const QString& actionKey) {
    if (actionKey != kDefaultAction && actionKey != kOpenFolderAction) return;
    const auto it = folders_.constFind(id);
    if (it == folders_.constEnd()) return;
    const QString folder = *it;
    if (OnOpenFolder) OnOpenFolder(folder);
}

void DesktopNotifier::NotificationClosed(uint id, uint /*reason*/) {
    folders_.remove(id);
}

}  // namespace app
