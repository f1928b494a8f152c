#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace app {

// The expiry line of the available-update popup.
class DateTimeFormaterUtil
{
public:
    // The update text (without "%d"), a blank and the date `seconds` after `now` in local
    // time, as a numeric year-month-day date of `locale` with every "," removed.
    [[nodiscard]] static QString getExpiration(qint64 seconds, const QDateTime& now, const QLocale& locale = QLocale());

    // A numeric date with a four-digit year in the order and separators of the locale
    // (month/day/year for English in the United States, day.month.year for German).
    [[nodiscard]] static QString numericDate(const QDate& date, const QLocale& locale);
};

} // namespace app
