/*
 * Turns an errno value into a short Russian phrase with a single switch. The number comes in as an
 * argument and errno itself is not read here, so a caller must save errno before another call can
 * overwrite it.
 */
#include "SystemError.h"

#include <cerrno>

namespace talmera {

QString systemErrorText(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись");
    case EROFS:
        return QStringLiteral("диск или папка только для чтения");
    case ENOSPC:
        return QStringLiteral("на диске нет места");
#ifdef EDQUOT
    // Not every platform defines this code, so the case is compiled only where it exists.
    case EDQUOT:
        return QStringLiteral("исчерпана дисковая квота");
#endif
    case EFBIG:
        return QStringLiteral("файл больше, чем разрешено");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case ENOTDIR:
        return QStringLiteral("часть пути — не папка");
    case EISDIR:
        return QStringLiteral("это папка");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case ELOOP:
        return QStringLiteral("слишком много символьных ссылок в пути");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("устройство недоступно");
    case EXDEV:
        return QStringLiteral("файл на другом диске");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    // Zero is no error at all: a failure that left no code gets a phrase instead of a meaningless
    // number.
    case 0:
        return QStringLiteral("причина неизвестна");
    default:
        // Codes without a phrase keep their number so they can still be looked up: 75 would end
        // the text with "75".
        return QStringLiteral("системная ошибка %1").arg(error);
    }
}

} // namespace talmera
