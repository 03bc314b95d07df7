// The registered developer switches, with their values kept across launches in the settings store
// under "debug_kit.<id>", and the registered developer actions. One registry per process.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "debug_kit/debug_action.h"
#include "debug_kit/debug_switch.h"
#include "fluxon_component/async/observable.h"

namespace qp {

// Where the switch values are stored: the application's settings store.
struct DebugPreferences {
    std::function<std::optional<bool>(const QString& key)> read;
    std::function<QCoro::Task<bool>(QString key, bool value)> write;
};

class DebugRegistry {
  public:
    static DebugRegistry& instance();
    // Drops the instance (tests): the next use starts empty.
    static void resetInstance();

    // The stored key of a switch: "debug_kit." followed by its id.
    static QString storageKey(const QString& id);

    void setPreferences(DebugPreferences preferences);

    // Each switch in list order: put in place (a known id is replaced where it stands), then its value
    // set from the stored boolean (off when none is stored).
    QCoro::Task<void> registerSwitches(std::vector<DebugSwitch> switches);
    // Each action in list order: an action with the same id is dropped, the new one goes to the end.
    void registerActions(std::vector<DebugAction> actions);
    // Shows and stores a new value; an unregistered id or an unchanged value does nothing.
    QCoro::Task<void> set(QString id, bool value);

    // False for an id never registered.
    bool value(const QString& id) const;
    // The observable value of a registered switch; nullptr for an id never registered.
    Observable<bool>* observable(const QString& id) const;
    std::vector<DebugSwitch> switches() const;
    std::vector<DebugAction> actions() const { return actions_; }

  private:
    DebugRegistry() = default;

    std::vector<DebugSwitch> switches_;
    std::map<QString, std::unique_ptr<Observable<bool>>> values_;
    std::vector<DebugAction> actions_;
    DebugPreferences preferences_;
};

}  // namespace qp
