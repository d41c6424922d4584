/*
 * Writes a date in the default locale's short format.
 */
#include "ShortDate.h"

#include <QLocale>

namespace talmera {

QString shortDateText(const QDate &date) {
    const QLocale locale;
    const QString text = locale.language() == QLocale::C
                             ? date.toString(QStringLiteral("dd.MM.yyyy"))
                             : locale.toString(date, QLocale::ShortFormat);
    // Longer local formats are cut; an invalid date gives an empty text.
    return text.left(10);
}

} // namespace talmera
