// The picture files of plate events and snapshots: each picture written safely to its file in the
// picture folder, with the one text the operator reads for each failure.
#pragma once

#include "files/DurableFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace parklane {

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

// The file names of the pictures in the picture folder.
inline const QString CloseUpFile = QStringLiteral("ParkPlateIn.JPG");
inline const QString SceneFile = QStringLiteral("ParkAll.JPG");
inline const QString SnapshotFile = QStringLiteral("XJ.jpg");

// The full path of a picture file in a folder, as the messages show it.
QString PicturePath(const QString& folder, const QString& fileName);

// The texts of the failures of writing and showing a picture.
QString PlatePictureWriteFailure(const QString& path, const QString& reason);
QString SnapshotWriteFailure(const QString& path, const QString& reason);
QString PictureShowFailure(const QString& path, const QString& reason);

// Writes one picture to its file; safe on any thread. The failure's text is empty when the file
// was written, and also when a plate event's folder has already been told to take no file (the
// error number given in toldCreateError): each car tells that once.
struct PictureWrite {
    bool written = false;
    int createError = 0; // the folder's error when it took no new file
    QString failure;     // for the operator; empty when written or already told
};
PictureWrite WritePlatePicture(const QByteArray& bytes, const QString& path, int toldCreateError,
                               const FileWriteCall& write);
PictureWrite WriteSnapshot(const QByteArray& bytes, const QString& path,
                           const FileWriteCall& write);

} // namespace parklane
