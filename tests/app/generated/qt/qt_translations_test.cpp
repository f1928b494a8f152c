#include "app/generated/qt/qt_translations.h"
#include "support/widget_test.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

using namespace app;

namespace {

Locale language(const char* code)
{
    return Locale{code, std::nullopt, std::nullopt};
}

// The texts of a field's own menu, without their marks for the keyboard and their shortcuts.
QStringList fieldMenu()
{
    QLineEdit field;
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
    return texts;
}

QString cancelButton()
{
    const QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
}

// The web view's menu, as the web engine names its entries.
QString webMenu(const char* entry)
{
    return QCoreApplication::translate("RenderViewContextMenuQt", entry);
}

class QtTranslationsTest : public ::testing::Test
{
protected:
    void TearDown() override { loadQtTranslations(language("en")); }
};

// What Qt draws by itself follows the interface language: a field's menu and a dialog's
// buttons in Qt's translations, the web view's menu in Qt's where it has one and in the
// application's texts where it has not (Qt has no Italian or French one); in English again
// once English is chosen after another language.
TEST_F(QtTranslationsTest, QtsOwnTextsAreInTheInterfaceLanguage)
{
    struct Case
    {
        const char* language;
        const char* selectAll; // the field's menu
        const char* cancel;    // a dialog's button
        std::vector<const char*> webMenu; // Undo, Redo, Cut, Copy, Paste, Select all
        const char* viewSource;           // an entry the web view does not show: Qt's as it has it
    };
    const Case cases[] = {
        {"de", "Alles auswählen", "Abbrechen",
         {"Rückgängig", "Wiederholen", "Ausschneiden", "Kopieren", "Einfügen", "Alles auswählen"},
         "Quelltext der Seite anzeigen"},
        {"fr", "Tout sélectionner", "Annuler", {"Annuler", "Rétablir", "Couper", "Copier", "Coller", "Tout sélectionner"},
         "View page source"},
        {"it", "Seleziona tutto", "Annulla", {"Annulla", "Ripeti", "Taglia", "Copia", "Incolla", "Seleziona tutto"},
         "View page source"},
        {"en", "Select All", "Cancel", {"Undo", "Redo", "Cut", "Copy", "Paste", "Select all"}, "View page source"},
        {"it", "Seleziona tutto", "Annulla", {"Annulla", "Ripeti", "Taglia", "Copia", "Incolla", "Seleziona tutto"},
         "View page source"},
    };
    const char* const webEntries[] = {"Undo", "Redo", "Cut", "Copy", "Paste", "Select all"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        loadQtTranslations(language(c.language));
        EXPECT_TRUE(fieldMenu().contains(QString::fromUtf8(c.selectAll))) << fieldMenu().join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(cancelButton().toStdString(), c.cancel);
        for (std::size_t i = 0; i < std::size(webEntries); ++i)
            EXPECT_EQ(webMenu(webEntries[i]).toStdString(), c.webMenu[i]) << webEntries[i];
        EXPECT_EQ(webMenu("View page source").toStdString(), c.viewSource);
    }
}

// Without Qt's translations (a machine that lacks them) Qt's texts stay in English, which
// the log says, and the start goes on; the web view's menu still speaks the language.
TEST_F(QtTranslationsTest, MissingTranslationsLeaveQtsTextsInEnglish)
{
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    static QStringList logged;
    logged.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged << message; });
    loadQtTranslations(language("it"), empty.path());
    qInstallMessageHandler(before);

    EXPECT_TRUE(fieldMenu().contains(QStringLiteral("Select All")));
    EXPECT_EQ(cancelButton().toStdString(), "Cancel");
    EXPECT_EQ(webMenu("Paste").toStdString(), "Incolla");
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.join(QLatin1Char('\n')).contains(empty.path())) << logged.join(QLatin1Char('\n')).toStdString();
}

} // namespace
