/*
 * Keeps every user-visible text of the program in Spanish, English and German as compile-time
 * UTF-16 views, and hands them out by message key and language code. Each row of the constant
 * table pairs a Msg key with its three texts. A row's position must equal its key's integer value,
 * and a static_assert proves this while compiling. Rows built by setup() copy one text into all
 * three columns, while the other rows list a separate text per language. Lookup turns the key into
 * a row index, picks a column by the exact code and copies that view into a new QString; nothing
 * is written after start, so calls need no order and share only the read-only table.
 */
#include "catalogue/catalogue.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace postern {

namespace {

using Text = std::u16string_view;

// Setup instructions, lines joined with CR LF and no break at the end. The Windows and Mac programs' instructions
// are one English text for every language.

constexpr Text setupOutlook97 = u"Microsoft Outlook 97 (Windows)\r\n"
                                u"Configuring My Email Program for KorvaMail\r\n"
                                u"\r\n"
                                u"1. Open the Tools -> Services menu.\r\n"
                                u"2. Select Internet Mail and click properties.\r\n"
                                u"3. On the Servers tab, change the Incoming mail (POP3) server to 'localhost.\r\n"
                                u"4. Change the Account name to your KorvaMail login.\r\n"
                                u"5. Change the Password to your KorvaMail password.";

// Reaches the table only through setup(), so Spanish, English and German lookups of its key return
// this same view. Split on CR LF it gives eight lines: heading, subtitle, the empty line, then
// five steps, with the last step ending the text.
constexpr Text setupOutlook2000 =
    u"Microsoft Outlook 2000 (Windows)\r\n"
    u"Configuring My Email Program for KorvaMail \r\n"
    u"\r\n"
    u"1. Open the Tools -> Accounts menu.\r\n"
    u"2. On the Mail tab, choose the account you will be using with KorvaMail, and click the Properties button.\r\n"
    u"3. On the Servers tab, change the Incoming mail (POP3) server to 'localhost.'.\r\n"
    u"4. Change the Account name to your KorvaMail login.\r\n"
    u"5. Change the Password to your KorvaMail password.";

// Nine lines once split on CR LF, with eight separators between them. The heading and subtitle
// begin with a space, and Lookup returns those spaces as written because nothing in this file
// trims. Like its neighbours, it fills all three columns of its row through setup().
constexpr Text setupOutlook2002 = u" Microsoft Outlook 2002 (Windows)\r\n"
                                  u" Configuring My Email Program for KorvaMail\r\n"
                                  u"\r\n"
                                  u"1. Open the Tools -> Email Accounts menu.\r\n"
                                  u"2. Select View or Change existing... and click Next.\r\n"
                                  u"3. Select the account to configure and click the Change button.\r\n"
                                  u"4. Change the Incoming Mail Server (POP3) server to 'localhost.'.\r\n"
                                  u"5. Change the Account name to your KorvaMail login.\r\n"
                                  u"6. Change the Password to your KorvaMail password.";

// The only one without an empty line after its heading.
constexpr Text setupOutlookExpress =
    u" Microsoft Outlook Express 5. 6. (Windows)\r\n"
    u" Configuring My Email Program for KorvaMail\r\n"
    u"1. Open the Tools -> Accounts menu.\r\n"
    u"2. On the Mail tab, choose the account you will be using with KorvaMail, and click the Properties button.\r\n"
    u"3. On the Servers tab, change the Incoming mail (POP3) server to 'localhost.'.\r\n"
    u"4. Change the Account name to your KorvaMail login.\r\n"
    u"5. Change the Password to your KorvaMail password.";

// Ten lines: heading, subtitle, the empty line and seven numbered steps, the last of which carries
// no CR LF. Through setup() the same steps answer every language code, so a German lookup of its
// key shows this text.
constexpr Text setupEudoraWindows = u" Qualcomm Eudora 5 (Windows)\r\n"
                                    u" Configuring My Email Program for KorvaMail\r\n"
                                    u"\r\n"
                                    u"1. Open the Tools -> Options menu.\r\n"
                                    u"2. Choose Checking Mail from the categories on the left.\r\n"
                                    u"3. Change the Incoming mail (POP3) server to KorvaMail.\r\n"
                                    u"4. Change the Login name to your KorvaMail login.\r\n"
                                    u"5. Choose Incoming Mail from the categories on the left.\r\n"
                                    u"6. Confirm that Server Configuration is set to POP.\r\n"
                                    u"7. Confirm that Authentication style is set to Passwords.";

// Also ten lines, with the same layout as the text above. Each literal here is one line plus its
// CR LF. Adding a step therefore means adding a literal and giving a CR LF to the literal that
// used to be last.
constexpr Text setupEudoraMac = u"Qualcomm Eudora 5 (Mac)\r\n"
                                u"Configuring My Email Program for KorvaMail\r\n"
                                u"\r\n"
                                u"1. Open the Special -> Settings menu.\r\n"
                                u"2. Choose Getting Started from the categories on the left.\r\n"
                                u"3. Change the Username to your KorvaMail login.\r\n"
                                u"4. Change the Mail Server to 'localhost:61110'.\r\n"
                                u"5. Choose Checking Mail from the categories on the left.\r\n"
                                u"6. Confirm that Server Configuration is set to POP.\r\n"
                                u"7. Confirm that Authentication style is set to Passwords.";

// Twelve lines: the usual three, seven steps, a note and a final reference line. The note is
// written as two literals with no CR LF between them, so the compiler joins them into one line;
// only a literal ending in CR LF closes a line.
constexpr Text setupNetscape4 =
    u" Netscape Communicator 4.x (Windows) \r\n"
    u" Configuring My Email Program for KorvaMail \r\n"
    u"\r\n"
    u"1. Open the Edit -> Preferences menu. \r\n"
    u"2. Select Mail & Newsgroups > Mail Servers from the box on the left.\r\n"
    u"3. Select the Incoming Mail Server for the account you are using with KorvaMail, and click the Edit button.\r\n"
    u"4. On the General tab, change the Server Name to 'localhost.'.\r\n"
    u"5. Change the User Name to your KorvaMail login.\r\n"
    u"6. Change the Password to your KorvaMail password.\r\n"
    u"7. Do not change any of the other options.\r\n"
    u"NOTE: Due to a bug in Netscape 4.x, you may need to make a modification to your preferences file if you have "
    u"the @ symbol in your POP user name. Follow the link below for details on how to do this.\r\n"
    u"http://help.netscape.com/kb/consumer/19981212-1.html";

// Nine lines with six steps, and step 6 ends the view. Being constexpr, the joined array costs
// nothing at start-up, and the row that setup() builds from it points straight at it.
constexpr Text setupNetscape7 = u" Netscape Communicator 7.x (Windows)\r\n"
                                u" Configuring My Email Program for KorvaMail\r\n"
                                u"\r\n"
                                u"1. Open the Edit -> Mail and Newsgroups account setting menu.\r\n"
                                u"2. Select Server Settings from the box on the left.\r\n"
                                u"3. On the right hand side change the Server Name to 'localhost.'.\r\n"
                                u"4. On the right hand side change the User Name to your KorvaMail login.\r\n"
                                u"5. Change the Password to your KorvaMail password.\r\n"
                                u"6. Do not change any of the other options.";

// Eight lines from eight literals, one literal per line, even for the long third step. The line
// count therefore equals the literal count.
constexpr Text setupIncredimail =
    u" Incredimail (Windows)\r\n"
    u" Configuring My Email Program for KorvaMail\r\n"
    u"\r\n"
    u"1. Open the Tools -> Accounts menu.\r\n"
    u"2. Choose the account you will be using with KorvaMail, and click the Properties button.\r\n"
    u"3. On the Servers tab, change the Incoming Mail Server server to 'localhost.'.\r\n"
    u"4. Change the User Name to your KorvaMail login.\r\n"
    u"5. Change the Password to your KorvaMail password.";

// Eight lines and five steps. This is the last text handed to setup(), so the row after it is the
// first in this group with a separate text per language.
constexpr Text setupPocomail = u" Pocomail (Windows)\r\n"
                               u" Configuring My Email Program for KorvaMail\r\n"
                               u"\r\n"
                               u"1. Open the Tools -> Accounts menu.\r\n"
                               u"2. Select the correct account from the list of accounts on the left.\r\n"
                               u"3. In the General Tab change the POP/IMAP Server to 'localhost.'.\r\n"
                               u"4. In the General Tab change theUser Name to your KorvaMail login.\r\n"
                               u"5. In the General Tab change thePassword to your KorvaMail password.";

// The "Other / Not Listed" instructions, one text per language: the server is the local address and the port the
// one on the line shown below the instructions.
constexpr Text setupOtherEs =
    u" Otro / No listado \r\n"
    u" Configurar mi programa de correo para KorvaMail\r\n"
    u"\r\n"
    u"1. Abra las preferencias de correo entrante de la cuenta que registró en KorvaMail.\r\n"
    u"2. Compruebe que el programa usa POP3 como protocolo de correo entrante.\r\n"
    u"3. Cambie el servidor de correo entrante (POP3) a 127.0.0.1 y su puerto al puerto indicado abajo.\r\n"
    u"4. Desactive SSL/TLS y STARTTLS para el correo entrante (la conexión no sale de este equipo).\r\n"
    u"5. Cambie el usuario de correo entrante por su usuario de KorvaMail. (usuario@dominio.example)\r\n"
    u"6. Cambie la contraseña de correo entrante por su contraseña de KorvaMail y elija la autenticación por "
    u"contraseña normal.";

// The English column of a row whose Spanish and German columns are the texts around it; the row
// lists the three in es, en, de order. Each language has nine lines: three opening lines and six
// steps. Step 6 spans two literals without a break, so a line-by-line layout matches across the
// three.
constexpr Text setupOtherEn =
    u" Other / Not Listed \r\n"
    u" Configuring My Email Program for KorvaMail\r\n"
    u"\r\n"
    u"1. Open the Mail Settings/Incoming Mail preferences for the account you have signed up with KorvaMail.\r\n"
    u"2. Make sure the program is set to use POP3 as the incoming mail protocol.\r\n"
    u"3. Change the Incoming Mail (POP3) Server to 127.0.0.1 and its port to the port shown below.\r\n"
    u"4. Turn off SSL/TLS and STARTTLS for incoming mail (the connection never leaves this computer).\r\n"
    u"5. Change the Incoming Mail Username to your KorvaMail login. (user@domain.example)\r\n"
    u"6. Change the Incoming Mail Password to your KorvaMail password and choose normal (plain) password "
    u"authentication.";

// Nine lines, like its Spanish and English partners, although steps 4, 5 and 6 each span two
// literals; only the literals ending in CR LF close a line. The non-ASCII letters are stored as
// UTF-16 units in the u"" literals, so they reach the QString without any encoding step.
constexpr Text setupOtherDe =
    u" Anderes / Nicht aufgeführt \r\n"
    u" Mein E-Mail-Programm für KorvaMail einrichten\r\n"
    u"\r\n"
    u"1. Rufen Sie die Einstellungen für eingehende E-Mail des Kontos auf, das Sie bei KorvaMail angemeldet haben.\r\n"
    u"2. Stellen Sie sicher, dass das Programm POP3 als Protokoll für eingehende E-Mail verwendet.\r\n"
    u"3. Setzen Sie den Posteingangsserver (POP3) auf 127.0.0.1 und seinen Port auf den unten angezeigten Port.\r\n"
    u"4. Schalten Sie SSL/TLS und STARTTLS für eingehende E-Mail ab (die Verbindung verlässt diesen Computer "
    u"nicht).\r\n"
    u"5. Setzen Sie den Benutzernamen für eingehende E-Mail auf Ihren KorvaMail-Benutzernamen. "
    u"(benutzer@domain.example)\r\n"
    u"6. Setzen Sie das Passwort für eingehende E-Mail auf Ihr KorvaMail-Passwort und wählen Sie die normale "
    u"Passwort-Anmeldung.";

// Linux mail programs. The menu and field names are the ones each program shows in that language; the steps set
// the encryption before the port, because these programs reset the port when the encryption changes.

constexpr Text setupThunderbirdEs =
    u"Mozilla Thunderbird 115 o posterior (Linux)\r\n"
    u"Configurar mi programa de correo para KorvaMail\r\n"
    u"\r\n"
    u"1. Abra el menú de la aplicación, arriba a la derecha -> Configuración de cuenta (o Editar -> "
    u"Configuración de cuenta si se ve la barra de menús).\r\n"
    u"2. Bajo la cuenta que usará con KorvaMail, elija Configuración del servidor.\r\n"
    u"3. Ponga Seguridad de la conexión en Ninguna (la conexión no sale de este equipo).\r\n"
    u"4. Ponga Método de identificación en \"Contraseña, transmitida de manera insegura\".\r\n"
    u"5. Cambie el Nombre del servidor a 127.0.0.1 y el Puerto al puerto indicado abajo.\r\n"
    u"6. Cambie el Nombre de usuario por su usuario de KorvaMail.\r\n"
    u"7. Al pulsar Recibir mensajes, escriba su contraseña de KorvaMail y marque \"Utilizar el administrador de "
    u"contraseñas para recordar esta contraseña.\"";

// Ten lines: three opening lines and seven steps. Steps 1 and 7 are each split over two literals,
// yet each reads as one line. The escaped double quotes are characters of the text, quoting labels
// the reader is told to pick or tick.
constexpr Text setupThunderbirdEn =
    u"Mozilla Thunderbird 115 or later (Linux)\r\n"
    u"Configuring My Email Program for KorvaMail\r\n"
    u"\r\n"
    u"1. Open the application menu at the top right -> Account Settings (or Edit -> Account Settings when the "
    u"menu bar is shown).\r\n"
    u"2. Under the account you will be using with KorvaMail, choose Server Settings.\r\n"
    u"3. Set Connection security to None (the connection never leaves this computer).\r\n"
    u"4. Set Authentication method to \"Password, transmitted insecurely\".\r\n"
    u"5. Change the Server Name to 127.0.0.1 and the Port to the port shown below.\r\n"
    u"6. Change the User Name to your KorvaMail login.\r\n"
    u"7. At the next Get Messages, enter your KorvaMail password and tick \"Use Password Manager to remember this "
    u"password.\"";

// Ten lines, matching the Spanish and English texts of the same row step for step. The row lists
// the three as Spanish, English, German, which is the order of Entry's fields.
constexpr Text setupThunderbirdDe =
    u"Mozilla Thunderbird 115 oder neuer (Linux)\r\n"
    u"Mein E-Mail-Programm für KorvaMail einrichten\r\n"
    u"\r\n"
    u"1. Rufen Sie im Anwendungsmenü oben rechts die Konten-Einstellungen auf (oder Bearbeiten -> "
    u"Konten-Einstellungen, wenn die Menüleiste angezeigt wird).\r\n"
    u"2. Wählen Sie unter dem Konto, das Sie mit KorvaMail verwenden, die Server-Einstellungen.\r\n"
    u"3. Setzen Sie Verbindungssicherheit auf Keine (die Verbindung verlässt diesen Computer nicht).\r\n"
    u"4. Setzen Sie Authentifizierungsmethode auf \"Passwort, ungesichert übertragen\".\r\n"
    u"5. Setzen Sie Server auf 127.0.0.1 und Port auf den unten angezeigten Port.\r\n"
    u"6. Setzen Sie Benutzername auf Ihren KorvaMail-Benutzernamen.\r\n"
    u"7. Geben Sie beim nächsten Abrufen Ihr KorvaMail-Passwort ein und kreuzen Sie \"Die Passwortverwaltung "
    u"benutzen, um dieses Passwort zu speichern.\" an.";

// Ten lines: three opening lines and seven steps, with only step 7 spanning two literals. It
// shares a row with the next two texts, listed in the es, en, de order that Entry expects.
constexpr Text setupEvolutionEs =
    u"Evolution 3.46 o posterior (Linux)\r\n"
    u"Configurar mi programa de correo para KorvaMail\r\n"
    u"\r\n"
    u"1. Abra Editar -> Cuentas, seleccione la cuenta que usará con KorvaMail y haga clic en Editar.\r\n"
    u"2. Elija Recepción de correo a la izquierda.\r\n"
    u"3. Ponga Método de cifrado en Sin cifrado (la conexión no sale de este equipo).\r\n"
    u"4. Cambie el Servidor a 127.0.0.1 y el Puerto al puerto indicado abajo.\r\n"
    u"5. Cambie el Usuario por su usuario de KorvaMail.\r\n"
    u"6. En Autenticación, elija Contraseña y haga clic en Aceptar.\r\n"
    u"7. Al pulsar Enviar / Recibir, escriba su contraseña de KorvaMail y marque \"Añadir esta contraseña a su "
    u"depósito de claves\".";

// Ten lines, with every step on a single literal. The final step has no CR LF, so the view ends on
// the closing quote and period.
constexpr Text setupEvolutionEn =
    u"Evolution 3.46 or later (Linux)\r\n"
    u"Configuring My Email Program for KorvaMail\r\n"
    u"\r\n"
    u"1. Open Edit -> Accounts, select the account you will be using with KorvaMail and click Edit.\r\n"
    u"2. Choose Receiving Email on the left.\r\n"
    u"3. Set Encryption method to No encryption (the connection never leaves this computer).\r\n"
    u"4. Change the Server to 127.0.0.1 and the Port to the port shown below.\r\n"
    u"5. Change the Username to your KorvaMail login.\r\n"
    u"6. Under Authentication, choose Password, then click OK.\r\n"
    u"7. At the next Send / Receive, enter your KorvaMail password and tick \"Add this password to your keyring\".";

// Ten lines again, though steps 1, 3 and 7 each span two literals; a break occurs only where a
// literal ends in CR LF.
constexpr Text setupEvolutionDe =
    u"Evolution 3.46 oder neuer (Linux)\r\n"
    u"Mein E-Mail-Programm für KorvaMail einrichten\r\n"
    u"\r\n"
    u"1. Rufen Sie Bearbeiten -> Konten auf, wählen Sie das Konto, das Sie mit KorvaMail verwenden, und klicken Sie "
    u"auf Bearbeiten.\r\n"
    u"2. Wählen Sie links Abrufen von E-Mails.\r\n"
    u"3. Setzen Sie Verschlüsselungsmethode auf Keine Verschlüsselung (die Verbindung verlässt diesen Computer "
    u"nicht).\r\n"
    u"4. Setzen Sie Server auf 127.0.0.1 und Port auf den unten angezeigten Port.\r\n"
    u"5. Setzen Sie Benutzername auf Ihren KorvaMail-Benutzernamen.\r\n"
    u"6. Wählen Sie unter Legitimation Passwort und klicken Sie auf OK.\r\n"
    u"7. Geben Sie beim nächsten Verschicken/Abrufen Ihr KorvaMail-Passwort ein und kreuzen Sie \"Dieses Passwort "
    u"zu Ihrem Schlüsselbund hinzufügen\" an.";

// Eight lines: three opening lines and five steps, with step 3 spanning two literals. Its row is
// filled in es, en, de order with the two texts below.
constexpr Text setupKMailEs =
    u"KMail 5.x / 6.x (Linux)\r\n"
    u"Configurar mi programa de correo para KorvaMail\r\n"
    u"\r\n"
    u"1. Abra Preferencias -> Configurar KMail... -> Cuentas, pestaña Recepción.\r\n"
    u"2. Seleccione la cuenta que usará con KorvaMail y haga clic en Modificar...\r\n"
    u"3. En la pestaña General, cambie el Servidor de correo entrante a 127.0.0.1, el Nombre de usuario por su "
    u"usuario de KorvaMail y la Contraseña por su contraseña de KorvaMail.\r\n"
    u"4. En la pestaña Avanzado, ponga Cifrado en Ninguno (la conexión no sale de este equipo).\r\n"
    u"5. Cambie el Puerto al puerto indicado abajo, ponga Autenticación en Texto en claro y haga clic en Aceptar.";

// Eight lines, with step 3 spanning two literals. The final step ends the view without a break.
constexpr Text setupKMailEn =
    u"KMail 5.x / 6.x (Linux)\r\n"
    u"Configuring My Email Program for KorvaMail\r\n"
    u"\r\n"
    u"1. Open Settings -> Configure KMail... -> Accounts, Receiving tab.\r\n"
    u"2. Select the account you will be using with KorvaMail and click Modify...\r\n"
    u"3. On the General tab, change the Incoming mail server to 127.0.0.1, the Username to your KorvaMail login and "
    u"the Password to your KorvaMail password.\r\n"
    u"4. On the Advanced tab, set Encryption to None (the connection never leaves this computer).\r\n"
    u"5. Change the Port to the port shown below, set Authentication to Clear text and click OK.";

// Eight lines, with steps 3, 4 and 5 each spanning two literals. It is the German column of the
// same row as the two texts above.
constexpr Text setupKMailDe =
    u"KMail 5.x / 6.x (Linux)\r\n"
    u"Mein E-Mail-Programm für KorvaMail einrichten\r\n"
    u"\r\n"
    u"1. Rufen Sie Einstellungen -> KMail einrichten ... -> Zugänge auf, Karteikarte Empfang.\r\n"
    u"2. Wählen Sie das Konto, das Sie mit KorvaMail verwenden, und klicken Sie auf Ändern ...\r\n"
    u"3. Setzen Sie auf der Karteikarte Allgemein den Eingangs-Mailserver auf 127.0.0.1, den Benutzernamen auf Ihren "
    u"KorvaMail-Benutzernamen und das Passwort auf Ihr KorvaMail-Passwort.\r\n"
    u"4. Setzen Sie auf der Karteikarte Erweiterte Einstellungen die Verschlüsselung auf Keine (die Verbindung "
    u"verlässt diesen Computer nicht).\r\n"
    u"5. Setzen Sie den Port auf den unten angezeigten Port und die Authentifizierung auf Klartext und klicken Sie "
    u"auf OK.";

// Eight lines: three opening lines and five steps, with steps 1 and 2 each spanning two literals.
// It and the two texts after it fill one row in es, en, de order.
constexpr Text setupClawsMailEs =
    u"Claws Mail 4.x (Linux)\r\n"
    u"Configurar mi programa de correo para KorvaMail\r\n"
    u"\r\n"
    u"1. Abra Configuración -> Editar cuentas..., seleccione la cuenta que usará con KorvaMail y haga clic en "
    u"Editar.\r\n"
    u"2. En la página Básicas, cambie el Servidor de recepción a 127.0.0.1, el Usuario por su usuario de "
    u"KorvaMail y la Contraseña por su contraseña de KorvaMail.\r\n"
    u"3. En la página Recibir, compruebe que \"Autenticación previa a la conexión POP\" no está marcada.\r\n"
    u"4. En la página TLS, elija \"No usar TLS\" bajo POP (la conexión no sale de este equipo).\r\n"
    u"5. En la página Avanzadas, marque Puerto POP, escriba el puerto indicado abajo y haga clic en Aceptar.";

// Eight lines, with steps 1 and 2 each spanning two literals. The escaped quotes around the labels
// are part of the text.
constexpr Text setupClawsMailEn =
    u"Claws Mail 4.x (Linux)\r\n"
    u"Configuring My Email Program for KorvaMail\r\n"
    u"\r\n"
    u"1. Open Configuration -> Edit accounts..., select the account you will be using with KorvaMail and click "
    u"Edit.\r\n"
    u"2. On the Basic page, change the Server for receiving to 127.0.0.1, the User ID to your KorvaMail login and the "
    u"Password to your KorvaMail password.\r\n"
    u"3. On the Receive page, make sure \"Authenticate before POP connection\" is not ticked.\r\n"
    u"4. On the TLS page, choose \"Don't use TLS\" under POP (the connection never leaves this computer).\r\n"
    u"5. On the Advanced page, tick POP port, enter the port shown below and click OK.";

// Claws Mail 4 shows the two quoted labels in English in its German version too.
constexpr Text setupClawsMailDe =
    u"Claws Mail 4.x (Linux)\r\n"
    u"Mein E-Mail-Programm für KorvaMail einrichten\r\n"
    u"\r\n"
    u"1. Rufen Sie Konfiguration -> Konten bearbeiten... auf, wählen Sie das Konto, das Sie mit KorvaMail "
    u"verwenden, und klicken Sie auf Bearbeiten.\r\n"
    u"2. Setzen Sie auf der Seite Allgemein Server zum Empfangen auf 127.0.0.1, Benutzer-ID auf Ihren "
    u"KorvaMail-Benutzernamen und Kennwort auf Ihr KorvaMail-Passwort.\r\n"
    u"3. Auf der Seite Empfangen darf \"Authenticate before POP connection\" nicht angekreuzt sein.\r\n"
    u"4. Wählen Sie auf der Seite TLS unter POP \"Don't use TLS\" (die Verbindung verlässt diesen Computer "
    u"nicht).\r\n"
    u"5. Kreuzen Sie auf der Seite Erweitert POP-Port an, geben Sie den unten angezeigten Port ein und klicken Sie auf "
    u"OK.";

// One row of the table: a key and three non-owning views onto static literals, so rows are cheap
// to copy and every text lives as long as the program. Brace lists fill the fields in declaration
// order, so a row must give Spanish, English, German in that order. The key check below would not
// notice two texts swapped within a row.
struct Entry {
    Msg key; // only to check the order of the table at compile time
    // Selected by the code "es". Like en and de, it is a view whose stored size, not a terminating
    // zero, marks where the text ends.
    Text es;
    // Selected by "en". In the rows built by setup() it is the same view as es and de, pointing at
    // one shared array.
    Text en;
    // Selected by "de". Every row in the table gives this column a non-empty literal, so no row
    // leaves a language blank.
    Text de;
};

// Builds a row whose three columns all view the same text. It is constexpr and runs while
// compiling as part of the table's initializer, so no copy or allocation happens at run time.
// Example: setup(k, t) yields a row whose lookup with "es", "en" or "de" all return t.
constexpr Entry setup(Msg key, Text text) {
    // Copying a string_view copies only its pointer and length, so the three columns share the one
    // array.
    return {key, text, text, text};
}

// clang-format off
constexpr std::array<Entry, MsgCount> table{{
    // The wizard, the account replies, the options window, the update texts and the setup instructions.
    {Msg::msgInvalidUser,
     u"Usuario no válido",
     u"Invalid User",
     u"Ungültiger Benutzer"},
    {Msg::msgPasswordError,
     u"Error de contraseña",
     u"Password Error",
     u"Passwortfehler"},
    {Msg::msgWizardTitle,
     u"Asistente para una nueva cuenta en KorvaMAIL",
     u"KorvaMAIL Account Wizard",
     u"KorvaMAIL-Kontoassistent"},
    {Msg::msgNext,
     u"Siguiente",
     u"Next",
     u"Weiter"},
    {Msg::msgBack,
     u"Atrás",
     u"Back",
     u"Zurück"},
    {Msg::msgHaveAccountQuestion,
     u"¿Tiene una cuenta de KorvaMAIL?",
     u"Do you have a KorvaMAIL account?",
     u"Haben Sie ein KorvaMAIL-Konto?"},
    {Msg::msgNoCreateAccountNow,
     u"No. Crear una cuenta nueva ahora",
     u"No. Create a new account now",
     u"Nein. Jetzt ein neues Konto erstellen"},
    {Msg::msgNo,
     u"No.",
     u"No.",
     u"Nein."},
    {Msg::msgYes,
     u"Sí.",
     u"Yes.",
     u"Ja."},
    {Msg::msgIdentifyYou,
     u"Por favor, díganos cómo identificarlo:",
     u"Please let us know how to identify you:",
     u"Bitte teilen Sie uns mit, wie wir Sie identifizieren können:"},
    {Msg::msgChoosePasswordQuestion,
     u"¿Qué contraseña desea para KorvaMail?",
     u"What do you want your KorvaMail password to be?",
     u"Welches Passwort möchten Sie für KorvaMail verwenden?"},
    {Msg::msgDesiredUsername,
     u"Nombre de usuario deseado (p. ej. juan@korvamail.example):",
     u"Desired username (e.g. john@korvamail.example):",
     u"Gewünschter Benutzername (z. B. hans@korvamail.example):"},
    {Msg::msgAccountPassword,
     u"Contraseña de la cuenta KorvaMail:",
     u"KorvaMail account password:",
     u"Passwort des KorvaMail-Kontos:"},
    {Msg::msgAccountPasswordVerify,
     u"Confirme la contraseña de la cuenta KorvaMail:",
     u"Confirm KorvaMail account password:",
     u"Passwort des KorvaMail-Kontos bestätigen:"},
    {Msg::msgFullName,
     u"Nombre completo (en caso de que nuestro soporte necesite contactarlo):",
     u"Full Name (in case our support needs to contact you):",
     u"Vorname und Familienname (falls unser Support Sie kontaktieren muss):"},
    {Msg::msgPhoneNumber,
     u"Número de teléfono (solo para atención al cliente):",
     u"Phone Number (for customer support only):",
     u"Telefonnummer (nur für den Kundensupport):"},
    {Msg::msgOf,
     u"de",
     u"of",
     u"von"},
    {Msg::msgSteps,
     u"Pasos",
     u"Steps",
     u"Schritte"},
    {Msg::msgRegistrationConsent,
     u"Al enviar su información de registro, usted indica que acepta los Términos del Servicio y que ha leído y "
     u"comprende la Política de Privacidad. El envío de este formulario constituye su consentimiento para la "
     u"recopilación y el uso de esta información y para la transferencia de esta información a los Estados Unidos u "
     u"otros países para su procesamiento y almacenamiento por parte de KorvaMail y sus filiales. Usted también "
     u"acepta recibir electrónicamente los avisos administrativos y legales requeridos, como este.",
     u"By submitting your registration information, you indicate that you agree to the Terms of Service and have "
     u"read and understand the Privacy Policy. Your submission of this form will constitute your consent to the "
     u"collection and use of this information and the transfer of this information to the United States or other "
     u"countries for processing and storage by KorvaMail and its affiliates. You also agree to receive required "
     u"administrative and legal notices such as this electronically.",
     u"Indem Sie Ihre Anmeldeinformationen einreichen, erklären Sie, dass Sie den Allgemeinen Geschäftsbedingungen "
     u"zustimmen und die Datenschutzpolitik gelesen und verstanden haben. Mit dem Absenden dieses Formulars willigen "
     u"Sie in die Erhebung und Verwendung dieser Informationen und in deren Weitergabe in die Vereinigten Staaten "
     u"oder andere Länder zur Verarbeitung und Speicherung durch KorvaMail und seine verbundenen Unternehmen ein. "
     u"Sie sind auch damit einverstanden, erforderliche administrative und gesetzliche Mitteilungen wie diese "
     u"elektronisch zu empfangen."},
    {Msg::msgTermsOfService,
     u"Términos del Servicio",
     u"Terms of Service",
     u"Allgemeine Geschäftsbedingungen"},
    {Msg::msgPrivacyPolicy,
     u"Política de Privacidad.",
     u"Privacy Policy.",
     u"Datenschutzpolitik."},
    {Msg::msgCurrentPop3AccountData,
     u"Datos actuales de la cuenta POP3 ",
     u"Current POP3 account data ",
     u"Aktuelle Daten des POP3-Kontos "},
    {Msg::msgPop3Username,
     u"Usuario POP3:",
     u"POP3 username:",
     u"POP3-Benutzername:"},
    {Msg::msgPop3Password,
     u"Contraseña POP3:",
     u"POP3 password:",
     u"POP3-Passwort:"},
    {Msg::msgPop3IncomingServer,
     u"Servidor de correo entrante POP3:",
     u"POP3 incoming mail server:",
     u"POP3-Posteingangsserver:"},
    {Msg::msgYourEmailAddress,
     u"Su dirección de correo electrónico:",
     u"Your email address:",
     u"Ihre E-Mail-Adresse:"},
    {Msg::msgErrUserExists,
     u"ERROR: El usuario ya existe, intente con otro",
     u"ERROR: The user already exists, try another one",
     u"FEHLER: Der Benutzer existiert bereits, versuchen Sie es mit einem anderen"},
    {Msg::msgErrMailAccountProtected,
     u"ERROR: Esta cuenta de correo ya está protegida",
     u"ERROR: This mail account is already protected",
     u"FEHLER: Dieses E-Mail-Konto ist bereits geschützt"},
    {Msg::msgErrCannotConnectCheckLogin,
     u"ERROR: No se puede iniciar sesión, compruebe el usuario y la contraseña",
     u"ERROR: KorvaMAIL can't connect to your mail server. Please verify the username and password",
     u"FEHLER: KorvaMAIL kann nicht mit Ihrem Mailserver kommunizieren. Bitte überprüfen Sie den eingegebenen "
     u"Benutzernamen und das Passwort"},
    {Msg::msgErrCannotConnectCheckInput,
     u"ERROR: Verifique los datos de su servidor de correo",
     u"ERROR: KorvaMAIL can't connect to your mail server. Please verify your input",
     u"FEHLER: KorvaMAIL kann nicht mit Ihrem Mailserver kommunizieren. Bitte überprüfen Sie den eingegebenen "
     u"E-Mail-Server"},
    {Msg::msgFinished,
     u"Finalizar",
     u"Finished",
     u"Fertigstellen"},
    {Msg::msgYourEmailAddressPrefix,
     u"Su dirección de correo electrónico ",
     u"Your email address ",
     u"Ihre E-Mail-Adresse "},
    {Msg::msgIsNowProtected,
     u" ahora está protegida",
     u" is now protected",
     u" ist jetzt geschützt"},
    {Msg::msgYourServiceUsername,
     u"Su usuario de KorvaMAIL es: ",
     u"Your KorvaMAIL username: ",
     u"Ihr KorvaMAIL-Benutzername: "},
    {Msg::msgYourServicePassword,
     u"y su contraseña: ",
     u"Your KorvaMAIL password: ",
     u"Ihr KorvaMAIL-Passwort: "},
    {Msg::msgLoadAtStartup,
     u"Ejecutar al iniciar sesión",
     u"Start when I log in",
     u"Beim Anmelden starten"},
    {Msg::msgNoInternet,
     u"No se detectó conexión a Internet, compruebe su conexión y vuelva a intentarlo",
     u"No Internet connection detected, check your connection and try again",
     u"Keine Internetverbindung erkannt, prüfen Sie Ihre Verbindung und versuchen Sie es erneut"},
    {Msg::msgClientHelpClickHere,
     u"Ahora, para terminar de configurar su cliente de correo, haga clic aquí",
     u"For help on how to configure your mail client, please click here",
     u"Für Hilfe beim Einrichten Ihres E-Mail-Programms bitte hier klicken"},
    {Msg::msgShowMessageNextTime,
     u"Mostrar este mensaje la próxima vez.",
     u"Show this message the next time.",
     u"Diese Meldung beim nächsten Mal anzeigen."},
    {Msg::msgPort110Unavailable,
     u"No se puede inicializar el puerto 110. Cambie el puerto del servidor de correo en su cliente por el "
     u"alternativo, 6110.",
     u"Port 110 cannot be initialized. Change the mail server port in your email client to the alternative, 6110.",
     u"Port 110 ist nicht frei. Das Programm wechselt jetzt zu Port 6110. Bitte ändern Sie die Konfiguration Ihres "
     u"E-Mail-Programms."},
    {Msg::msgAutoDownloadUpdates,
     u"Descargar actualizaciones automáticamente",
     u"Automatically Download Updates",
     u"Updates automatisch herunterladen"},
    {Msg::msgNewVersionFound,
     u"Se ha encontrado una nueva versión del programa.",
     u"A new version of the program has been found.",
     u"Eine neue Version des Programms wurde gefunden."},
    {Msg::msgUpgradeFromHere,
     u"Por favor, actualícela desde aquí",
     u"Please upgrade from here",
     u"Bitte hier klicken."},
    {Msg::msgLatestVersion,
     u"Usted tiene la última versión",
     u"You have the latest version",
     u"Kein Upgrade notwendig. Sie haben die neueste Version"},
    {Msg::msgUpgrade,
     u"Actualización",
     u"Upgrade",
     u"Upgrade"},
    {Msg::msgTakeControl,
     u"¡Tome el control de su correo ahora!",
     u"Take Control of Your Email Now!",
     u"Die perfekte E-Mail-Kontrolle!"},
    setup(Msg::msgSetupOutlook97, setupOutlook97),
    setup(Msg::msgSetupOutlook2000, setupOutlook2000),
    setup(Msg::msgSetupOutlook2002, setupOutlook2002),
    setup(Msg::msgSetupOutlookExpress, setupOutlookExpress),
    setup(Msg::msgSetupEudoraWindows, setupEudoraWindows),
    setup(Msg::msgSetupEudoraMac, setupEudoraMac),
    setup(Msg::msgSetupNetscape4, setupNetscape4),
    setup(Msg::msgSetupNetscape7, setupNetscape7),
    setup(Msg::msgSetupIncredimail, setupIncredimail),
    setup(Msg::msgSetupPocomail, setupPocomail),
    {Msg::msgSetupOther, setupOtherEs, setupOtherEn, setupOtherDe},
    {Msg::msgClientConfiguredQuestion,
     u"¿Ya ha configurado su cliente de correo para KorvaMAIL?",
     u"Have you already configured your email client for KorvaMAIL?",
     u"Haben Sie Ihr E-Mail-Programm schon für KorvaMAIL konfiguriert?"},
    {Msg::msgYourClientIs,
     u"¿Cuál es su cliente de correo?",
     u"Which email client do you use?",
     u"Welches E-Mail-Programm verwenden Sie?"},
    {Msg::msgOtherNotListed,
     u"Otro / No listado",
     u"Other / Not Listed",
     u"Anderes / Nicht aufgeführt"},
    {Msg::msgFaqHelp,
     u"Preguntas frecuentes, <--- Ayuda.",
     u"Frequently Asked Questions, <--- Help.",
     u"Häufig gestellte Fragen, <--- Hilfe."},
    {Msg::msgThankYou,
     u"¡Gracias por elegir KorvaMail!",
     u"Thank you for choosing KorvaMail!",
     u"Danke, dass Sie KorvaMail gewählt haben!"},

    // The mailbox download, the popups, local connections, menu captions and start-up messages.
    {Msg::msgConnectingTo,
     u"Conectando a ",
     u"Connecting to ",
     u"Verbindung zu "},
    {Msg::msgReceivingMail,
     u"Recibiendo correo",
     u"Receiving mail",
     u"E-Mails empfangen"},
    {Msg::msgAuthenticatingUser,
     u"Autenticando usuario ",
     u"Authenticating user ",
     u"Benutzer wird authentifiziert "},
    {Msg::msgAuthenticatingPassword,
     u"Autenticando contraseña ",
     u"Authenticating password ",
     u"Passwort wird überprüft "},
    {Msg::msgCheckingForMessages,
     u"Buscando mensajes ",
     u"Checking for messages ",
     u"Suche nach Nachrichten "},
    {Msg::msgPleaseWait,
     u"Por favor, espere",
     u"Please Wait",
     u"Bitte warten"},
    {Msg::msgFound,
     u"Encontrados",
     u"Found",
     u"Gefunden"},
    {Msg::msgMessagesEllipsis,
     u" mensaje(s)...",
     u" message(s)...",
     u" Nachricht(en)..."},
    {Msg::msgYouHave,
     u"Usted tiene ",
     u"You have ",
     u"Sie haben "},
    {Msg::msgNewMessages,
     u" mensaje(s) nuevo(s) ",
     u" new message(s) ",
     u" neue Nachricht(en) "},
    {Msg::msgDownloadingMessage,
     u"Descargando mensaje ",
     u"Downloading message ",
     u"Lade Nachricht "},
    {Msg::msgTimeOut,
     u"Tiempo agotado",
     u"Time out",
     u"Zeitüberschreitung"},
    {Msg::msgServerNotFound,
     u"Servidor no encontrado.",
     u"Server Not Found.",
     u"Server nicht gefunden."},
    {Msg::msgHasNoMessages,
     u" no hay mensajes",
     u" has no messages",
     u" hat keine Nachrichten"},
    {Msg::msgHas,
     u" hay ",
     u" has ",
     u" hat "},
    {Msg::msgMessageWord,
     u" mensaje(s) ",
     u" message(s) ",
     u" Nachricht(en) "},
    {Msg::msgIsListingMessages,
     u" está listando mensajes",
     u" is listing messages",
     u" listet Nachrichten auf"},
    {Msg::msgIsRetrievingMessage,
     u" recibiendo mensaje ",
     u" is retrieving message ",
     u" lädt Nachricht "},
    {Msg::msgDeletingMessages,
     u" Eliminando mensajes",
     u" Deleting messages ",
     u" Nachrichten werden gelöscht "},
    {Msg::msgIsDeletingMessages,
     u" está eliminando mensajes ",
     u" is deleting messages ",
     u" löscht Nachrichten "},
    {Msg::msgWelcome,
     u"Bienvenido",
     u"Welcome",
     u"Willkommen"},
    {Msg::msgDownloadComplete,
     u"Descarga completa",
     u"Download Complete",
     u"E-Mails sind geladen"},
    {Msg::msgClose,
     u"Cerrar",
     u"Close",
     u"Schließen"},
    {Msg::msgSelectLanguage,
     u"Seleccione su idioma:",
     u"Select your language:",
     u"Wählen Sie Ihre Sprache:"},
    {Msg::msgOptions,
     u"Opciones",
     u"Options",
     u"Optionen"},
    {Msg::msgExit,
     u"Salir",
     u"Exit",
     u"Beenden"},
    {Msg::msgCreateNewAccount,
     u"Crear una cuenta nueva",
     u"Create a new account",
     u"Neues Konto erstellen"},
    {Msg::msgAnotherCopyRunning,
     u"Ya se está ejecutando otra copia de esta aplicación",
     u"Another copy of the application is already running!",
     u"KorvaMail POP3 Retriever läuft schon!"},
    {Msg::msgUnknownError,
     u"Error desconocido.",
     u"Unknown Error.",
     u"Unbekannter Fehler."},
    {Msg::msgCheckingForUpdate,
     u"Buscando actualizaciones ",
     u"Checking for updates ",
     u"Suche nach Updates "},

    // The Linux mail programs of the setup guide, and the local server's line on its last page.
    {Msg::msgSetupThunderbird, setupThunderbirdEs, setupThunderbirdEn, setupThunderbirdDe},
    {Msg::msgSetupEvolution, setupEvolutionEs, setupEvolutionEn, setupEvolutionDe},
    {Msg::msgSetupKMail, setupKMailEs, setupKMailEn, setupKMailDe},
    {Msg::msgSetupClawsMail, setupClawsMailEs, setupClawsMailEn, setupClawsMailDe},
    {Msg::msgLocalServerLine,
     u"Servidor de correo entrante (POP3): 127.0.0.1, puerto %1",
     u"Incoming (POP3) server: 127.0.0.1, port %1",
     u"Posteingangsserver (POP3): 127.0.0.1, Port %1"},
    {Msg::msgPortFallback,
     u"No se puede usar el puerto %1: el programa escucha en el puerto %2. Ponga el puerto %2 en su programa de "
     u"correo.",
     u"Port %1 cannot be used: the program listens on port %2. Set your mail program's server port to %2.",
     u"Port %1 ist nicht frei: das Programm verwendet Port %2. Stellen Sie in Ihrem E-Mail-Programm Port %2 ein."},
    {Msg::msgMessagesWaiting,
     u"%1 mensajes esperan en el servidor hasta la próxima revisión",
     u"%1 messages wait on the server for the next check",
     u"%1 Nachrichten warten auf dem Server auf den nächsten Abruf"},
    {Msg::msgMessagesHeldBack,
     u"%1 mensajes más antiguos se quedan en el servidor del servicio: el buzón guarda %2 MB como máximo. "
     u"Aumente MaxMailboxMB para recibirlos",
     u"%1 older messages stay on the service's host: the mailbox holds at most %2 MB. "
     u"Raise MaxMailboxMB to receive them",
     u"%1 ältere Nachrichten bleiben auf dem Server des Dienstes: das Postfach fasst höchstens %2 MB. "
     u"Erhöhen Sie MaxMailboxMB, um sie zu erhalten"},

    // The encrypted connection to the mail server.
    {Msg::msgTlsUntrusted,
     u"No se pudo verificar el certificado del servidor de correo",
     u"The mail server's certificate could not be verified",
     u"Das Zertifikat des Mailservers konnte nicht geprüft werden"},
    {Msg::msgTlsExpired,
     u"El certificado del servidor de correo ha caducado o aún no es válido",
     u"The mail server's certificate has expired or is not yet valid",
     u"Das Zertifikat des Mailservers ist abgelaufen oder noch nicht gültig"},
    {Msg::msgTlsHostName,
     u"El certificado del servidor de correo es para otro nombre de servidor",
     u"The mail server's certificate is for another server name",
     u"Das Zertifikat des Mailservers gilt für einen anderen Servernamen"},
    {Msg::msgTlsNotOffered,
     u"El servidor de correo no ofrece cifrado",
     u"The mail server does not offer encryption",
     u"Der Mailserver bietet keine Verschlüsselung an"},
    {Msg::msgTlsRefused,
     u"El servidor de correo rechazó cifrar la conexión",
     u"The mail server refused to encrypt the connection",
     u"Der Mailserver hat die Verschlüsselung abgelehnt"},
    {Msg::msgTlsHandshake,
     u"Falló la conexión cifrada con el servidor de correo",
     u"The encrypted connection to the mail server failed",
     u"Die verschlüsselte Verbindung zum Mailserver ist fehlgeschlagen"},
    {Msg::msgTlsDowngraded,
     u"El servidor de correo ofrecía cifrado y ahora no: no se envió la contraseña sin cifrar",
     u"The mail server used to offer encryption and now does not: the password was not sent unencrypted",
     u"Der Mailserver bot bisher Verschlüsselung an und jetzt nicht mehr: das Passwort wurde nicht unverschlüsselt "
     u"gesendet"},
    {Msg::msgPlainLogin,
     u"Conexión sin cifrar con el servidor de correo",
     u"Unencrypted connection to the mail server",
     u"Unverschlüsselte Verbindung zum Mailserver"},
    {Msg::msgPlainLoginNotice,
     u"El servidor de correo no ofrece cifrado: su contraseña y sus mensajes viajan sin protección",
     u"The mail server offers no encryption: your password and your messages travel unprotected",
     u"Der Mailserver bietet keine Verschlüsselung an: Ihr Passwort und Ihre Nachrichten werden ungeschützt "
     u"übertragen"},
    {Msg::msgMessageTooLarge,
     u"El mensaje %1 supera el límite de %2 MB y se queda en el servidor",
     u"Message %1 is larger than the limit of %2 MB and stays on the server",
     u"Nachricht %1 überschreitet die Grenze von %2 MB und bleibt auf dem Server"},

    // The options window's language list: each language named in the language the window speaks.
    {Msg::msgLanguageEnglish,
     u"Inglés",
     u"English",
     u"Englisch"},
    {Msg::msgLanguageSpanish,
     u"Español",
     u"Spanish",
     u"Spanisch"},
    {Msg::msgLanguageGerman,
     u"Alemán",
     u"German",
     u"Deutsch"},
}};
// clang-format on

constexpr bool tableInKeyOrder() {
    // Walks every row, including any the brace list left out. std::array value-initializes missing
    // trailing rows, whose key converts to 0, so a short table fails at the first missing index
    // above 0. A list longer than MsgCount does not compile at all.
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A row's position must equal its key's value. Example: index 8 holds msgYes; if msgNo and
        // msgYes traded places, index 7 would hold a key converting to 8 and the check would fail
        // there. A duplicated key displaces another, so it fails too.
        if (static_cast<std::size_t>(table[i].key) != i)
            return false;
    }
    // Reached only when all MsgCount rows matched, which also proves each key appears exactly
    // once.
    return true;
}
// Evaluated while compiling, and a false result stops the build. Lookup can therefore index the
// table by key without searching.
static_assert(tableInKeyOrder(), "the table must list every key once, in the order of Msg");

} // namespace

// Returns the text for key in the language named by code, as a new QString. The key picks the row
// by position and the code picks the column. An out-of-range key or an unrecognised code gives a
// null QString rather than falling back to another language. Since every text in the table is
// non-empty, an empty result means one of those two cases. Example: Lookup(Msg::msgNo, u"de")
// returns "Nein.".
QString Lookup(Msg key, QStringView code) {
    // The key's integer value is the row index, which the static_assert ties to the table's order.
    const auto index = static_cast<std::size_t>(key);
    // Catches a key value cast from outside the declared keys; such a key yields a null string
    // instead of reading past the array.
    if (index >= table.size())
        return {};
    // A reference, so no row is copied; the table is static and outlives it.
    const Entry& entry = table[index];
    // Starts as an empty view. Every branch below either assigns a column or returns, so the view
    // is never converted while still empty.
    Text text;
    // Whole, case-sensitive codes only: "EN" or an empty code give the empty text.
    if (code == u"es")
        text = entry.es;
    else if (code == u"en")
        text = entry.en;
    else if (code == u"de")
        text = entry.de;
    else
        return {};
    // fromUtf16 copies the UTF-16 units into the new string, taking the length explicitly so the
    // copy ends at the view's size. Each text is far shorter than qsizetype can hold, so the cast
    // keeps its length. Placeholders such as %1 in the texts are returned as written.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace postern
