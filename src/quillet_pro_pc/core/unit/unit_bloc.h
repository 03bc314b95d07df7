// The application-wide display unit, loaded from the settings store and stored on every change.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <variant>

#include "quillet_pro_pc/core/unit/supported_unit.h"

namespace qp {

struct UnitInitialized {};
struct UnitChanged {
    SupportedUnit unit;
};
using UnitEvent = std::variant<UnitInitialized, UnitChanged>;

struct UnitState {
    enum class Kind { UnitInitial, UnitNormal };
    Kind kind = Kind::UnitInitial;
    SupportedUnit unit = SupportedUnit::mm;

    // Decimals used to show a length in this unit.
    int fractionDigits() const { return unit == SupportedUnit::inch ? 2 : 1; }
    bool operator==(const UnitState&) const = default;

    static UnitState initial(SupportedUnit u) { return {Kind::UnitInitial, u}; }
    static UnitState normal(SupportedUnit u) { return {Kind::UnitNormal, u}; }
};

class UnitBloc : public QObject {
    Q_OBJECT
  public:
    // Starts as UnitInitial(mm) and posts UnitInitialized to itself.
    explicit UnitBloc(QObject* parent = nullptr);

    const UnitState& state() const { return state_; }
    SupportedUnit currentUnit() const { return currentUnit_; }
    // Events are handled in the order they are added, after the caller returns to the event loop.
    void add(UnitEvent event);

  signals:
    void stateChanged(const qp::UnitState& state);

  private:
    void onUnitInitialized();
    QCoro::Task<void> onUnitChanged(SupportedUnit unit);
    void emitState(UnitState state);

    UnitState state_;
    SupportedUnit currentUnit_ = SupportedUnit::mm;
};

}  // namespace qp
