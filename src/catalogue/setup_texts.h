#pragma once

#include "catalogue/catalogue_entry.h"

// The setup instructions of the mail programs, for the catalogue's table. Not for use outside src/catalogue.
namespace postern::catalogue_detail::setup_texts {

// Setup instructions, lines joined with CR LF and no break at the end. The Windows and Mac programs' instructions
// are one English text for every language.

inline constexpr Text setupOutlook97 =
    u"Microsoft Outlook 97 (Windows)\r\n"
    u"Configuring My Email Program for KorvaMail\r\n"
    u"\r\n"
    u"1. Open the Tools -> Services menu.\r\n"
    u"2. Select Internet Mail and click properties.\r\n"
    u"3. On the Servers tab, change the Incoming mail (POP3) server to 'localhost.\r\n"
    u"4. Change the Account name to your KorvaMail login.\r\n"
    u"5. Change the Password to your KorvaMail password.";

// Five steps, like the Outlook 97 text, but reached through Tools -> Accounts and the account's
// Properties button rather than the Services dialog. The server, account name and password are
// then changed in that order on the Servers tab. The second heading line ends in a space before
// its CR LF, and that space is part of the text.
inline constexpr Text setupOutlook2000 =
    u"Microsoft Outlook 2000 (Windows)\r\n"
    u"Configuring My Email Program for KorvaMail \r\n"
    u"\r\n"
    u"1. Open the Tools -> Accounts menu.\r\n"
    u"2. On the Mail tab, choose the account you will be using with KorvaMail, and click the Properties button.\r\n"
    u"3. On the Servers tab, change the Incoming mail (POP3) server to 'localhost.'.\r\n"
    u"4. Change the Account name to your KorvaMail login.\r\n"
    u"5. Change the Password to your KorvaMail password.";

// The continuation pieces are aligned under the first one, and adjacent literals join at compile
// time, so this layout changes nothing in the result. Both heading lines start with a space. There
// are six steps, one more than the older Outlook texts, because the account is reached through the
// View or Change wizard before the server, account name and password are set.
inline constexpr Text setupOutlook2002 = u" Microsoft Outlook 2002 (Windows)\r\n"
                                         u" Configuring My Email Program for KorvaMail\r\n"
                                         u"\r\n"
                                         u"1. Open the Tools -> Email Accounts menu.\r\n"
                                         u"2. Select View or Change existing... and click Next.\r\n"
                                         u"3. Select the account to configure and click the Change button.\r\n"
                                         u"4. Change the Incoming Mail Server (POP3) server to 'localhost.'.\r\n"
                                         u"5. Change the Account name to your KorvaMail login.\r\n"
                                         u"6. Change the Password to your KorvaMail password.";

// The only one without an empty line after its heading.
inline constexpr Text setupOutlookExpress =
    u" Microsoft Outlook Express 5. 6. (Windows)\r\n"
    u" Configuring My Email Program for KorvaMail\r\n"
    u"1. Open the Tools -> Accounts menu.\r\n"
    u"2. On the Mail tab, choose the account you will be using with KorvaMail, and click the Properties button.\r\n"
    u"3. On the Servers tab, change the Incoming mail (POP3) server to 'localhost.'.\r\n"
    u"4. Change the Account name to your KorvaMail login.\r\n"
    u"5. Change the Password to your KorvaMail password.";

// Seven steps that move between two option categories, Checking Mail and Incoming Mail. It sets
// the login but has no password step. Its last two steps only confirm settings that are already
// there, POP and password authentication, rather than change them. The server in step 3 is named
// inside the step.
inline constexpr Text setupEudoraWindows = u" Qualcomm Eudora 5 (Windows)\r\n"
                                           u" Configuring My Email Program for KorvaMail\r\n"
                                           u"\r\n"
                                           u"1. Open the Tools -> Options menu.\r\n"
                                           u"2. Choose Checking Mail from the categories on the left.\r\n"
                                           u"3. Change the Incoming mail (POP3) server to KorvaMail.\r\n"
                                           u"4. Change the Login name to your KorvaMail login.\r\n"
                                           u"5. Choose Incoming Mail from the categories on the left.\r\n"
                                           u"6. Confirm that Server Configuration is set to POP.\r\n"
                                           u"7. Confirm that Authentication style is set to Passwords.";

// The only Mac text. Unlike the Windows Eudora text, it starts in Getting Started and sets the
// username before the server. It also writes the server with a port number after a colon, inside
// the step, instead of referring to a port shown elsewhere. Its heading lines have no leading
// spaces, and like the Windows Eudora text it has no password step.
inline constexpr Text setupEudoraMac = u"Qualcomm Eudora 5 (Mac)\r\n"
                                       u"Configuring My Email Program for KorvaMail\r\n"
                                       u"\r\n"
                                       u"1. Open the Special -> Settings menu.\r\n"
                                       u"2. Choose Getting Started from the categories on the left.\r\n"
                                       u"3. Change the Username to your KorvaMail login.\r\n"
                                       u"4. Change the Mail Server to 'localhost:61110'.\r\n"
                                       u"5. Choose Checking Mail from the categories on the left.\r\n"
                                       u"6. Confirm that Server Configuration is set to POP.\r\n"
                                       u"7. Confirm that Authentication style is set to Passwords.";

// Seven numbered steps, followed by a NOTE paragraph and one further line, so this text does not
// end on a numbered step. The NOTE is split over two literals in mid-sentence, and the space
// between the two words sits at the end of the first piece. The first heading line and step 1
// carry a space before their CR LF.
inline constexpr Text setupNetscape4 =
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

// Six steps through the account settings dialog. Steps 3 and 4 both work on the right-hand side of
// Server Settings, and step 6 tells the reader to leave the other options alone, as step 7 of the
// 4.x text does.
inline constexpr Text setupNetscape7 = u" Netscape Communicator 7.x (Windows)\r\n"
                                       u" Configuring My Email Program for KorvaMail\r\n"
                                       u"\r\n"
                                       u"1. Open the Edit -> Mail and Newsgroups account setting menu.\r\n"
                                       u"2. Select Server Settings from the box on the left.\r\n"
                                       u"3. On the right hand side change the Server Name to 'localhost.'.\r\n"
                                       u"4. On the right hand side change the User Name to your KorvaMail login.\r\n"
                                       u"5. Change the Password to your KorvaMail password.\r\n"
                                       u"6. Do not change any of the other options.";

// Five steps that follow the Outlook 2000 pattern of Accounts, Properties and the Servers tab,
// using this program's own field names, User Name and Incoming Mail Server.
inline constexpr Text setupIncredimail =
    u" Incredimail (Windows)\r\n"
    u" Configuring My Email Program for KorvaMail\r\n"
    u"\r\n"
    u"1. Open the Tools -> Accounts menu.\r\n"
    u"2. Choose the account you will be using with KorvaMail, and click the Properties button.\r\n"
    u"3. On the Servers tab, change the Incoming Mail Server server to 'localhost.'.\r\n"
    u"4. Change the User Name to your KorvaMail login.\r\n"
    u"5. Change the Password to your KorvaMail password.";

// Five steps. The last three all act on the General Tab of the account chosen from the list on the
// left.
inline constexpr Text setupPocomail = u" Pocomail (Windows)\r\n"
                                      u" Configuring My Email Program for KorvaMail\r\n"
                                      u"\r\n"
                                      u"1. Open the Tools -> Accounts menu.\r\n"
                                      u"2. Select the correct account from the list of accounts on the left.\r\n"
                                      u"3. In the General Tab change the POP/IMAP Server to 'localhost.'.\r\n"
                                      u"4. In the General Tab change theUser Name to your KorvaMail login.\r\n"
                                      u"5. In the General Tab change thePassword to your KorvaMail password.";

// The "Other / Not Listed" instructions, one text per language: the server is the local address and the port the
// one on the line shown below the instructions.
inline constexpr Text setupOtherEs =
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

// Six steps meant for any program that offers POP3. Step 2 confirms the protocol, step 3 sets both
// server and port, and step 4 turns off both TLS forms. Steps 5 and 6 set the login and plain
// password authentication. The bracketed address in step 5 shows the shape of a login and uses the
// reserved example domain.
inline constexpr Text setupOtherEn =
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

// Follows the English text step for step, so the three Other texts say the same thing in each
// language. Long German lines are split across literals, and concatenation inserts nothing. The
// space between two words is therefore kept at the end of the earlier piece, as in steps 4, 5 and
// 6.
inline constexpr Text setupOtherDe =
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

inline constexpr Text setupThunderbirdEs =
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

// Seven steps. The password is not typed into the settings but at the next Get Messages, where
// step 7 has it stored in the password manager. Step 1 offers two routes to Account Settings: the
// application menu, or Edit when the menu bar is shown. Quoted labels are written with escaped
// double quotes.
inline constexpr Text setupThunderbirdEn =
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

// Matches the English steps one to one. In step 7 the verb particle follows the quoted label, so
// this text ends in 'an.' rather than in a closing quote.
inline constexpr Text setupThunderbirdDe =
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

// Spanish Evolution steps. This text and its English and German twins share one order: account
// editor, the receiving page, encryption, server and port, user, password authentication, then the
// password itself at the next Send / Receive, where it is kept in the keyring.
inline constexpr Text setupEvolutionEs =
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

// Unlike the Thunderbird text, the authentication choice comes after server, port and user, in
// step 6, and is confirmed there with OK. Only one label is quoted, the keyring checkbox in step
// 7.
inline constexpr Text setupEvolutionEn =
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

// Seven steps, like its twins. Steps 1, 3 and 7 are each split over two literals but stay single
// lines, because the CR LF comes only at the end of the second piece.
inline constexpr Text setupEvolutionDe =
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

// Spanish KMail steps. In all three KMail texts, step 3 changes server, user and password together
// on the General tab, which keeps the text to five steps. The last step sets the port and
// authentication together before confirming.
inline constexpr Text setupKMailEs =
    u"KMail 5.x / 6.x (Linux)\r\n"
    u"Configurar mi programa de correo para KorvaMail\r\n"
    u"\r\n"
    u"1. Abra Preferencias -> Configurar KMail... -> Cuentas, pestaña Recepción.\r\n"
    u"2. Seleccione la cuenta que usará con KorvaMail y haga clic en Modificar...\r\n"
    u"3. En la pestaña General, cambie el Servidor de correo entrante a 127.0.0.1, el Nombre de usuario por su "
    u"usuario de KorvaMail y la Contraseña por su contraseña de KorvaMail.\r\n"
    u"4. En la pestaña Avanzado, ponga Cifrado en Ninguno (la conexión no sale de este equipo).\r\n"
    u"5. Cambie el Puerto al puerto indicado abajo, ponga Autenticación en Texto en claro y haga clic en Aceptar.";

// The account dialog is reached through the Receiving tab of the accounts page. Step 4 goes to the
// Advanced tab for the encryption, and step 5 then sets the port and Clear text authentication
// before OK.
inline constexpr Text setupKMailEn =
    u"KMail 5.x / 6.x (Linux)\r\n"
    u"Configuring My Email Program for KorvaMail\r\n"
    u"\r\n"
    u"1. Open Settings -> Configure KMail... -> Accounts, Receiving tab.\r\n"
    u"2. Select the account you will be using with KorvaMail and click Modify...\r\n"
    u"3. On the General tab, change the Incoming mail server to 127.0.0.1, the Username to your KorvaMail login and "
    u"the Password to your KorvaMail password.\r\n"
    u"4. On the Advanced tab, set Encryption to None (the connection never leaves this computer).\r\n"
    u"5. Change the Port to the port shown below, set Authentication to Clear text and click OK.";

// German KMail steps in the same five-step order. Here the tabs are Karteikarte and the accounts
// page is Zugänge.
inline constexpr Text setupKMailDe =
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

// Spanish Claws Mail steps. They visit four pages of the account editor in turn, the basic,
// receive, TLS and advanced pages, and the port is entered last, after its box is ticked.
inline constexpr Text setupClawsMailEs =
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

// Step 3 only checks that authentication before the POP connection is not ticked. Step 5 ticks POP
// port before entering the number, so the port goes in last, after the TLS choice.
inline constexpr Text setupClawsMailEn =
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
inline constexpr Text setupClawsMailDe =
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

} // namespace postern::catalogue_detail::setup_texts
