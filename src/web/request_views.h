#pragma once

#include <QString>

namespace postern {

// What the wizard does with the outcome of its web requests. WebRequests calls these from PollRequest and
// InterpretReply, on the user-interface thread; texts arrive in the current language.
class WizardRequestView {
public:
    virtual ~WizardRequestView() = default;

    // Lab_Err := text, made visible.
    virtual void showRequestError(const QString& text) = 0;
    // Lab_Err hidden, its text kept.
    virtual void hideRequestError() = 0;
    // The account test has finished, either way: cmd_Step2 and cmd2_step2 enabled again.
    virtual void enableIdentityButtons() = 0;
    // The account test succeeded: the mail account page shown, LastPage := the identity page, Objects(true).
    virtual void accountTestSucceeded() = 0;
    // The account creation has finished, either way: cmd_step3 and cmd2_step3 enabled again.
    virtual void enableMailAccountButtons() = 0;
    // The account was created: LastPage := the mail account page, the result page's four labels filled and shown,
    // the result page shown, Objects(true).
    virtual void accountCreated() = 0;
    // No reply in time: Lab_step8 := noInternetText, made visible; Objects(true); LastPage := the identity page;
    // the final page shown; cmd_step3, cmd2_step3, cmd_Step2 and cmd2_step2 enabled.
    virtual void requestTimedOut(const QString& noInternetText) = 0;
};

// What the main window does with the outcome of a version check.
class UpdateRequestView {
public:
    virtual ~UpdateRequestView() = default;

    // The options window's "Automatically Download Updates" box Check1 is ticked.
    virtual bool automaticUpdatesTicked() const = 0;
    // Frm_update shown with Lab := message, and its link Lab1 := linkText made visible, or hidden when linkText is
    // empty.
    virtual void showUpdateWindow(const QString& message, const QString& linkText) = 0;
    // Frm_Port shown with Lab := text, its Lab_Err and Check1 hidden.
    virtual void showNoInternetNotice(const QString& text) = 0;
    // The tray menu entry mnu_upg enabled again.
    virtual void enableUpdateMenu() = 0;
};

} // namespace postern
