// Remote monitoring in the window: the label of its state in the status bar, the failures told
// there once, and the broker's password kept in the system's secret store.
#pragma once

#include <QString>

#include <functional>

class QMainWindow;

namespace parklane {

class MqttPublisher;

// Shows the publisher's state in the window's status bar (the label "lblMqtt", made when the bar
// has none yet, else shown again) and each failure it tells, once, as the status bar's message.
void ShowMqttStatus(QMainWindow& window, MqttPublisher& publisher);
// Hides the label of remote monitoring, when nothing is published.
void HideMqttStatus(QMainWindow& window);

// The secret store's key for the password of a broker address (as DescribeMqttAddress gives it).
QString MqttPasswordKey(const QString& broker);

// Reads the broker's password from the system's secret store; done follows on this thread with
// the password, or with an empty one and the store's reason when there is none.
void ReadMqttPassword(const QString& broker,
                      std::function<void(const QString& password, const QString& error)> done);
// How the console asks for a kept password: ReadMqttPassword, or a stand-in in tests.
using MqttPasswordReader = std::function<void(
    const QString& broker, std::function<void(const QString& password, const QString& error)>)>;
// How the console keeps a password: WriteMqttPassword, or a stand-in in tests.
using MqttPasswordWriter = std::function<void(const QString& broker, const QString& password,
                                              std::function<void(const QString& error)> done)>;

// Keeps the broker's password in the system's secret store; done follows with the store's reason
// when it could not (empty when kept).
void WriteMqttPassword(const QString& broker, const QString& password,
                       std::function<void(const QString& error)> done);

} // namespace parklane
