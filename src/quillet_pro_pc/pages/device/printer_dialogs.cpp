/*
 * Registers a builder under each of three dialog keys; the dialog widget and its link to the
 * printer bloc are made when a builder runs, not when it is installed.
 */
#include "quillet_pro_pc/pages/device/printer_dialogs.h"

#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/pages/device/printer_actions_dialog.h"
#include "quillet_pro_pc/pages/device/printer_setting_dialog.h"

namespace qp {

namespace {
// Goes through the navigator's current context on each call, so nothing here holds on to a bloc
// between dialogs.
PrinterBloc& appPrinterBloc() { return ContextBlocExt::printerBloc(AppNavigator::globalNavigatorKey.currentContext()); }
}  // namespace

void installPrinterDialogs() {
    AppNavigator::setDialogContent(AppDialog::printerActions, [](const DialogContext&, const PageContext&) {
        return new PrinterActionsDialog(appPrinterBloc());
    });
    AppNavigator::setDialogContent(AppDialog::printerSetting, [](const DialogContext&, const PageContext&) {
        return new PrinterSettingDialog(appPrinterBloc());
    });
    AppNavigator::setDialogContent(AppDialog::macSystemPrinterSetting, [](const DialogContext&, const PageContext&) {
        return new MacSystemPrinterSettingDialog(appPrinterBloc());
    });
}

}  // namespace qp
