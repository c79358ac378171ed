// What the console window is given from outside: the lane session it shows, the message box, and
// the capture file of the log.
#pragma once

#include "console/Translations.h"

#include <QString>

#include <functional>

class QWidget;

namespace parklane {

class LaneSession;

struct ConsoleSeams {
    LaneSession* session = nullptr; // required; outlives the window
    // Opens a box with one text and an OK button and returns at once; closed follows once the
    // operator has closed it.
    std::function<void(QWidget* parent, const QString& text, std::function<void()> closed)>
        showMessage;
    // A capture file that records every log line as it is appended; empty for none.
    QString recordPath;
    // The window's language, for the texts made from the lane's bytes (the decode pane, tool tips,
    // command names, saved logs' words): the one the console's translations were installed for.
    ConsoleLanguage language = InstalledConsoleLanguage();
};

// The seams of the running program: a real message box that does not hold the window's thread.
ConsoleSeams ProductSeams(LaneSession* session);

// The picture folder used when none is given: the user's home folder.
QString DefaultPictureDir();

} // namespace parklane
