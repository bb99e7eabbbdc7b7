#pragma once
// A stand-in of the desktop's notification service for tests: a private session bus (its own dbus-daemon,
// named by DBUS_SESSION_BUS_ADDRESS for this process) on which org.freedesktop.Notifications records every
// note it is sent and can say that the user chose one. Needs a Q(Core)Application; create it before the
// program's first use of the session bus.

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

struct RecordedNote {
    QString appName;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    uint id = 0;
};

// The service object: the methods the specification of desktop notifications names, recording each note.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<RecordedNote> notes;

public Q_SLOTS:
    Q_SCRIPTABLE uint Notify(const QString& appName, uint /*replacesId*/, const QString& appIcon,
                             const QString& summary, const QString& body, const QStringList& actions,
                             const QVariantMap& hints, int /*timeout*/) {
        const uint id = 100 + uint(notes.size());
        notes.append({appName, appIcon, summary, body, actions, hints, id});
        return id;
    }
    Q_SCRIPTABLE QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    Q_SCRIPTABLE void CloseNotification(uint /*id*/) {}
};

class NotificationStandIn {
public:
    // Starts the bus; with `serve` false the bus has no notification service at all.
    explicit NotificationStandIn(bool serve = true);
    ~NotificationStandIn();
    NotificationStandIn(const NotificationStandIn&) = delete;
    NotificationStandIn& operator=(const NotificationStandIn&) = delete;

    bool Started() const { return started_; }
    const QList<RecordedNote>& Notes() const;
    // Waits (serving events) until `count` notes arrived, at most `ms`.
    bool WaitForNotes(int count, int ms = 10000) const;
    // The service's signal for a note the user chose.
    void InvokeAction(uint id, const QString& actionKey);

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QByteArray oldAddress_;
    bool hadAddress_ = false;
    bool started_ = false;
    QString connectionName_;
    std::unique_ptr<NotificationService> service_;
};
