#include "quillet_pro_pc/my_app.h"

#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>

#include "fluxon_module/canvas/keyboard_visibility.h"
#include "norvo_printer/connector/bluetooth_connectors.h"
#include "norvo_printer/connector/dormant_connectors.h"
#include "norvo_printer/connector/network_connectors.h"
#include "quillet_pro_pc/app_pages.h"
#include "quillet_pro_pc/config/app_config.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/app_service_manager.h"
#include "quillet_pro_pc/core/app_window.h"
#include "quillet_pro_pc/core/global_callbacks.h"
#include "quillet_pro_pc/core/localization/bloc/language_bloc.h"
#include "quillet_pro_pc/core/localization/language_builder.h"
#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/core/network/api_service_callback_util.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/debug/app_debug_tools.h"
#include "quillet_pro_pc/debug/template_compat/pc_template_compat_config.h"
#include "quillet_pro_pc/l10n/generated/app_localizations.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/accounts/account_page_util.h"
#include "quillet_pro_pc/pages/accounts/agreement_webview.h"
#include "quillet_pro_pc/pages/device/printer_dialogs.h"
#include "quillet_pro_pc/pages/home_screen/home_screen.h"
#include "quillet_pro_pc/pages/home_screen/shortcuts_info_sheet.h"
#include "quillet_pro_pc/pages/image/pdf_screen.h"
#include "quillet_pro_pc/pages/image/picture_screen.h"
#include "quillet_pro_pc/pages/image_editor/image_editor_widget.h"
#include "quillet_pro_pc/pages/main_tab/main_tab_screen.h"
#include "quillet_pro_pc/pages/pattern_screen/shared_pattern_base_page.h"
#include "quillet_pro_pc/render/capture/canvas_to_image_widget.h"
#include "quillet_pro_pc/services/apis/account_services.h"
#include "quillet_pro_pc/services/apis/record_services.h"
#include "quillet_pro_pc/services/platform/app_messenger.h"
#include "quillet_pro_pc/widgets/form/form_file_selector.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/focus/focus_actions.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {
namespace {
QCoro::Task<void> offerLabelTabs(QPointer<MainTabScreen> tabs) {
    if (tabs) {
        co_await tabs->offerLabelTabsToSave(true);
    }
}
}  // namespace

MainScreen::MainScreen(AppBlocs* blocs, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabScreen_ = new MainTabScreen(blocs);
    listener_ = new MainTabShortcutsListener(&blocs->mainTabBloc(), tabScreen_, this);
    layout->addWidget(listener_);
}

MyApp::MyApp(AppWindow* window)
    : QWidget(window), window_(window), directionBefore_(QGuiApplication::layoutDirection()) {
    setObjectName(QStringLiteral("MyApp"));
    blocs_ = new AppBlocs(this);
    window->setProperty("qp_app_blocs", QVariant::fromValue<QObject*>(blocs_));
    AppBlocs::setGlobal(blocs_);
    AppNavigator::setRootContext(this);
    registerAppPages();
    ShortcutsInfoSheet::registerDialog();
    AgreementWebview::registerDialogs();
    // The Home tab shows the home screen; closed label tabs and user changes reload the template lists.
    AppNavigator::setHomeScreenFactory([] { return new HomeScreen(); });
    HomeScreen::pictureScreenFactory() = [] { return new PictureScreen(); };
    HomeScreen::pdfScreenFactory() = [] { return new PdfScreen(); };
    AppNavigator::setImageEditorContent(&ImageEditorWidget::build);
    LabelTabEditorLink::onListsRefresh() = &SharedPatternRefreshNotifier::notifyRefresh;
    MainTabScreen::sharedPatternRefreshToFirstPage() = &SharedPatternRefreshToFirstPageNotifier::notify;
    TranslationScope::setRootViewMounted(true);
    // A 401 from the server ends the session of the root's user holder.
    QPointer<AppBlocs> blocs = blocs_;
    UserTokenExpiredSink::setHandler([blocs](const UserTokenExpired& event) {
        if (blocs) {
            blocs->userBloc().add(event);
        }
    });

    // The login dialog opens at start when nobody is logged in; the side bar's log-in tip opens it too,
    // or the account's dialog for a logged-in user.
    MainTabScreen::showLoginDialog() = [](QWidget* context) { AccountPageUtil::showLoginDialog(context); };
    LoginTipWidget::showLoginDialog() = [](QWidget* context) { AccountPageUtil::showLoginDialog(context); };
    LoginTipWidget::showAccountInfoDialog() = [](QWidget* context) { AccountPageUtil::showAccountInfoDialog(context); };

    // Language first among the holders: the root follows every language state.
    LanguageBloc& language = blocs_->languageBloc();
    LanguageBuilder::applyLanguage(language.state().currentLanguage);
    connect(&language, &LanguageBloc::stateChanged, this,
            [](const LanguageState& state) { LanguageBuilder::applyLanguage(state.currentLanguage); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mainScreen_ = new MainScreen(blocs_, this);
    layout->addWidget(mainScreen_);
    window->setContent(this);
    mainScreen_->tabScreen()->attachWindow(window);
    // An expiring session first offers the label tabs with unsaved changes to the save flow, while
    // the user's database is still current.
    UserBloc::beforeExpiredLogout() = [tabs = QPointer<MainTabScreen>(mainScreen_->tabScreen())] {
        return offerLabelTabs(tabs);
    };

    RootNavigator::instance().setHost(window);
    // A hidden on-screen keyboard and a closing label tab take the keyboard focus away.
    KeyboardVisibilityStateShare::setUnfocusAction(&FocusActions::unfocus);
    KWSmartDialogUtils::builder()(window, window);
    ApiServiceCallbackUtil::setErrorToastPresenter([](const QString& text) { AppToast::error(text); });
    window->setWindowTitle(
        lookupAppLocalizations(SupportedLanguageExt::locale(language.state().currentLanguage)).appName());
}

MyApp::~MyApp() {
    UserTokenExpiredSink::setHandler({});
    UserBloc::beforeExpiredLogout() = nullptr;
    MainTabScreen::showLoginDialog() = nullptr;
    LoginTipWidget::showLoginDialog() = nullptr;
    LoginTipWidget::showAccountInfoDialog() = nullptr;
    LanguageBuilder::applyQtControlTexts(SupportedLanguage::english);
    QLocale::setDefault(localeBefore_);
    QGuiApplication::setLayoutDirection(directionBefore_);
    if (AppBlocs::global() == blocs_) {
        AppBlocs::setGlobal(nullptr);
    }
}

void MyApp::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && window_ && blocs_) {
        window_->setWindowTitle(
            lookupAppLocalizations(SupportedLanguageExt::locale(blocs_->languageBloc().state().currentLanguage))
                .appName());
    }
    QWidget::changeEvent(event);
}

namespace {
// The device-information task's server call: a successful answer of the device-log upload.
QCoro::Task<bool> uploadDeviceLogToServer() {
    ServerLogService service;
    auto uploading = service.uploadDeviceLog();
    const std::optional<ApiResponse<Json>> answer = co_await std::move(uploading);
    co_return answer && answer->success;
}

// The new-account check's server call: none when the answer carries no result.
QCoro::Task<std::optional<bool>> askServerIsNewAccount(QString) {
    AccountService service;
    const ApiResponse<JudgeNewAccountResult> answer = co_await service.judgeNewAccount();
    if (!answer.success || !answer.data) {
        co_return std::nullopt;
    }
    co_return answer.data->isNew;
}
}  // namespace

QCoro::Task<MyApp*> appMain() {
    // Installed before the network listener can start the device-information task.
    GlobalCallbacks::uploadDeviceLog() = &uploadDeviceLogToServer;
    GlobalCallbacks::askIsNewAccount() = &askServerIsNewAccount;
    AppTheme::apply();
    // The developers' server-environment switch, before anything reads settings or data: a switch
    // chosen in the last run wipes the local data now. Release builds keep the compiled server.
    DebugEnvSwitch::configure(AppDebugTools::envSwitchConfig());
    auto switching = DebugEnvSwitch::processAtStartup();
    co_await std::move(switching);
    co_await AppServiceManager::instance().initialize();
    // The template-compatibility lab's configuration, once the version and device id are known and
    // before the debug panel's actions are registered.
    PcTemplateCompatConfig::apply();
    // The printer SDK starts later (from the printer state holder); its network and Bluetooth
    // transports must be in the connector registry by then. The connectors that never run on Linux
    // are made idle beside them; the BLE-module bridges would talk over the application's channels.
    installNetworkConnectors();
    installBluetoothConnectors();
    installDormantConnectors(&appMessenger());
    installPrinterDialogs();
    // Print pages the capture makes are kept for developers when their switch is on.
    CanvasToImageWidget::debugImageSaver() = [](QByteArray png, QString name) -> QCoro::Task<void> {
        auto saving = CanvasDebugImageSaver::saveIfEnabled(std::move(png), std::move(name));
        co_await std::move(saving);
    };
    // The form kit's picture boxes pick through the application's picker.
    FormFileSelector::setImagePicker([]() -> QCoro::Task<std::optional<PickedImage>> {
        auto picking = PcImagePickerUtil::pickSingleImage(nullptr);
        const auto picked = co_await std::move(picking);
        if (!picked) {
            co_return std::nullopt;
        }
        co_return PickedImage{picked->first.fileBytes, picked->second.path};
    });
    auto registering = AppDebugTools::registerDebugTools();
    co_await std::move(registering);
    co_return new MyApp(WindowManager::instance().window());
}

}  // namespace qp
