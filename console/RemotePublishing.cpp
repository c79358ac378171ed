// Starting, restarting and stopping the publisher of the lanes without the window waiting.
#include "console/RemotePublishing.h"

#include "fleet/MqttAddress.h"
#include "fleet/MqttPublisher.h"

#include <QFile>
#include <QMainWindow>
#include <QStatusBar>
#include <QSysInfo>
#include <QThread>

namespace parklane {

namespace {

// How long a failure to start stays in the status bar's message.
constexpr int ProblemShownMs = 30000;

} // namespace

RemotePublishing::RemotePublishing(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)) {
    if (!setup_.readPassword) {
        setup_.readPassword = ReadMqttPassword;
    }
}

RemotePublishing::~RemotePublishing() {
    Finish();
}

void RemotePublishing::Finish() {
    ++generation_; // a password that answers later starts nothing
    if (stopper_ != nullptr) {
        stopper_->wait();
        delete stopper_;
        stopper_ = nullptr;
    }
    if (publisher_ && target_.detach) {
        target_.detach(*publisher_);
    }
    publisher_.reset();
}

QString RemotePublishing::Apply(const RemoteSettings& settings, std::optional<QString> password) {
    // The same settings again: the publisher running goes on as it is.
    if (publisher_ && settings == wanted_ && !password) {
        return {};
    }
    return Restart(settings, std::move(password));
}

QString RemotePublishing::Restart(const RemoteSettings& settings, std::optional<QString> password) {
    wanted_ = settings;
    password_ = std::move(password);
    ++generation_;
    if (publisher_) {
        Retire();
    }
    // While the publisher before stops, the next one waits: two senders on one outbox would
    // publish the same messages twice.
    return stopper_ != nullptr ? QString() : Next();
}

void RemotePublishing::SetTarget(Target target) {
    if (publisher_ && target_.detach) {
        target_.detach(*publisher_);
    }
    target_ = std::move(target);
    if (publisher_) {
        Restart(wanted_, password_);
    }
}

void RemotePublishing::Retire() {
    MqttPublisher* old = publisher_.release();
    if (target_.detach) {
        target_.detach(*old);
    }
    // Nothing it says reaches the window any more; what it still has queued is kept in the
    // outbox as its sender stops.
    QObject::disconnect(old, nullptr, nullptr, nullptr);
    if (target_.window) {
        HideMqttStatus(*target_.window);
    }
    // The sender waits up to a second for the broker's last acknowledgements: on the stopper's
    // thread, which the publisher moves to, so that it is deleted where it lives.
    stopper_ = QThread::create([old] { delete old; });
    old->moveToThread(stopper_);
    QThread* stopper = stopper_;
    connect(stopper_, &QThread::finished, this, [this, stopper] {
        stopper->deleteLater();
        if (stopper_ != stopper) {
            return;
        }
        stopper_ = nullptr;
        Next();
    });
    stopper_->start();
}

QString RemotePublishing::Next() {
    if (!wanted_.publish || wanted_.url.isEmpty()) {
        if (target_.window) {
            HideMqttStatus(*target_.window);
        }
        emit Stopped();
        return {};
    }
    fleet::MqttAddress address;
    try {
        address = fleet::ParseMqttAddress(wanted_.url.toStdString());
        if (password_) {
            Start(password_->toStdString());
        } else if (!wanted_.passwordFile.isEmpty()) {
            Start(fleet::ReadPasswordFile(QFile::encodeName(wanted_.passwordFile).toStdString()));
        } else if (!address.user.empty()) {
            // The secret store answers later; an answer to settings changed since is dropped.
            const quint64 generation = generation_;
            setup_.readPassword(QString::fromStdString(fleet::DescribeMqttAddress(address)),
                                [self = QPointer<RemotePublishing>(this),
                                 generation](const QString& password, const QString&) {
                                    // Without a kept password the broker says whether it wants one.
                                    if (self && self->generation_ == generation &&
                                        !self->publisher_ && self->stopper_ == nullptr) {
                                        self->Start(password.toStdString());
                                    }
                                });
        } else {
            Start({});
        }
    } catch (const fleet::AddressError& error) {
        const QString text = QString::fromUtf8(error.what());
        Tell(tr("远程监控未启动：%1").arg(text));
        emit Stopped();
        return text;
    }
    return {};
}

void RemotePublishing::Start(const std::string& password) {
    fleet::SenderSettings sender;
    sender.address = fleet::ParseMqttAddress(wanted_.url.toStdString());
    sender.password = password;
    sender.clientId = wanted_.clientId.toStdString();
    sender.caFile = QFile::encodeName(wanted_.caFile).toStdString();
    sender.pictures = wanted_.pictures;
    QString site = wanted_.site;
    if (site.isEmpty() && target_.defaultSite) {
        site = target_.defaultSite();
    }
    if (site.isEmpty()) {
        site = QSysInfo::machineHostName();
    }
    sender.site = site.toStdString();
    sender.outboxPath = QFile::encodeName(setup_.outboxPath).toStdString();
    sender.outboxInJournal = setup_.outboxInJournal;
    publisher_ = std::make_unique<MqttPublisher>(std::move(sender));
    if (target_.window) {
        ShowMqttStatus(*target_.window, *publisher_);
    }
    if (target_.attach) {
        target_.attach(*publisher_, wanted_);
    }
    emit Started();
}

void RemotePublishing::Tell(const QString& text) {
    if (target_.window) {
        target_.window->statusBar()->showMessage(text, ProblemShownMs);
    }
}

} // namespace parklane
