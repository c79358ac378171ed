// The console's languages: Chinese, its own, with Qt's standard buttons and dialogs in Chinese
// too, and English for integrators who read no Chinese. Qt Core only.
#pragma once

#include "protocol/Wording.h"

#include <QString>

#include <optional>

class QCoreApplication;
class QSettings;

namespace parklane {

enum class ConsoleLanguage {
    Chinese, // the window's own texts as they are, and Qt's in Chinese
    English, // our texts from the English translation, and Qt's own (English) texts
};

// The language a name stands for: "zh_CN" or "zh" Chinese, "en" English (either case, '-' or
// '_'); none for any other name.
std::optional<ConsoleLanguage> ParseConsoleLanguage(const QString& name);

// The name a language is written as in the settings and on the command line.
QString ConsoleLanguageName(ConsoleLanguage language);

// The language remembered in the settings ("language"); Chinese when none, or one this build
// does not know, is set.
ConsoleLanguage LoadConsoleLanguage(const QSettings& settings);
void SaveConsoleLanguage(QSettings& settings, ConsoleLanguage language);

// Where Qt's own translations are (Debian's qt6-translations-l10n puts them there).
QString QtTranslationsFolder();

// Installs the translations of a language into the application, each owned by it: for Chinese,
// Qt's own Chinese translation (qtbase_zh_CN) from QtTranslationsFolder(); for English, the
// console's English translation built into the program. Returns what could not be loaded (empty
// when everything was); the console then goes on with the texts it has.
QString InstallTranslations(QCoreApplication& app, ConsoleLanguage language);

// Takes out and deletes every translation the application owns, as InstallTranslations put them
// in; the windows' language is then Chinese again, the console's own.
void RemoveTranslations(QCoreApplication& app);

// The language InstallTranslations was last asked for: the windows' language. Chinese when it has
// not been called.
ConsoleLanguage InstalledConsoleLanguage();

// The language of the decode texts, tool tips and saved-log words that go with the console's.
TextLanguage TextLanguageOf(ConsoleLanguage language);

} // namespace parklane
