/*
 * Paints the program's pictures with QPainter, chosen by name. The shapes are laid out on a grid
 * of 32 x 32 units, and drawIcon scales the painter so that the grid fills the image. draw()
 * stacks helper shapes, later ones covering earlier ones, so the order of calls matters. The
 * helpers set the pen and brush they need and leave them changed, but those that move or mirror
 * the painter restore it. A name that draw() does not know leaves the image transparent.
 */
#include "IconDrawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace talmera {

namespace {

const QColor kOutline(0x3a, 0x3f, 0x46);
const QColor kPaper(0xfd, 0xfd, 0xfb);
const QColor kBlue(0x2f, 0x6f, 0xb9);
const QColor kGreen(0x2e, 0x9e, 0x45);
const QColor kRed(0xd0, 0x3b, 0x32);
const QColor kAmber(0xf0, 0xb4, 0x3c);
const QColor kTeal(0x1d, 0x8a, 0x8a);

// The width is in grid units and shrinks with the picture: 1.4 becomes 0.7 of a pixel at size 16.
QPen outline(qreal w = 1.4) {
    return QPen(kOutline, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void page(QPainter &p) {
    QPainterPath path;
    path.moveTo(7, 3);
    path.lineTo(20, 3);
    path.lineTo(26, 9);
    path.lineTo(26, 29);
    path.lineTo(7, 29);
    path.closeSubpath();
    p.setPen(outline());
    p.setBrush(kPaper);
    p.drawPath(path);
    // The fold is an open path. The brush fills it as if it were closed, but the pen draws only
    // its two inner edges, because the slanted edge already belongs to the sheet's outline.
    QPainterPath fold;
    fold.moveTo(20, 3);
    fold.lineTo(20, 9);
    fold.lineTo(26, 9);
    p.setBrush(QColor(0xdd, 0xdf, 0xe2));
    p.drawPath(fold);
}

// A list of three records, the base of the record commands.
void rows(QPainter &p) {
    p.setPen(outline(1.2));
    // Each record is 6 high and the step is 8, so they start at 4, 12 and 20 with gaps of 2. The
    // middle one is tinted.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 1 ? QColor(0xc9, 0xdc, 0xf2) : kPaper);
        p.drawRoundedRect(QRectF(3, 4 + i * 8, 22, 6), 1.2, 1.2);
        p.drawLine(QPointF(8, 4 + i * 8), QPointF(8, 10 + i * 8));
    }
}

// The base of plus and cross, in the lower right corner. Radius 7.5 plus half of the 1.5 pen
// reaches from 23 to 31.25, just inside the grid. The white rim parts it from the picture below.
void badge(QPainter &p, const QColor &color) {
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(color);
    p.drawEllipse(QPointF(23, 23), 7.5, 7.5);
}

void plus(QPainter &p) {
    badge(p, kGreen);
    // The strokes run 4 units each way and their round caps add 1.3, so the sign stays within the
    // badge's radius of 7.5.
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(23, 19), QPointF(23, 27));
    p.drawLine(QPointF(19, 23), QPointF(27, 23));
}

void cross(QPainter &p) {
    badge(p, kRed);
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    // Ends 3 units off in both directions lie about 4.2 from the centre, close to the 4 of the
    // plus, so the two signs look equally large.
    p.drawLine(QPointF(20, 20), QPointF(26, 26));
    p.drawLine(QPointF(26, 20), QPointF(20, 26));
}

// dx and dy shift the whole pencil in grid units. With 1 and 3, as "saveas" passes them, the point
// moves from (13, 26) to (14, 29).
void pencil(QPainter &p, qreal dx = 0, qreal dy = 0) {
    p.save();
    p.translate(dx, dy);
    QPainterPath body;
    body.moveTo(27, 9);
    body.lineTo(30, 12);
    body.lineTo(17, 25);
    body.lineTo(13, 26);
    body.lineTo(14, 22);
    body.closeSubpath();
    p.setPen(outline(1.2));
    p.setBrush(kAmber);
    p.drawPath(body);
    p.setBrush(kOutline);
    QPainterPath tip;
    tip.moveTo(13, 26);
    tip.lineTo(14.8, 23.9);
    tip.lineTo(15.2, 25.3);
    tip.closeSubpath();
    p.drawPath(tip);
    p.restore();
}

void arrow(QPainter &p, bool up) {
    p.save();
    // The path below points up. For down it is mirrored, y becoming 32 - y: the tip goes from 12
    // to 20 and the foot from 30 to 2.
    if (!up) {
        p.translate(0, 32);
        p.scale(1, -1);
    }
    QPainterPath a;
    a.moveTo(23, 12);
    a.lineTo(31, 21);
    a.lineTo(26, 21);
    a.lineTo(26, 30);
    a.lineTo(20, 30);
    a.lineTo(20, 21);
    a.lineTo(15, 21);
    a.closeSubpath();
    // A white edge keeps the arrow apart from the rows it overlaps.
    p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kBlue);
    p.drawPath(a);
    p.restore();
}

void floppy(QPainter &p) {
    QPainterPath body;
    body.moveTo(4, 4);
    body.lineTo(24, 4);
    body.lineTo(28, 8);
    body.lineTo(28, 28);
    body.lineTo(4, 28);
    body.closeSubpath();
    p.setPen(outline());
    p.setBrush(kBlue);
    p.drawPath(body);
    p.setBrush(kPaper);
    p.drawRect(QRectF(8, 4, 15, 10));
    p.setBrush(QColor(0x9a, 0xa3, 0xad));
    p.drawRect(QRectF(18, 6, 3, 6));
    p.setBrush(QColor(0xe8, 0xec, 0xf0));
    // It ends at 28, on the lower edge of the body, as the upper rectangle starts on the top edge
    // at 4.
    p.drawRoundedRect(QRectF(8, 18, 16, 10), 1, 1);
}

// Painted from back to front. The sheet spans y 7 to 19 and the front begins at 15, so it hides
// the lowest 4 units of the sheet.
void folder(QPainter &p) {
    p.setPen(outline());
    p.setBrush(QColor(0xd8, 0x97, 0x24));
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(11, 8);
    back.lineTo(14, 11);
    back.lineTo(27, 11);
    back.lineTo(27, 27);
    back.lineTo(3, 27);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(kPaper);
    p.drawRect(QRectF(7, 7, 17, 12));
    p.setBrush(kAmber);
    QPainterPath front;
    front.moveTo(3, 27);
    front.lineTo(7, 15);
    front.lineTo(31, 15);
    front.lineTo(27, 27);
    front.closeSubpath();
    p.drawPath(front);
}

void magnifier(QPainter &p) {
    p.setPen(QPen(kOutline, 4.5, Qt::SolidLine, Qt::RoundCap));
    // The handle goes first: its inner end lies 9.9 units from the centre of the lens, and the
    // rim, from 7.7 to 10.3, is then painted over it.
    p.drawLine(QPointF(20, 20), QPointF(28, 28));
    QRadialGradient glass(QPointF(11, 10), 10);
    glass.setColorAt(0, QColor(0xe9, 0xf4, 0xff));
    glass.setColorAt(1, QColor(0x9c, 0xc7, 0xee));
    p.setPen(QPen(kOutline, 2.6));
    p.setBrush(glass);
    p.drawEllipse(QPointF(13, 13), 9, 9);
}

void disc(QPainter &p) {
    // The centre of the gradient lies up and left of the disc's own, which puts the bright spot
    // there. Past radius 18 the last colour simply continues.
    QRadialGradient g(QPointF(12, 11), 18);
    g.setColorAt(0, QColor(0xff, 0xff, 0xff));
    g.setColorAt(0.5, QColor(0xcf, 0xd8, 0xe0));
    g.setColorAt(0.75, QColor(0xe7, 0xd9, 0xf2));
    g.setColorAt(1, QColor(0xa9, 0xb6, 0xc2));
    p.setPen(outline(1.2));
    p.setBrush(g);
    p.drawEllipse(QPointF(16, 16), 14, 14);
    p.setBrush(kTeal);
    p.drawEllipse(QPointF(16, 16), 6, 6);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 16), 2.2, 2.2);
}

// The names are compared exactly, case included. A new picture needs a branch here, and its parts
// must be called from the rearmost to the front one.
void draw(QPainter &p, const QString &name) {
    if (name == u"app") {
        disc(p);
        // A card of the catalogue in front of the disc.
        p.setPen(outline(1.1));
        p.setBrush(kPaper);
        p.drawRoundedRect(QRectF(15, 17, 15, 12), 1.5, 1.5);
        p.setPen(QPen(kTeal, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 21), QPointF(27, 21));
        p.drawLine(QPointF(18, 25), QPointF(24, 25));
    } else if (name == u"new") {
        page(p);
        plus(p);
    } else if (name == u"open") {
        folder(p);
    } else if (name == u"save") {
        floppy(p);
    } else if (name == u"saveas") {
        floppy(p);
        pencil(p, 1, 3);
    } else if (name == u"close") {
        page(p);
        cross(p);
    } else if (name == u"exit") {
        p.setPen(outline());
        p.setBrush(QColor(0x9b, 0x6b, 0x3f));
        p.drawRect(QRectF(6, 3, 15, 26));
        p.setBrush(kAmber);
        p.drawEllipse(QPointF(17.5, 16), 1.4, 1.4);
        p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(17, 23), QPointF(29, 23));
        p.drawLine(QPointF(25, 19), QPointF(29, 23));
        p.drawLine(QPointF(25, 27), QPointF(29, 23));
    } else if (name == u"change") {
        rows(p);
        pencil(p);
    } else if (name == u"add") {
        rows(p);
        plus(p);
    } else if (name == u"delete") {
        rows(p);
        cross(p);
    } else if (name == u"up" || name == u"down") {
        p.save();
        // Only the width is squeezed: the right edge of the rows moves from 25 to 20.5, so that
        // more of the arrow stands clear of them.
        p.scale(0.82, 1);
        rows(p);
        p.restore();
        arrow(p, name == u"up");
    } else if (name == u"find") {
        magnifier(p);
    } else if (name == u"font") {
        p.setPen(QPen(kOutline, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(5, 27), QPointF(14, 4));
        p.drawLine(QPointF(14, 4), QPointF(23, 27));
        // At y 19 the slanted legs stand at about x 8.1 and 19.9, so the bar runs from one to the
        // other.
        p.drawLine(QPointF(8.5, 19), QPointF(19.5, 19));
        p.setPen(QPen(kBlue, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 30), QPointF(28, 30));
    } else if (name == u"clear") {
        p.save();
        // With the origin in the middle of the grid the shape turns about its own centre. y grows
        // downwards, so a negative angle turns it anticlockwise. The two parts meet at x 2.
        p.translate(16, 16);
        p.rotate(-40);
        p.setPen(outline(1.2));
        p.setBrush(QColor(0xf2, 0x8a, 0xa0));
        p.drawRoundedRect(QRectF(-12, -6, 14, 12), 2, 2);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(2, -6, 10, 12), 2, 2);
        p.restore();
        p.setPen(QPen(kOutline, 1.4, Qt::DashLine));
        p.drawLine(QPointF(3, 29), QPointF(17, 29));
    } else if (name == u"info") {
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(kTeal);
        p.drawEllipse(QPointF(16, 16), 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 9), 2.6, 2.6);
        p.drawRoundedRect(QRectF(13.5, 13.5, 5, 12), 1.5, 1.5);
    } else if (name == u"data") {
        p.setPen(outline(1.2));
        p.setBrush(kPaper);
        p.drawRect(QRectF(3, 5, 26, 22));
        p.setBrush(QColor(0xc9, 0xdc, 0xf2));
        p.drawRect(QRectF(3, 5, 26, 6));
        // These lines split the space under the heading, y 11 to 27, into rows of 5, 5 and 6
        // units.
        for (int y : {16, 21})
            p.drawLine(QPointF(3, y), QPointF(29, y));
        p.drawLine(QPointF(10, 5), QPointF(10, 27));
    }
}

} // namespace

QImage drawIcon(const QString &name, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the shapes do not cover them all.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The divisor must be a floating-point number: size 16 gives 0.5, where an integer division
    // would give 0.
    p.scale(size / 32.0, size / 32.0);
    draw(p, name);
    return image;
}

} // namespace talmera
