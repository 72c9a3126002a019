/*
 * Drives PassPresenter with scripted pass and session events and compares every call it makes
 * against expected lists in Spanish, English and German. The calls recorded are those on a
 * progress view, on a popup view and on its delayed-close timer callback. The recording views and
 * the timer lambda all append to one log, so the order across both windows and the timer is
 * checked, not only each window's own calls. Small builders make PassEvents, and an Events value
 * carries a row's pass events and then its session events through the data-driven windows() test.
 * Two further slots check that the language is read anew at each event and that the timer callback
 * still runs with no views at all.
 */
#include "pop3_local/pass_presenter.h"
#include "views/recording_views.h"

#include <QTest>

#include <tuple>

using namespace postern;
using PT = PassEvent::Type;
using ST = SessionEvent::Type;

namespace {

// Sets only the fields every event type uses; number and total default to 0, so pass(PT::Counted,
// kind, 2) carries number 2 and total 0.
PassEvent pass(PT type, PassKind kind, int number = 0, int total = 0) {
    PassEvent event;
    event.type = type;
    event.kind = kind;
    event.number = number;
    event.total = total;
    return event;
}

PassEvent connecting(PassKind kind) {
    PassEvent event = pass(PT::Connecting, kind);
    event.host = QStringLiteral("127.0.0.1");
    return event;
}

// The TLS reason defaults to Handshake, so every failure carries a defined tlsFailure; only the
// PassOutcome::TlsFailed rows pass the reason they check.
PassEvent failed(PassKind kind, PassOutcome reason, TlsFailure tls = TlsFailure::Handshake) {
    PassEvent event = pass(PT::Failed, kind);
    event.reason = reason;
    event.tlsFailure = tls;
    return event;
}

// What a pass reports up to its count of two messages, as UpstreamPass reports it.
QList<PassEvent> loginAndCountTwo(PassKind kind) {
    // Count events arrive one per message (number 1, then 2) before Found reports the total 2 in
    // its total field; the retrieval and deletion rows append their later events to this list.
    return {connecting(kind),
            pass(PT::AuthenticatingUser, kind),
            pass(PT::AuthenticatingPassword, kind),
            pass(PT::CheckingForMessages, kind),
            pass(PT::Counted, kind, 1),
            pass(PT::Counted, kind, 2),
            pass(PT::Found, kind, 0, 2)};
}

// Both kinds of event in one list, shown in order.
struct Events {
    // Shown first, in list order.
    QList<PassEvent> pass;
    // Shown only after all pass events, so a row cannot interleave the two kinds.
    QList<SessionEvent> session;
};

} // namespace

// Registers Events with Qt's meta-type system; QTest::addColumn<Events> and QFETCH(Events, ...)
// need this to store the struct in a data row.
Q_DECLARE_METATYPE(Events)

class TestPassPresenter : public QObject {
    Q_OBJECT
private slots:
    // Data for windows(): each row names a language, an event script and the exact log that script
    // must produce.
    void windows_data();
    void windows();
    void languageIsReadAtEachEvent();
    void withoutWindows();
};

// Every text, number and call, in the order the windows get them, in each language.
void TestPassPresenter::windows_data() {
    // The language is a code that windows() passes to setLanguage before the first event.
    QTest::addColumn<QString>("language");
    QTest::addColumn<Events>("events");
    QTest::addColumn<QStringList>("calls");

    const PassKind retrieve = PassKind::Retrieve, purge = PassKind::Purge;
    // Retrieval: the login and count, then one Downloading event per message, numbered 1 and 2 of
    // 2.
    Events retrieval{loginAndCountTwo(retrieve), {}};
    retrieval.pass << pass(PT::Downloading, retrieve, 1, 2) << pass(PT::Downloading, retrieve, 2, 2);
    // Deletion: the same login and count for a purge pass, then the deletion of host message 2 of
    // 2 and the pass's end.
    Events deletion{loginAndCountTwo(purge), {}};
    deletion.pass << pass(PT::Deleting, purge, 2, 2) << pass(PT::DeletionsEnded, purge);
    // A lone retrieve Found whose total is 0, with no login before it.
    const Events emptyUpstream{{pass(PT::Found, retrieve, 0, 0)}, {}};
    // Only the retrieve event (total 1500) is expected to reach the popup; the purge event with
    // total 3 must add no call, as the left-upstream rows check.
    const Events leftUpstream{{pass(PT::LeftUpstream, retrieve, 0, 1500), pass(PT::LeftUpstream, purge, 0, 3)}, {}};
    // HeldBack carries the size bound in MB in number and the count of held messages in total: (2,
    // 30) reads as 30 older messages with a mailbox of at most 2 MB. The purge event adds no call.
    const Events heldBack{{pass(PT::HeldBack, retrieve, 2, 30), pass(PT::HeldBack, purge, 2, 3)}, {}};
    // Traced through the rows below, {ST::Retrieving, 2, 3} becomes a step for message 2 at 2 of
    // 3, and {ST::Top, 3, 0, 0} adds no call at all.
    const Events session{{},
                         {{ST::HasMessages, 0, 3},
                          {ST::Listing},
                          {ST::ListingAll, 0, 3},
                          {ST::HasMessages, 0, 3},
                          {ST::Retrieving, 2, 3},
                          {ST::Top, 1, 0, 5},
                          {ST::Top, 3, 0, 0},
                          {ST::NoMessages},
                          {ST::Offline}}};

    // Connecting first stops the delayed close, resets the step, replaces the popup with the host
    // and begins the progress window with a host label. The login steps count 1, 2, 3 of 3; each
    // Counted step shows the running count at 0|0, singular for one. Found relabels, steps 1 of 1,
    // and opens the new-mail popup before the downloads step 1 and 2 of 2.
    QTest::newRow("retrieval es") << QStringLiteral("es") << retrieval
                                  << QStringList{
                                         QStringLiteral("timerDelay|stop"),
                                         QStringLiteral("step||0|0"),
                                         QStringLiteral("closePopup"),
                                         QStringLiteral("popup|KorvaMAIL|127.0.0.1|Conectando a |0|5|0"),
                                         QStringLiteral("begin|Recibiendo correo"),
                                         QStringLiteral("label|Conectando a 127.0.0.1"),
                                         QStringLiteral("step|Autenticando usuario |1|3"),
                                         QStringLiteral("step|Autenticando contraseña |2|3"),
                                         QStringLiteral("step|Buscando mensajes |3|3"),
                                         QStringLiteral("closePopup"),
                                         QStringLiteral("popup|KorvaMAIL|Por favor, espere|Buscando mensajes |0|5|0"),
                                         QStringLiteral("step|Encontrado 1 mensaje...|0|0"),
                                         QStringLiteral("step|Encontrados 2 mensajes...|0|0"),
                                         QStringLiteral("label|Encontrados 2 mensajes..."),
                                         QStringLiteral("step|Encontrados 2 mensajes...|1|1"),
                                         QStringLiteral("label|Descargando mensaje "),
                                         QStringLiteral("closePopup"),
                                         QStringLiteral("popup|KorvaMAIL|Usted tiene 2 mensajes nuevos||0|5|0"),
                                         QStringLiteral("step|Descargando mensaje 1|1|2"),
                                         QStringLiteral("step|Descargando mensaje 2|2|2"),
                                     };
    // English uses the shared helper list for a two-message retrieval, preceded here by the timer
    // stop that Connecting sends.
    QTest::newRow("retrieval en") << QStringLiteral("en") << retrieval
                                  << QStringList{QStringLiteral("timerDelay|stop")} + test::EnglishRetrievalOfTwo();
    // Same call sequence as the Spanish row; only the texts differ, including the singular '1
    // Nachricht' for a count of one.
    QTest::newRow("retrieval de") << QStringLiteral("de") << retrieval
                                  << QStringList{
                                         QStringLiteral("timerDelay|stop"),
                                         QStringLiteral("step||0|0"),
                                         QStringLiteral("closePopup"),
                                         QStringLiteral("popup|KorvaMAIL|127.0.0.1|Verbindung zu |0|5|0"),
                                         QStringLiteral("begin|E-Mails empfangen"),
                                         QStringLiteral("label|Verbindung zu 127.0.0.1"),
                                         QStringLiteral("step|Benutzer wird authentifiziert |1|3"),
                                         QStringLiteral("step|Passwort wird überprüft |2|3"),
                                         QStringLiteral("step|Suche nach Nachrichten |3|3"),
                                         QStringLiteral("closePopup"),
                                         QStringLiteral("popup|KorvaMAIL|Bitte warten|Suche nach Nachrichten |0|5|0"),
                                         QStringLiteral("step|1 Nachricht gefunden...|0|0"),
                                         QStringLiteral("step|2 Nachrichten gefunden...|0|0"),
                                         QStringLiteral("label|2 Nachrichten gefunden..."),
                                         QStringLiteral("step|2 Nachrichten gefunden...|1|1"),
                                         QStringLiteral("label|Lade Nachricht "),
                                         QStringLiteral("closePopup"),
                                         QStringLiteral("popup|KorvaMAIL|Sie haben 2 neue Nachrichten||0|5|0"),
                                         QStringLiteral("step|Lade Nachricht 1|1|2"),
                                         QStringLiteral("step|Lade Nachricht 2|2|2"),
                                     };

    // The delete pass shows only its count, its deletions (by the host's number) and its end.
    QTest::newRow("deletion es") << QStringLiteral("es") << deletion
                                 << QStringList{
                                        QStringLiteral("label|Encontrados 2 mensajes..."),
                                        QStringLiteral("step| está eliminando mensajes 2|2|2"),
                                        QStringLiteral("step|Descarga completa|1|1"),
                                        QStringLiteral("closePopup"),
                                        QStringLiteral("popup|KorvaMAIL|Descarga completa||0|5|0"),
                                        QStringLiteral("timerDelay|start"),
                                    };
    // Login and counting of a purge pass add no call, not even the timer stop; only Found's label,
    // the deletion step and the end appear, and the end alone starts the delayed close.
    QTest::newRow("deletion en") << QStringLiteral("en") << deletion
                                 << QStringList{
                                        QStringLiteral("label|Found 2 messages..."),
                                        QStringLiteral("step| is deleting messages 2|2|2"),
                                        QStringLiteral("step|Download Complete|1|1"),
                                        QStringLiteral("closePopup"),
                                        QStringLiteral("popup|KorvaMAIL|Download Complete||0|5|0"),
                                        QStringLiteral("timerDelay|start"),
                                    };
    QTest::newRow("deletion de") << QStringLiteral("de") << deletion
                                 << QStringList{
                                        QStringLiteral("label|2 Nachrichten gefunden..."),
                                        QStringLiteral("step| löscht Nachrichten 2|2|2"),
                                        QStringLiteral("step|E-Mails sind geladen|1|1"),
                                        QStringLiteral("closePopup"),
                                        QStringLiteral("popup|KorvaMAIL|E-Mails sind geladen||0|5|0"),
                                        QStringLiteral("timerDelay|start"),
                                    };

    // A failed pass says why in both windows, whichever pass it was, and the window closes later: a refusal of
    // the user name or password (no code, or AUTH), another mail program on the mailbox (IN-USE); an outage the
    // host names (SYS/TEMP, LOGIN-DELAY) and no answer at all are the time-out notice.
    const QString refusedEs = QStringLiteral(
        "El servicio de correo rechazó el nombre de usuario o la contraseña. Compruebe que su programa de correo usa "
        "el nombre y la contraseña de su cuenta KorvaMail");
    const QString refusedEn = QStringLiteral(
        "The mail service refused the user name or password. Check that your mail program uses the user name and "
        "password of your KorvaMail account");
    const QString refusedDe = QStringLiteral(
        "Der Maildienst hat Benutzername oder Passwort abgelehnt. Prüfen Sie, ob Ihr E-Mail-Programm Benutzername und "
        "Passwort Ihres KorvaMail-Kontos verwendet");
    const QString inUseEs =
        QStringLiteral("Otro programa de correo está usando este buzón; la próxima revisión lo intentará de nuevo");
    const QString inUseEn = QStringLiteral("Another mail program is using this mailbox; the next check tries again");
    const QString inUseDe =
        QStringLiteral("Ein anderes E-Mail-Programm verwendet dieses Postfach; der nächste Abruf versucht es erneut");
    // One row per failure; the popup and step texts differ only for outages and for no answer,
    // where the popup says time out and the step also says the server was not found.
    struct FailureTexts {
        PassOutcome reason;
        // Copied into event.responseCode; an empty code is a refusal that carried none.
        QByteArray code;
        // The pass kind varies between rows, which shows that the texts do not depend on it.
        PassKind kind;
        QString popupEs, popupEn, popupDe, stepEs, stepEn, stepDe;
    };
    const QString timeOutEs = QStringLiteral("Tiempo agotado"), timeOutEn = QStringLiteral("Time out"),
                  timeOutDe = QStringLiteral("Zeitüberschreitung");
    const QString notFoundEs = QStringLiteral("Servidor no encontrado. Tiempo agotado"),
                  notFoundEn = QStringLiteral("Server Not Found. Time out"),
                  notFoundDe = QStringLiteral("Server nicht gefunden. Zeitüberschreitung");
    // Six failures: a refusal without a code and one with AUTH share the credentials text, IN-USE
    // has its own, and SYS/TEMP, LOGIN-DELAY and Unreachable all give the time-out pair.
    const QList<FailureTexts> failureTexts{
        {PassOutcome::Refused, {}, retrieve, refusedEs, refusedEn, refusedDe, refusedEs, refusedEn, refusedDe},
        {PassOutcome::Refused, "AUTH", purge, refusedEs, refusedEn, refusedDe, refusedEs, refusedEn, refusedDe},
        {PassOutcome::Refused, "IN-USE", retrieve, inUseEs, inUseEn, inUseDe, inUseEs, inUseEn, inUseDe},
        {PassOutcome::Refused, "SYS/TEMP", retrieve, timeOutEs, timeOutEn, timeOutDe, notFoundEs, notFoundEn,
         notFoundDe},
        {PassOutcome::Refused, "LOGIN-DELAY", purge, timeOutEs, timeOutEn, timeOutDe, notFoundEs, notFoundEn,
         notFoundDe},
        {PassOutcome::Unreachable, {}, purge, timeOutEs, timeOutEn, timeOutDe, notFoundEs, notFoundEn, notFoundDe},
    };
    // All six failures go into one script, so each language's expected log is four calls per
    // failure, joined in the same order.
    Events failures;
    QStringList failuresEs, failuresEn, failuresDe;
    for (const FailureTexts& f : failureTexts) {
        // These events keep the default Handshake TLS reason, yet no row expects the TLS text, so
        // the presenter must pick its text by outcome and response code alone.
        PassEvent event = failed(f.kind, f.reason);
        event.responseCode = f.code;
        failures.pass << event;
        // Structured bindings over a braced list of tuples: calls points at one language's list,
        // so appending through it fills failuresEs, failuresEn and failuresDe in a single loop.
        // Each failure adds closePopup, a popup with the text, a step at 1 of 1 and a timer start.
        for (auto [calls, popup, step] :
             {std::tuple{&failuresEs, f.popupEs, f.stepEs}, std::tuple{&failuresEn, f.popupEn, f.stepEn},
              std::tuple{&failuresDe, f.popupDe, f.stepDe}}) {
            *calls << QStringLiteral("closePopup") << QStringLiteral("popup|KorvaMAIL|%1||0|5|0").arg(popup)
                   << QStringLiteral("step|%1|1|1").arg(step) << QStringLiteral("timerDelay|start");
        }
    }
    QTest::newRow("failures es") << QStringLiteral("es") << failures << failuresEs;
    QTest::newRow("failures en") << QStringLiteral("en") << failures << failuresEn;
    QTest::newRow("failures de") << QStringLiteral("de") << failures << failuresDe;

    // No encrypted connection: both windows say why, for either pass, and the window closes later.
    struct TlsTexts {
        TlsFailure failure;
        PassKind kind;
        QString es, en, de;
    };
    // Each TLS reason has one text that both windows show; the pass kinds mix retrieve and purge.
    const QList<TlsTexts> tlsTexts{
        {TlsFailure::Untrusted, retrieve, QStringLiteral("No se pudo verificar el certificado del servidor de correo"),
         QStringLiteral("The mail server's certificate could not be verified"),
         QStringLiteral("Das Zertifikat des Mailservers konnte nicht geprüft werden")},
        {TlsFailure::Expired, retrieve,
         QStringLiteral("El certificado del servidor de correo ha caducado o aún no es válido"),
         QStringLiteral("The mail server's certificate has expired or is not yet valid"),
         QStringLiteral("Das Zertifikat des Mailservers ist abgelaufen oder noch nicht gültig")},
        {TlsFailure::HostName, retrieve,
         QStringLiteral("El certificado del servidor de correo es para otro nombre de servidor"),
         QStringLiteral("The mail server's certificate is for another server name"),
         QStringLiteral("Das Zertifikat des Mailservers gilt für einen anderen Servernamen")},
        {TlsFailure::NotOffered, retrieve, QStringLiteral("El servidor de correo no ofrece cifrado"),
         QStringLiteral("The mail server does not offer encryption"),
         QStringLiteral("Der Mailserver bietet keine Verschlüsselung an")},
        {TlsFailure::Refused, purge, QStringLiteral("El servidor de correo rechazó cifrar la conexión"),
         QStringLiteral("The mail server refused to encrypt the connection"),
         QStringLiteral("Der Mailserver hat die Verschlüsselung abgelehnt")},
        {TlsFailure::Handshake, purge, QStringLiteral("Falló la conexión cifrada con el servidor de correo"),
         QStringLiteral("The encrypted connection to the mail server failed"),
         QStringLiteral("Die verschlüsselte Verbindung zum Mailserver ist fehlgeschlagen")},
    };
    Events tlsFailures;
    QStringList tlsEs, tlsEn, tlsDe;
    for (const TlsTexts& t : tlsTexts) {
        // With the outcome TlsFailed the presenter takes its text from tlsFailure, unlike the
        // failure rows above.
        tlsFailures.pass << failed(t.kind, PassOutcome::TlsFailed, t.failure);
        // Same four calls per failure as above, but the popup and the step get the same text.
        for (auto [calls, text] : {std::pair{&tlsEs, t.es}, std::pair{&tlsEn, t.en}, std::pair{&tlsDe, t.de}}) {
            *calls << QStringLiteral("closePopup") << QStringLiteral("popup|KorvaMAIL|%1||0|5|0").arg(text)
                   << QStringLiteral("step|%1|1|1").arg(text) << QStringLiteral("timerDelay|start");
        }
    }
    QTest::newRow("tls failures es") << QStringLiteral("es") << tlsFailures << tlsEs;
    QTest::newRow("tls failures en") << QStringLiteral("en") << tlsFailures << tlsEn;
    QTest::newRow("tls failures de") << QStringLiteral("de") << tlsFailures << tlsDe;

    // Nothing to fetch: no popup, and the window stays until the mail program's STAT.
    QTest::newRow("nothing found es") << QStringLiteral("es") << emptyUpstream
                                      << QStringList{QStringLiteral("label|Encontrados 0 mensajes..."),
                                                     QStringLiteral("step|Encontrados 0 mensajes...|1|1")};
    // Besides the missing popup, no timer call follows, so no delayed close is started.
    QTest::newRow("nothing found en") << QStringLiteral("en") << emptyUpstream
                                      << QStringList{QStringLiteral("label|Found 0 messages..."),
                                                     QStringLiteral("step|Found 0 messages...|1|1")};
    QTest::newRow("nothing found de") << QStringLiteral("de") << emptyUpstream
                                      << QStringList{QStringLiteral("label|0 Nachrichten gefunden..."),
                                                     QStringLiteral("step|0 Nachrichten gefunden...|1|1")};

    // A check that stopped at its bound says how many messages wait for the next one.
    QTest::newRow("left upstream es")
        << QStringLiteral("es") << leftUpstream
        << QStringList{QStringLiteral("closePopup"),
                       QStringLiteral("popup|KorvaMAIL|1500 mensajes esperan en el servidor hasta la próxima "
                                      "revisión||0|5|0")};
    // Only the retrieve LeftUpstream event yields a popup; the purge one adds nothing, and no
    // timer call follows.
    QTest::newRow("left upstream en")
        << QStringLiteral("en") << leftUpstream
        << QStringList{QStringLiteral("closePopup"),
                       QStringLiteral("popup|KorvaMAIL|1500 messages wait on the server for the next check||0|5|0")};
    QTest::newRow("left upstream de")
        << QStringLiteral("de") << leftUpstream
        << QStringList{QStringLiteral("closePopup"),
                       QStringLiteral("popup|KorvaMAIL|1500 Nachrichten warten auf dem Server auf den nächsten "
                                      "Abruf||0|5|0")};
    // A check that stopped at the mailbox's size bound says how many older messages stay, and what serves them.
    QTest::newRow("held back es")
        << QStringLiteral("es") << heldBack
        << QStringList{QStringLiteral("closePopup"),
                       QStringLiteral("popup|KorvaMAIL|30 mensajes más antiguos se quedan en el servidor del servicio: "
                                      "el buzón guarda 2 MB como máximo. Aumente MaxMailboxMB para recibirlos||0|5|0")};
    // Only the retrieve HeldBack event is shown, with its 30 messages and 2 MB bound; the purge
    // one adds nothing.
    QTest::newRow("held back en")
        << QStringLiteral("en") << heldBack
        << QStringList{QStringLiteral("closePopup"),
                       QStringLiteral("popup|KorvaMAIL|30 older messages stay on the service's host: the mailbox "
                                      "holds at most 2 MB. Raise MaxMailboxMB to receive them||0|5|0")};
    QTest::newRow("held back de")
        << QStringLiteral("de") << heldBack
        << QStringList{QStringLiteral("closePopup"),
                       QStringLiteral("popup|KorvaMAIL|30 ältere Nachrichten bleiben auf dem Server des Dienstes: das "
                                      "Postfach fasst höchstens 2 MB. Erhöhen Sie MaxMailboxMB, um sie zu "
                                      "erhalten||0|5|0")};

    // The mail program's commands: STAT, LIST, RETR 2, TOP 1 5, TOP 3 0, STAT on an empty mailbox, and a
    // connection refused while offline.
    QTest::newRow("session es")
        << QStringLiteral("es") << session
        << QStringList{
               QStringLiteral("step|El buzón tiene 3 mensajes|1|1"),
               QStringLiteral("step| está listando mensajes|1|1"),
               QStringLiteral("step|El buzón tiene 3 mensajes|0|0"),
               QStringLiteral("step|El buzón tiene 3 mensajes|1|1"),
               QStringLiteral("step| recibiendo mensaje 2|2|3"),
               QStringLiteral("step|5!|1|1"),
               QStringLiteral("step|El buzón no tiene mensajes|1|1"),
               QStringLiteral("closePopup"),
               QStringLiteral("popup|KorvaMAIL|El buzón no tiene mensajes||0|1|0"),
               QStringLiteral("timerDelay|start"),
               QStringLiteral(
                   "step|No se detectó conexión a Internet, compruebe su conexión y vuelva a intentarlo|1|1"),
               QStringLiteral("closePopup"),
               QStringLiteral("popup|KorvaMAIL|No se detectó conexión a Internet, compruebe su conexión y vuelva a "
                              "intentarlo|Error|0|5|0"),
           };
    // Per command: HasMessages steps 1 of 1 with the count; Listing steps 1 of 1; ListingAll shows
    // the count at 0|0. Retrieving shows message 2 at 2 of 3. TOP 1 5 shows '5!', while TOP 3 0
    // adds nothing. NoMessages adds a popup and starts the delayed close. Offline adds a popup
    // with Error in its third field but makes no timer call.
    QTest::newRow("session en")
        << QStringLiteral("en") << session
        << QStringList{
               QStringLiteral("step|The mailbox has 3 messages|1|1"),
               QStringLiteral("step| is listing messages|1|1"),
               QStringLiteral("step|The mailbox has 3 messages|0|0"),
               QStringLiteral("step|The mailbox has 3 messages|1|1"),
               QStringLiteral("step| is retrieving message 2|2|3"),
               QStringLiteral("step|5!|1|1"),
               QStringLiteral("step|The mailbox has no messages|1|1"),
               QStringLiteral("closePopup"),
               QStringLiteral("popup|KorvaMAIL|The mailbox has no messages||0|1|0"),
               QStringLiteral("timerDelay|start"),
               QStringLiteral("step|No Internet connection detected, check your connection and try again|1|1"),
               QStringLiteral("closePopup"),
               QStringLiteral("popup|KorvaMAIL|No Internet connection detected, check your connection "
                              "and try again|Error|0|5|0"),
           };
    QTest::newRow("session de")
        << QStringLiteral("de") << session
        << QStringList{
               QStringLiteral("step|Das Postfach hat 3 Nachrichten|1|1"),
               QStringLiteral("step| listet Nachrichten auf|1|1"),
               QStringLiteral("step|Das Postfach hat 3 Nachrichten|0|0"),
               QStringLiteral("step|Das Postfach hat 3 Nachrichten|1|1"),
               QStringLiteral("step| lädt Nachricht 2|2|3"),
               QStringLiteral("step|5!|1|1"),
               QStringLiteral("step|Das Postfach hat keine Nachrichten|1|1"),
               QStringLiteral("closePopup"),
               QStringLiteral("popup|KorvaMAIL|Das Postfach hat keine Nachrichten||0|1|0"),
               QStringLiteral("timerDelay|start"),
               QStringLiteral("step|Keine Internetverbindung erkannt, prüfen Sie Ihre Verbindung und versuchen Sie es "
                              "erneut|1|1"),
               QStringLiteral("closePopup"),
               QStringLiteral("popup|KorvaMAIL|Keine Internetverbindung erkannt, prüfen Sie Ihre Verbindung und "
                              "versuchen Sie es erneut|Error|0|5|0"),
           };
}

// Replays the row's pass events and then its session events through one presenter, and compares
// the single shared log with the row's list.
void TestPassPresenter::windows() {
    QFETCH(QString, language);
    QFETCH(Events, events);
    QFETCH(QStringList, calls);
    QStringList log;
    // Both recording views and the timer lambda append to the same log, so the comparison also
    // checks the order across the windows and the timer.
    test::RecordingProgressView progress(&log);
    test::RecordingPopupView popup(&log);
    PassPresenter presenter(&progress, &popup, [&log](bool start) {
        log.append(start ? QStringLiteral("timerDelay|start") : QStringLiteral("timerDelay|stop"));
    });
    // Set before the first event; languageIsReadAtEachEvent covers a change made midway.
    presenter.setLanguage(language);
    for (const PassEvent& event : std::as_const(events.pass))
        presenter.show(event);
    for (const SessionEvent& event : std::as_const(events.session))
        presenter.show(event);
    QCOMPARE(log, calls);
}

// A language chosen while a pass runs applies from the next event on; an unknown code shows the empty texts.
void TestPassPresenter::languageIsReadAtEachEvent() {
    // A recorder with its own calls list, no popup view and an empty timer callback, so only
    // progress calls are recorded.
    test::RecordingProgressView progress;
    PassPresenter presenter(&progress, nullptr, {});
    // Before any setLanguage the presenter reports English.
    QCOMPARE(presenter.language(), QStringLiteral("en"));
    presenter.show(pass(PT::Counted, PassKind::Retrieve, 1));
    presenter.setLanguage(QStringLiteral("de"));
    presenter.show(pass(PT::Counted, PassKind::Retrieve, 2));
    presenter.setLanguage(QStringLiteral("es"));
    // A session event also reads the current language, so this step is in Spanish.
    presenter.show(SessionEvent{ST::Retrieving, 1, 2});
    presenter.setLanguage(QStringLiteral("fr"));
    // 'fr' has no texts, so the Downloading step is the empty text followed by the number:
    // 'step|2|2|2'.
    presenter.show(pass(PT::Downloading, PassKind::Retrieve, 2, 2));
    QCOMPARE(progress.calls,
             (QStringList{QStringLiteral("step|Found 1 message...|0|0"),
                          QStringLiteral("step|2 Nachrichten gefunden...|0|0"),
                          QStringLiteral("step| recibiendo mensaje 1|1|2"), QStringLiteral("step|2|2|2")}));
}

// Without windows (the headless service) the progress window's delayed close is still started and stopped.
void TestPassPresenter::withoutWindows() {
    // Only the timer callback records here; both views are null.
    QStringList timer;
    PassPresenter presenter(nullptr, nullptr, [&timer](bool start) {
        timer.append(start ? QStringLiteral("start") : QStringLiteral("stop"));
    });
    // The login and count send one stop, at Connecting, and nothing else.
    for (const PassEvent& event : loginAndCountTwo(PassKind::Retrieve))
        presenter.show(event);
    // The failure, the empty mailbox and the end of deletions each start the delayed close, giving
    // stop, start, start, start.
    presenter.show(failed(PassKind::Retrieve, PassOutcome::Unreachable));
    presenter.show(SessionEvent{ST::NoMessages});
    presenter.show(pass(PT::DeletionsEnded, PassKind::Purge));
    QCOMPARE(timer, (QStringList{QStringLiteral("stop"), QStringLiteral("start"), QStringLiteral("start"),
                                 QStringLiteral("start")}));
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestPassPresenter)
#include "tst_passpresenter.moc"
