#pragma once

#include <QString>

class QWidget;

// Typing into the wizard's account pages, found by the text boxes' object names, for the wizard's tests and its
// render program.
namespace postern::test {

void setBox(QWidget* wizard, const char* name, const QString& text);

// The identity page: the account's user name, full name, phone, password and its repetition.
void fillIdentity(QWidget* wizard, const QString& user, const QString& fullName, const QString& phone,
                  const QString& password, const QString& passwordAgain);

// The mail-account page: the e-mail address and the POP3 user, password and server.
void fillMailAccount(QWidget* wizard, const QString& email, const QString& pop3User, const QString& pop3Password,
                     const QString& pop3Server);

} // namespace postern::test
