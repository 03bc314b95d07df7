/*
 * Opens dialogs and creates pages and label tabs by calling functions that other code registers
 * here. Apart from the root widget, registrations are reached through the DependencyContainer and
 * looked up when a request comes in, so they must be in place before it; a missing one leads to an
 * empty page, an empty result or no action. A table dialog takes its title and size from
 * dialogSpec() and its content from the installed builder or a fallback, then goes through
 * openInFrame() to the registered frame. The frame completes with a std::any, which the typed
 * openers turn into their own result type.
 */
#include "quillet_pro_pc/core/navigation/app_navigator.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/localization/language_service.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {

// The QPointer turns null when the root widget is destroyed, so currentContext() then gives null
// instead of a dangling pointer. The widget is not owned here, and resetting the
// DependencyContainer does not clear this slot.
QPointer<QWidget>& rootSlot() {
    static QPointer<QWidget> root;
    return root;
}

// The dialog contents the pages installed, kept in the DependencyContainer (its reset removes them).
struct DialogContents {
    // Keyed by the AppDialog value cast to int.
    QHash<int, DialogBuilder> map;
};
// The map is made on first use, and again on the first use after a container reset. The reference
// points into the container's object, so fetch it anew for each access instead of keeping it.
QHash<int, DialogBuilder>& contents() {
    return DependencyContainer::instance()
        .putIfAbsent<DialogContents>({}, [] { return std::make_shared<DialogContents>(); })
        ->map;
}

// containerHook() is given nothing but this type, so the type alone tells one hook from another.
// Each hook therefore needs its own struct, even where two signatures are the same.
struct HomeScreenFactoryHook : ContainerHook<QWidget*()> {};
AppNavigator::PageFactory& homeFactory() { return containerHook<HomeScreenFactoryHook>(); }

// The Home screen's pages the folders registered, kept in the DependencyContainer like the dialogs.
struct HomePageFactories {
    QHash<int, AppNavigator::PageFactory> map;
};
// Uses int(HomePage) as the key; registering a page a second time replaces its factory.
QHash<int, AppNavigator::PageFactory>& homePages() {
    return DependencyContainer::instance()
        .putIfAbsent<HomePageFactories>({}, [] { return std::make_shared<HomePageFactories>(); })
        ->map;
}

struct DialogFrameHook : ContainerHook<Completion<std::any>(QWidget*, DialogBuilder, CustomDialogOptions)> {};
struct UpdateCheckHook : ContainerHook<QCoro::Task<bool>(QWidget*, bool)> {};
struct UpdateDownloadHook : ContainerHook<QCoro::Task<void>(QWidget*, QString, std::function<void()>)> {};

struct LabelSizeEditorHook : ContainerHook<QWidget*(const DialogContext&, std::optional<CanvasInfoData>)> {};
struct CommonUseSizePageHook : ContainerHook<AppNavigator::CommonUseSizeShowing(CanvasInfoEnterType)> {};
struct LabelTabScreenHook : ContainerHook<AppNavigator::LabelTabPage(EnterEditType, const QString&, const PatternData&,
                                                                     const std::shared_ptr<const PatternModel>&)> {};
struct LabelTabOpenerHook
    : ContainerHook<void(QWidget*, EnterEditType, PatternData, std::shared_ptr<const PatternModel>)> {};
struct NewLabelMakerHook : ContainerHook<AppNavigator::NewLabel(const CanvasInfoData&)> {};
struct PrintPreviewOpenerHook : ContainerHook<void(QWidget*, std::vector<std::shared_ptr<IpBaseItem>>)> {};

QWidget* emptyPage() { return new QWidget(); }

// The label size editor closing its dialog with the finished row.
DialogBuilder labelSizeContent(std::optional<CanvasInfoData> row) {
    // Row and editor are captured by value because the frame runs the builder later. The editor is
    // the one registered when the builder is made; a later registration does not affect this
    // dialog.
    return
        [row, editor = AppNavigator::labelSizeEditor()](const DialogContext& dialog, const PageContext&) -> QWidget* {
            return editor ? editor(dialog, row) : emptyPage();
        };
}

struct CommonUseSizeContentHook
    : ContainerHook<QWidget*(const DialogContext&, const PageContext&, CanvasInfoEnterType)> {};
AppNavigator::CommonUseSizeBuilder& commonUseSizeContent() { return containerHook<CommonUseSizeContentHook>(); }

// The new label's size editor, unless a page installed other content for the dialog.
DialogBuilder builtInContent(AppDialog dialog) {
    // The empty builder returned for the other dialogs is the signal for openDialog() to fall back
    // to an empty page.
    return dialog == AppDialog::createCanvas ? labelSizeContent(std::nullopt) : DialogBuilder();
}

// What a dialog was closed with when it is a `T`; none for no value or a value of another type.
template <typename T>
std::optional<T> resultOf(const std::any& result) {
    // The pointer form of any_cast gives null on a mismatch instead of throwing. The type must be
    // exact: a dialog closed with a std::optional<CanvasInfoData> does not count as a
    // CanvasInfoData, so content has to close with the plain value.
    if (const T* typed = std::any_cast<T>(&result)) {
        return *typed;
    }
    return std::nullopt;
}

// A QCoro task starts running when it is called, so the dialog is requested at once and the task
// finishes when the dialog completes. Whatever the dialog was closed with is dropped.
QCoro::Task<void> openAndForget(QWidget* context, AppDialog dialog) {
    co_await AppNavigator::openDialog(context, dialog);
}

struct ImageEditorContentHook : ContainerHook<QWidget*(const DialogContext&, const PageContext&, ImageCropConfig)> {};
AppNavigator::ImageEditorBuilder& imageEditorContent() { return containerHook<ImageEditorContentHook>(); }

}  // namespace

GlobalNavigatorKey AppNavigator::globalNavigatorKey;
namespace {
struct UploadUserCanvasHook : ContainerHook<void(const CanvasInfoData&)> {};
}  // namespace

// This accessor and the ones below return references: assigning through them registers a function,
// and the methods further down read it. Those methods copy the function before testing and calling
// it, so a registration made during the call cannot destroy the function that is running.
std::function<void(const CanvasInfoData&)>& AppNavigator::uploadUserCanvas() {
    return containerHook<UploadUserCanvasHook>();
}
AppNavigator::LabelSizeEditor& AppNavigator::labelSizeEditor() { return containerHook<LabelSizeEditorHook>(); }
AppNavigator::CommonUseSizePage& AppNavigator::commonUseSizePage() { return containerHook<CommonUseSizePageHook>(); }
AppNavigator::LabelTabScreen& AppNavigator::labelTabScreen() { return containerHook<LabelTabScreenHook>(); }
AppNavigator::LabelTabOpener& AppNavigator::labelTabOpener() { return containerHook<LabelTabOpenerHook>(); }
AppNavigator::NewLabelMaker& AppNavigator::newLabelMaker() { return containerHook<NewLabelMakerHook>(); }
AppNavigator::PrintPreviewOpener& AppNavigator::printPreviewOpener() { return containerHook<PrintPreviewOpenerHook>(); }
AppNavigator::DialogFrame& AppNavigator::dialogFrame() { return containerHook<DialogFrameHook>(); }
AppNavigator::UpdateCheck& AppNavigator::updateCheck() { return containerHook<UpdateCheckHook>(); }
AppNavigator::UpdateDownload& AppNavigator::updateDownload() { return containerHook<UpdateDownloadHook>(); }

Completion<std::any> AppNavigator::openInFrame(QWidget* context, DialogBuilder builder, CustomDialogOptions options) {
    if (const DialogFrame frame = dialogFrame()) {
        return frame(context, std::move(builder), std::move(options));
    }
    AppLogger::warning(QStringLiteral("No dialog frame is registered; the dialog does not open"));
    Completion<std::any> none;
    // The completion has to be finished here, otherwise a caller awaiting it would never resume.
    // The empty value reads as "no result" in resultOf().
    none.complete(std::any());
    return none;
}

void AppNavigator::setHomePageFactory(HomePage page, PageFactory factory) {
    homePages().insert(int(page), std::move(factory));
}

// value() yields an empty factory for an unregistered page without adding an entry. Callers must
// be ready for null here, whereas createHomeScreen() has a fallback page.
QWidget* AppNavigator::createHomePage(HomePage page) {
    const PageFactory factory = homePages().value(int(page));
    return factory ? factory() : nullptr;
}

QCoro::Task<bool> AppNavigator::checkForUpdate(QWidget* context, bool manual) {
    // The local copy lives in the coroutine's frame until the awaited check ends. This matters
    // when the registered function is a lambda coroutine with captures: its captures live in the
    // function object, which must outlast the suspended call. downloadUpdate() does the same.
    if (const UpdateCheck check = updateCheck()) {
        co_return co_await check(context, manual);
    }
    co_return false;
}

QCoro::Task<void> AppNavigator::downloadUpdate(QWidget* context, QString downloadUrl,
                                               std::function<void()> beforeClosePrompt) {
    if (const UpdateDownload download = updateDownload()) {
        co_await download(context, std::move(downloadUrl), std::move(beforeClosePrompt));
    }
}

// Null before setRootContext() and after the root widget is gone, so an opener given a null
// context can still pass null on to the frame.
QWidget* GlobalNavigatorKey::currentContext() const { return rootSlot(); }
void AppNavigator::setRootContext(QWidget* root) { rootSlot() = root; }

// Fields left out keep the defaults of AppDialogSpec: 816 × 540 and closable by a click on the
// barrier. For example, editCanvasInfo sets only its title, and createCanvas alone turns barrier
// closing off. The switch has no default label, which lets compilers warn about a dialog added to
// the enum but not handled here.
AppDialogSpec AppNavigator::dialogSpec(AppDialog dialog) {
    switch (dialog) {
        case AppDialog::createCanvas:
            return {QStringLiteral("New Label"), {920, 600}, false};
        case AppDialog::editCanvasInfo:
            return {QStringLiteral("Edit")};
        case AppDialog::printPreview:
            return {QStringLiteral("Print Preview")};
        case AppDialog::printerActions:
            return {QStringLiteral("Printer"), {720, 520}};
        case AppDialog::printerSetting:
            return {QStringLiteral("Settings"), {720, 520}};
        case AppDialog::macSystemPrinterSetting:
            return {QStringLiteral("Settings"), {720, 560}};
        case AppDialog::commonUseSize:
            // showCommonUseSizeDialog() supplies the title of this dialog itself; only the size is
            // taken from here.
            return {std::nullopt};
        case AppDialog::imageEditor:
            return {QStringLiteral("Image Editor")};
        case AppDialog::shortcutsInfo:
            return {QStringLiteral("Shortcuts")};
        case AppDialog::aboutUs:
            return {QStringLiteral("About Us")};
        case AppDialog::appSettings:
            return {QStringLiteral("Settings")};
        case AppDialog::privacyPolicy:
        case AppDialog::userAgreement:
        case AppDialog::pdfTutorial:
            // With no title here, openDialog() leaves titleKey untouched unless its caller passes
            // a title.
            return {std::nullopt, {720, 520}};
    }
    return {};
}

void AppNavigator::setDialogContent(AppDialog dialog, DialogBuilder builder) {
    contents().insert(int(dialog), std::move(builder));
}

// Content is chosen in three steps: the installed builder, then the built-in one, then an empty
// page. For createCanvas with nothing installed the second step gives the size editor; for
// printerActions it gives nothing and the dialog opens empty.
Completion<std::any> AppNavigator::openDialog(QWidget* context, AppDialog dialog, std::optional<QString> title) {
    const AppDialogSpec recipe = dialogSpec(dialog);
    CustomDialogOptions options;
    options.dialogWidth = recipe.size.width();
    options.dialogHeight = recipe.size.height();
    options.barrierDismissible = recipe.barrierDismissible;
    // A title passed by the caller wins over the table's, even when it is an empty string.
    if (const auto shown = title ? title : recipe.title) {
        options.titleKey = *shown;
    }
    // value() returns an empty builder for a dialog without an entry, which the next test catches.
    DialogBuilder builder = contents().value(int(dialog));
    if (!builder) {
        builder = builtInContent(dialog);
    }
    if (!builder) {
        builder = [](const DialogContext&, const PageContext&) { return emptyPage(); };
    }
    return openInFrame(context ? context : globalNavigatorKey.currentContext(), std::move(builder), options);
}

QCoro::Task<void> AppNavigator::showCreateCanvasDialog(QWidget* context) {
    // One "New Label" dialog at a time, however it is asked for (button, shortcut, "+").
    static bool open = false;
    // Nothing suspends between this test and setting the flag, so a second request on the same
    // thread cannot slip in between.
    if (open) {
        co_return;
    }
    open = true;
    // The dialog can stay open for a long time, and the widget that asked for it may be destroyed
    // meanwhile. The QPointer shows that after the await, where the raw pointer would dangle.
    QPointer<QWidget> ctx(context);
    auto opening = openDialog(context, AppDialog::createCanvas);
    const std::any result = co_await std::move(opening);
    // Cleared before the checks below, so a cancelled dialog also lets the next request through.
    // An early return placed above this line would block "New Label" for the rest of the run.
    open = false;
    const auto canvasInfo = resultOf<CanvasInfoData>(result);
    if (!canvasInfo || !ctx) {
        co_return;
    }
    // A new template row (nothing stored yet) and an empty label of the chosen size.
    if (const NewLabelMaker make = newLabelMaker()) {
        // The maker only reads the size, which the upload below still needs; the row and the
        // document are moved on into the tab.
        NewLabel label = make(*canvasInfo);
        createAndChangeToLabelTabScreen(ctx, EnterEditType::create, std::move(label.row), std::move(label.document));
    }
    // A size that already has a cloudId is not uploaded. This step does not depend on the label
    // maker: with an upload function set, it runs even when no tab was opened.
    if (const auto upload = uploadUserCanvas(); canvasInfo->cloudId.isEmpty() && upload) {
        upload(*canvasInfo);
    }
}

QCoro::Task<std::optional<CanvasInfoData>> AppNavigator::showEditCanvasInfoDialog(QWidget* context,
                                                                                  CanvasInfoData canvasInfo) {
    // The size editor gets the row to edit (unless a page installed its own content).
    if (!contents().contains(int(AppDialog::editCanvasInfo))) {
        // The options are filled in here just as openDialog() does it, because openDialog() has no
        // parameter for the row and its built-in content for this dialog is empty.
        const AppDialogSpec recipe = dialogSpec(AppDialog::editCanvasInfo);
        CustomDialogOptions options;
        options.dialogWidth = recipe.size.width();
        options.dialogHeight = recipe.size.height();
        options.barrierDismissible = recipe.barrierDismissible;
        // Relies on dialogSpec() giving editCanvasInfo a title; dereferencing an empty optional
        // would be undefined behaviour.
        options.titleKey = *recipe.title;
        auto opening = openInFrame(context ? context : globalNavigatorKey.currentContext(),
                                   labelSizeContent(std::move(canvasInfo)), options);
        co_return resultOf<CanvasInfoData>(co_await std::move(opening));
    }
    // Installed content is a plain DialogBuilder, so this path does not hand it canvasInfo.
    const std::any result = co_await openDialog(context, AppDialog::editCanvasInfo);
    co_return resultOf<CanvasInfoData>(result);
}

void AppNavigator::setCommonUseSizeContent(CommonUseSizeBuilder builder) {
    commonUseSizeContent() = std::move(builder);
}

QCoro::Task<void> AppNavigator::showPrintPreviewDialog(QWidget* c) { return openAndForget(c, AppDialog::printPreview); }
// Unlike the overload above, this one uses neither dialogSpec() nor the content map: the
// registered opener does all the work, and without one the call does nothing.
void AppNavigator::showPrintPreviewDialog(QWidget* c, std::vector<std::shared_ptr<IpBaseItem>> items) {
    if (const PrintPreviewOpener open = printPreviewOpener()) {
        open(c, std::move(items));
    }
}
QCoro::Task<void> AppNavigator::showPrinterActionsDialog(QWidget* c) {
    return openAndForget(c, AppDialog::printerActions);
}
QCoro::Task<void> AppNavigator::showPrinterSettingDialog(QWidget* c) {
    return openAndForget(c, AppDialog::printerSetting);
}
QCoro::Task<void> AppNavigator::showMacSystemPrinterSettingDialog(QWidget* c) {
    return openAndForget(c, AppDialog::macSystemPrinterSetting);
}
QCoro::Task<void> AppNavigator::pdfTutorialDialog(QWidget* c) { return openAndForget(c, AppDialog::pdfTutorial); }

QCoro::Task<void> AppNavigator::showShortcutsInfoDialog(QWidget* c) {
    return openAndForget(c, AppDialog::shortcutsInfo);
}
// An empty list still counts as a list and gives a value; only a missing one gives none, and a
// selection that came without a list is then dropped too. The `changed` flag is not passed on.
QCoro::Task<std::optional<AppNavigator::CommonUseSizes>> AppNavigator::chooseCommonUseSizes(
    QWidget* context, CanvasInfoEnterType enterType) {
    auto asking = showCommonUseSizeDialog(context, enterType, false);
    CommonUseSizePageSelectResult result = co_await std::move(asking);
    if (!result.mySizes) {
        co_return std::nullopt;
    }
    co_return CommonUseSizes{std::move(*result.mySizes), std::move(result.selectedCanvasInfo)};
}

QCoro::Task<CommonUseSizePageSelectResult> AppNavigator::showCommonUseSizeDialog(QWidget* context,
                                                                                 CanvasInfoEnterType enterType,
                                                                                 bool barrierDismissible) {
    // The page's state outlives the page, so a close by the barrier still yields its result.
    const CommonUseSizePage page = commonUseSizePage();
    // The page is called before the dialog opens and returns two functions, one that makes the
    // content and one that reports the result afterwards. Both belong to the same showing, so call
    // the page once per dialog.
    CommonUseSizeShowing showing = page ? page(enterType) : CommonUseSizeShowing{};
    CustomDialogOptions options;
    const AppDialogSpec recipe = dialogSpec(AppDialog::commonUseSize);
    options.dialogWidth = recipe.size.width();
    options.dialogHeight = recipe.size.height();
    // Comes from the caller and not from the table, so that chooseCommonUseSizes() can turn
    // barrier closing off.
    options.barrierDismissible = barrierDismissible;
    options.titleKey = trKey(QStringLiteral("Common Size"));
    // Content set through setCommonUseSizeContent() takes precedence over the registered page.
    // Both are captured by value, so the builder does not depend on this coroutine's locals.
    auto opening = openInFrame(
        context ? context : globalNavigatorKey.currentContext(),
        [enterType, content = commonUseSizeContent(), page = showing.content](const DialogContext& dialog,
                                                                              const PageContext& context) -> QWidget* {
            if (content) {
                return content(dialog, context, enterType);
            }
            return page ? page(dialog, context) : emptyPage();
        },
        options);
    const std::any result = co_await std::move(opening);
    if (const auto* picked = std::any_cast<CommonUseSizePageSelectResult>(&result)) {
        co_return *picked;
    }
    // Reached when the dialog closed without a CommonUseSizePageSelectResult, for example by a
    // click on the barrier. `showing` has stayed alive in this coroutine's frame, so the page's
    // state can still be asked; without a page the result has no selection and no list.
    co_return showing.result ? showing.result() : CommonUseSizePageSelectResult{};
}

QCoro::Task<void> AppNavigator::showAboutUsDialog(QWidget* c) { return openAndForget(c, AppDialog::aboutUs); }
QCoro::Task<void> AppNavigator::showAppSettingsDialog(QWidget* c) { return openAndForget(c, AppDialog::appSettings); }
QCoro::Task<void> AppNavigator::showPrivacyPolicyDialog(QWidget* c) {
    return openAndForget(c, AppDialog::privacyPolicy);
}
QCoro::Task<void> AppNavigator::showUserAgreementDialog(QWidget* c) {
    return openAndForget(c, AppDialog::userAgreement);
}

// The base path must come without an extension: if languageTag() gives "en", a base ending in
// "privacy" ends in "privacy_en.html". The language is read on each call, so an address fetched
// after a language change follows it.
static QString languagePage(const QString& base) {
    return base + QLatin1Char('_') +
           SupportedLanguageExt::languageTag(LanguageService::instance().currentLanguageOrDefault()) +
           QStringLiteral(".html");
}

QString AppNavigator::privacyPolicyUrl() { return languagePage(ServerConfig::privacyPolicyPath()); }
QString AppNavigator::userAgreementUrl() { return languagePage(ServerConfig::serviceAgreementPath()); }

void AppNavigator::createAndChangeToLabelTabScreen(QWidget* context, EnterEditType enterType, PatternData patternData,
                                                   std::shared_ptr<const PatternModel> patternModel) {
    if (const LabelTabOpener open = labelTabOpener()) {
        open(context, enterType, std::move(patternData), std::move(patternModel));
    }
}

AppNavigator::LabelTabPage AppNavigator::createEditMainScreen(EnterEditType enterType, const QString& tabID,
                                                              const PatternData& patternData,
                                                              const std::shared_ptr<const PatternModel>& patternModel) {
    const LabelTabScreen screen = labelTabScreen();
    // Callers must expect a null tab beside a valid page when no editor is registered. The
    // fallback page has no parent, so whoever receives it has to take it over.
    return screen ? screen(enterType, tabID, patternData, patternModel) : LabelTabPage{nullptr, emptyPage()};
}

void AppNavigator::setImageEditorContent(ImageEditorBuilder builder) { imageEditorContent() = std::move(builder); }

QCoro::Task<std::optional<CropImageResult>> AppNavigator::showImageEditorDialogToResult(
    QWidget* context, QByteArray image, bool fixedCircleMask, std::optional<double> fixedRatio, bool isShowApplyAll,
    std::optional<QString> title) {
    return openImageEditor(context, std::move(image), fixedCircleMask, fixedRatio, isShowApplyAll, std::move(title),
                           false);
}

// Common path of both public image editor calls, which differ in colourInBytes and in how much of
// the result they return.
QCoro::Task<std::optional<CropImageResult>> AppNavigator::openImageEditor(
    QWidget* context, QByteArray image, bool fixedCircleMask, std::optional<double> fixedRatio, bool isShowApplyAll,
    std::optional<QString> title, bool colourInBytes) {
    const AppDialogSpec recipe = dialogSpec(AppDialog::imageEditor);
    CustomDialogOptions options;
    options.dialogWidth = recipe.size.width();
    options.dialogHeight = recipe.size.height();
    options.barrierDismissible = recipe.barrierDismissible;
    options.titleKey = title ? *title : *recipe.title;
    ImageEditorBuilder content = imageEditorContent();
    // The builder is handed to the frame, so it captures by value. QByteArray is implicitly
    // shared, which means these copies do not duplicate the picture's bytes.
    auto builder = [content, image, fixedCircleMask, fixedRatio, isShowApplyAll, colourInBytes](
                       const DialogContext& dialog, const PageContext& page) -> QWidget* {
        ImageCropConfig config;
        config.imageBytes = image;
        // The route belongs to the opened dialog and is known only when the frame calls the
        // builder, which is why the configuration is put together in here and not before opening.
        config.dialogContext = dialog.route();
        config.fixedRatio = fixedRatio;
        config.fixedCircleMask = fixedCircleMask;
        config.isShowApplyAll = isShowApplyAll;
        config.colourInBytes = colourInBytes;
        return content ? content(dialog, page, std::move(config)) : new QWidget();
    };
    auto opening = openInFrame(context ? context : globalNavigatorKey.currentContext(), std::move(builder), options);
    co_return resultOf<CropImageResult>(co_await std::move(opening));
}

QCoro::Task<std::optional<QByteArray>> AppNavigator::showImageEditorDialog(QWidget* context, QByteArray image,
                                                                           bool fixedCircleMask,
                                                                           std::optional<double> fixedRatio) {
    // Only the bytes leave this method, so it asks for bytes that already carry the colour
    // adjustments. showImageEditorDialogToResult() passes false and returns the whole
    // CropImageResult instead.
    auto editing = openImageEditor(context, std::move(image), fixedCircleMask, fixedRatio, false, std::nullopt, true);
    const std::optional<CropImageResult> result = co_await std::move(editing);
    if (!result) {
        co_return std::nullopt;
    }
    co_return result->bytes;
}

QWidget* AppNavigator::createHomeScreen() {
    if (homeFactory()) {
        return homeFactory()();
    }
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("HomeScreen"));
    return page;
}

// Setting an empty factory brings back the plain fallback page of createHomeScreen().
void AppNavigator::setHomeScreenFactory(PageFactory factory) { homeFactory() = std::move(factory); }

// Gives null when AppBlocs::of() finds nothing for the context, so test the result before use. The
// caller does not own the returned object.
MainTabBloc* AppNavigator::mainTabBloc(QWidget* context) {
    AppBlocs* blocs = AppBlocs::of(context ? context : globalNavigatorKey.currentContext());
    return blocs ? &blocs->mainTabBloc() : nullptr;
}

}  // namespace qp
