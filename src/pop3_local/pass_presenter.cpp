#include "pop3_local/pass_presenter.h"

#include "catalogue/catalogue.h"
#include "platform/views.h"

#include <optional>
#include <utility>

namespace postern {

namespace {

const QString PopupTitle = QStringLiteral("KorvaMAIL");

Msg tlsText(TlsFailure failure) {
    switch (failure) {
    case TlsFailure::Untrusted:
        return Msg::msgTlsUntrusted;
    case TlsFailure::Expired:
        return Msg::msgTlsExpired;
    case TlsFailure::HostName:
        return Msg::msgTlsHostName;
    case TlsFailure::NotOffered:
        return Msg::msgTlsNotOffered;
    case TlsFailure::Refused:
        return Msg::msgTlsRefused;
    case TlsFailure::Downgraded:
        return Msg::msgTlsDowngraded;
    case TlsFailure::Handshake:
        break;
    }
    return Msg::msgTlsHandshake;
}

// What a refusal means for the user: the user name or password (no code, or AUTH), or another mail program
// holding the mailbox (IN-USE). Nothing for an outage (SYS/..., LOGIN-DELAY), which reads as "could not be
// reached", and for every other failure.
std::optional<Msg> refusalText(const PassEvent& event) {
    if (event.reason != PassOutcome::Refused)
        return std::nullopt;
    const QByteArray& code = event.responseCode;
    if (code.isEmpty() || code == "AUTH" || code.startsWith("AUTH/"))
        return Msg::msgLoginRefused;
    if (code == "IN-USE" || code.startsWith("IN-USE/"))
        return Msg::msgMailboxInUse;
    return std::nullopt;
}

} // namespace

PassPresenter::PassPresenter(ProgressView* progress, PopupView* popup, std::function<void(bool start)> timerDelay)
    : m_progress(progress), m_popup(popup), m_timerDelay(std::move(timerDelay)) {}

// A retrieval pass shows every step; a delete pass only its count, its deletions and its end.
void PassPresenter::show(const PassEvent& event) {
    const bool retrieving = event.kind == PassKind::Retrieve;
    const QString& lang = m_language;
    switch (event.type) {
    case PassEvent::Type::Connecting:
        if (!retrieving)
            return;
        timerDelay(false); // no pending close of the progress window during the pass
        step(QString(), 0, 0);
        popup(event.host, Lookup(Msg::msgConnectingTo, lang));
        if (m_progress)
            m_progress->beginPass(Lookup(Msg::msgReceivingMail, lang));
        label(Lookup(Msg::msgConnectingTo, lang) + event.host);
        return;
    case PassEvent::Type::AuthenticatingUser:
        if (retrieving)
            step(Lookup(Msg::msgAuthenticatingUser, lang), 1, 3);
        return;
    case PassEvent::Type::AuthenticatingPassword:
        if (retrieving)
            step(Lookup(Msg::msgAuthenticatingPassword, lang), 2, 3);
        return;
    case PassEvent::Type::CheckingForMessages:
        if (!retrieving)
            return;
        step(Lookup(Msg::msgCheckingForMessages, lang), 3, 3);
        popup(Lookup(Msg::msgPleaseWait, lang), Lookup(Msg::msgCheckingForMessages, lang));
        return;
    case PassEvent::Type::Counted:
        if (retrieving)
            step(found(event.number), 0, 0);
        return;
    case PassEvent::Type::Found:
        label(found(event.total));
        if (!retrieving)
            return;
        step(found(event.total), 1, 1);
        if (event.total <= 0)
            return; // the last step stays until the mail program's STAT finds the mailbox empty
        label(Lookup(Msg::msgDownloadingMessage, lang));
        popup(LookupCount(Count::NewMessages, event.total, lang), QString());
        return;
    case PassEvent::Type::Downloading:
        step(Lookup(Msg::msgDownloadingMessage, lang) + QString::number(event.number), event.number, event.total);
        return;
    case PassEvent::Type::Deleting:
        step(Lookup(Msg::msgIsDeletingMessages, lang) + QString::number(event.number), event.number, event.total);
        return;
    case PassEvent::Type::DeletionsEnded: {
        const QString complete = Lookup(Msg::msgDownloadComplete, lang);
        step(complete, 1, 1);
        popup(complete, QString());
        timerDelay(true);
        return;
    }
    case PassEvent::Type::PlainLogin:
        if (retrieving) {
            // The label stays through the login; the step line moves on with it.
            label(Lookup(Msg::msgPlainLogin, lang));
            step(Lookup(Msg::msgPlainLogin, lang), 0, 3);
        }
        if (!std::exchange(m_plainNoticeShown, true))
            popup(Lookup(Msg::msgPlainLoginNotice, lang), QString());
        return;
    case PassEvent::Type::TooLarge:
        popup(Lookup(Msg::msgMessageTooLarge, lang).arg(event.number).arg(event.total), QString());
        return;
    case PassEvent::Type::LeftUpstream:
        if (retrieving)
            popup(LookupCount(Count::MessagesWaiting, event.total, lang), QString());
        return;
    case PassEvent::Type::HeldBack:
        if (retrieving)
            popup(Lookup(Msg::msgMessagesHeldBack, lang).arg(event.total).arg(event.number), QString());
        return;
    case PassEvent::Type::Failed:
        if (event.reason == PassOutcome::TlsFailed) {
            // What went wrong with the encryption, in both windows: the user may be able to do something about it.
            const QString text = Lookup(tlsText(event.tlsFailure), lang);
            popup(text, QString());
            step(text, 1, 1);
            timerDelay(true);
            return;
        }
        if (const auto refusal = refusalText(event)) {
            const QString text = Lookup(*refusal, lang);
            popup(text, QString());
            step(text, 1, 1);
            timerDelay(true);
            return;
        }
        // Unreachable, or a refusal the host says is an outage: the time-out notice.
        popup(Lookup(Msg::msgTimeOut, lang), QString());
        step(Lookup(Msg::msgServerNotFound, lang) + u' ' + Lookup(Msg::msgTimeOut, lang), 1, 1);
        timerDelay(true);
        return;
    }
}

void PassPresenter::show(const SessionEvent& event) {
    const QString& lang = m_language;
    switch (event.type) {
    case SessionEvent::Type::NoMessages: {
        const QString none = hasMessages(0);
        step(none, 1, 1);
        popup(none, QString(), 1);
        timerDelay(true);
        return;
    }
    case SessionEvent::Type::HasMessages:
        step(hasMessages(event.total), 1, 1);
        return;
    case SessionEvent::Type::Listing:
        step(Lookup(Msg::msgIsListingMessages, lang), 1, 1);
        return;
    case SessionEvent::Type::ListingAll:
        step(hasMessages(event.total), 0, 0);
        return;
    case SessionEvent::Type::Retrieving:
        step(Lookup(Msg::msgIsRetrievingMessage, lang) + QString::number(event.number), event.number, event.total);
        return;
    case SessionEvent::Type::Top:
        if (event.lines > 0)
            step(QString::number(event.lines) + u'!', 1, 1);
        return;
    case SessionEvent::Type::Offline: {
        const QString noInternet = Lookup(Msg::msgNoInternet, lang);
        step(noInternet, 1, 1);
        popup(noInternet, QStringLiteral("Error"));
        return;
    }
    case SessionEvent::Type::ForeignUser:
        popup(Lookup(Msg::msgForeignConnection, lang).arg(event.who), QString(), 10);
        return;
    }
}

QString PassPresenter::found(int count) const {
    return LookupCount(Count::Found, count, m_language);
}

QString PassPresenter::hasMessages(int count) const {
    return LookupCount(Count::MailboxHas, count, m_language);
}

void PassPresenter::step(const QString& text, double done, double total) {
    if (m_progress)
        m_progress->ShowProgressStep(text, done, total);
}

void PassPresenter::label(const QString& text) {
    if (m_progress)
        m_progress->setStepLabel(text);
}

// Every notice closes the popup that is showing and opens a fresh one.
void PassPresenter::popup(const QString& text2, const QString& text3, int duration) {
    if (!m_popup)
        return;
    m_popup->ClosePopup();
    m_popup->load(PopupTitle, text2, text3, 0, duration, 0);
}

void PassPresenter::timerDelay(bool start) {
    if (m_timerDelay)
        m_timerDelay(start);
}

} // namespace postern
