#include "fluxon_module/canvas/keyboard_visibility.h"

#include <qcoro/qcorosignal.h>

#include <QGuiApplication>
#include <QInputMethod>

#include "fluxon_component/async/dependency_container.h"
#include "fluxon_component/timing/timer_source.h"

namespace qp {

namespace {
constexpr int kUnfocusSettleMs = 100;

KeyboardVisibilityStateShare::EventsFactory& eventsFactory() {
    static KeyboardVisibilityStateShare::EventsFactory factory;
    return factory;
}

std::function<void()>& unfocusAction() {
    static std::function<void()> action;
    return action;
}

void dropFocus() {
    if (const auto& action = unfocusAction()) {
        action();
    }
}
}  // namespace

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
    QObject::connect(events_.get(), &KeyboardVisibilityEvents::visibilityChanged, &visibility_, [this](bool visible) {
        visibility_.setValue(visible);
        if (!visible) {
            dropFocus();
        }
    });
}

void KeyboardVisibilityStateShare::onClose() { events_.reset(); }

QCoro::Task<void> KeyboardVisibilityStateShare::unfocus() {
    const std::weak_ptr<KeyboardVisibilityStateShare> controller = state();
    dropFocus();
    std::unique_ptr<KitTimer> settle = TimerSource::current().createTimer();
    settle->start(kUnfocusSettleMs, true);
    co_await qCoro(settle.get(), &KitTimer::timeout);
    if (const auto self = controller.lock()) {
        self->visibility_.setValue(false);
    }
}

}  // namespace qp
