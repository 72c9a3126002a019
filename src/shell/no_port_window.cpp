/*
 * Composes and shows the message for a local POP3 server that could listen on none of its ports.
 * NoPortText builds the text from catalogue entries, so the same words serve the log of the
 * windowless run and the non-blocking window.
 */
#include "shell/no_port_window.h"

#include "catalogue/catalogue.h"

#include <QMessageBox>
#include <QStringList>

namespace postern {

QString NoPortText(const QString& language, const QList<quint16>& ports,
                   const std::function<PortHolder(quint16)>& holderOf, const QString& settingsFile) {
    QStringList numbers;
    QString reasons;
    for (const quint16 port : ports) {
        numbers << QString::number(port);
        std::optional<Msg> reason;
        // Without a holderOf, every port counts as Unknown and gets no reason. Each known reason
        // is appended with a leading space and the port filled in.
        switch (holderOf ? holderOf(port) : PortHolder::Unknown) {
        case PortHolder::OtherUser:
            reason = Msg::msgPortHeldByOtherUser;
            break;
        case PortHolder::ThisUser:
            reason = Msg::msgPortHeldByUser;
            break;
        case PortHolder::NotAllowed:
            reason = Msg::msgPortNotAllowed;
            break;
        case PortHolder::Unknown:
            break;
        }
        if (reason)
            reasons += u' ' + Lookup(*reason, language).arg(port);
    }
    // Example: ports 110 and 1110 fill the first argument as "110, 1110"; the reasons and the
    // settings file fill the other two.
    return Lookup(Msg::msgNoPort, language).arg(numbers.join(QStringLiteral(", ")), reasons, settingsFile);
}

QMessageBox* ShowNoPortWindow(const QString& text, QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("KorvaMAIL POP3Retriever"), text, QMessageBox::Ok,
                                parent);
    box->setObjectName(QStringLiteral("Frm_NoPort"));
    // The box deletes itself on close, so the returned pointer must not be kept past that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->show();
    box->raise();
    return box;
}

} // namespace postern
