// Picture files written through a temporary file and a rename, shown from the file or from the
// bytes that arrived, with one message for each failure.
#include "PictureFiles.h"

#include "JpegImage.h"
#include "PictureBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

namespace parklane {
namespace {

// Bytes handed to one write call; a large picture goes in several.
constexpr std::size_t WriteChunk = std::size_t{1} << 20;
// Names tried for the temporary file before giving up; a clash is already unlikely once.
constexpr int TemporaryNameAttempts = 64;

QByteArray RandomSuffix() {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(8, '\0');
    for (char& c : suffix) {
        c = Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
    }
    return suffix;
}

// Writes every byte, going on after short writes and interrupted calls; 0 or the error number.
int WriteAll(int fd, QByteArrayView bytes, const FileWriteCall& write) {
    const char* next = bytes.data();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const std::size_t chunk = std::min(left, WriteChunk);
        const ssize_t written = write ? write(fd, next, chunk) : ::write(fd, next, chunk);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return EIO; // no progress and no reason: never loop on it
        }
        next += written;
        left -= std::size_t(written);
    }
    return 0;
}

QString Translate(const char* text) {
    return QCoreApplication::translate("PictureFiles", text);
}

} // namespace

FileWriteResult ReplaceFile(const QString& path, QByteArrayView bytes, const FileWriteCall& write) {
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray prefix =
        QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()) + '.';

    // A new file that nobody else can have opened: O_EXCL never follows or reuses a name.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < TemporaryNameAttempts && fd < 0; ++attempt) {
        temporary = prefix + RandomSuffix();
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    0666);
        if (fd < 0 && errno != EEXIST) {
            return {errno, true};
        }
    }
    if (fd < 0) {
        return {EEXIST, true};
    }

    int error = WriteAll(fd, bytes, write);
    // The sync makes the file system report what it could not keep (a full disk on a file
    // system that allocates late), and leaves no empty file under the name after a crash.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    // The descriptor is released whatever close reports, so it is never closed twice.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.constData());
        return {error, false};
    }
    return {};
}

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

PictureFiles::PictureFiles(Seams seams) : seams_(std::move(seams)) {}

QString PictureFiles::PicturePath(const QString& fileName) const {
    return QDir::toNativeSeparators(QDir(seams_.folder).absoluteFilePath(fileName));
}

void PictureFiles::BeginPlateEvent() {
    eventCreateError_ = 0;
}

void PictureFiles::ShowPlatePicture(const QByteArray& bytes, const QString& fileName,
                                    PictureBox* box, std::chrono::milliseconds wait) {
    const QString path = PicturePath(fileName);
    const bool written = Write(bytes, path, WriteText::PlatePicture);
    seams_.pause(wait);
    Show(bytes, path, written, box);
}

void PictureFiles::SaveSnapshot(const QByteArray& bytes, PictureBox* box) {
    const QString path = PicturePath(QStringLiteral("XJ.jpg"));
    const bool written = Write(bytes, path, WriteText::Snapshot);
    Show(bytes, path, written, box);
}

bool PictureFiles::Write(const QByteArray& bytes, const QString& path, WriteText text) {
    QString reason;
    try {
        const FileWriteResult result = ReplaceFile(path, bytes, seams_.write);
        if (result.ok()) {
            return true;
        }
        if (text == WriteText::PlatePicture && result.atCreate) {
            if (result.error == eventCreateError_) {
                return false; // this event has already told why the folder takes no file
            }
            eventCreateError_ = result.error;
        }
        reason = SystemErrorText(result.error);
    } catch (const std::exception& error) {
        reason = QString::fromLocal8Bit(error.what());
    }
    if (text == WriteText::Snapshot) {
        // The snapshot's fixed text ends in a backslash and the letter n, not a line break.
        Tell(QStringLiteral("File not found!\\n") + path + QStringLiteral(": ") + reason);
    } else {
        Tell(Translate("写入图片文件") + path + Translate("出错:") + reason);
    }
    return false;
}

void PictureFiles::Show(const QByteArray& bytes, const QString& path, bool fromFile,
                        PictureBox* box) {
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
    Tell(Translate("显示图片文件") + path + Translate("出错:") + reason);
}

void PictureFiles::Tell(const QString& text) const {
    if (seams_.showMessage) {
        seams_.showMessage(text);
    }
}

} // namespace parklane
