#include "app/utils/date_time_formater_util.h"

#include "app/generated/qt/qs.h"

#include <QRegularExpression>

namespace app {

namespace {

// The numeric date patterns of the four interface languages; other locales derive theirs
// from their short date format.
QString patternFor(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::English:
        if (locale.territory() == QLocale::UnitedStates || locale.territory() == QLocale::AnyTerritory)
            return QStringLiteral("M/d/yyyy");
        break;
    case QLocale::German:
        return QStringLiteral("d.M.yyyy");
    case QLocale::French:
        return QStringLiteral("dd/MM/yyyy");
    case QLocale::Italian:
        return QStringLiteral("d/M/yyyy");
    default:
        break;
    }
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    // a two-digit year ("yy") becomes four digits; a four-digit one stays
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    pattern.replace(shortYear, QStringLiteral("yyyy"));
    return pattern;
}

} // namespace

QString DateTimeFormaterUtil::numericDate(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, patternFor(locale));
}

QString DateTimeFormaterUtil::getExpiration(qint64 seconds, const QDateTime& now, const QLocale& locale)
{
    QString content = QS::current().update_available_content();
    content.remove(QStringLiteral("%d"));
    const QDate date = now.toLocalTime().addSecs(seconds).date();
    return content + QLatin1Char(' ') + numericDate(date, locale).remove(QLatin1Char(','));
}

} // namespace app
