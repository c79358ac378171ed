// Starts the console: reads the options, builds the camera link and opens the window.
#include "CameraLinks.h"
#include "CameraSdk.h"
#include "ConsoleSeams.h"
#include "LinkControls.h"
#include "NumberRules.h"
#include "utVideoStream.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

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
        QStringLiteral("The camera to work with: virtual (a built-in camera and lane), "
                       "tcp[:PORT] (a serial device server at the typed IP, port 4001 by "
                       "default) or serial:DEVICE[,BAUD[,8N1]] (a local serial port, 9600 baud "
                       "8N1 by default). Overrides, for this run, the link chosen in the window "
                       "(\"连接方式\"), which is remembered; virtual when none is."),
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

    // The link given on the command line, else the one chosen in the window last time.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("parklane"),
                       QStringLiteral("parklane"));
    parklane::LinkAddress address;
    try {
        address = parser.isSet(linkOption)
                      ? parklane::ParseLinkAddress(parser.value(linkOption).toStdString())
                      : parklane::LoadLinkChoice(settings).value_or(parklane::LinkAddress{});
    } catch (const std::exception& error) {
        return Fail(QString::fromUtf8(error.what()));
    }
    parklane::SelectableCamera camera(address, linkOptions);
    parklane::TfmVideoStream window(
        parklane::ProductSeams(&camera, camera.videoFeed(), pictureDir));
    parklane::InstallLinkControls(window, camera, &settings);
    window.show();
    return app.exec();
}
