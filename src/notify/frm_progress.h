#pragma once

#include "platform/views.h"

#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace postern {

class LanguageSetting;
class OnlineCheck;
class RandomSource;
class Shape;
class BannerView;

// "esp" for "es", the code itself otherwise (an empty code gives an empty folder).
QString BannerLanguageFolder(const QString& language);
// The address of the service's banner animation for a language: the web host (in the forms of the WebHost
// setting, a bare host meaning https) "/" folder "/images/takecontrol.swf". The program never fetches it; the
// banner area shows a banner of its own.
QString BannerAddress(const QString& webHost, const QString& language);

// The progress window near the top right of the screen: the current step of a mail check above a bar, under
// the service's banner. It only shows; it takes no input. The window object stays for the whole run; unloading
// hides it and resets it to its designed state, and the next touch loads it again, hidden.
class Frm_progress final : public QWidget, public ProgressView {
    Q_OBJECT
public:
    // webHost names the banner's host; language is CurrentLanguage and must outlive the window; passRunning
    // tells whether an upstream pass is in progress (the window then only hides when asked to close).
    Frm_progress(const OnlineCheck& online, RandomSource& random, QString webHost, const LanguageSetting& language,
                 std::function<bool()> passRunning, QWidget* parent = nullptr);
    ~Frm_progress() override;

    // ProgressView
    void ShowProgressStep(const QString& step, double done, double total) override;
    void setStepLabel(const QString& text) override;
    QString stepLabel() const override;
    void beginPass(const QString& title) override;
    bool passShowing() const override;
    void closeWindow() override;

    // First touch: paints, scatters the circles and places the window, hidden. Does nothing when loaded.
    void loadWindow();
    // A request to close: hidden instead while a pass runs; otherwise timers off and back to not loaded.
    void unloadWindow();
    bool isLoaded() const { return m_loaded; }

    // The bar's width in twips (the track, progressbar(1), is 5655).
    double barWidthTw() const { return m_barWidthTw; }
    // The address the banner was last told to show; empty while it shows nothing.
    QString bannerAddress() const;

    // Timer handlers.
    void timer1Tick(); // every 2 s while a pass shows: on top, banner refresh on
    void timer2Tick(); // every 10 s: banner refresh
    void timer3Tick(); // every 50 ms while the window is on screen: the circles

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void navigateBanner();

    const OnlineCheck& m_online;
    RandomSource& m_random;
    QString m_webHost;
    const LanguageSetting& m_language;
    std::function<bool()> m_passRunning;

    bool m_loaded = false;
    double m_barWidthTw = 0;

    BannerView* m_banner = nullptr;
    QWidget* m_picture1 = nullptr;
    Shape* m_shape1 = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_step = nullptr;
    Shape* m_track = nullptr; // progressbar(1)
    Shape* m_bar = nullptr;   // progressbar(0)
    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
    QTimer* m_timer3 = nullptr;
};

} // namespace postern
