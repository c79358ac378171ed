// The picture files of plate events and snapshots: writing each picture safely to its file,
// showing it in its box, and the one message the operator sees for each failure.
#pragma once

#include "DurableFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace parklane {

class PictureBox;

// How writing a file ended.
struct FileWriteResult {
    int error = 0;         // the system's error number of the step that failed; 0: written
    bool atCreate = false; // the folder took no new file (missing, read-only, not a folder…)
    bool ok() const { return error == 0; }
};

// Replaces the file at path with the bytes, whole or not at all, as WriteFileDurably does: a
// new temporary file in the same folder, checked writes, sync and close, a rename over the name
// and a sync of the folder. Whatever held the name before (a file, a symbolic link, a FIFO, a
// device node) is replaced, never followed or opened. Writes go through the given call (POSIX
// write when empty).
FileWriteResult ReplaceFile(const QString& path, QByteArrayView bytes,
                            const FileWriteCall& write = {});

// The system's text for an error number, such as "No space left on device".
QString SystemErrorText(int error);

// Writes the pictures that arrive to their files in the picture folder and shows them. Every
// failure, of writing or of showing, is told once with the fixed text, the full path and the
// reason; none escapes as an exception. A picture whose file could not be written is shown from
// the bytes that arrived, never from what the file held before.
class PictureFiles {
public:
    struct Seams {
        QString folder;
        std::function<void(const QString& text)> showMessage; // modal: returns when closed
        // The failures of plate events: a notice that returns at once, as plates come in bursts.
        std::function<void(const QString& text)> notice;
        FileWriteCall write; // empty: POSIX write
    };

    explicit PictureFiles(Seams seams);

    // The full path of a picture file, as the messages show it.
    QString PicturePath(const QString& fileName) const;

    // Starts a plate event. A folder that takes no file is told once per event: the second
    // picture failing the same way adds no second box.
    void BeginPlateEvent();

    // Writes one picture of the plate event to its file; true when it was written.
    bool WritePlatePicture(const QByteArray& bytes, const QString& fileName);
    // Shows a picture of the plate event in the box, after its pause: read back from its file,
    // or decoded from the bytes that arrived when the file could not be written.
    void ShowPlatePicture(const QByteArray& bytes, const QString& fileName, bool written,
                          PictureBox* box);

    // Writes a snapshot to its file and shows it in the box the same way, without a pause.
    void SaveSnapshot(const QByteArray& bytes, PictureBox* box);

private:
    enum class PictureKind { PlatePicture, Snapshot };

    // Writes the file and shows its message when that fails; true when the file was written.
    bool Write(const QByteArray& bytes, const QString& path, PictureKind kind);
    void Show(const QByteArray& bytes, const QString& path, bool fromFile, PictureBox* box,
              PictureKind kind);
    void Tell(const QString& text, PictureKind kind) const;

    Seams seams_;
    int eventCreateError_ = 0; // the folder's failure already told in this plate event
};

} // namespace parklane
