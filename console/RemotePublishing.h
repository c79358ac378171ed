// Remote monitoring as the console runs it: the one publisher of the lanes, started, started
// again with new settings, or stopped while the console runs, without the window ever waiting for
// the broker. The publisher's outbox stays the same file throughout, so that what waits in it is
// sent by the next publisher, or at the next start.
#pragma once

#include "console/MqttControls.h"
#include "console/RemoteSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMainWindow;
class QThread;

namespace parklane {

class MqttPublisher;

class RemotePublishing : public QObject {
    Q_OBJECT
public:
    // Hands the lanes to a publisher (AddLane, PublishSite), under the names of the settings.
    using Attach = std::function<void(MqttPublisher& publisher, const RemoteSettings& settings)>;
    // Takes the lanes back from a publisher: every connection from the lanes to it is undone, so
    // that nothing reaches it once it stops.
    using Detach = std::function<void(MqttPublisher& publisher)>;

    struct Setup {
        QString outboxPath;                   // the outbox's file, kept for the whole run
        bool outboxInJournal = false;         // the outbox is a table of the plate journal's file
        MqttPasswordReader readPassword = {}; // ReadMqttPassword when empty
    };
    // Where the lanes are: the window whose status bar shows the publisher's state, the lanes
    // and the site's name when the settings name none.
    struct Target {
        QPointer<QMainWindow> window;
        Attach attach;
        Detach detach;
        std::function<QString()> defaultSite;
    };

    explicit RemotePublishing(Setup setup, QObject* parent = nullptr);
    ~RemotePublishing() override;
    // Ends publishing as the console ends, waiting for it (up to a second for the broker's last
    // acknowledgements): what the broker has not acknowledged stays in the outbox for the next
    // start.
    void Finish();

    // Publishes with settings from now on: the publisher running stops (on a thread of its own:
    // it says goodbye to the broker and keeps what is queued in the outbox) and, when settings
    // ask for publishing, a new one starts once it has. password: the broker's password just
    // typed; none: the password file's, else the secret store's. Returns what keeps publishing
    // from starting when that is known at once (a password file that cannot be read, an address
    // that cannot be used; also told in the status bar); empty otherwise. The same settings again,
    // with no new password, leave the publisher running as it is.
    QString Apply(const RemoteSettings& settings, std::optional<QString> password = std::nullopt);
    // The lanes to publish from now on, in place of those before; the publisher running starts
    // again for them (the site's name may have changed with them).
    void SetTarget(Target target);

    const RemoteSettings& settings() const { return wanted_; }
    // The publisher running; null while none is (off, stopping, or waiting for the password).
    MqttPublisher* publisher() const { return publisher_.get(); }
    // Whether a publisher that was running is still stopping.
    bool stopping() const { return stopper_ != nullptr; }

signals:
    // A publisher started with the settings asked for.
    void Started();
    // The publisher that ran has stopped and none runs now.
    void Stopped();

private:
    QString Restart(const RemoteSettings& settings, std::optional<QString> password);
    QString Next();
    void Retire();
    void Start(const std::string& password);
    void Tell(const QString& text);

    Setup setup_;
    Target target_;
    RemoteSettings wanted_;
    std::optional<QString> password_;
    quint64 generation_ = 0; // counts Apply, so that a late password answers no older one
    std::unique_ptr<MqttPublisher> publisher_;
    QThread* stopper_ = nullptr;
};

} // namespace parklane
