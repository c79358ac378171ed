// The status bar's remote monitoring label, and the broker's password in the secret store.
#include "console/MqttControls.h"

#include "fleet/MqttPublisher.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <qt6keychain/keychain.h>

namespace parklane {

namespace {

// The one service name under which every broker's password is kept; MqttPasswordKey tells the
// brokers apart within it.
constexpr auto KeychainService = "Parklane";
// How long a failure stays in the status bar's message.
constexpr int ProblemShownMs = 30000;

} // namespace

void ShowMqttStatus(QMainWindow& window, MqttPublisher& publisher) {
    QStatusBar* bar = window.statusBar();
    // A publisher started again with new settings takes the label of the one before.
    auto* label = bar->findChild<QLabel*>(QStringLiteral("lblMqtt"));
    if (label == nullptr) {
        // The bar parents the label, so it lives as long as the bar and is only hidden, never
        // deleted, by HideMqttStatus.
        label = new QLabel(bar);
        label->setObjectName(QStringLiteral("lblMqtt"));
        label->setTextFormat(Qt::PlainText);
        bar->addPermanentWidget(label);
    }
    // The current text is set at once so the label is right before any StatusChanged arrives.
    label->setText(publisher.statusText());
    label->show();
    QObject::connect(&publisher, &MqttPublisher::StatusChanged, label, &QLabel::setText);
    // The bar is the context object, so this connection goes away with the bar; each failure
    // replaces the bar's message and vanishes after ProblemShownMs, 30 seconds.
    QObject::connect(&publisher, &MqttPublisher::Problem, bar,
                     [bar](const QString& text) { bar->showMessage(text, ProblemShownMs); });
}

void HideMqttStatus(QMainWindow& window) {
    // With no label made yet by ShowMqttStatus, findChild gives null and nothing happens.
    if (auto* label = window.statusBar()->findChild<QLabel*>(QStringLiteral("lblMqtt"))) {
        label->hide();
    }
}

QString MqttPasswordKey(const QString& broker) {
    // For example, broker "host:1883" gives the key "mqtt-password:host:1883".
    return QStringLiteral("mqtt-password:") + broker;
}

void ReadMqttPassword(const QString& broker,
                      std::function<void(const QString& password, const QString& error)> done) {
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(KeychainService));
    // The job deletes itself after finished, so nothing here keeps or frees it.
    job->setAutoDelete(true);
    job->setKey(MqttPasswordKey(broker));
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* finished) {
        // The finished job is the ReadPasswordJob made above, so the cast matches its type.
        const auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        if (finished->error() != QKeychain::NoError) {
            done(QString(), finished->errorString());
            return;
        }
        done(read->textData(), QString());
    });
    job->start();
}

void WriteMqttPassword(const QString& broker, const QString& password,
                       std::function<void(const QString& error)> done) {
    auto* job = new QKeychain::WritePasswordJob(QLatin1String(KeychainService));
    job->setAutoDelete(true);
    job->setKey(MqttPasswordKey(broker));
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* finished) {
        // An empty error tells done the password was kept.
        done(finished->error() == QKeychain::NoError ? QString() : finished->errorString());
    });
    job->start();
}

} // namespace parklane
