#pragma once

#include <QString>
#include <stdexcept>

namespace talmera {

// An error that ends the running command and is shown to the user by the
// handler guard (platform/Guard.h). The text is the system's reason.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const noexcept { return m_text; }

private:
    QString m_text;
};

// Ends the running command, and the commands that called it, without a message:
// the user chose to stop (a cancelled save while closing, for instance).
class Stop : public std::exception {
public:
    const char *what() const noexcept override { return "stopped"; }
};

} // namespace talmera
