/*
 * Fills the replaceable functions through which the navigator, the update dialog, the print
 * progress utility and AppBlocs reach pages and holders they do not build themselves. Registering
 * builds no page: the stored functions run later, when a page, dialog or holder is asked for, and
 * make it from the arguments of that call. Opening a label tab takes two of them: the opener only
 * posts an event with the record and its document, while the editor and its page come from the
 * label tab function. Registration has to come before the first use, since AppBlocs::printerBloc()
 * ends the program when it finds no maker.
 */
#include "quillet_pro_pc/app_pages.h"

#include <memory>

#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/pattern_data_ext.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/pages/about_us/about_us_dialog.h"
#include "quillet_pro_pc/pages/app_settings/app_settings_dialog.h"
#include "quillet_pro_pc/pages/common_use_size/common_use_size_page.h"
#include "quillet_pro_pc/pages/contact_us/contact_us_screen.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/edit_main/label_size_dialog/edit_canvas_info_widget.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/pages/feedback/feedback_screen.h"
#include "quillet_pro_pc/pages/main_tab/main_tab_screen.h"
#include "quillet_pro_pc/pages/pattern_screen/shared_pattern_base_page.h"
#include "quillet_pro_pc/pages/pattern_screen/shared_pattern_screen.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_dialog.h"
#include "quillet_pro_pc/pages/print_progress_dialog/print_progress_dialog.h"
#include "quillet_pro_pc/pages/version_update/version_update_dialog.h"
#include "quillet_pro_pc/printing/print_progress_util.h"
#include "quillet_pro_pc/printing/printer_bloc.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

// The functions stored here capture nothing, so they keep no window or page alive and can stay
// registered for the whole run.
void registerAppPages() {
    AppNavigator::dialogFrame() = &PDialog::openCustomDialog;
    AppNavigator::setDialogContent(
        AppDialog::aboutUs, [](const DialogContext& d, const PageContext& p) { return new AboutUsDialog(d, p); });
    AppNavigator::setDialogContent(AppDialog::appSettings, [](const DialogContext& d, const PageContext& p) {
        return new AppSettingsDialog(d, p);
    });
    // The edited size does not come back as a return value: the editor hands it to the callback,
    // which closes the dialog with it through pop(). The callback holds its own copy of the dialog
    // context because it runs long after this function has returned.
    AppNavigator::labelSizeEditor() = [](const DialogContext& dialog, std::optional<CanvasInfoData> row) -> QWidget* {
        return new EditCanvasInfoWidget(dialog.route(), std::move(row),
                                        [dialog](const CanvasInfoData& result) { dialog.pop(result); });
    };
    // Returns two functions that belong together: one builds the page, the other reads its result.
    // Both hold the same state object, so the result can still be read after the page widget is
    // gone.
    AppNavigator::commonUseSizePage() = [](CanvasInfoEnterType enterType) {
        // Made anew for each showing, so the choice of one showing never turns up in the next.
        auto state = std::make_shared<CommonUseSizePageState>();
        return AppNavigator::CommonUseSizeShowing{
            [state, enterType](const DialogContext& dialog, const PageContext&) -> QWidget* {
                return new CommonUseSizePage(dialog, enterType, state);
            },
            [state] { return state->result(); }};
    };
    // Builds the editor of one tab from a template record and, if there is one, its document; a
    // null document is allowed.
    AppNavigator::labelTabScreen() = [](EnterEditType enterType, const QString& tabID, const PatternData& patternData,
                                        const std::shared_ptr<const PatternModel>& patternModel) {
        CanvasArgItem argItem;
        argItem.enterType = enterType;
        argItem.patternData = patternData;
        if (patternModel) {
            // The document is shared and const, so the tab gets a PatternModel value of its own to
            // work on.
            argItem.patternModel = *patternModel;
        } else {
            // A tab opened without a document gets an empty label of the record's size.
            PatternCanvasInfoModel canvas;
            // Width and height are taken over unconverted: a record of 50 by 30 gives a canvas of
            // QSizeF(50, 30).
            canvas.size = QSizeF(patternData.width, patternData.height);
            argItem.patternModel = PatternModel::draw(canvas, {});
        }
        // The tab comes before its page because EditMainScreen is constructed on it. Both are
        // returned together, and the local pointer is moved out only after the page has been given
        // the tab.
        std::shared_ptr<LabelTab> tab = LabelTab::create(tabID, std::move(argItem));
        QWidget* page = new EditMainScreen(tab);
        return AppNavigator::LabelTabPage{std::move(tab), page};
    };
    // Only asks for a tab: the event carries the record and the document, and no editor is built
    // here. Where no MainTabBloc is found for the context, the call does nothing and the arguments
    // are dropped.
    AppNavigator::labelTabOpener() = [](QWidget* context, EnterEditType enterType, PatternData patternData,
                                        std::shared_ptr<const PatternModel> patternModel) {
        if (MainTabBloc* bloc = AppNavigator::mainTabBloc(context)) {
            bloc->add(MainTabCreateLabelTab{
                std::make_shared<AppTabLabelData>(enterType, std::move(patternData), std::move(patternModel))});
        }
    };
    // The record and the document are both derived from the one size, so they describe the same
    // label from the start. The document has no elements yet and is shared as const, the form in
    // which the tab opener takes it.
    AppNavigator::newLabelMaker() = [](const CanvasInfoData& size) {
        return AppNavigator::NewLabel{PatternDataInitExt::save(size),
                                      std::make_shared<const PatternModel>(
                                          PatternModel::draw(CanvasInfoModelArg::canvasInfoBaseModel(size), {}))};
    };
    // Exiting for an update closes the main tabs the way closing the window does, without asking.
    VersionUpdateDialog::exitApplication() = [](QWidget* context) {
        // A null context leaves the window null too, and then neither branch below runs: nothing
        // is closed.
        QWidget* window = context ? context->window() : nullptr;
        if (MainTabScreen* screen = window ? window->findChild<MainTabScreen*>() : nullptr) {
            screen->onWindowClose(false);
        } else if (window) {
            // A window that holds no MainTabScreen has no tabs to close first, so it gets an
            // ordinary close, which its close event handler can still refuse.
            window->close();
        }
    };
    using HomePage = AppNavigator::HomePage;
    // Each factory makes a new page per call, so the pages cost nothing until the Home screen asks
    // for them.
    AppNavigator::setHomePageFactory(HomePage::localLabels, [] { return new MineLocalPattern(); });
    AppNavigator::setHomePageFactory(HomePage::cloudLabels, [] { return new MineCloudPattern(); });
    AppNavigator::setHomePageFactory(HomePage::sharedLabels, [] { return new SharedPatternScreen(); });
    AppNavigator::setHomePageFactory(HomePage::feedback, [] { return new FeedbackScreen(); });
    AppNavigator::setHomePageFactory(HomePage::contactUs, [] { return new ContactUsScreen(); });
    AppNavigator::updateCheck() = &VersionUpdateAction::checkAndShow;
    AppNavigator::updateDownload() = [](QWidget* context, QString downloadUrl,
                                        std::function<void()> beforeClosePrompt) {
        // Adapts the slot's three arguments to the dialog's four: the service is fetched at the
        // time of each download, not once at registration.
        return VersionUpdateDialog::downloadAndPromptClose(
            context, std::move(downloadUrl), std::move(beforeClosePrompt), VersionUpdateAction::defaultService());
    };
    AppNavigator::printPreviewOpener() = [](QWidget* context, std::vector<std::shared_ptr<IpBaseItem>> items) {
        showPrintPreviewDialog(context, std::move(items));
    };
    // The runner is passed on as a plain pointer; this function neither owns nor deletes it.
    PrintProgressUtil::progressDialogContent() = [](PrintJobRunner* runner, const DialogContext& dialog) -> QWidget* {
        return new PrintProgressDialog(runner, dialog);
    };
    // Called by AppBlocs::printerBloc() on the first lookup, which stores the returned pointer. As
    // a child of the owner, the holder is deleted together with it.
    AppBlocs::printerBlocMaker() = [](AppBlocs& owner) {
        auto* printer = new PrinterBloc(&owner);
        // Toast states are shown as toasts.
        QObject::connect(printer, &PrinterBloc::stateChanged, &owner, [](const PrinterBlocState& state) {
            // States of any other kind pass through here without effect.
            if (state.kind == PrinterBlocState::Kind::toast) {
                KWSmartDialogUtils::showToast(state.message);
            }
        });
        // AppBlocs emits this signal itself for the other four holders but not for the printer's,
        // so the maker has to. By now the toast connection is in place, so a state change caused
        // by a receiver of the signal is already covered.
        emit owner.created(printer);
        return printer;
    };
}

}  // namespace qp
