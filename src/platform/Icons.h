/*
 * Hands out one shared QIcon per picture name.
 */
#pragma once

#include "IconDrawing.h"

#include <QIcon>
#include <QString>

namespace talmera {

QIcon icon(const QString &name);

} // namespace talmera
