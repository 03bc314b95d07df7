/*
 * Finds the display unit for a widget and keeps unit-dependent content current by running a
 * builder again on each state change of the unit bloc.
 */
#include "quillet_pro_pc/widgets/unit_aware.h"

#include <QVBoxLayout>

#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"

namespace qp {

SupportedUnit displayUnitOf(const QWidget* context) {
    AppBlocs* blocs = AppBlocs::of(context);
    return blocs && blocs->hasUnitBloc() ? blocs->unitBloc().currentUnit() : AppSettingStorageService::getCurrentUnit();
}

UnitAware::UnitAware(UnitBloc* bloc, std::function<QWidget*()> builder, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (bloc) {
        // With `this` as context the connection ends when the widget is destroyed.
        connect(bloc, &UnitBloc::stateChanged, this, [this] { rebuild(); });
    }
    rebuild();
}

void UnitAware::rebuild() {
    // Hiding takes the old content out of the layout's space at once, while deleteLater lets it
    // finish any event handler that led here.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    ++buildCount_;
    content_ = builder_ ? builder_() : nullptr;
    if (content_) {
        layout()->addWidget(content_);
    }
}

}  // namespace qp
