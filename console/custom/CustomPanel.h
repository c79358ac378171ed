// The panel of own frames and texts ("自定义"): any frame the protocol knows, built from its fields
// or typed as hex, sent once or repeated, saved as named buttons in a file that can be copied to
// another PC; and edited texts for the screen and voice commands, used only by this panel.
#pragma once

#include "commands/LaneCommands.h"
#include "frames/FrameButtons.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QMainWindow;
class QLineEdit;

namespace Ui {
class CustomPanel;
}

namespace parklane {

class FrameRepeat;
class LaneSession;

class CustomPanel : public QWidget {
    Q_OBJECT
public:
    struct Seams {
        // The form's settings now (system type, addresses, screen and voice types), for the
        // panel's own screen and voice buttons.
        std::function<LaneSettings()> settings;
        // The saved buttons' file.
        QString buttonsPath;
    };

    CustomPanel(LaneSession& session, Seams seams, QWidget* parent = nullptr);
    ~CustomPanel() override;

    // The texts the panel's screen and voice buttons send.
    const CommandTexts& texts() const { return texts_; }
    // The button the fields or the hex make now (its frame may not build: see FrameOfButton).
    FrameButton CurrentButton() const;
    // The saved buttons as shown.
    std::vector<FrameButton> SavedButtons() const;

private:
    struct Saved;

    void ShowBuilder(int index);
    void UpdateFrame();
    void SendFrame(const Bytes& frame);
    void ToggleRepeat(bool on);
    void SaveButton();
    void DeleteButton(const FrameButton& button);
    void LoadButtons();
    void ShowButtons();
    void ToggleSavedRepeat(Saved& saved, bool on);
    // Starts a repeat of the frame, shown by button; its end unchecks the button and says why.
    std::unique_ptr<FrameRepeat> StartRepeat(const Bytes& frame, std::chrono::milliseconds every,
                                             std::function<QAbstractButton*()> button,
                                             const QString& what);
    void FillTexts();
    void TakeText(int row);
    void SayButtonsFile(const QString& problem = QString());

    std::unique_ptr<Ui::CustomPanel> ui_;
    LaneSession& session_;
    Seams seams_;
    CommandTexts texts_;
    // The values typed for each builder, kept while another is chosen.
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<QLineEdit*> fields_;
    std::unique_ptr<FrameRepeat> repeat_;
    std::vector<std::unique_ptr<Saved>> saved_;
    QString loadProblem_; // why the buttons file was refused; empty when it was read
};

// The frame builders' captions and field labels: the builders' own Chinese texts, which the panel
// shows through tr(), listed here so that the translation has them.
const std::vector<const char*>& BuilderTexts();

// Where the saved buttons are kept: frame-buttons.json in the user's parklane config folder.
QString DefaultButtonsPath();

// Puts the panel in a dock at the window's right, hidden at first, and a checkable "自定义"
// button in the status bar that shows and hides it.
CustomPanel* InstallCustomPanel(QMainWindow& window, LaneSession& session,
                                CustomPanel::Seams seams);

} // namespace parklane
