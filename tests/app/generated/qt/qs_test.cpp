/*
 * Checks the Qt side of the texts: loadTexts switches what S and QS answer and also Qt's default
 * locale. That state is shared and outlasts a test, so the QSTest cases load their own locale
 * before reading. The last test covers the way back, from a QLocale to the application's Locale.
 */
#include "app/generated/qt/qs.h"
#include "app/generated/qt/qt_locale.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace app;

TEST(QSTest, AnswersTheCurrentTextsAsQString)
{
    loadTexts(Locale{"fr", std::nullopt, std::nullopt});

    EXPECT_EQ(QS::current().loginError_errorTitleLoginFailed(), QString::fromUtf8("Échec de la connexion"));
    EXPECT_EQ(QS::current().loginError_errorUserLocked(),
              QString::fromUtf8("L'utilisateur est bloqué. Veuillez contacter le support."));
    // toStdString gives UTF-8, so the accented text must match that of S byte for byte.
    EXPECT_EQ(QS::current().loginError_errorTitleLoginFailed().toStdString(),
              S::current().loginError_errorTitleLoginFailed());
}

TEST(QSTest, LoadingMakesTheLoadedLocaleQtsDefault)
{
    loadTexts(Locale{"de", std::nullopt, "CH"});

    // A QLocale built without arguments takes the default, so "de" with "CH" shows up here as
    // de_CH.
    EXPECT_EQ(QLocale().name(), QStringLiteral("de_CH"));
    EXPECT_EQ(QS::current().loginScreen_labelLogin(), QStringLiteral("Anmelden"));
}

TEST(QSTest, FormatsQtTextsWithQStringArguments)
{
    loadTexts(Locale{"de", std::nullopt, std::nullopt});

    EXPECT_EQ(formatMessage(QS::current().activationMessages_errorVersionNotApproved(), QStringLiteral("1.0.42"),
                            QString::fromUtf8("Zürich")),
              QString::fromUtf8("Version 1.0.42 dieser App Zürich ist nicht genehmigt."));
    EXPECT_EQ(formatMessage(QS::current().loginError_errorInvalidPinLeftAttempts(), 2),
              QStringLiteral("Login fehlgeschlagen\nSie haben noch 2 Versuch(e)."));
}

TEST(QtLocaleTest, ReadsAQLocaleByItsName)
{
    // The C locale's name is "C", which holds no language code, so the result is empty.
    EXPECT_EQ(localeFromQLocale(QLocale::c()), std::nullopt);
    EXPECT_EQ(localeFromQLocale(QLocale(QLocale::French, QLocale::Switzerland)),
              (Locale{"fr", std::nullopt, "CH"}));
    EXPECT_EQ(localeFromQLocale(QLocale(QLocale::Italian, QLocale::Italy)), (Locale{"it", std::nullopt, "IT"}));
}
