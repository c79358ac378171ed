// The read-only monitor's window and its subscriber.
#include "console/monitor/MonitorWindow.h"

#include "console/site/LaneTile.h"
#include "tools/MqttTailCommand.h"

#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace parklane {

namespace {

// Tiles per row of a site's grid: the sixth tile placed (index 5) goes to row 1, column 1.
constexpr int TileColumns = 4;

} // namespace

MonitorSubscriber::MonitorSubscriber(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

// Only a started loop is stopped. Disconnecting first lets mosquitto_loop_stop, called without
// force, wait for the network thread to end, so no callback runs on a destroyed subscriber.
MonitorSubscriber::~MonitorSubscriber() {
    if (mosq_ == nullptr) {
        return;
    }
    if (looping_) {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
    }
    mosquitto_destroy(mosq_);
}

bool MonitorSubscriber::Start(QString& why) {
    mosquitto_lib_init();
    // Asks for a clean session and passes this subscriber as the pointer each callback receives as
    // self.
    mosq_ = mosquitto_new(nullptr, true, this);
    if (mosq_ == nullptr) {
        // mosquitto_new leaves the cause of its failure in errno.
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
    mosquitto_message_callback_set(mosq_, OnMessage);
    // Reconnects wait 1 s at first, then longer each time, growing exponentially up to 10 s.
    mosquitto_reconnect_delay_set(mosq_, 1, 10, true);
    const fleet::MqttAddress& address = settings_.address;
    if (!address.user.empty()) {
        // A user without a password sends no password rather than an empty one.
        mosquitto_username_pw_set(mosq_, address.user.c_str(),
                                  settings_.password.empty() ? nullptr
                                                             : settings_.password.c_str());
    }
    if (address.tls) {
        // Without a CA file, the system's certificate folder is trusted.
        const int rc =
            settings_.caFile.empty()
                ? mosquitto_tls_set(mosq_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                : mosquitto_tls_set(mosq_, settings_.caFile.c_str(), nullptr, nullptr, nullptr,
                                    nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            why = tr("CA 文件无法读取：%1").arg(QString::fromStdString(settings_.caFile));
            return false;
        }
    }
    const int rc = mosquitto_connect_async(mosq_, address.host.c_str(), address.port, 30);
    // An error reported through errno does not end Start; the connection is left to the loop
    // thread started below.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO) {
        why = QString::fromUtf8(mosquitto_strerror(rc));
        return false;
    }
    // The library's own thread keeps the connection, and connects again after a loss.
    if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) {
        why = tr("无法启动网络线程");
        return false;
    }
    // Tells the destructor that there is a thread to stop.
    looping_ = true;
    emit StatusChanged(
        tr("正在连接 %1").arg(QString::fromStdString(fleet::DescribeMqttAddress(address))), false);
    return true;
}

// Runs on the library's thread, and the signals it emits reach the window queued. Codes 4 and 5
// are the MQTT 3.1.1 refusals for bad credentials and for missing authorization.
void MonitorSubscriber::OnConnect(mosquitto* mosq, void* self, int code) {
    auto* subscriber = static_cast<MonitorSubscriber*>(self);
    const QString broker =
        QString::fromStdString(fleet::DescribeMqttAddress(subscriber->settings_.address));
    if (code != 0) {
        const QString text = code == 4 || code == 5
                                 ? tr("%1 拒绝登录：用户名或密码错误，或无权限").arg(broker)
                                 : tr("%1 拒绝登录（代码 %2）").arg(broker).arg(code);
        subscriber->refused_ = true;
        emit subscriber->StatusChanged(text, true);
        return;
    }
    subscriber->refused_ = false;
    // Subscribed again on each connect, since the clean session keeps no subscriptions. It takes
    // every message under parklane that has at least a site and a lane level, at QoS 1.
    mosquitto_subscribe(mosq, nullptr, "parklane/+/+/#", 1);
    emit subscriber->StatusChanged(tr("已连接 %1").arg(broker), false);
}

// Code 0 is a disconnect this client asked for, which is not reported.
void MonitorSubscriber::OnDisconnect(mosquitto*, void* self, int code) {
    auto* subscriber = static_cast<MonitorSubscriber*>(self);
    // After a refused login the refusal stays said: the line closing is its consequence.
    if (code != 0 && !subscriber->refused_) {
        emit subscriber->StatusChanged(tr("与 %1 的连接断开，正在重连")
                                           .arg(QString::fromStdString(fleet::DescribeMqttAddress(
                                               subscriber->settings_.address))),
                                       true);
    }
}

void MonitorSubscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* subscriber = static_cast<MonitorSubscriber*>(self);
    if (message->topic == nullptr) {
        return;
    }
    const QByteArray topic(message->topic);
    // A negative length counts as zero.
    const auto length = static_cast<std::size_t>(std::max(message->payloadlen, 0));
    // Pictures are not shown; nothing else of the console's is this long.
    if (length > lanectl::MqttTailMaxPayload) {
        // An oversized picture is dropped silently. Any other oversized message is counted as
        // dropped, with its topic cut to 200 bytes.
        if (!topic.contains("/picture/")) {
            subscriber->Drop(tr("%1：%2 字节的消息过长，已丢弃")
                                 .arg(QString::fromUtf8(topic.left(200)))
                                 .arg(length));
        }
        return;
    }
    // Messages already queued for the window's thread are capped both in count and in bytes, so a
    // flood cannot grow the queue without bound. A message past either cap is dropped.
    if (subscriber->pending_.load() >= MaxPending ||
        subscriber->pendingBytes_.load() + length > MaxPendingBytes) {
        subscriber->Drop(tr("消息过多，来不及显示，已丢弃"));
        return;
    }
    ++subscriber->pending_;
    subscriber->pendingBytes_ += length;
    // Topic and payload are copied, because the library's message does not outlive this callback.
    const QByteArray payload(static_cast<const char*>(message->payload),
                             static_cast<qsizetype>(length));
    // The copy goes to the subscriber's own thread, where the counters come down as the message is
    // emitted.
    QMetaObject::invokeMethod(
        subscriber,
        [subscriber, topic, payload] {
            --subscriber->pending_;
            subscriber->pendingBytes_ -= static_cast<std::size_t>(payload.size());
            emit subscriber->Received(topic, payload);
        },
        Qt::QueuedConnection);
}

// Sends one queued notice per burst of drops. The first drop since the last notice queues it;
// later ones only add to the count and replace the reason. Three drops before the notice runs give
// Dropped(last reason, 3), and exchange(0) lets the next drop queue a fresh notice.
void MonitorSubscriber::Drop(const QString& why) {
    {
        std::lock_guard lock(dropMutex_);
        dropWhy_ = why;
    }
    if (dropped_++ > 0) {
        return; // said with the next notice already on its way
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            QString last;
            {
                std::lock_guard lock(dropMutex_);
                last = dropWhy_;
            }
            emit Dropped(last, dropped_.exchange(0));
        },
        Qt::QueuedConnection);
}

MonitorWindow::MonitorWindow(Options options, QWidget* parent)
    : QMainWindow(parent), options_(options), board_(options.maxTiles),
      connection_(new QLabel(this)), refusedLabel_(new QLabel(this)) {
    setWindowTitle(tr("远程监控"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    sitesLayout_ = new QVBoxLayout(content);
    // The stretch stays last, so site boxes inserted before it stack at the top.
    sitesLayout_->addStretch(1);
    scroll->setWidget(content);
    setCentralWidget(scroll);
    connection_->setObjectName(QStringLiteral("lblMonitor"));
    refusedLabel_->setObjectName(QStringLiteral("lblRefused"));
    statusBar()->addPermanentWidget(refusedLabel_);
    statusBar()->addPermanentWidget(connection_);
    auto* timer = new QTimer(this);
    // The quiet check runs at a quarter of the quiet time, held between 50 and 5000 ms: 30000 ms
    // gives 5000, and 120 ms gives 50.
    timer->setInterval(static_cast<int>(std::clamp<qint64>(options_.quietAfterMs / 4, 50, 5000)));
    connect(timer, &QTimer::timeout, this, &MonitorWindow::CheckQuiet);
    timer->start();
    resize(1000, 700);
}

// Messages are stamped in UTC, as CheckQuiet stamps its time, so the quiet time compares like with
// like.
void MonitorWindow::Take(const QByteArray& topic, const QByteArray& payload) {
    const MonitorBoard::Outcome outcome =
        board_.Take(std::string_view(topic.constData(), static_cast<std::size_t>(topic.size())),
                    std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())),
                    QDateTime::currentDateTimeUtc());
    switch (outcome) {
    case MonitorBoard::Outcome::Changed: {
        // parklane/SITE/...: the site's tiles are brought up to date.
        const QList<QByteArray> levels = topic.split('/');
        // The site name is cut by Shown just as the board cut it, so Sync finds the same key.
        if (levels.size() > 1) {
            Sync(MonitorBoard::Shown(std::string_view(levels[1].constData(),
                                                      static_cast<std::size_t>(levels[1].size()))));
        }
        break;
    }
    case MonitorBoard::Outcome::Ignored:
        break;
    case MonitorBoard::Outcome::Refused:
        NoteDropped(board_.problem());
        break;
    case MonitorBoard::Outcome::TooMany:
        // The cap is told once for the window's life; lanes past it after that are passed over
        // silently.
        if (!toldTooMany_) {
            toldTooMany_ = true;
            statusBar()->showMessage(
                tr("已显示 %1 个车道，达到上限；其余站点和车道不再显示").arg(board_.maxTiles()));
        }
        break;
    }
}

// The label counts every refused or dropped message, while the tooltip keeps only the latest
// reason.
void MonitorWindow::NoteDropped(const QString& why, int count) {
    refused_ += count;
    refusedLabel_->setText(tr("已拒绝 %1 条消息").arg(refused_));
    refusedLabel_->setToolTip(why);
}

void MonitorWindow::ShowStatus(const QString& text, bool failure) {
    connection_->setText(text);
    connection_->setStyleSheet(failure ? QStringLiteral("color: red;") : QString());
    // A failure is told in the status bar once, not at each new attempt that meets it again.
    if (failure && text != lastFailure_) {
        statusBar()->showMessage(text);
    }
    // A success clears the remembered failure, so the same failure after a success is told again.
    lastFailure_ = failure ? text : QString();
}

void MonitorWindow::CheckQuiet() {
    // When any lane changes, every site is synced, not only the changed ones.
    if (board_.MarkQuiet(QDateTime::currentDateTimeUtc(), options_.quietAfterMs)) {
        for (const auto& [site, unused] : board_.sites()) {
            Sync(site);
        }
    }
}

void MonitorWindow::Sync(const QString& siteName) {
    const auto siteAt = board_.sites().find(siteName);
    if (siteAt == board_.sites().end()) {
        return;
    }
    // A site's box and the grid for its tiles are made on its first sync.
    SiteView& view = views_[siteAt->first];
    if (view.box == nullptr) {
        view.box = new QGroupBox(siteAt->first, centralWidget());
        view.box->setObjectName(QStringLiteral("site:") + siteAt->first);
        view.grid = new QGridLayout(view.box);
        // Sites in the order of their names, as the board keeps them.
        const auto index = std::distance(views_.begin(), views_.find(siteAt->first));
        // views_ is ordered by name and each entry has its box, so the new entry's index is its
        // place among the boxes, all of them before the stretch.
        sitesLayout_->insertWidget(static_cast<int>(index), view.box);
    }
    const MonitorBoard::Site& site = siteAt->second;
    view.box->setTitle(site.consoleGone ? tr("%1（控制台已离开）").arg(siteAt->first)
                                        : siteAt->first);
    for (const auto& [laneName, lane] : site.lanes) {
        LaneTile*& tile = view.tiles[laneName];
        if (tile == nullptr) {
            tile = new LaneTile(view.box);
            tile->setObjectName(QStringLiteral("tile:") + laneName);
            // A lane first seen later goes after the tiles already placed, so the grid keeps
            // first-seen order, not name order.
            const int at = view.grid->count();
            view.grid->addWidget(tile, at / TileColumns, at % TileColumns);
        }
        // Every tile of the site takes its state again, whether it changed or not.
        tile->SetState(lane.tile);
    }
}

// Null when the site or the lane has no tile yet.
LaneTile* MonitorWindow::tile(const QString& site, const QString& lane) const {
    const auto siteAt = views_.find(site);
    if (siteAt == views_.end()) {
        return nullptr;
    }
    const auto laneAt = siteAt->second.tiles.find(lane);
    return laneAt == siteAt->second.tiles.end() ? nullptr : laneAt->second;
}

QGroupBox* MonitorWindow::siteBox(const QString& site) const {
    const auto found = views_.find(site);
    return found == views_.end() ? nullptr : found->second.box;
}

// A URL or password file that cannot be used returns null with why set. A subscriber that cannot
// start still returns the window, with the failure shown in its status bar.
MonitorWindow* OpenMonitor(const MonitorConnection& connection, QString& why, QWidget* owner,
                           MqttPasswordReader read) {
    MonitorSubscriber::Settings settings;
    std::optional<std::string> password;
    try {
        settings.address = fleet::ParseMqttAddress(connection.url.toStdString());
        if (!connection.passwordFile.isEmpty()) {
            password =
                fleet::ReadPasswordFile(QFile::encodeName(connection.passwordFile).toStdString());
        } else if (settings.address.user.empty()) {
            password.emplace();
        }
    } catch (const fleet::AddressError& error) {
        why = QString::fromUtf8(error.what());
        return nullptr;
    }
    settings.caFile = QFile::encodeName(connection.caFile).toStdString();
    // Only the quiet time comes from the connection; maxTiles keeps the default of Options.
    auto* window = new MonitorWindow({.quietAfterMs = connection.quietAfterMs},
                                     owner != nullptr ? owner->window() : nullptr);
    // A window of its own, closed with the console that opened it.
    window->setWindowFlag(Qt::Window);
    // The window frees itself on close, and with it the subscriber it owns.
    window->setAttribute(Qt::WA_DeleteOnClose);
    const auto start = [window, settings](std::string password) {
        MonitorSubscriber::Settings withPassword = settings;
        withPassword.password = std::move(password);
        // The subscriber is the window's child, so closing the window destroys it, and its
        // destructor disconnects.
        auto* subscriber = new MonitorSubscriber(std::move(withPassword), window);
        QObject::connect(subscriber, &MonitorSubscriber::Received, window, &MonitorWindow::Take);
        QObject::connect(subscriber, &MonitorSubscriber::Dropped, window,
                         &MonitorWindow::NoteDropped);
        QObject::connect(subscriber, &MonitorSubscriber::StatusChanged, window,
                         &MonitorWindow::ShowStatus);
        if (QString failure; !subscriber->Start(failure)) {
            window->ShowStatus(failure, true);
        }
    };
    if (password) {
        start(std::move(*password));
    } else {
        if (!read) {
            read = ReadMqttPassword;
        }
        // The password is asked by the given reader, or by ReadMqttPassword when none is given.
        // The QPointer drops the answer if the window has been closed by then, and the answer's
        // second text is not used.
        read(
            QString::fromStdString(fleet::DescribeMqttAddress(settings.address)),
            [window = QPointer<MonitorWindow>(window), start](const QString& kept, const QString&) {
                // Without a kept password the broker says whether it wants one.
                if (window) {
                    start(kept.toStdString());
                }
            });
    }
    // Shown whether or not the password has come yet.
    window->show();
    return window;
}

void OpenMonitorFor(QWidget* parent, const RemoteSettings& settings) {
    QString why;
    if (OpenMonitor({.url = settings.url,
                     .caFile = settings.caFile,
                     .passwordFile = settings.passwordFile,
                     .quietAfterMs = settings.quietAfterMs()},
                    why, parent) != nullptr) {
        return;
    }
    // On failure, a warning box opens without blocking and frees itself when closed.
    auto* box = new QMessageBox(QMessageBox::Warning, MonitorWindow::tr("远程监控"),
                                MonitorWindow::tr("无法打开远程监控：%1").arg(why), QMessageBox::Ok,
                                parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace parklane
