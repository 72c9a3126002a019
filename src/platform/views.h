#pragma once

#include <QString>

namespace postern {

// What the mail check needs of the windows. The windows implement these; tests record the calls.

// The progress window.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    // Step text and bar: done/total of the track; total 0 hides the bar.
    virtual void ShowProgressStep(const QString& step, double done, double total) = 0;
    // The step label alone, bar unchanged.
    virtual void setStepLabel(const QString& text) = 0;
    virtual QString stepLabel() const = 0;
    // Start of a retrieval pass: title, shown, its refresh timer on.
    virtual void beginPass(const QString& title) = 0;
    // True while a retrieval pass is showing its progress (the window's refresh timer runs).
    virtual bool passShowing() const = 0;
    // End of the 40-second delay: timers off, window closed (hidden instead while a pass still runs).
    virtual void closeWindow() = 0;
};

// The notice popup. Every notice closes the popup that is showing and opens a fresh one.
class PopupView {
public:
    virtual ~PopupView() = default;
    virtual void ClosePopup() = 0;
    virtual void load(const QString& Text1, const QString& Text2, const QString& Text3, int Opcion, int Duracion,
                      int Sound) = 0;
};

} // namespace postern
