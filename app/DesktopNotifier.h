#pragma once
// DesktopNotifier: notes to the desktop's notification service (org.freedesktop.Notifications on the
// session bus) with an action that opens a folder. Sending never blocks and never fails loudly: without a
// session bus or a notification service nothing is shown and nothing is reported.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

namespace app {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // The session bus is reached at the first note, on a connection of this object's own.
    explicit DesktopNotifier(QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // Shows a note with the program's icon; choosing it (or its "Open folder" action) hands `folder` to
    // OnOpenFolder. `actionText` is the action's label as the user reads it.
    void Notify(const QString& appName, const QString& summary, const QString& body, const QString& folder,
                const QString& actionText);

    // Runs on the main thread when the user chooses a note of this program.
    std::function<void(const QString& folder)> OnOpenFolder;

    // How long the service may take to answer; a service that does not answer in time is given up.
    static constexpr int kReplyTimeoutMs = 5000;

private Q_SLOTS:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    bool Connect();

    bool connected_ = false;
    bool triedToConnect_ = false;
    QString connectionName_;
    QDBusConnection bus_{QString()};
    QHash<uint, QString> folders_;  // the folder of each note still shown, by the service's id
};

}  // namespace app
