// What the console window is given from outside: the camera, its video, the message box and the
// blocking pause, the plate step clock, and the folder for picture files.
#pragma once

#include "PictureFiles.h"

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace parklane {

class CameraSdk;
class VideoFeed;

struct ConsoleSeams {
    CameraSdk* sdk = nullptr;   // required; outlives the window
    VideoFeed* video = nullptr; // may be null: the video client then never shows video
    // Shows one text in a modal box with an OK button and returns when it is closed.
    std::function<void(QWidget* parent, const QString& text)> showMessage;
    // Blocks the window's thread for the given time.
    std::function<void(std::chrono::milliseconds)> pause;
    // The plate event's step clock: calls then on the window's thread once the time has passed and
    // returns at once; it may also call then before it returns. Empty: a timer of the window.
    std::function<void(std::chrono::milliseconds, std::function<void()> then)> wait;
    // Where the picture files are written.
    QString pictureDir;
    // Writes to an open picture file as POSIX write does (POSIX write when empty); tests make
    // it fail as a full disk does.
    FileWriteCall writePictureBytes;
    // A capture file that records every log line as it is appended; empty for none.
    QString recordPath;
};

// The seams of the running program: a real message box, a real sleep and the window's own timer
// for the plate steps.
ConsoleSeams ProductSeams(CameraSdk* sdk, VideoFeed* video, const QString& pictureDir);

// The picture folder used when none is given: the user's home folder.
QString DefaultPictureDir();

} // namespace parklane
