#pragma once

// What the parts of the main window share.

#include "core/RecordModel.h"

#include <QString>

namespace talmera::window {

inline const QString kSettingsName = QStringLiteral("talmera.ini");

struct ColumnDesign {
    const char16_t *caption;
    int width;
};
// The list's columns as designed, and as New sets them.
inline constexpr ColumnDesign kDesignColumns[RecordModel::ColumnCount] = {
    {u"№", 30},     {u"Название", 225}, {u"Автор", 100},
    {u"Жанр", 100}, {u"Кто взял", 100}, {u"Комментарий", 200}};
inline constexpr ColumnDesign kNewColumns[RecordModel::ColumnCount] = {
    {u"№", 30},     {u"Название", 200}, {u"Автор", 100},
    {u"Жанр", 100}, {u"Кто взял", 100}, {u"Комментарий", 200}};

inline QString str(const char16_t *s) {
    return QString::fromUtf16(s);
}

} // namespace talmera::window
