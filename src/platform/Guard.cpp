/*
 * Keeps exceptions of the program's own code out of Qt: guarded() runs a callable, turns what it
 * throws into an error box or into silence, and tells the caller by a bool whether it ran through.
 */
#include "Guard.h"

#include "core/TalmeraError.h"

#include <QApplication>
#include <QMessageBox>

namespace talmera {

QString applicationTitle() {
    return QStringLiteral("Тальмера");
}

void showError(const QString &text) {
    QString message = text.isEmpty() ? QStringLiteral("Неизвестная ошибка") : text;
    if (!message.endsWith(u'.')) message += u'.';
    // An active modal dialog comes first as parent, so that the box belongs to the dialog that
    // blocks the rest.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, applicationTitle(), message, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorDisplay"));
    box.exec();
}

bool guarded(const std::function<void()> &f) noexcept {
    try {
        f();
        return true;
    } catch (const Stop &) {
        // Stop ends the work without a box.
        return false;
    } catch (const Error &e) {
        showError(e.text());
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showError(QString());
    }
    return false;
}

} // namespace talmera
