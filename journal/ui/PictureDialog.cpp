// A read's two pictures at full size.
#include "journal/ui/PictureDialog.h"

#include "camera/jpeg/JpegImage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace parklane::journal {

namespace {

// Builds one label for one picture name, and whatever goes wrong the label carries text instead of
// a picture, so the dialog always shows both entries.
QLabel* PictureLabel(JournalReader& reader, const std::string& name) {
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText); // a path or a decoder's words, never markup
    const std::string path = reader.PicturePath(name);
    // An empty path is told apart by the name: an empty name means the read has no such picture,
    // while any other name is one the reader turned into no path.
    if (path.empty()) {
        label->setText(name.empty()
                           ? QCoreApplication::translate("PictureDialog", "（无图片）")
                           : QCoreApplication::translate("PictureDialog", "（图片名无效）"));
        return label;
    }
    const JpegResult picture = LoadJpegFile(QString::fromStdString(path));
    if (picture.ok()) {
        label->setPixmap(QPixmap::fromImage(picture.image));
    } else {
        // On a failed decode the label shows the decoder's error and, on a second line, the path
        // it tried.
        label->setText(QCoreApplication::translate("PictureDialog", "图片无法读取：%1\n%2")
                           .arg(picture.error, QString::fromStdString(path)));
    }
    return label;
}

} // namespace

PictureDialog::PictureDialog(JournalReader& reader, const JournalRow& row, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("%1  %2").arg(
        QString::fromStdString(row.plate), QDateTime::fromMSecsSinceEpoch(row.timeMs)
                                               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    auto* content = new QWidget;
    auto* pictures = new QVBoxLayout(content);
    // The scene picture goes above the plate picture; as the area resizes its content, each label
    // keeps its pixmap at full size and the area scrolls once they exceed the dialog.
    pictures->addWidget(PictureLabel(reader, row.scenePicture));
    pictures->addWidget(PictureLabel(reader, row.platePicture));
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    resize(1000, 720);
}

} // namespace parklane::journal
