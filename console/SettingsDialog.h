// The console's settings dialog ("设置…"): the "远程监控" page (publishing to an MQTT broker and
// the monitor's quiet time) and the language page, with the entries that open it and the monitor:
// the "设置" button in a lane console's status bar and the "设置" menu of a site window.
#pragma once

#include "console/MqttControls.h"
#include "console/RemoteSettings.h"
#include "console/Translations.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QRadioButton;
class QSettings;

namespace parklane {

class RemotePublishing;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // What the operator chose, checked.
    struct Choice {
        RemoteSettings remote;
        std::optional<QString> password; // typed now; none: the kept one stays
        ConsoleLanguage language = ConsoleLanguage::Chinese;
    };

    // The dialog with the settings as they are; laneName: the page asks for the lane's name (the
    // console of one lane); defaultSite: what an empty site name stands for.
    SettingsDialog(const RemoteSettings& remote, ConsoleLanguage language, bool laneName,
                   const QString& defaultSite, QWidget* parent = nullptr);

    // Reads and checks the fields: the broker's address with the parser of the command line
    // (a password in it is refused), the user, the password and the files. Each fault is said
    // next to its field; none when any is found.
    std::optional<Choice> Check();

    // "确定": closes with the choice only when it is sound; otherwise the faults are shown and
    // the dialog stays open.
    void accept() override;

signals:
    void Chosen(const parklane::SettingsDialog::Choice& choice);

private:
    QLabel* AddField(QFormLayout* form, const QString& caption, QWidget* field,
                     const char* errorName);
    void Fault(QLabel* label, const QString& text);

    QFormLayout* form_ = nullptr;
    QCheckBox* publish_ = nullptr;
    QLineEdit* broker_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* passwordFile_ = nullptr;
    QLineEdit* caFile_ = nullptr;
    QLineEdit* clientId_ = nullptr;
    QCheckBox* pictures_ = nullptr;
    QLineEdit* site_ = nullptr;
    QLineEdit* lane_ = nullptr;
    QDoubleSpinBox* quiet_ = nullptr;
    QLabel* brokerError_ = nullptr;
    QLabel* userError_ = nullptr;
    QLabel* passwordError_ = nullptr;
    QLabel* passwordFileError_ = nullptr;
    QLabel* caFileError_ = nullptr;
    QRadioButton* chinese_ = nullptr;
    QRadioButton* english_ = nullptr;
};

// What the settings entries work with.
struct SettingsEntry {
    QSettings* settings = nullptr;          // parklane.ini
    RemotePublishing* publishing = nullptr; // the settings in effect, and where they are applied
    bool laneName = false;                  // the console of one lane: its name is asked for
    std::function<QString()> defaultSite;   // what an empty site name stands for
    // Opens the monitor for the broker of these settings ("远程监控").
    std::function<void(QWidget* parent, const RemoteSettings& settings)> openMonitor;
    MqttPasswordWriter writePassword = {}; // WriteMqttPassword when empty
};

// Opens the settings dialog over parent, without waiting; on "确定" the settings are remembered,
// a typed password is kept in the secret store, and publishing follows the new settings.
SettingsDialog* OpenSettings(QWidget* parent, const SettingsEntry& entry);

// "远程监控": the monitor for the broker of the settings, or, when they name none, for the one
// the operator is asked for.
void OpenMonitorFromSettings(QWidget* parent, const SettingsEntry& entry);

// The menu with "设置…" and "远程监控".
QMenu* MakeSettingsMenu(QMainWindow& window, const SettingsEntry& entry);
// The "设置" button with that menu in the status bar of a lane's console.
void InstallSettingsButton(QMainWindow& window, const SettingsEntry& entry);
// The "设置" menu in the menu bar of a window (the site window).
void InstallSettingsMenu(QMainWindow& window, const SettingsEntry& entry);

} // namespace parklane
