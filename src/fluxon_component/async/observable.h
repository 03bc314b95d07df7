// Observable<T>: a value that tells its watchers when it changes.
//
//     qp::Observable<int> count{0};
//     count.listen(widget, [widget](const int& n) { widget->setText(QString::number(n)); });
//     count.setValue(1);          // listeners run now (synchronously)
//     count.setValue(1);          // equal value: nobody is notified
//     QObject::connect(&count, &qp::ObservableBase::changed, widget, &Widget::refresh);
//
// Listeners run synchronously inside `setValue`/`update`/`refresh`, in the order they were added.
// A listener bound to a context object is disconnected when that object is destroyed.
#pragma once

#include <QObject>
#include <concepts>
#include <utility>

namespace qp {

// The non-template part of every observable: its change signal.
class ObservableBase : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    // Emitted after the value changed (or `refresh` was called).
    void changed();
};

template <typename T>
class Observable : public ObservableBase {
  public:
    explicit Observable(T initial = T{}, QObject* parent = nullptr)
        : ObservableBase(parent), value_(std::move(initial)) {}

    const T& value() const { return value_; }
    const T& operator()() const { return value_; }

    // Stores `value` and notifies, unless it equals the current value (types without `==` always
    // notify). Returns whether listeners were notified.
    bool setValue(T value) {
        if constexpr (std::equality_comparable<T>) {
            if (value == value_) {
                return false;
            }
        }
        value_ = std::move(value);
        emit changed();
        return true;
    }

    // Changes the value in place with `mutate(T&)` and always notifies.
    template <typename F>
    void update(F&& mutate) {
        std::forward<F>(mutate)(value_);
        emit changed();
    }

    // Notifies without a change.
    void refresh() { emit changed(); }

    // Calls `fn(value)` after every change while `context` lives.
    template <typename F>
    QMetaObject::Connection listen(QObject* context, F fn) {
        return QObject::connect(this, &ObservableBase::changed, context, [this, fn = std::move(fn)] { fn(value_); });
    }
    // Calls `fn(value)` after every change while this observable lives; disconnect with the result.
    template <typename F>
    QMetaObject::Connection listen(F fn) {
        return listen(this, std::move(fn));
    }

  private:
    T value_;
};

}  // namespace qp
