/*
 * Supplies the program's icons by name, each making its pixels only on demand. icon() keeps one
 * QIcon per name, backed by an engine that knows just that name. The engine looks in QPixmapCache
 * first, then among the pictures built into the program, and draws only when both have nothing.
 */
#include "Icons.h"

#include "IconImages.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

namespace talmera {

namespace {

// Draws a picture at the size it is asked for, when it is first asked for:
// the window starts without drawing sizes it never shows, and those it shows
// at start were drawn when the program was built.
class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(QString name) : m_name(std::move(name)) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        // Pictures are square, so the shorter side decides: a request for 24 x 16 gives 16 x 16.
        // The lower bound of 1 keeps an empty size from reaching the drawing code.
        const int side = std::max(1, std::min(size.width(), size.height()));
        // The state is left out of the key because on and off look the same.
        const QString key =
            QStringLiteral("talmera-icon-%1-%2-%3").arg(m_name).arg(side).arg(int(mode));
        QPixmap pm;
        if (QPixmapCache::find(key, &pm)) return pm;
        QStyleOption option;
        // Stays null except for the disabled mode, and so tells further down whether the style
        // still has to convert the picture.
        QStyle *style = nullptr;
        QImage image;
        if (mode == QIcon::Disabled) {
            option.palette = QGuiApplication::palette();
            style = QApplication::style();
            if (style)
                image = builtDisabledIcon(
                    m_name, side, style->metaObject()->className(),
                    option.palette.color(QPalette::Disabled, QPalette::Window).rgb());
        }
        if (!image.isNull()) {
            pm = QPixmap::fromImage(image);
        } else {
            // For a disabled icon this is the normal picture, which the style then turns into its
            // disabled look.
            image = builtIcon(m_name, side);
            if (image.isNull()) image = drawIcon(m_name, side);
            pm = QPixmap::fromImage(image);
            if (style) pm = style->generatedIconPixmap(QIcon::Disabled, pm, &option);
        }
        QPixmapCache::insert(key, pm);
        (void)state;
        return pm;
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // Sizes offered to those who ask, not a limit: pixmap() makes other sizes too.
        QList<QSize> sizes = {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
        if (m_name == u"app") sizes << QSize(64, 64) << QSize(128, 128) << QSize(256, 256);
        return sizes;
    }
    QIconEngine *clone() const override { return new DrawnIconEngine(m_name); }
    QString key() const override { return QStringLiteral("talmera-drawn"); }

private:
    QString m_name;
};

} // namespace

QIcon icon(const QString &name) {
    // The table has no lock, and pixmaps belong to the GUI thread, so icons are to be asked for
    // there. The QIcon owns the engine it is given.
    static QHash<QString, QIcon> icons;
    auto it = icons.find(name);
    if (it == icons.end()) it = icons.insert(name, QIcon(new DrawnIconEngine(name)));
    return *it;
}

} // namespace talmera
