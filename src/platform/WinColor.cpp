/*
 * Converts between the stored colour numbers and QColor, looking system colours up in the palette
 * given.
 */
#include "WinColor.h"

namespace talmera {

bool isSystemColor(WinColor c) {
    // The whole top byte must be 0x80: 0x80000005 is a system colour, 0x00000005 a very dark red.
    return (quint32(c) & 0xFF000000u) == 0x80000000u;
}

QColor toQColor(WinColor c, const QPalette &palette) {
    if (!isSystemColor(c)) {
        const auto v = quint32(c);
        // Red is in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
        return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
    }
    // The system colours that have a counterpart in the palette; the rest read
    // as window text.
    switch (quint32(c) & 0xFFu) {
    case 5:
        return palette.color(QPalette::Base);
    case 12:
        return palette.color(QPalette::Mid);
    case 13:
        return palette.color(QPalette::Highlight);
    case 14:
        return palette.color(QPalette::HighlightedText);
    case 15:
        return palette.color(QPalette::Button);
    case 16:
        return palette.color(QPalette::Dark);
    case 17:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case 18:
        return palette.color(QPalette::ButtonText);
    case 20:
        return palette.color(QPalette::Light);
    default:
        return palette.color(QPalette::WindowText);
    }
}

// The result is always a plain colour: transparency is dropped, and a system colour does not get
// its index back.
WinColor fromQColor(const QColor &c) {
    const QColor rgb = c.toRgb();
    return WinColor(quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16));
}

} // namespace talmera
