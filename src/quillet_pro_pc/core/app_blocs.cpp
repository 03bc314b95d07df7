#include "quillet_pro_pc/core/app_blocs.h"

#include <QVariant>
#include <QWidget>

#include "quillet_pro_pc/core/localization/bloc/language_bloc.h"
#include "quillet_pro_pc/core/localization/language_service.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/pages/device/printer_bloc.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

namespace {
QPointer<AppBlocs>& globalSlot() {
    static QPointer<AppBlocs> blocs;
    return blocs;
}
constexpr const char* kProperty = "qp_app_blocs";
}  // namespace

AppBlocs::AppBlocs(QObject* parent) : QObject(parent) {}
AppBlocs::~AppBlocs() = default;

LanguageBloc& AppBlocs::languageBloc() {
    if (!language_) {
        language_ = new LanguageBloc(LanguageService::instance(), this);
        emit created(language_);
    }
    return *language_;
}

UnitBloc& AppBlocs::unitBloc() {
    if (!unit_) {
        unit_ = new UnitBloc(this);
        emit created(unit_);
    }
    return *unit_;
}

PrinterBloc& AppBlocs::printerBloc() {
    if (!printer_) {
        printer_ = new PrinterBloc(this);
        // Toast states are shown as toasts.
        connect(printer_, &PrinterBloc::stateChanged, this, [](const PrinterBlocState& state) {
            if (state.kind == PrinterBlocState::Kind::toast) {
                KWSmartDialogUtils::showToast(state.message);
            }
        });
        emit created(printer_);
    }
    return *printer_;
}

UserBloc& AppBlocs::userBloc() {
    if (!user_) {
        user_ = new UserBloc(this);
        emit created(user_);
    }
    return *user_;
}

MainTabBloc& AppBlocs::mainTabBloc() {
    if (!mainTab_) {
        mainTab_ = new MainTabBloc(this);
        emit created(mainTab_);
    }
    return *mainTab_;
}

AppBlocs* AppBlocs::of(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        const QVariant value = w->property(kProperty);
        if (value.isValid()) {
            if (auto* blocs = qobject_cast<AppBlocs*>(value.value<QObject*>())) {
                return blocs;
            }
        }
    }
    return global();
}

AppBlocs* AppBlocs::global() { return globalSlot(); }
void AppBlocs::setGlobal(AppBlocs* blocs) { globalSlot() = blocs; }

}  // namespace qp
