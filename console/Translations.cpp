// Loading the console's translations.
#include "console/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

namespace parklane {

namespace {

// The key under which ConsoleLanguageName's form of the language is stored.
constexpr auto LanguageKey = "language";

// Loads one translation file into a translator owned by the application and installs it.
bool Install(QCoreApplication& app, const QString& file, const QString& folder) {
    // Parented to app so that RemoveTranslations finds it among app's direct children.
    auto* translator = new QTranslator(&app);
    // A translator that fails to load or install is deleted, so app keeps none that does nothing.
    if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace

std::optional<ConsoleLanguage> ParseConsoleLanguage(const QString& name) {
    // Normalises case, spaces and dashes: " zh-CN " becomes "zh_cn", "EN" becomes "en".
    const QString key = name.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
    if (key == QLatin1String("zh_cn") || key == QLatin1String("zh")) {
        return ConsoleLanguage::Chinese;
    }
    if (key == QLatin1String("en")) {
        return ConsoleLanguage::English;
    }
    return std::nullopt;
}

QString ConsoleLanguageName(ConsoleLanguage language) {
    return language == ConsoleLanguage::English ? QStringLiteral("en") : QStringLiteral("zh_CN");
}

// A missing or unknown value falls back to Chinese: "fr" parses to none and value_or gives
// Chinese.
ConsoleLanguage LoadConsoleLanguage(const QSettings& settings) {
    return ParseConsoleLanguage(settings.value(QLatin1String(LanguageKey)).toString())
        .value_or(ConsoleLanguage::Chinese);
}

void SaveConsoleLanguage(QSettings& settings, ConsoleLanguage language) {
    // Writes "en" or "zh_CN", both of which ParseConsoleLanguage reads back, so Save then Load
    // round-trips.
    settings.setValue(QLatin1String(LanguageKey), ConsoleLanguageName(language));
}

QString QtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

namespace {
ConsoleLanguage installedLanguage = ConsoleLanguage::Chinese;
} // namespace

ConsoleLanguage InstalledConsoleLanguage() {
    return installedLanguage;
}

TextLanguage TextLanguageOf(ConsoleLanguage language) {
    return language == ConsoleLanguage::English ? TextLanguage::English : TextLanguage::Chinese;
}

void RemoveTranslations(QCoreApplication& app) {
    // Takes every QTranslator that is a direct child of app, which covers each one Install
    // created.
    for (QTranslator* translator :
         app.findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    installedLanguage = ConsoleLanguage::Chinese;
}

QString InstallTranslations(QCoreApplication& app, ConsoleLanguage language) {
    // Recorded before loading, so InstalledConsoleLanguage reports the requested language even
    // when the file fails to load.
    installedLanguage = language;
    if (language == ConsoleLanguage::English) {
        // Qt's own texts are English already.
        return Install(app, QStringLiteral("parklane_en"), QStringLiteral(":/i18n"))
                   ? QString()
                   : QStringLiteral("the English translation is not built into this program");
    }
    // Chinese loads only Qt's qtbase translation, because the console's own texts are Chinese
    // already; an empty result means it loaded, otherwise the message names the folder searched.
    const QString folder = QtTranslationsFolder();
    return Install(app, QStringLiteral("qtbase_zh_CN"), folder)
               ? QString()
               : QStringLiteral("Qt's Chinese translation qtbase_zh_CN is not in %1 (install "
                                "qt6-translations-l10n); Qt's buttons and dialogs stay in English")
                     .arg(folder);
}

} // namespace parklane
