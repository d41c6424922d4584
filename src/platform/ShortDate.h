#pragma once

#include <QDate>
#include <QString>

namespace talmera {

// A date as text in the user's short date format, at most 10 characters.
// Without regional settings (the C locale) the format is dd.MM.yyyy.
QString shortDateText(const QDate &date);
inline QString todayShortDate() {
    return shortDateText(QDate::currentDate());
}

} // namespace talmera
