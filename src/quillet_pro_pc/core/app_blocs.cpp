/*
 * Creates the state holders on first lookup and finds the right set of them for a widget. Each
 * holder is a QObject child of its AppBlocs and ends with it. Widgets reach the set through of(),
 * which searches their ancestors before it falls back to the global one.
 */
#include "quillet_pro_pc/core/app_blocs.h"

#include <QVariant>
#include <QWidget>
#include <QtGlobal>

#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/core/localization/bloc/language_bloc.h"
#include "quillet_pro_pc/core/localization/language_service.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/core/user/user_bloc.h"

namespace qp {

namespace {
// The QPointer turns null when the AppBlocs is destroyed, so global() then returns null instead of
// a dangling pointer.
QPointer<AppBlocs>& globalSlot() {
    static QPointer<AppBlocs> blocs;
    return blocs;
}
// The widget that provides a set has to carry it in a dynamic property of exactly this name, or
// of() passes it by.
constexpr const char* kProperty = "qp_app_blocs";
struct PrinterBlocMakerHook : ContainerHook<PrinterBloc*(AppBlocs&)> {};
}  // namespace

AppBlocs::AppBlocs(QObject* parent) : QObject(parent) {}
AppBlocs::~AppBlocs() = default;

LanguageBloc& AppBlocs::languageBloc() {
    if (!language_) {
        language_ = new LanguageBloc(LanguageService::instance(), this);
        // Emitted after the pointer is stored, so a receiver that calls languageBloc() gets this
        // holder and not a second one.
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

AppBlocs::PrinterBlocMaker& AppBlocs::printerBlocMaker() { return containerHook<PrinterBlocMakerHook>(); }

PrinterBloc& AppBlocs::printerBloc() {
    if (!printer_) {
        // The local copy stays valid even if the registered maker is replaced during the call.
        const PrinterBlocMaker make = printerBlocMaker();
        if (!make) {
            qFatal("AppBlocs: no maker of the printer's holder is registered (registerAppPages)");
        }
        printer_ = make(*this);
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

// The nearest ancestor wins, starting with the widget itself. A property that holds something
// other than an AppBlocs is skipped and the search goes on upwards; a null context leads straight
// to the global set.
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
