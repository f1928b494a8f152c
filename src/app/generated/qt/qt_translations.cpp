#include "app/generated/qt/qt_translations.h"

#include "app/generated/l10n.h"
#include "app/generated/qt/qs.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QTranslator>

#include <vector>

namespace app {

namespace {

Q_LOGGING_CATEGORY(lcQtTexts, "corvane.app.l10n", QtInfoMsg)

// The web view's menu as the web engine names its entries, in the application's texts: asked
// only where none of Qt's translations answers (Qt asks the translator installed last first).
class WebViewMenuTexts final : public QTranslator
{
public:
    explicit WebViewMenuTexts(const QS& texts)
        : m_texts{{QStringLiteral("Undo"), texts.webViewMenu_undo()},
                  {QStringLiteral("Redo"), texts.webViewMenu_redo()},
                  {QStringLiteral("Cut"), texts.webViewMenu_cut()},
                  {QStringLiteral("Copy"), texts.webViewMenu_copy()},
                  {QStringLiteral("Paste"), texts.webViewMenu_paste()},
                  {QStringLiteral("Select all"), texts.webViewMenu_selectAll()}}
    {
    }

    [[nodiscard]] bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        if (qstrcmp(context, "RenderViewContextMenuQt") != 0)
            return {};
        return m_texts.value(QString::fromUtf8(sourceText));
    }

private:
    QHash<QString, QString> m_texts;
};

// The translators of the last load, owned by the application object (gone with it).
std::vector<QPointer<QTranslator>>& installed()
{
    static std::vector<QPointer<QTranslator>> translators;
    return translators;
}

void install(QTranslator* translator)
{
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator);
    installed().emplace_back(translator);
}

} // namespace

void loadQtTranslations(const Locale& locale, const QString& folder)
{
    for (const QPointer<QTranslator>& translator : installed())
        delete translator.data(); // which takes it out of the application's translators
    installed().clear();
    const std::string language = currentLanguageCode(locale.languageCode);
    if (language == "en" || QCoreApplication::instance() == nullptr)
        return;

    // The application's texts in the language, apart from the interface's current ones.
    static Localizations ownTexts;
    install(new WebViewMenuTexts(QS(ownTexts.load(Locale{language, std::nullopt, std::nullopt}))));

    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    const QLocale qtLocale(QString::fromStdString(language));
    for (const QString& module : {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}) {
        auto* translator = new QTranslator;
        if (!translator->load(qtLocale, module, QStringLiteral("_"), from)) {
            delete translator;
            // Debian's translations have no Italian or French one of the web engine: its
            // menu is the application's then
            qCInfo(lcQtTexts).noquote() << "No translation of Qt's" << module << "texts into"
                                        << QString::fromStdString(language) << "in" << from
                                        << "(the Debian package qt6-translations-l10n): they stay in English"
                                        << (module == QStringLiteral("qtwebengine") ? "but for the web view's menu" : "");
            continue;
        }
        install(translator);
    }
}

} // namespace app
