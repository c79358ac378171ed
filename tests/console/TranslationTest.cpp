// The console's languages: Qt's own dialogs in Chinese, the English translation of our texts,
// and the language's name on the command line and in the settings.
#include "console/Translations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parklane::test {
namespace {

// Installs a language's translations for one test and takes them out again after it.
class InstalledLanguage {
public:
    // Installs the language's translations into the running application and keeps the text
    // InstallTranslations returns, which the tests treat as success only when empty; a
    // QCoreApplication must already exist because its instance is dereferenced.
    explicit InstalledLanguage(ConsoleLanguage language)
        : error_(InstallTranslations(*QCoreApplication::instance(), language)) {}
    // Takes the translations out again when the object leaves scope, even after a failed ASSERT
    // returns early, so the next test does not inherit this language.
    ~InstalledLanguage() { RemoveTranslations(*QCoreApplication::instance()); }
    const QString& error() const { return error_; }

private:
    QString error_;
};

// Collects the buttons' texts in the order given; an empty list gives an empty list.
QStringList TextsOf(const QList<QAbstractButton*>& buttons) {
    QStringList texts;
    for (const QAbstractButton* button : buttons) {
        texts << button->text();
    }
    return texts;
}

TEST(TranslationTest, QtsOwnButtonsAndDialogsSpeakChinese) {
    // Without Qt's own Chinese catalogue its buttons stay English, and the checks below would fail
    // for a reason outside the console, so the test is skipped instead.
    if (!QFile::exists(QtTranslationsFolder() + QStringLiteral("/qtbase_zh_CN.qm"))) {
        GTEST_SKIP() << "Qt's Chinese translations are not installed (qt6-translations-l10n)";
    }
    const InstalledLanguage chinese(ConsoleLanguage::Chinese);
    ASSERT_TRUE(chinese.error().isEmpty()) << chinese.error().toStdString();

    QMessageBox question(QMessageBox::Question, QStringLiteral("保存"), QStringLiteral("保存吗?"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(question.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(question.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
    EXPECT_EQ(question.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Close);
    // Joining the three texts with '|' and counting 取消 shows that exactly one button reads it, so
    // Close is not also shown as Cancel.
    EXPECT_EQ(TextsOf(buttons.buttons()).join(QLatin1Char('|')).count(QStringLiteral("取消")), 1);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Close)->text(), QStringLiteral("关闭"));

    // Qt's own file dialog, as the console opens it where the system has none of its own.
    QFileDialog files(nullptr, QStringLiteral("保存记录"));
    // Forces Qt's widget dialog, so its QLabel and QPushButton children exist to be searched; a
    // native dialog would have none to find.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    QStringList labels;
    for (const QLabel* label : files.findChildren<QLabel*>()) {
        labels << label->text();
    }
    // Qt's Chinese catalogue writes these labels with a full-width colon, and with the mnemonic
    // after the text, as in (&N).
    EXPECT_TRUE(labels.contains(QStringLiteral("查找范围："))) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("文件名称(&N)：")))
        << labels.join('|').toStdString();
    QStringList pressed;
    for (const QPushButton* button : files.findChildren<QPushButton*>()) {
        pressed << button->text();
    }
    EXPECT_TRUE(pressed.contains(QStringLiteral("取消"))) << pressed.join('|').toStdString();
    EXPECT_TRUE(pressed.contains(QStringLiteral("保存(&S)"))) << pressed.join('|').toStdString();

    // Our own texts stay as they are: Chinese is their own language.
    EXPECT_EQ(QCoreApplication::translate("parklane::LinkControls", "已连接"),
              QStringLiteral("已连接"));
}

TEST(TranslationTest, EnglishTranslatesOurTextsAndLeavesQtsInEnglish) {
    const InstalledLanguage english(ConsoleLanguage::English);
    ASSERT_TRUE(english.error().isEmpty()) << english.error().toStdString();
    struct Case {
        const char* context;
        const char* source;
        const char* english;
    };
    // Each case is a translation context, the Chinese source and the expected English; the context
    // must match exactly, namespace included, or translate returns the source unchanged.
    const Case cases[] = {
        {"TfmVideoStream", "开闸", "Open gate"},
        {"parklane::LinkControls", "已断开，%1 秒后重连 (第 %2 次)",
         "lost, reconnecting in %1 s (attempt %2)"},
        {"parklane::journal::HistoryWindow", "全部车道", "All lanes"},
        {"JournalReport", "车牌识别报告", "Plate recognition report"},
        {"parklane::LogInstrument", "复制（含时间）", "Copy with times"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source), QString::fromUtf8(c.english))
            << c.source;
    }
    // With English installed, Qt's own buttons keep their built-in English text, mnemonic
    // included.
    QMessageBox question(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                         QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
}

TEST(TranslationTest, LanguagesAreNamedOnTheCommandLineAndRememberedInTheSettings) {
    // nullopt marks a refused name: parsing ignores surrounding spaces and case and accepts '-'
    // for '_', as " EN " and "zh-cn" show, yet refuses a regional English such as "en_US", and
    // refuses empty input.
    const std::pair<const char*, std::optional<ConsoleLanguage>> names[] = {
        {"zh_CN", ConsoleLanguage::Chinese},
        {"zh-cn", ConsoleLanguage::Chinese},
        {"zh", ConsoleLanguage::Chinese},
        {" EN ", ConsoleLanguage::English},
        {"en", ConsoleLanguage::English},
        {"en_US", std::nullopt},
        {"", std::nullopt},
        {"fr", std::nullopt},
    };
    for (const auto& [name, language] : names) {
        EXPECT_EQ(ParseConsoleLanguage(QString::fromUtf8(name)), language) << name;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings settings(folder.filePath(QStringLiteral("parklane.conf")), QSettings::IniFormat);
    // A settings file with no language entry loads as Chinese.
    EXPECT_EQ(LoadConsoleLanguage(settings), ConsoleLanguage::Chinese); // none set
    SaveConsoleLanguage(settings, ConsoleLanguage::English);
    // The language is stored under the key "language" as its short name, "en" for English.
    EXPECT_EQ(settings.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
    EXPECT_EQ(LoadConsoleLanguage(settings), ConsoleLanguage::English);
    // A stored value that does not parse falls back to Chinese rather than failing.
    settings.setValue(QStringLiteral("language"), QStringLiteral("klingon"));
    EXPECT_EQ(LoadConsoleLanguage(settings), ConsoleLanguage::Chinese);
}

} // namespace
} // namespace parklane::test
