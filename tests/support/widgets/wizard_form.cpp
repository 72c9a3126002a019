/*
 * Fills the wizard's text boxes by object name, aborting the test run with qFatal when a box is
 * missing rather than letting a test go on with an empty field.
 */
#include "widgets/wizard_form.h"

#include <QLineEdit>

namespace postern::test {

void setBox(QWidget* wizard, const char* name, const QString& text) {
    // findChild searches every descendant of the wizard, not only its direct children.
    auto* box = wizard->findChild<QLineEdit*>(QLatin1StringView(name));
    if (!box)
        qFatal("the wizard has no text box %s", name);
    box->setText(text);
}

void fillIdentity(QWidget* wizard, const QString& user, const QString& fullName, const QString& phone,
                  const QString& password, const QString& passwordAgain) {
    setBox(wizard, "UserSPAM", user);
    setBox(wizard, "FullName", fullName);
    setBox(wizard, "Phonenumber", phone);
    setBox(wizard, "PassSPAM", password);
    setBox(wizard, "PassSPAMT", passwordAgain);
}

void fillMailAccount(QWidget* wizard, const QString& email, const QString& pop3User, const QString& pop3Password,
                     const QString& pop3Server) {
    setBox(wizard, "Email", email);
    setBox(wizard, "Pop3User", pop3User);
    setBox(wizard, "Pop3Pass", pop3Password);
    setBox(wizard, "Pop3Server", pop3Server);
}

} // namespace postern::test
