// DependencyContainer: the application's registry of shared controllers, keyed by type and tag.
//
//     struct TabState {
//         void onInit();                        // optional: runs right after registration
//         QCoro::Task<void> onClose();          // optional (may also return void): awaited on removal
//     };
//     auto& di = qp::DependencyContainer::instance();
//     auto state = di.putIfAbsent<TabState>(tabId, [] { return std::make_shared<TabState>(); });
//     auto same  = di.find<TabState>(tabId);    // nullptr when not registered
//     co_await di.remove<TabState>(tabId);      // unregisters at once, then awaits onClose
//
// Rules:
// - The key is the static type used at registration plus a tag (empty by default); look objects up
//   with the same type.
// - The container shares ownership: callers may keep the `shared_ptr` they got, which stays valid after
//   removal (the object is then closed). Objects must not have a QObject parent.
// - `put` of a key that is already registered keeps the registered object and returns it; the new one
//   is dropped without `onInit`.
// - `reset` forgets everything without running close steps (for tests).
// - UI thread only.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "fluxon_component/async/async_errors.h"

namespace qp {

class DependencyContainer {
  public:
    DependencyContainer();
    ~DependencyContainer();
    DependencyContainer(const DependencyContainer&) = delete;
    DependencyContainer& operator=(const DependencyContainer&) = delete;

    // The process-wide container.
    static DependencyContainer& instance();

    // Registers `object` under (T, tag) and runs its `onInit`; see the rules above for a taken key.
    template <typename T>
    std::shared_ptr<T> put(std::shared_ptr<T> object, const QString& tag = {}) {
        if (auto existing = find<T>(tag)) {
            return existing;
        }
        insertRaw(typeid(T), tag, Entry{object, &closeObject<T>});
        if constexpr (requires(T & t) { t.onInit(); }) {
            try {
                object->onInit();
            } catch (...) {
                takeRaw(typeid(T), tag);
                throw;
            }
        }
        return object;
    }

    // The object under (T, tag), created with `make()` (returning `std::shared_ptr<T>`) and registered
    // when there is none.
    template <typename T, typename Factory>
    std::shared_ptr<T> putIfAbsent(const QString& tag, Factory&& make) {
        if (auto existing = find<T>(tag)) {
            return existing;
        }
        return put<T>(std::forward<Factory>(make)(), tag);
    }

    // The object under (T, tag), or nullptr.
    template <typename T>
    std::shared_ptr<T> find(const QString& tag = {}) const {
        return std::static_pointer_cast<T>(findRaw(typeid(T), tag));
    }

    // The object under (T, tag); throws `MissingValueError` when there is none.
    template <typename T>
    std::shared_ptr<T> get(const QString& tag = {}) const {
        if (auto object = find<T>(tag)) {
            return object;
        }
        throw MissingValueError(std::string("Nothing registered for ") + typeid(T).name() + " tag \"" +
                                tag.toStdString() + "\"");
    }

    template <typename T>
    bool isRegistered(const QString& tag = {}) const {
        return findRaw(typeid(T), tag) != nullptr;
    }

    // Unregisters (T, tag) at once, then awaits the object's `onClose`. Yields false when nothing was
    // registered. A failing `onClose` passes its error on (the object stays unregistered).
    template <typename T>
    QCoro::Task<bool> remove(const QString& tag = {}) {
        std::optional<Entry> entry = takeRaw(typeid(T), tag);
        if (!entry) {
            co_return false;
        }
        co_await entry->close(entry->object);
        co_return true;
    }

    // Forgets every registration without closing anything (for tests).
    void reset();
    int size() const;

  private:
    struct Entry {
        std::shared_ptr<void> object;
        QCoro::Task<void> (*close)(std::shared_ptr<void>);
    };

    template <typename T>
    static QCoro::Task<void> closeObject(std::shared_ptr<void> raw) {
        auto object = std::static_pointer_cast<T>(raw);
        if constexpr (requires(T & t) {
                          { t.onClose() } -> std::same_as<QCoro::Task<void>>;
                      }) {
            co_await object->onClose();
        } else if constexpr (requires(T & t) { t.onClose(); }) {
            object->onClose();
        }
        co_return;
    }

    std::shared_ptr<void> findRaw(std::type_index type, const QString& tag) const;
    void insertRaw(std::type_index type, const QString& tag, Entry entry);
    std::optional<Entry> takeRaw(std::type_index type, const QString& tag);

    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace qp
