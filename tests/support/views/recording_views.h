#pragma once

#include "platform/views.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace postern::test {

// Recording stand-ins for the progress window and the popup. Each call is kept in order, both per view and, when
// the views share a log, across them, as one text per call:
//   "step|<text>|<done>|<total>"  "label|<text>"  "begin|<title>"  "close"        (progress window)
//   "closePopup"  "popup|<Text1>|<Text2>|<Text3>|<Opcion>|<Duracion>|<Sound>"    (popup)
class CallLog {
public:
    QStringList calls;

protected:
    explicit CallLog(QStringList* sharedLog) : m_shared(sharedLog) {}
    void record(const QString& call) {
        calls.append(call);
        if (m_shared)
            m_shared->append(call);
    }

private:
    QStringList* m_shared;
};

class RecordingProgressView : public ProgressView, public CallLog {
public:
    explicit RecordingProgressView(QStringList* sharedLog = nullptr) : CallLog(sharedLog) {}

    void ShowProgressStep(const QString& step, double done, double total) override {
        m_label = step;
        m_done = done;
        m_total = total;
        record(QStringLiteral("step|%1|%2|%3").arg(step).arg(done).arg(total));
    }
    void setStepLabel(const QString& text) override {
        m_label = text;
        record(QStringLiteral("label|") + text);
    }
    QString stepLabel() const override { return m_label; }
    void beginPass(const QString& title) override {
        m_showing = true;
        record(QStringLiteral("begin|") + title);
    }
    bool passShowing() const override { return m_showing; }
    void closeWindow() override {
        m_showing = false;
        record(QStringLiteral("close"));
    }

    double done() const { return m_done; }
    double total() const { return m_total; }
    int count(const QString& call) const { return int(calls.count(call)); }

private:
    QString m_label;
    double m_done = 0;
    double m_total = 0;
    bool m_showing = false;
};

class RecordingPopupView : public PopupView, public CallLog {
public:
    explicit RecordingPopupView(QStringList* sharedLog = nullptr) : CallLog(sharedLog) {}

    void ClosePopup() override { record(QStringLiteral("closePopup")); }
    void load(const QString& Text1, const QString& Text2, const QString& Text3, int Opcion, int Duracion,
              int Sound) override {
        record(QStringLiteral("popup|%1|%2|%3|%4|%5|%6").arg(Text1, Text2, Text3).arg(Opcion).arg(Duracion).arg(Sound));
    }

    // The popups shown, without the closes before them.
    QStringList shown() const {
        QStringList out;
        for (const QString& call : calls) {
            if (call.startsWith(QLatin1String("popup|")))
                out.append(call);
        }
        return out;
    }
};

// What the windows are told, in English, of a pass that connects to 127.0.0.1, finds two messages and downloads
// both: the presenter's own test and the service's end-to-end run expect the same calls.
inline QStringList EnglishRetrievalOfTwo() {
    return {
        QStringLiteral("step||0|0"),
        QStringLiteral("closePopup"),
        QStringLiteral("popup|KorvaMAIL|127.0.0.1|Connecting to |0|5|0"),
        QStringLiteral("begin|Receiving mail"),
        QStringLiteral("label|Connecting to 127.0.0.1"),
        QStringLiteral("step|Authenticating user |1|3"),
        QStringLiteral("step|Authenticating password |2|3"),
        QStringLiteral("step|Checking for messages |3|3"),
        QStringLiteral("closePopup"),
        QStringLiteral("popup|KorvaMAIL|Please Wait|Checking for messages |0|5|0"),
        QStringLiteral("step|Found 1 message...|0|0"),
        QStringLiteral("step|Found 2 messages...|0|0"),
        QStringLiteral("label|Found 2 messages..."),
        QStringLiteral("step|Found 2 messages...|1|1"),
        QStringLiteral("label|Downloading message "),
        QStringLiteral("closePopup"),
        QStringLiteral("popup|KorvaMAIL|You have 2 new messages||0|5|0"),
        QStringLiteral("step|Downloading message 1|1|2"),
        QStringLiteral("step|Downloading message 2|2|2"),
    };
}

} // namespace postern::test
