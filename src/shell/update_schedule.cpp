/*
 * Schedules version checks and presents their outcome. The constructor registers this object as
 * the web requests' update view, which the destructor clears again. Timer1 of the request controls
 * drives the polling of a check in flight. Timer_upd (automatic) and Timer_upg2 (from the menu)
 * share one delay and both lead to startUpdateCheck(). That method starts the request and stops
 * its timer when online, and leaves the timer running to retry when offline. The outcome returns
 * through the UpdateRequestView overrides, which emit signals or show Frm_update.
 */
#include "shell/update_schedule.h"

#include "catalogue/catalogue.h"
#include "notify/popup_manager.h"
#include "platform/language_setting.h"
#include "platform/services.h"
#include "shell/frm_update.h"
#include "web/web_requests.h"

namespace postern {

UpdateSchedule::UpdateSchedule(const Services& services, int delayMs, const LanguageSetting& language,
                               std::function<bool()> automaticTicked, QObject* parent)
    : QObject(parent), m_services(services), m_language(language), m_automaticTicked(std::move(automaticTicked)),
      m_addresses(services.settings, services.clock) {
    m_services.web.setUpdateView(this);
    connect(&m_requests.Timer1, &PollTimer::timeout, this,
            [this] { m_services.web.PollRequest(m_requests, Caller::Main, m_language.code()); });

    const auto timer = [this, delayMs](QTimer& t, const char* name) {
        t.setObjectName(QLatin1StringView(name));
        t.setInterval(delayMs);
        t.setParent(this); // so that they can be found by name; members, so never deleted by the parent
    };
    timer(m_timerUpd, "Timer_upd");
    timer(m_timerUpg2, "Timer_upg2");
    connect(&m_timerUpd, &QTimer::timeout, this, [this] { startUpdateCheck(true); });
    connect(&m_timerUpg2, &QTimer::timeout, this, [this] { startUpdateCheck(false); });
}

UpdateSchedule::~UpdateSchedule() {
    // Cancels any check still in flight before the view is cleared, undoing what the constructor
    // and StartRequest set up.
    m_services.web.CancelRequest(m_requests);
    m_services.web.setUpdateView(nullptr);
}

void UpdateSchedule::serviceReloaded() {
    // With automatic updates unticked, nothing is scheduled and the Upgrade entry keeps its state.
    if (!m_automaticTicked())
        return;
    // An automatic check already waiting is not pushed back by a further reload.
    if (!m_timerUpd.isActive())
        m_timerUpd.start();
    // The entry stays disabled until enableUpdateMenu() turns it back on.
    emit upgradeEntryEnabled(false);
}

void UpdateSchedule::mnu_upg_Click() {
    m_services.popups.ClosePopup();
    m_services.popups.load(QStringLiteral("KorvaMAIL"), Lookup(Msg::msgCheckingForUpdate, m_language.code()), QString(),
                           0, 5, 0);
    // Repeated clicks do not push back a check that is already waiting.
    if (!m_timerUpg2.isActive())
        m_timerUpg2.start();
    emit upgradeEntryEnabled(false);
}

void UpdateSchedule::stop() {
    m_timerUpd.stop();
    m_timerUpg2.stop();
    m_services.web.CancelRequest(m_requests);
    if (m_update)
        m_update->hide();
}

void UpdateSchedule::startUpdateCheck(bool automatic) {
    QTimer& timer = automatic ? m_timerUpd : m_timerUpg2;
    if (!m_services.online.isOnline()) {
        // The timer stays on: the check is tried again at its next tick.
        if (!automatic) {
            // Only a check from the menu reports being offline, and it does so again at every tick
            // until the link returns. An automatic check retries silently.
            showNoInternetNotice(Lookup(Msg::msgNoInternet, m_language.code()));
            emit upgradeEntryEnabled(false);
        }
        return;
    }
    m_services.web.StartRequest(m_requests, automatic ? RequestKind::AutoUpdate : RequestKind::ManualUpdate,
                                m_addresses.versionCheck());
    // The timer stops only once a request has been started, so one cause leads to at most one
    // request.
    timer.stop();
}

bool UpdateSchedule::automaticUpdatesTicked() const {
    return m_automaticTicked();
}

void UpdateSchedule::showUpdateWindow(const QString& message, const QString& linkText) {
    updateWindow()->setLanguage(m_language.code()); // its close button's name
    updateWindow()->showOutcome(message, linkText);
}

void UpdateSchedule::showNoInternetNotice(const QString& text) {
    emit noInternetNotice(text);
}

void UpdateSchedule::enableUpdateMenu() {
    emit upgradeEntryEnabled(true);
}

Frm_update* UpdateSchedule::updateWindow() {
    if (!m_update) {
        // Created on first use and kept until this object goes; only one connection is ever made
        // because this branch runs once.
        m_update = std::make_unique<Frm_update>(m_services.random);
        connect(m_update.get(), &Frm_update::Lab1Clicked, this,
                [this] { m_services.browser.open(m_addresses.servicePage(m_language.code(), u"/")); });
    }
    return m_update.get();
}

} // namespace postern
