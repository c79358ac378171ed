// Picture files written through a temporary file and a rename, shown from the file or from the
// bytes that arrived, with one message for each failure.
#include "PictureFiles.h"

#include "JpegImage.h"
#include "PictureBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <exception>
#include <utility>

namespace parklane {
namespace {

QString Translate(const char* text) {
    // The context "PictureFiles" is the one translation files must use for these texts.
    return QCoreApplication::translate("PictureFiles", text);
}

} // namespace

FileWriteResult ReplaceFile(const QString& path, QByteArrayView bytes, const FileWriteCall& write) {
    // Made absolute and turned into the system's file name encoding, because WriteFileDurably
    // takes a byte string path.
    const std::string target = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
    DurableWriteOptions options;
    options.write = write;
    const DurableWriteResult result = WriteFileDurably(
        target, {reinterpret_cast<const unsigned char*>(bytes.data()), std::size_t(bytes.size())},
        options);
    // atCreate is set only when the failing step was creating the temporary file; failures at any
    // later step are told on every picture.
    return {result.error, result.step == DurableStep::Create};
}

QString SystemErrorText(int error) {
    // strerror's text is in the C library's local encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(error));
}

PictureFiles::PictureFiles(Seams seams) : seams_(std::move(seams)) {}

QString PictureFiles::PicturePath(const QString& fileName) const {
    // A relative folder resolves against the current directory, and the separators are the
    // system's so that the messages show the path as the operator would type it.
    return QDir::toNativeSeparators(QDir(seams_.folder).absoluteFilePath(fileName));
}

void PictureFiles::BeginPlateEvent() {
    // Forgetting the last creation error lets the first such failure of the new event be told
    // again.
    eventCreateError_ = 0;
}

bool PictureFiles::WritePlatePicture(const QByteArray& bytes, const QString& fileName) {
    return Write(bytes, PicturePath(fileName), PictureKind::PlatePicture);
}

void PictureFiles::ShowPlatePicture(const QByteArray& bytes, const QString& fileName, bool written,
                                    PictureBox* box) {
    Show(bytes, PicturePath(fileName), written, box, PictureKind::PlatePicture);
}

void PictureFiles::SaveSnapshot(const QByteArray& bytes, PictureBox* box) {
    // One fixed name: each snapshot replaces the previous one.
    const QString path = PicturePath(QStringLiteral("XJ.jpg"));
    const bool written = Write(bytes, path, PictureKind::Snapshot);
    Show(bytes, path, written, box, PictureKind::Snapshot);
}

bool PictureFiles::Write(const QByteArray& bytes, const QString& path, PictureKind kind) {
    QString reason;
    try {
        const FileWriteResult result = ReplaceFile(path, bytes, seams_.write);
        if (result.ok()) {
            return true;
        }
        if (kind == PictureKind::PlatePicture && result.atCreate) {
            // Example: the first picture fails at Create with EACCES, which is stored and told;
            // the second fails at Create with EACCES and returns here silently; a failure at
            // Create with another error number is told and becomes the stored one.
            if (result.error == eventCreateError_) {
                return false; // this event has already told why the folder takes no file
            }
            eventCreateError_ = result.error;
        }
        reason = SystemErrorText(result.error);
    } catch (const std::exception& error) {
        // An exception thrown while writing becomes the reason in the message, so it never leaves
        // this method.
        reason = QString::fromLocal8Bit(error.what());
    }
    if (kind == PictureKind::Snapshot) {
        // The snapshot's fixed text ends in a backslash and the letter n, not a line break.
        Tell(QStringLiteral("File not found!\\n") + path + QStringLiteral(": ") + reason, kind);
    } else {
        Tell(Translate("写入图片文件") + path + Translate("出错:") + reason, kind);
    }
    return false;
}

void PictureFiles::Show(const QByteArray& bytes, const QString& path, bool fromFile,
                        PictureBox* box, PictureKind kind) {
    QString reason;
    try {
        const JpegResult loaded =
            fromFile ? LoadJpegFile(path, box->size()) : DecodeJpeg(bytes, box->size());
        if (loaded.ok()) {
            box->setPicture(loaded.image);
            return;
        }
        reason = loaded.error;
    } catch (const std::exception& error) {
        reason = QString::fromLocal8Bit(error.what());
    }
    // Whatever the box showed belongs to an earlier car or snapshot.
    box->clearPicture();
    Tell(Translate("显示图片文件") + path + Translate("出错:") + reason, kind);
}

void PictureFiles::Tell(const QString& text, PictureKind kind) const {
    // Plate pictures go to the notice, which returns at once; snapshots go to the modal message.
    // Whichever function is empty, the failure is shown nowhere.
    const auto& tell = kind == PictureKind::PlatePicture ? seams_.notice : seams_.showMessage;
    if (tell) {
        tell(text);
    }
}

} // namespace parklane
