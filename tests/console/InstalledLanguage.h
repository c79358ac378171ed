// A language's translations installed into the application for one test, taken out again after
// it.
#pragma once

#include "console/Translations.h"

#include <QCoreApplication>

namespace parklane::test {

class InstalledLanguage {
public:
    explicit InstalledLanguage(ConsoleLanguage language)
        : error_(InstallTranslations(*QCoreApplication::instance(), language)) {}
    ~InstalledLanguage() { RemoveTranslations(*QCoreApplication::instance()); }
    InstalledLanguage(const InstalledLanguage&) = delete;
    InstalledLanguage& operator=(const InstalledLanguage&) = delete;
    // What could not be loaded; empty when everything was.
    const QString& error() const { return error_; }

private:
    QString error_;
};

} // namespace parklane::test
