/*
 * Maintains one shared flag for the on-screen keyboard, which changes in two ways: events from the
 * source built in onInit set it directly, and an unfocus lowers it once a settle timer fires. Both
 * unfocus entry points fetch the shared controller and use beginSettle; one awaits its end, the
 * other returns at once. The events factory is read in onInit, so it must be set before the
 * controller is first requested.
 */
#include "fluxon_module/canvas/keyboard_visibility.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <algorithm>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_component/async/dependency_container.h"

namespace qp {

namespace {
constexpr int kUnfocusSettleMs = 100;

struct KeyboardEventsFactoryHook : ContainerHook<std::unique_ptr<KeyboardVisibilityEvents>()> {};
struct KeyboardUnfocusActionHook : ContainerHook<void()> {};

KeyboardVisibilityStateShare::EventsFactory& eventsFactory() { return containerHook<KeyboardEventsFactoryHook>(); }

std::function<void()>& unfocusAction() { return containerHook<KeyboardUnfocusActionHook>(); }

void dropFocus() {
    if (const auto& action = unfocusAction()) {
        action();
    }
}
}  // namespace

// Without a QGuiApplication there is no input method to follow, so nothing is connected and the
// source stays silent.
InputMethodKeyboardEvents::InputMethodKeyboardEvents(QObject* parent) : KeyboardVisibilityEvents(parent) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    QInputMethod* inputMethod = QGuiApplication::inputMethod();
    connect(inputMethod, &QInputMethod::visibleChanged, this,
            [this, inputMethod] { emit visibilityChanged(inputMethod->isVisible()); });
}

std::shared_ptr<KeyboardVisibilityStateShare> KeyboardVisibilityStateShare::state() {
    return DependencyContainer::instance().putIfAbsent<KeyboardVisibilityStateShare>(
        QString(), [] { return std::make_shared<KeyboardVisibilityStateShare>(); });
}

void KeyboardVisibilityStateShare::setEventsFactory(EventsFactory factory) { eventsFactory() = std::move(factory); }

void KeyboardVisibilityStateShare::setUnfocusAction(std::function<void()> action) {
    unfocusAction() = std::move(action);
}

void KeyboardVisibilityStateShare::onInit() {
    events_ = eventsFactory() ? eventsFactory()() : std::make_unique<InputMethodKeyboardEvents>();
    // The flag is set before the focus is dropped, so the unfocus action already finds it lowered.
    QObject::connect(events_.get(), &KeyboardVisibilityEvents::visibilityChanged, &visibility_, [this](bool visible) {
        visibility_.setValue(visible);
        if (!visible) {
            dropFocus();
        }
    });
}

// Destroying the source ends its connection. The list owns the pending waits, so clearing it also
// destroys their timers, and an unfocus still waiting resumes through BrokenPromiseError.
void KeyboardVisibilityStateShare::onClose() {
    events_.reset();
    waits_.clear();
}

std::shared_ptr<KeyboardVisibilityStateShare::SettleWait> KeyboardVisibilityStateShare::beginSettle() {
    auto wait = std::make_shared<SettleWait>();
    wait->timer = TimerSource::current().createTimer();
    waits_.push_back(wait);
    // The handler captures a raw pointer because a shared one would form a cycle: the wait owns
    // the timer, whose connection would own the wait.
    SettleWait* raw = wait.get();
    QObject::connect(raw->timer.get(), &KitTimer::timeout, &visibility_, [this, raw] {
        visibility_.setValue(false);
        const auto it = std::find_if(waits_.begin(), waits_.end(), [raw](const auto& w) { return w.get() == raw; });
        if (it == waits_.end()) {
            return;
        }
        // Holds the wait past the erase, which drops the list's ownership; raw would otherwise
        // dangle in the lines below.
        const std::shared_ptr<SettleWait> ended = *it;
        waits_.erase(it);
        // The timer is inside its own signal: it goes once control is back in the event loop.
        ended->timer.release()->deleteLater();
        // Completed last, so whoever awaits it finds the flag lowered and the wait gone from the
        // list.
        ended->done.complete();
    });
    raw->timer->start(kUnfocusSettleMs, true);
    return wait;
}

void KeyboardVisibilityStateShare::startUnfocus() {
    const auto controller = state();
    dropFocus();
    controller->beginSettle();
}

QCoro::Task<void> KeyboardVisibilityStateShare::unfocus() {
    // The local pointer lives in the coroutine frame and keeps the controller alive across the
    // wait.
    const auto controller = state();
    dropFocus();
    auto settled = controller->beginSettle()->done.future();
    try {
        co_await std::move(settled);
    } catch (const BrokenPromiseError&) {
        // The controller was closed before the wait ended.
    }
}

}  // namespace qp
