// Event streams for the UI event loop: `Stream<T>` (one listener, events buffered until it listens) and
// `BroadcastStream<T>` (any number of listeners, events without a listener are dropped).
//
//     qp::Stream<int> progress;                       // a handle; copies share the same stream
//     progress.add(1);                                // buffered: nobody listens yet
//     auto sub = progress.listen(this, [](const int& p) { ... },     // `this` owns the callbacks:
//                                [](std::exception_ptr e) { ... },   // none run after it is destroyed
//                                [] { /* done */ });
//     progress.add(2);
//     progress.close();
//     sub.cancel();                                   // stops delivery at once
//
//     // inside a coroutine: pull events one by one
//     while (auto value = co_await stream.next()) { use(*value); }   // nullopt once done
//
// Rules shared by both kinds:
// - Events are delivered on a later turn of the event loop, in the order they were added, never from
//   inside `add` (so a producer is not re-entered by its listeners).
// - `close` ends the stream with a done event; adding after `close` throws `StateError`.
// - An error event without an error handler is written to the console.
// - A listener bound to a context object stops receiving events once that object is destroyed.
// - UI thread only.
#pragma once

#include <QDebug>
#include <QObject>
#include <QPointer>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fluxon_component/async/completer.h"

namespace qp {

// Handle of one listener: `cancel` stops its callbacks at once (also for events already queued).
class StreamSubscription {
  public:
    struct Control {
        virtual ~Control() = default;
        virtual void cancel() = 0;
        virtual bool isActive() const = 0;
    };

    StreamSubscription() = default;
    explicit StreamSubscription(std::shared_ptr<Control> control) : control_(std::move(control)) {}

    void cancel() {
        if (control_) {
            control_->cancel();
        }
    }
    // True until cancelled or until the done event (or a cancelling error) was delivered.
    bool isActive() const { return control_ && control_->isActive(); }

  private:
    std::shared_ptr<Control> control_;
};

template <typename T>
struct StreamHandlers {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
    bool cancelOnError = false;
};

namespace async_detail {

inline void reportUnhandledStreamError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Unhandled stream error:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Unhandled stream error of unknown type";
    }
}

template <typename T>
struct StreamEvent {
    enum class Kind { Data, Error, Done };
    Kind kind;
    std::optional<T> value;
    std::exception_ptr error;
};

// Binds listener state to an optional context object.
struct ListenerContext {
    bool bound = false;
    QPointer<QObject> context;
    bool alive() const { return !bound || !context.isNull(); }
};

template <typename T>
struct SingleStreamState : std::enable_shared_from_this<SingleStreamState<T>> {
    using Event = StreamEvent<T>;

    std::deque<Event> buffer;
    bool closed = false;    // close() was called
    bool listened = false;  // listen() or next() was used
    bool pulling = false;   // next() is the consumer
    bool finished = false;  // cancelled, or done delivered: nothing more goes out
    bool flushScheduled = false;
    StreamHandlers<T> handlers;
    ListenerContext context;
    std::deque<Completer<std::optional<T>>> pulls;

    void push(Event event) {
        if (closed) {
            throw StateError("Cannot add event after closing");
        }
        if (event.kind == Event::Kind::Done) {
            closed = true;
        }
        if (finished) {
            return;
        }
        buffer.push_back(std::move(event));
        dispatch();
    }

    void dispatch() {
        if (pulling) {
            servePulls();
        } else if (listened && !flushScheduled && !buffer.empty()) {
            flushScheduled = true;
            postToEventLoop([self = this->shared_from_this()] { self->flush(); });
        }
    }

    void finish() {
        finished = true;
        buffer.clear();
        handlers = {};
        while (!pulls.empty()) {
            auto pending = pulls.front();
            pulls.pop_front();
            pending.complete(std::nullopt);
        }
    }

    void flush() {
        flushScheduled = false;
        while (!finished && !buffer.empty()) {
            if (!context.alive()) {
                finish();
                return;
            }
            Event event = std::move(buffer.front());
            buffer.pop_front();
            switch (event.kind) {
                case Event::Kind::Data:
                    if (auto onData = handlers.onData) {
                        onData(*event.value);
                    }
                    break;
                case Event::Kind::Error: {
                    const bool stop = handlers.cancelOnError;
                    if (auto onError = handlers.onError) {
                        onError(event.error);
                    } else {
                        reportUnhandledStreamError(event.error);
                    }
                    if (stop) {
                        finish();
                    }
                    break;
                }
                case Event::Kind::Done: {
                    auto onDone = handlers.onDone;
                    finish();
                    if (onDone) {
                        onDone();
                    }
                    break;
                }
            }
        }
    }

    void servePulls() {
        while (!pulls.empty() && !buffer.empty()) {
            auto pending = pulls.front();
            pulls.pop_front();
            Event& event = buffer.front();
            switch (event.kind) {
                case Event::Kind::Data:
                    pending.complete(std::move(event.value));
                    buffer.pop_front();
                    break;
                case Event::Kind::Error:
                    pending.completeError(event.error);
                    buffer.pop_front();
                    break;
                case Event::Kind::Done:
                    pending.complete(std::nullopt);  // the done event stays: later pulls see it too
                    break;
            }
        }
    }
};

template <typename T>
struct SingleStreamControl : StreamSubscription::Control {
    std::weak_ptr<SingleStreamState<T>> state;
    explicit SingleStreamControl(std::weak_ptr<SingleStreamState<T>> s) : state(std::move(s)) {}
    void cancel() override {
        if (auto s = state.lock()) {
            s->finish();
        }
    }
    bool isActive() const override {
        auto s = state.lock();
        return s && !s->finished;
    }
};

}  // namespace async_detail

// A single-subscription stream. Events added before anyone listens are kept and delivered once a
// listener arrives. It has one consumer: either one `listen`, or `next`/`first` calls.
template <typename T>
class Stream {
    using State = async_detail::SingleStreamState<T>;
    using Event = async_detail::StreamEvent<T>;

  public:
    Stream() : state_(std::make_shared<State>()) {}

    // Producer side.
    void add(T value) { state_->push(Event{Event::Kind::Data, std::move(value), nullptr}); }
    void addError(std::exception_ptr error) { state_->push(Event{Event::Kind::Error, std::nullopt, error}); }
    template <typename E>
    requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) void addError(E&& error) {
        addError(std::make_exception_ptr(std::forward<E>(error)));
    }
    // Ends the stream; a second close does nothing.
    void close() {
        if (!state_->closed) {
            state_->push(Event{Event::Kind::Done, std::nullopt, nullptr});
        }
    }
    bool isClosed() const { return state_->closed; }
    bool hasListener() const { return state_->listened && !state_->finished; }

    // Consumer side. Throws `StateError` when the stream already has its consumer.
    StreamSubscription listen(StreamHandlers<T> handlers) { return listenWith(std::move(handlers), {}); }
    StreamSubscription listen(std::function<void(const T&)> onData,
                              std::function<void(std::exception_ptr)> onError = {}, std::function<void()> onDone = {},
                              bool cancelOnError = false) {
        return listenWith({std::move(onData), std::move(onError), std::move(onDone), cancelOnError}, {});
    }
    // As `listen`, bound to `context`: no callback runs once `context` is destroyed.
    StreamSubscription listen(QObject* context, std::function<void(const T&)> onData,
                              std::function<void(std::exception_ptr)> onError = {}, std::function<void()> onDone = {},
                              bool cancelOnError = false) {
        return listenWith({std::move(onData), std::move(onError), std::move(onDone), cancelOnError},
                          async_detail::ListenerContext{true, context});
    }

    // The next event: its value, its error (thrown), or nullopt once the stream is done or cancelled.
    // Calls may overlap; they are served in call order.
    QCoro::Task<std::optional<T>> next() {
        auto& s = *state_;
        if (s.listened && !s.pulling) {
            throw StateError("Stream has already been listened to");
        }
        s.listened = true;
        s.pulling = true;
        Completer<std::optional<T>> pending;
        if (s.finished) {
            pending.complete(std::nullopt);
        } else {
            s.pulls.push_back(pending);
            s.servePulls();
        }
        return pending.future();
    }

    // The first data event still to come; the stream is cancelled afterwards. Fails with the stream's
    // error, or with `StateError` ("No element") when the stream ends first.
    QCoro::Task<T> first() { return firstOf(next(), state_); }

  private:
    StreamSubscription listenWith(StreamHandlers<T> handlers, async_detail::ListenerContext context) {
        auto& s = *state_;
        if (s.listened) {
            throw StateError("Stream has already been listened to");
        }
        s.listened = true;
        s.handlers = std::move(handlers);
        s.context = context;
        auto control = std::make_shared<async_detail::SingleStreamControl<T>>(state_);
        if (context.bound && context.context) {
            QObject::connect(context.context, &QObject::destroyed, [control] { control->cancel(); });
        }
        s.dispatch();
        return StreamSubscription(control);
    }

    static QCoro::Task<T> firstOf(QCoro::Task<std::optional<T>> pending, std::shared_ptr<State> state) {
        std::optional<T> value;
        try {
            value = co_await pending;
        } catch (...) {
            state->finish();
            throw;
        }
        state->finish();
        if (!value) {
            throw StateError("No element");
        }
        co_return std::move(*value);
    }

    std::shared_ptr<State> state_;
};

namespace async_detail {

template <typename T>
struct BroadcastListener {
    StreamHandlers<T> handlers;
    ListenerContext context;
    bool active = true;

    bool usable() {
        if (active && !context.alive()) {
            stop();
        }
        return active;
    }
    void stop() {
        active = false;
        handlers = {};
    }
    void deliverData(const T& value) {
        if (usable()) {
            if (auto onData = handlers.onData) {
                onData(value);
            }
        }
    }
    void deliverError(std::exception_ptr error) {
        if (!usable()) {
            return;
        }
        const bool stopAfter = handlers.cancelOnError;
        if (auto onError = handlers.onError) {
            onError(error);
        } else {
            reportUnhandledStreamError(error);
        }
        if (stopAfter) {
            stop();
        }
    }
    void deliverDone() {
        if (usable()) {
            auto onDone = handlers.onDone;
            stop();
            if (onDone) {
                onDone();
            }
        }
    }
};

template <typename T>
struct BroadcastState {
    std::vector<std::shared_ptr<BroadcastListener<T>>> listeners;
    bool closed = false;

    std::vector<std::shared_ptr<BroadcastListener<T>>> activeListeners() {
        std::erase_if(listeners, [](const auto& l) { return !l->usable(); });
        return listeners;
    }
};

template <typename T>
struct BroadcastControl : StreamSubscription::Control {
    std::weak_ptr<BroadcastState<T>> state;
    std::weak_ptr<BroadcastListener<T>> listener;
    void cancel() override {
        if (auto l = listener.lock()) {
            l->stop();
        }
        if (auto s = state.lock()) {
            s->activeListeners();
        }
    }
    bool isActive() const override {
        auto l = listener.lock();
        return l && l->active;
    }
};

}  // namespace async_detail

// A stream with any number of listeners. Each event goes to the listeners present when it is added;
// with no listener it is dropped. Listening after `close` gives only the done event.
template <typename T>
class BroadcastStream {
    using State = async_detail::BroadcastState<T>;
    using Listener = async_detail::BroadcastListener<T>;

  public:
    BroadcastStream() : state_(std::make_shared<State>()) {}

    void add(T value) {
        ensureOpen();
        auto targets = state_->activeListeners();
        if (!targets.empty()) {
            postToEventLoop([targets = std::move(targets), value = std::move(value)] {
                for (const auto& l : targets) {
                    l->deliverData(value);
                }
            });
        }
    }
    void addError(std::exception_ptr error) {
        ensureOpen();
        auto targets = state_->activeListeners();
        if (!targets.empty()) {
            postToEventLoop([targets = std::move(targets), error] {
                for (const auto& l : targets) {
                    l->deliverError(error);
                }
            });
        }
    }
    template <typename E>
    requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) void addError(E&& error) {
        addError(std::make_exception_ptr(std::forward<E>(error)));
    }
    // Ends the stream for every listener; a second close does nothing.
    void close() {
        if (state_->closed) {
            return;
        }
        state_->closed = true;
        auto targets = state_->activeListeners();
        state_->listeners.clear();
        postToEventLoop([targets = std::move(targets)] {
            for (const auto& l : targets) {
                l->deliverDone();
            }
        });
    }
    bool isClosed() const { return state_->closed; }
    bool hasListener() const { return listenerCount() > 0; }
    int listenerCount() const { return static_cast<int>(state_->activeListeners().size()); }

    StreamSubscription listen(StreamHandlers<T> handlers) { return listenWith(std::move(handlers), {}); }
    StreamSubscription listen(std::function<void(const T&)> onData,
                              std::function<void(std::exception_ptr)> onError = {}, std::function<void()> onDone = {},
                              bool cancelOnError = false) {
        return listenWith({std::move(onData), std::move(onError), std::move(onDone), cancelOnError}, {});
    }
    StreamSubscription listen(QObject* context, std::function<void(const T&)> onData,
                              std::function<void(std::exception_ptr)> onError = {}, std::function<void()> onDone = {},
                              bool cancelOnError = false) {
        return listenWith({std::move(onData), std::move(onError), std::move(onDone), cancelOnError},
                          async_detail::ListenerContext{true, context});
    }

    // The next event added after this call: its value, its error (thrown), or nullopt when the stream
    // ends first.
    QCoro::Task<std::optional<T>> next() {
        Completer<std::optional<T>> pending;
        auto listener = std::make_shared<Listener>();
        std::weak_ptr<Listener> weak = listener;
        listener->handlers.onData = [pending, weak](const T& value) mutable {
            if (auto l = weak.lock()) {
                l->stop();
            }
            pending.complete(value);
        };
        listener->handlers.onError = [pending, weak](std::exception_ptr error) mutable {
            if (auto l = weak.lock()) {
                l->stop();
            }
            pending.completeError(error);
        };
        listener->handlers.onDone = [pending]() mutable { pending.complete(std::nullopt); };
        attach(listener);
        return pending.future();
    }

    // The next data event; fails with the stream's error, or with `StateError` ("No element") when the
    // stream ends first.
    QCoro::Task<T> first() { return firstOf(next()); }

  private:
    void ensureOpen() const {
        if (state_->closed) {
            throw StateError("Cannot add event after closing");
        }
    }

    void attach(const std::shared_ptr<Listener>& listener) {
        if (state_->closed) {
            postToEventLoop([listener] { listener->deliverDone(); });
        } else {
            state_->listeners.push_back(listener);
        }
    }

    StreamSubscription listenWith(StreamHandlers<T> handlers, async_detail::ListenerContext context) {
        auto listener = std::make_shared<Listener>();
        listener->handlers = std::move(handlers);
        listener->context = context;
        attach(listener);
        auto control = std::make_shared<async_detail::BroadcastControl<T>>();
        control->state = state_;
        control->listener = listener;
        if (context.bound && context.context) {
            QObject::connect(context.context, &QObject::destroyed, [control] { control->cancel(); });
        }
        return StreamSubscription(control);
    }

    static QCoro::Task<T> firstOf(QCoro::Task<std::optional<T>> pending) {
        std::optional<T> value = co_await pending;
        if (!value) {
            throw StateError("No element");
        }
        co_return std::move(*value);
    }

    std::shared_ptr<State> state_;
};

}  // namespace qp
