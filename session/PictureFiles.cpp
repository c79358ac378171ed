// Picture files written through a temporary file and a rename, with one text for each failure.
#include "session/PictureFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <exception>

namespace parklane {
namespace {

// The failures' texts, translated in the context "PictureFiles".
struct PictureFileTexts {
    Q_DECLARE_TR_FUNCTIONS(PictureFiles)
};

// Both public writers come here. A failure's reason is the system's text for the error number, or
// the text of any std::exception thrown inside the try. The plate flag picks which message wraps
// that reason, and toldCreateError is only looked at when plate is set.
PictureWrite Write(const QByteArray& bytes, const QString& path, int toldCreateError,
                   const FileWriteCall& write, bool plate) {
    PictureWrite result;
    QString reason;
    try {
        const FileWriteResult written = ReplaceFile(path, bytes, write);
        if (written.ok()) {
            result.written = true;
            return result;
        }
        // createError is filled in even when the text is held back, so the caller can pass it as
        // toldCreateError for the car's next picture. For example, the close-up fails at Create
        // with EACCES; the scene then fails at Create with EACCES too and returns with an empty
        // failure.
        if (written.atCreate) {
            result.createError = written.error;
            if (plate && written.error == toldCreateError) {
                return result; // this car has already told why the folder takes no file
            }
        }
        reason = SystemErrorText(written.error);
    } catch (const std::exception& error) {
        reason = QString::fromLocal8Bit(error.what());
    }
    result.failure =
        plate ? PlatePictureWriteFailure(path, reason) : SnapshotWriteFailure(path, reason);
    return result;
}

} // namespace

FileWriteResult ReplaceFile(const QString& path, QByteArrayView bytes, const FileWriteCall& write) {
    // A relative path is first resolved against the working directory, then encoded in the file
    // system's local 8-bit encoding for the byte-path writer.
    const std::string target = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
    DurableWriteOptions options;
    options.write = write;
    const DurableWriteResult result = WriteFileDurably(
        target, {reinterpret_cast<const unsigned char*>(bytes.data()), std::size_t(bytes.size())},
        options);
    // atCreate is true only when the failing step was creating the temporary file; errors in later
    // steps leave it false.
    return {result.error, result.step == DurableStep::Create};
}

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString PicturePath(const QString& folder, const QString& fileName) {
    return QDir::toNativeSeparators(QDir(folder).absoluteFilePath(fileName));
}

QString PlatePictureWriteFailure(const QString& path, const QString& reason) {
    // arg with two strings fills %1 and %2 in one pass, so a % inside the path or the reason is
    // not taken as a further marker.
    return PictureFileTexts::tr("写入图片文件%1出错:%2").arg(path, reason);
}

QString SnapshotWriteFailure(const QString& path, const QString& reason) {
    // The snapshot's fixed text ends in a backslash and the letter n, not a line break.
    return QStringLiteral("File not found!\\n") + path + QStringLiteral(": ") + reason;
}

QString PictureShowFailure(const QString& path, const QString& reason) {
    return PictureFileTexts::tr("显示图片文件%1出错:%2").arg(path, reason);
}

PictureWrite WritePlatePicture(const QByteArray& bytes, const QString& path, int toldCreateError,
                               const FileWriteCall& write) {
    return Write(bytes, path, toldCreateError, write, true);
}

PictureWrite WriteSnapshot(const QByteArray& bytes, const QString& path,
                           const FileWriteCall& write) {
    return Write(bytes, path, 0, write, false);
}

} // namespace parklane
