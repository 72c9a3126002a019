/*
 * Holds the texts of every key from FirstNotice through the last key of Msg, in Spanish, English
 * and German, and returns them through noticeEntry. The table is laid out so that an entry's
 * position equals its key's number minus First, which lets noticeEntry reach an entry with one
 * subtraction instead of a search. A compile-time check walks the table and stops the build unless
 * each position holds exactly that key, so a key added at the end of Msg needs its entry added at
 * the end here.
 */
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_entry.h"

#include <array>
#include <cstddef>

namespace postern::catalogue_detail {

namespace {

// The number of FirstNotice in Msg; subtracting it turns a key into a table position, so if First
// were 120, msgMailboxInUse at 121 would sit at position 1.
constexpr std::size_t First = static_cast<std::size_t>(FirstNotice);

// clang-format off
constexpr std::array<Entry, MsgCount - First> notices{{
    {Msg::msgLoginRefused,
     u"El servicio de correo rechazó el nombre de usuario o la contraseña. Compruebe que su programa de correo "
     u"usa el nombre y la contraseña de su cuenta KorvaMail",
     u"The mail service refused the user name or password. Check that your mail program uses the user name and "
     u"password of your KorvaMail account",
     u"Der Maildienst hat Benutzername oder Passwort abgelehnt. Prüfen Sie, ob Ihr E-Mail-Programm Benutzername "
     u"und Passwort Ihres KorvaMail-Kontos verwendet"},
    {Msg::msgMailboxInUse,
     u"Otro programa de correo está usando este buzón; la próxima revisión lo intentará de nuevo",
     u"Another mail program is using this mailbox; the next check tries again",
     u"Ein anderes E-Mail-Programm verwendet dieses Postfach; der nächste Abruf versucht es erneut"},
    {Msg::msgNoPort,
     u"El programa no pudo abrir ningún puerto local para su programa de correo (puertos %1), así que su programa "
     u"de correo no lo encontrará.%2\n\nCierre el programa que ocupa el puerto, o elija un puerto libre como "
     u"\"ListenPort\" en %3 y el mismo en su programa de correo; después pulse OK en la ventana de opciones.",
     u"The program could not open any local port for your mail program (ports %1), so your mail program cannot "
     u"reach it.%2\n\nClose the program that holds the port, or choose a free port as \"ListenPort\" in %3 and "
     u"the same port in your mail program; then press OK in the options window.",
     u"Das Programm konnte keinen lokalen Port für Ihr E-Mail-Programm öffnen (Ports %1), daher erreicht Ihr "
     u"E-Mail-Programm es nicht.%2\n\nBeenden Sie das Programm, das den Port belegt, oder wählen Sie einen "
     u"freien Port als \"ListenPort\" in %3 und denselben in Ihrem E-Mail-Programm; drücken Sie dann OK im "
     u"Optionsfenster."},
    {Msg::msgPortHeldByOtherUser,
     u"El puerto %1 lo ocupa un programa de otro usuario de este ordenador (quizá su copia de este programa).",
     u"Port %1 is held by a program of another user of this computer (perhaps their copy of this program).",
     u"Port %1 ist von einem Programm eines anderen Benutzers dieses Computers belegt (vielleicht dessen Kopie "
     u"dieses Programms)."},
    {Msg::msgPortHeldByUser,
     u"El puerto %1 lo ocupa otro programa suyo.",
     u"Port %1 is held by another program of yours.",
     u"Port %1 ist von einem anderen Ihrer Programme belegt."},
    {Msg::msgPortNotAllowed,
     u"El sistema no permite a este usuario abrir el puerto %1.",
     u"The system does not allow this user to open port %1.",
     u"Das System erlaubt diesem Benutzer nicht, Port %1 zu öffnen."},
    {Msg::msgDiagnostics,
     u"&Diagnóstico",
     u"&Diagnostics",
     u"&Diagnose"},
    {Msg::msgOpenLogFolder,
     u"Abrir la carpeta del &registro",
     u"Open the &log folder",
     u"&Protokollordner öffnen"},
    {Msg::msgCopyDiagnostics,
     u"&Copiar un resumen para el soporte",
     u"&Copy a summary for support",
     u"&Zusammenfassung für den Support kopieren"},
    {Msg::msgForeignConnection,
     u"Un programa de otro usuario de este equipo (%1) intentó usar su servidor de correo y fue rechazado",
     u"A program of another user of this computer (%1) tried to use your mail server and was turned away",
     u"Ein Programm eines anderen Benutzers dieses Computers (%1) wollte Ihren Mailserver nutzen und wurde "
     u"abgewiesen"},
    {Msg::msgShowPassword,
     u"Mostrar la contraseña",
     u"Show the password",
     u"Passwort anzeigen"},
    {Msg::msgLeaveWizard,
     u"¿Cerrar el asistente? Lo que ha escrito en él se pierde.",
     u"Close the wizard? What you typed in it is lost.",
     u"Assistenten schließen? Was Sie darin eingegeben haben, geht verloren."},
    {Msg::msgMessagesHeldBack,
     u"%1 mensajes más antiguos se quedan en el servidor del servicio: el buzón guarda %2 MB como máximo. "
     u"Aumente MaxMailboxMB para recibirlos",
     u"%1 older messages stay on the service's host: the mailbox holds at most %2 MB. "
     u"Raise MaxMailboxMB to receive them",
     u"%1 ältere Nachrichten bleiben auf dem Server des Dienstes: das Postfach fasst höchstens %2 MB. "
     u"Erhöhen Sie MaxMailboxMB, um sie zu erhalten"},
}};
// clang-format on

constexpr bool inKeyOrder() {
    // Compares each slot's key with the number it must have; a swapped, repeated or missing entry
    // breaks the equality at the first slot it displaces.
    for (std::size_t i = 0; i < notices.size(); ++i) {
        if (static_cast<std::size_t>(notices[i].key) != First + i)
            return false;
    }
    return true;
}
// Evaluated at compile time, so a table out of step with Msg never builds, and noticeEntry can
// rely on the layout without checking keys at run time.
static_assert(inKeyOrder(), "the notices must list every key from FirstNotice on once, in the order of Msg");

} // namespace

// The key must be at or after FirstNotice, as the header states; its text is then at the key's
// number minus First.
const Entry& noticeEntry(Msg key) {
    return notices[static_cast<std::size_t>(key) - First];
}

} // namespace postern::catalogue_detail
