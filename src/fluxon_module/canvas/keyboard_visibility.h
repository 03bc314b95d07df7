// The app-wide on-screen keyboard visibility: an observable flag fed by the platform's keyboard
// events, and the unfocus step that drops the keyboard focus and lowers the flag.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <functional>
#include <list>
#include <memory>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/observable.h"
#include "fluxon_component/timing/timer_source.h"

namespace qp {

// A source of keyboard visibility events.
class KeyboardVisibilityEvents : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    void visibilityChanged(bool visible);
};

// The platform's source: follows the input method's visibility (silent without an on-screen
// keyboard, as on a desktop without one).
class InputMethodKeyboardEvents : public KeyboardVisibilityEvents {
    Q_OBJECT
  public:
    explicit InputMethodKeyboardEvents(QObject* parent = nullptr);
};

class KeyboardVisibilityStateShare {
  public:
    using EventsFactory = std::function<std::unique_ptr<KeyboardVisibilityEvents>()>;

    // The registered controller, created and initialised on first use.
    static std::shared_ptr<KeyboardVisibilityStateShare> state();
    // Where the controller takes its events from when it is created (the input method unless set).
    static void setEventsFactory(EventsFactory factory);
    // How the keyboard focus is dropped (the application installs its focus handling; nothing
    // happens until it does).
    static void setUnfocusAction(std::function<void()> action);

    Observable<bool>& visibility() { return visibility_; }

    // Subscribes to the events: visibility follows each one, and a hidden keyboard drops the focus.
    void onInit();
    // Ends the subscription.
    void onClose();

    // Drops the focus, waits 100 ms (on the current timer source), then lowers the visibility.
    static QCoro::Task<void> unfocus();
    // The same steps for callers that do not wait: the wait belongs to the controller.
    static void startUnfocus();

  private:
    struct SettleWait {
        std::unique_ptr<KitTimer> timer;
        Completer<void> done;
    };

    std::shared_ptr<SettleWait> beginSettle();

    Observable<bool> visibility_{false};
    std::unique_ptr<KeyboardVisibilityEvents> events_;
    std::list<std::shared_ptr<SettleWait>> waits_;
};

}  // namespace qp
