#pragma once

#include "platform/port_holder.h"

#include <QList>
#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace postern {

// The text that says the local POP3 service can listen on none of ports, in language: the ports, why where the
// system tells (holderOf each port), and what to set in settingsFile.
QString NoPortText(const QString& language, const QList<quint16>& ports,
                   const std::function<PortHolder(quint16)>& holderOf, const QString& settingsFile);

// The window with that text: a critical message that does not block the program and stays until the user closes
// it (OK, Enter or Escape). Deletes itself when closed.
QMessageBox* ShowNoPortWindow(const QString& text, QWidget* parent = nullptr);

} // namespace postern
