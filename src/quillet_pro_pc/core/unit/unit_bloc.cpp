/*
 * Keeps the current display unit by turning queued events into a settings read or write followed
 * by a state signal. The handlers change currentUnit_ first and emit the matching state last.
 */
#include "quillet_pro_pc/core/unit/unit_bloc.h"

#include <QMetaObject>
#include <QPointer>

#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"

namespace qp {

UnitBloc::UnitBloc(QObject* parent) : QObject(parent), state_(UnitState::initial(SupportedUnit::mm)) {
    add(UnitInitialized{});
}

void UnitBloc::add(UnitEvent event) {
    QMetaObject::invokeMethod(
        this,
        [this, event]() {
            if (std::holds_alternative<UnitInitialized>(event)) {
                onUnitInitialized();
            } else {
                onUnitChanged(std::get<UnitChanged>(event).unit);
            }
        },
        Qt::QueuedConnection);
}

void UnitBloc::onUnitInitialized() {
    currentUnit_ = AppSettingStorageService::getCurrentUnit();
    emitState(UnitState::normal(currentUnit_));
}

QCoro::Task<void> UnitBloc::onUnitChanged(SupportedUnit unit) {
    QPointer<UnitBloc> self(this);
    currentUnit_ = unit;
    co_await AppSettingStorageService::setCurrentUnit(unit);
    // The object may be deleted while the write is suspended, so members are touched again only
    // once this check has passed.
    if (!self) {
        co_return;
    }
    emitState(UnitState::normal(currentUnit_));
}

void UnitBloc::emitState(UnitState state) {
    state_ = state;
    emit stateChanged(state_);
}

}  // namespace qp
