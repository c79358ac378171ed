// "搜索摄像机…": finds the ONVIF cameras on the network, lists each as it answers (address,
// name, model, serial, the clock's offset, red when more than 2 s off), and on choosing one hands
// its address and the chosen profile's RTSP address as a video template ({ip} for the address)
// to the window. Credentials are asked for in the dialog and kept in the system's secret store
// only when "记住" is ticked.
#pragma once

#include "camera/discovery/CameraDiscovery.h"
#include "camera/discovery/CameraQuery.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace parklane {

class VideoFeed;

// What the window is given when a camera is chosen: its address, and the profile's stream
// address with {ip} in place of it.
using CameraChosen = std::function<void(const QString& ip, const QString& videoTemplate)>;

// Where remembered camera credentials are kept. Every call answers later, on the caller's
// thread; none waits.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored credentials, or none (nothing stored, or no secret store on this system).
    virtual void Read(std::function<void(std::optional<discovery::Credentials>)> done) = 0;
    // Stores them; `done` gets the reason when the store refused, an empty text otherwise.
    virtual void Write(const discovery::Credentials& credentials,
                       std::function<void(const QString& error)> done) = 0;
    virtual void Forget() = 0;
};

// The system's secret store (the desktop's keyring through qtkeychain); never a plain file.
std::unique_ptr<CredentialStore> SystemCredentialStore();

class DiscoveryDialog : public QDialog {
    Q_OBJECT
public:
    DiscoveryDialog(CameraChosen chosen, std::unique_ptr<CredentialStore> store,
                    QWidget* parent = nullptr);
    ~DiscoveryDialog() override;

    // Starts a search with what the dialog holds; a search under way is ended first.
    void Search();

    void accept() override;

private:
    struct Row {
        discovery::DiscoveredCamera camera;
        std::optional<discovery::CameraReport> report;
        QTreeWidgetItem* item = nullptr;
    };

    void Add(const discovery::DiscoveredCamera& camera);
    void Ask(Row& row);
    void Show(Row& row, const discovery::CameraReport& report);
    void Note(const QString& text);
    void UpdateChoice();
    Row* Selected();
    discovery::Credentials TypedCredentials() const;
    // Hands the camera to the window and closes.
    void Choose(const QString& ip, const QString& videoTemplate);
    // What the dialog says when ticked credentials could not be kept.
    QString NotRemembered(const QString& why) const;

    CameraChosen chosen_;
    std::unique_ptr<CredentialStore> store_;
    discovery::CameraDiscovery discovery_;
    std::vector<std::unique_ptr<Row>> rows_;
    std::vector<QPointer<discovery::CameraQuery>> queries_;
    QLineEdit* target_;
    QComboBox* interface_;
    QDoubleSpinBox* seconds_;
    QLineEdit* user_;
    QLineEdit* password_;
    QCheckBox* remember_;
    QPushButton* search_;
    QTreeWidget* list_;
    QComboBox* profiles_;
    QLineEdit* template_;
    QPlainTextEdit* notes_;
    QLabel* status_;
    QPushButton* use_;
    QString credentialsProblem_; // a camera refused or asked for credentials in this search
    bool storing_ = false;       // the store is keeping the ticked credentials
};

// Puts "搜索摄像机…" beside the camera IP box, in the free place of its row; it opens the dialog,
// which hands the chosen camera to `chosen`.
QPushButton* InstallCameraSearch(QLineEdit* cameraIp, CameraChosen chosen);

// Plays the camera's stream from this template from now on, where the window's camera shows a
// stream (--video); false when it shows none, and the template is then only shown.
bool UseVideoTemplate(QObject* camera, const QString& videoTemplate);

} // namespace parklane
