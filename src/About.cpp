/*
 * Builds the about box, a modal dialog of fixed size laid out in pixel coordinates, and makes its
 * web address work as a link. The constructor creates every label and the OK button as children of
 * the dialog, then registers the dialog as event filter on the address label. A left click there
 * passes through eventFilter to Label5Click, which hands the URL from webUrl to the desktop.
 */
#include "About.h"

#include "Main.h"

#include "platform/Guard.h"
#include "platform/Icons.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

// DataBase is read when the lambda runs, not when this global is initialised, so the main window
// must exist before the box is first reached or the box gets no parent.
FormOnUse<TAboutForm> AboutForm([] { return new TAboutForm(DataBase); });

const QString TAboutForm::WebAddress = QStringLiteral("talmera.example.org");
const QString TAboutForm::EmailAddress = QStringLiteral("talmera@example.org");

namespace {

// The parent owns the label, so callers never delete it. The rectangle is x, y, width, height
// within the parent.
QLabel *label(QWidget *parent, const char *name, const QString &text, QRect geometry,
              const QFont &font) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setFont(font);
    return l;
}

} // namespace

// WebAddress has no scheme. fromUserInput supplies http, while a plain QUrl would take the text
// for a relative path.
QUrl TAboutForm::webUrl() {
    return QUrl::fromUserInput(WebAddress);
}

TAboutForm::TAboutForm(QWidget *parent) : ModalForm(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("О программе..."));
    // Children are placed by hand, so size and coordinates change together: the button ends at 193
    // + 65 = 258 of 269 across and 120 + 25 = 145 of 151 down.
    setFixedSize(269, 151);
    setFont(designFont(QStringLiteral("MS Sans Serif"), 11));
    const QFont comic = designFont(QStringLiteral("Comic Sans MS"), 11);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 32, 32);
    Image1->setPixmap(talmera::icon(QStringLiteral("app")).pixmap(32, 32));

    QFont title = designFont(QStringLiteral("Comic Sans MS"), 21);
    title.setBold(true);
    Label2 = label(this, "Label2", QStringLiteral("Тальмера"), {54, 2, 173, 30}, title);
    Label2->setAlignment(Qt::AlignCenter);
    QFont version = designFont(QStringLiteral("Comic Sans MS"), 13);
    version.setBold(true);
    Label3 = label(this, "Label3", QStringLiteral("Version 1.6"), {55, 28, 100, 19}, version);
    Label3->setAlignment(Qt::AlignCenter);

    Label1 = label(this, "Label1",
                   QStringLiteral("Программа: команда «Тальмеры»\nСправка: команда «Тальмеры»"),
                   {8, 48, 250, 30}, comic);
    Label6 = label(this, "Label6",
                   QStringLiteral("© 2026 Разработчики «Тальмеры».\nВсе права защищены."),
                   {8, 81, 250, 30}, comic);
    Label8 = label(this, "Label8", QStringLiteral("E-mail:"), {8, 117, 40, 13}, font());
    QFont link = comic;
    link.setUnderline(true);
    Label4 = label(this, "Label4", EmailAddress, {49, 116, 140, 15}, link);
    Label4->setStyleSheet(QStringLiteral("color: blue"));
    Label7 = label(this, "Label7", QStringLiteral("Web:"), {8, 132, 40, 13}, font());
    Label5 = label(this, "Label5", WebAddress, {48, 130, 140, 15}, link);
    Label5->setStyleSheet(QStringLiteral("color: blue"));
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->installEventFilter(this);

    BitOk = new QPushButton(QStringLiteral("OK"), this);
    BitOk->setObjectName(QStringLiteral("BitOk"));
    BitOk->setGeometry(193, 120, 65, 25);
    setGlyph(BitOk, QStyle::SP_DialogOkButton);
    BitOk->setDefault(true);
    setCancelButton(BitOk);
    connect(BitOk, &QPushButton::clicked, this, [this] { setModalResult(ModalResult::Ok); });
}

// The type test must precede the cast, since other events are not QMouseEvent objects. The event
// still goes on to the base class after a click.
bool TAboutForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Label5 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        talmera::guarded([this] { Label5Click(); });
    return ModalForm::eventFilter(watched, event);
}

void TAboutForm::Label5Click() {
    // Silent when no browser can start.
    QDesktopServices::openUrl(webUrl());
}
