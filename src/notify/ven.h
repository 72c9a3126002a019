#pragma once

#include "platform/language_setting.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace postern {

class RandomSource;
class Shape;
class SoundPlayer;

// What all popups of the program share: the count of open popups, the sound flag of the latest one and the
// services they use. Owned jointly by the popup manager and its popups, so a popup may outlive the manager.
struct PopupShared {
    qint16 PopupCount = 0;
    qint16 PopupSound = 0; // -1: repeat mode plays the alert each time the popup comes back
    RandomSource* random = nullptr;
    SoundPlayer* sound = nullptr;
    QPointer<const LanguageSetting> language; // CurrentLanguage
    QString alertSound;                       // path of the alert played in repeat mode
    // A window in the corner that a popup must not cover (its frame on the screen), or an empty rectangle.
    std::function<QRect()> keepClear;
};

// The notice popup: a small window that rises out of the bottom-right corner of the screen, shows a title,
// a headline and a message with a countdown, and shrinks away. Its geometry is kept in twips; the window's
// pixels follow it. Every wait and animation is a timer; the timer handlers are public so that they can be
// stepped one at a time.
class Ven final : public QWidget {
    Q_OBJECT
public:
    enum class Phase { Loaded, Waiting, Opening, OnDisplay, Shrinking, Sinking, Hidden, Unloaded };

    explicit Ven(std::shared_ptr<PopupShared> shared, QWidget* parent = nullptr);
    ~Ven() override;

    // Fills and shows the popup and starts it rising. Duracion is taken from 1 to 32 seconds.
    void load(const QString& Text1, const QString& Text2, const QString& Text3, int Opcion, int Duracion, int Sound);
    // The opening waits until this popup has shrunk away and unloaded, so two never share the corner.
    void setPredecessor(Ven* previous);

    // Shrinks towards the centre, then unloads (speed 0: unloads at once).
    void CloseFrm(int speed);
    // Sinks towards the bottom edge, then hides (repeat mode).
    void CloseFrm2(int speed);
    // A click on "Close" or the close picture.
    void closeByUser();
    // Ends the popup: hidden, the popup count lowered, deleted later.
    void unload();
    // ClosePopup has set the count for this popup already; its unload leaves the count alone.
    void releaseCount() { m_countReleased = true; }

    Phase phase() const { return m_phase; }
    bool isLoaded() const { return m_phase != Phase::Unloaded; }
    // The hidden count label: the popup count when this popup was loaded, empty before load and after unload.
    QString LcontText() const;

    int leftTw() const { return m_leftTw; }
    int topTw() const { return m_topTw; }
    int widthTw() const { return m_widthTw; }
    int heightTw() const { return m_heightTw; }
    int VenReload() const { return m_venReload; }
    int TimeClose() const { return m_timeClose; }
    int TimeCloseT() const { return m_timeCloseT; }

    // Timer handlers.
    void openTick();   // Timer_open, 10 ms: ten steps of 30 twips
    void countTick();  // Timer_Count, 1 s
    void closeTick();  // Timer_Close, the display time
    void circleTick(); // Timer1, 50 ms
    void shrinkTick(); // Timer_Shrink: one step of CloseFrm or CloseFrm2

signals:
    void unloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startShowing();
    void applyGeometry();
    void setCloseHover(bool hover);
    QRect screenRect() const;

    enum class AfterShrink { Unload, Hide };

    std::shared_ptr<PopupShared> m_shared;
    QPointer<Ven> m_predecessor;
    Phase m_phase = Phase::Loaded;
    AfterShrink m_afterShrink = AfterShrink::Unload;
    int m_shrinkSpeed = 0;
    bool m_countReleased = false;

    int m_leftTw = 0;
    int m_topTw = 0;
    int m_widthTw = 4575;
    int m_heightTw = 2265;
    // Where the popup stood before it sank away in repeat mode; it comes back there.
    int m_shownTopTw = 0;
    int m_shownHeightTw = 0;
    // The frame the popup stands above, taken when it is loaded so that it does not jump while it shows.
    QRect m_keepClear;

    qint16 m_venReload = 0;
    qint16 m_timeCloseT = 0;
    int m_timeClose = 0;

    QWidget* m_client = nullptr;
    QWidget* m_ven2 = nullptr;
    QLabel* m_venB = nullptr;
    QLabel* m_close = nullptr;     // LCerrar
    QLabel* m_title = nullptr;     // LVen(0)
    QLabel* m_text = nullptr;      // LVen(1)
    QLabel* m_head = nullptr;      // LVen(2)
    QLabel* m_countdown = nullptr; // LcontS
    QLabel* m_count = nullptr;     // Lcont
    QTimer* m_timer1 = nullptr;
    QTimer* m_timerOpen = nullptr;
    QTimer* m_timerCount = nullptr;
    QTimer* m_timerClose = nullptr;
    QTimer* m_timerShrink = nullptr;
};

} // namespace postern
