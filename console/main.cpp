// Starts the console: reads the options, builds the camera link and opens the window.
#include "CameraLinks.h"
#include "CameraSdk.h"
#include "ConsoleSeams.h"
#include "NumberRules.h"
#include "StreamVideoLink.h"
#include "utVideoStream.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

namespace {

int Fail(const QString& text) {
    // The text may echo what was typed: shown escaped, it cannot drive the terminal.
    std::fprintf(stderr, "parklane: %s\n", parklane::EscapedForMessage(text.toStdString()).c_str());
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Console for commissioning and debugging a car-park lane with a "
                       "plate-recognition camera."));
    parser.addHelpOption();
    const QCommandLineOption linkOption(
        QStringLiteral("link"),
        QStringLiteral("The camera to work with: virtual (the default, a built-in camera and "
                       "lane), tcp[:PORT] (a serial device server at the typed IP, port 4001 "
                       "by default) or serial:DEVICE[,BAUD] (a local serial port, 8N1, 9600 "
                       "baud by default)."),
        QStringLiteral("LINK"), QStringLiteral("virtual"));
    const QCommandLineOption pictureDirOption(
        QStringLiteral("picture-dir"),
        QStringLiteral("Folder for the picture files (default: your home folder)."),
        QStringLiteral("DIR"));
    const QCommandLineOption carIntervalOption(
        QStringLiteral("car-interval"),
        QStringLiteral("Seconds between cars arriving at the virtual camera; 0 turns them off."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption videoOption(
        QStringLiteral("video"),
        QStringLiteral("Play this stream in the video box: rtsp://… (TCP; add ?transport=udp "
                       "for UDP), http://… (MJPEG) or a local file; {ip} stands for the typed "
                       "camera IP, e.g. rtsp://{ip}:554/stream1."),
        QStringLiteral("TEMPLATE"));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"), QStringLiteral("Report the video stream's state on stderr."));
    parser.addOptions(
        {linkOption, pictureDirOption, carIntervalOption, videoOption, verboseOption});

    // Help is answered before the window system is opened, so that it works without a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-h" || argument == "--help" || argument == "-?" ||
            argument == "--help-all") {
            QString help = parser.helpText();
            help.replace(QStringLiteral("<executable_name>"),
                         QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
            std::fputs(qUtf8Printable(help), stdout);
            return 0;
        }
    }

    // The application takes its own options (-platform, -style, …) out of the arguments.
    QApplication app(argc, argv);
    if (!parser.parse(QCoreApplication::arguments())) {
        return Fail(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    }

    QString pictureDir = parklane::DefaultPictureDir();
    if (parser.isSet(pictureDirOption)) {
        const QFileInfo folder(parser.value(pictureDirOption));
        if (!folder.exists()) {
            return Fail(QStringLiteral("picture folder %1 does not exist").arg(folder.filePath()));
        }
        if (!folder.isDir()) {
            return Fail(QStringLiteral("picture folder %1 is not a folder").arg(folder.filePath()));
        }
        pictureDir = folder.absoluteFilePath();
    }
    parklane::LinkOptions linkOptions;
    if (parser.isSet(carIntervalOption)) {
        try {
            linkOptions.carIntervalSeconds =
                parklane::ParseNumber(parser.value(carIntervalOption).toStdString(),
                                      parklane::rules::CarIntervalSeconds, "--car-interval");
        } catch (const parklane::NumberError& error) {
            return Fail(QString::fromUtf8(error.what()));
        }
    }

    parklane::CameraLink link;
    try {
        link = parklane::CreateCameraLink(parser.value(linkOption), linkOptions);
    } catch (const std::exception& error) {
        return Fail(QString::fromUtf8(error.what()));
    }
    if (parser.isSet(videoOption)) {
        const QString video = parser.value(videoOption);
        const std::string problem = parklane::CheckVideoTemplate(video.toStdString());
        if (!problem.empty()) {
            return Fail(QStringLiteral("video %1: %2").arg(video, QString::fromStdString(problem)));
        }
        link = parklane::AddStreamVideo(
            std::move(link), parser.value(linkOption),
            {.videoTemplate = video, .verbose = parser.isSet(verboseOption)});
    }
    parklane::TfmVideoStream window(parklane::ProductSeams(link.sdk.get(), link.video, pictureDir));
    window.show();
    return app.exec();
}
