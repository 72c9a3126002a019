/*
 * A test double for both request views that appends one text per call to calls, in the order of
 * the calls, with a prefix naming the call ("error:", "timedOut:", "updateWindow:" and so on). The
 * ticked state comes from check1, and onTimedOut lets a test act at the moment a time-out is
 * reported.
 */
#pragma once

#include "web/request_views.h"

#include <QStringList>

#include <functional>

namespace postern::test {

// Records every call of both request views, in order, into one shared log.
class RecordingRequestViews final : public WizardRequestView, public UpdateRequestView {
public:
    QStringList calls;
    // What automaticUpdatesTicked() answers; a test sets it before the code under test asks.
    bool check1 = false;
    std::function<void()> onTimedOut; // run after the time-out is recorded

    void showRequestError(const QString& text) override { calls << u"error:" + text; }
    void hideRequestError() override { calls << QStringLiteral("hideError"); }
    void enableIdentityButtons() override { calls << QStringLiteral("enableIdentityButtons"); }
    void accountTestSucceeded() override { calls << QStringLiteral("accountTestSucceeded"); }
    void enableMailAccountButtons() override { calls << QStringLiteral("enableMailAccountButtons"); }
    void accountCreated() override { calls << QStringLiteral("accountCreated"); }
    // The entry is added before the hook runs, so the hook already sees it in calls.
    void requestTimedOut(const QString& text) override {
        calls << u"timedOut:" + text;
        if (onTimedOut)
            onTimedOut();
    }

    bool automaticUpdatesTicked() const override { return check1; }
    // The message and the link are joined with '|' into one entry.
    void showUpdateWindow(const QString& message, const QString& link) override {
        calls << u"updateWindow:" + message + u'|' + link;
    }
    void showNoInternetNotice(const QString& text) override { calls << u"noInternet:" + text; }
    void enableUpdateMenu() override { calls << QStringLiteral("enableUpdateMenu"); }
};

} // namespace postern::test
