/*
 * Loads every matching font file into Qt's font database, then changes only the family of the
 * current application font, so a QApplication must exist first.
 */
#include "app/main/application_font.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace app {

QString installApplicationFont(const QString& fontFolder)
{
    QString family;
    const QDir folder(fontFolder);
    for (const QString& file : folder.entryList({QStringLiteral("Poppins_*.ttf")}, QDir::Files)) {
        const int id = QFontDatabase::addApplicationFont(folder.filePath(file));
        // A failed load returns -1 and is skipped; later files still load, so the family's other
        // styles become available.
        if (id >= 0 && family.isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    QFont font = QApplication::font();
    if (family.isEmpty()) {
        font.setStyleHint(QFont::SansSerif);
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    } else {
        font.setFamily(family);
    }
    QApplication::setFont(font);
    return font.family();
}

} // namespace app
