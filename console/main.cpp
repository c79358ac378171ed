// Starts the console: reads the options, builds the camera link and opens the window.
#include "CameraLinks.h"
#include "CameraSdk.h"
#include "ConsoleSeams.h"
#include "utVideoStream.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

namespace {

int Fail(const QString& text) {
    std::fprintf(stderr, "parklane: %s\n", qUtf8Printable(text));
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // The options are read before the window system is opened, so that --help and a wrong
    // option answer also where there is no display.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Console for commissioning and debugging a car-park lane with a "
                       "plate-recognition camera."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption linkOption(
        QStringLiteral("link"), QStringLiteral("The camera to work with: virtual (the default)."),
        QStringLiteral("LINK"), QStringLiteral("virtual"));
    const QCommandLineOption pictureDirOption(
        QStringLiteral("picture-dir"),
        QStringLiteral("Folder for the picture files (default: your home folder)."),
        QStringLiteral("DIR"));
    const QCommandLineOption carIntervalOption(
        QStringLiteral("car-interval"),
        QStringLiteral("Seconds between cars arriving at the virtual camera; 0 turns them off."),
        QStringLiteral("SECONDS"));
    parser.addOptions({linkOption, pictureDirOption, carIntervalOption});
    if (!parser.parse(arguments)) {
        return Fail(parser.errorText());
    }
    if (parser.isSet(helpOption)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    }

    QString pictureDir = parklane::DefaultPictureDir();
    if (parser.isSet(pictureDirOption)) {
        const QFileInfo folder(parser.value(pictureDirOption));
        if (!folder.isDir()) {
            return Fail(QStringLiteral("picture folder %1 does not exist").arg(folder.filePath()));
        }
        pictureDir = folder.absoluteFilePath();
    }
    parklane::LinkOptions linkOptions;
    if (parser.isSet(carIntervalOption)) {
        bool ok = false;
        const double seconds = parser.value(carIntervalOption).toDouble(&ok);
        // Up to a day: a longer wait is no lane anyone would watch.
        if (!ok || !(seconds >= 0 && seconds <= 86400)) {
            return Fail(QStringLiteral("car interval %1 is not a number of seconds from 0 to 86400")
                            .arg(parser.value(carIntervalOption)));
        }
        linkOptions.carIntervalSeconds = seconds;
    }

    QApplication app(argc, argv);
    parklane::CameraLink link;
    try {
        link = parklane::CreateCameraLink(parser.value(linkOption), linkOptions);
    } catch (const std::exception& error) {
        return Fail(QString::fromUtf8(error.what()));
    }
    parklane::TfmVideoStream window(parklane::ProductSeams(link.sdk.get(), link.video, pictureDir));
    window.show();
    return app.exec();
}
