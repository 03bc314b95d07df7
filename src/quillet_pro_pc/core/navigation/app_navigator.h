// The one place that opens the application's dialogs (each with its fixed title and size) and its
// label tabs. Dialog contents and screens belong to their own pages, and the frame dialogs open in to
// the application's widgets: each registers itself here at start-up (registerAppPages), so this
// folder includes no page and no widget.
#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data_bridge/models/image_edit_module/image_crop_state.h"
#include "norvo_picture/models/image_edit_module/crop_transform_template.h"
#include "quillet_pro_pc/core/canvas_info_enter_type.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"
#include "quillet_pro_pc/core/database/pattern_data.h"
#include "quillet_pro_pc/core/enter_edit_type.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"

class QWidget;

namespace qp {

class IpBaseItem;
class LabelTab;
class MainTabBloc;
class PatternModel;

// What the common label sizes page gives back.
struct CommonUseSizePageSelectResult {
    std::optional<CanvasInfoData> selectedCanvasInfo;
    bool changed = false;
    // The own sizes as last loaded, with this page's renames and deletions; none when never loaded.
    std::optional<QList<CanvasInfoData>> mySizes;
};

enum class AppDialog {
    createCanvas,
    editCanvasInfo,
    printPreview,
    printerActions,
    printerSetting,
    macSystemPrinterSetting,
    commonUseSize,
    imageEditor,
    shortcutsInfo,
    aboutUs,
    appSettings,
    privacyPolicy,
    userAgreement,
    pdfTutorial,
};

struct AppDialogSpec {
    std::optional<QString> title;  // source text, translated when shown
    QSizeF size{816, 540};
    bool barrierDismissible = true;
};

// The context of the application's top-level navigator: what code outside the view tree uses.
class GlobalNavigatorKey {
  public:
    QWidget* currentContext() const;
};

class AppNavigator {
  public:
    static GlobalNavigatorKey globalNavigatorKey;
    static void setRootContext(QWidget* root);

    static AppDialogSpec dialogSpec(AppDialog dialog);
    // The frame every dialog opens in (the application's dialog frame, `PDialog::openCustomDialog`),
    // registered at start-up. Without one no dialog opens: the opening completes without a result.
    using DialogFrame =
        std::function<Completion<std::any>(QWidget* context, DialogBuilder builder, CustomDialogOptions options)>;
    static DialogFrame& dialogFrame();
    // Opens `builder` in the registered frame.
    static Completion<std::any> openInFrame(QWidget* context, DialogBuilder builder, CustomDialogOptions options);
    // The content of a dialog, installed by the page that owns it (replacing the built-in About and
    // Settings pages). Without one the dialog opens empty.
    static void setDialogContent(AppDialog dialog, DialogBuilder builder);
    // Opens a dialog of the table with its title and size; completes with its result.
    static Completion<std::any> openDialog(QWidget* context, AppDialog dialog,
                                           std::optional<QString> title = std::nullopt);

    // "New Label": on a confirmed size, opens a label tab for it and uploads a new custom size. While
    // one is open a second request does nothing.
    static QCoro::Task<void> showCreateCanvasDialog(QWidget* context);
    static QCoro::Task<std::optional<CanvasInfoData>> showEditCanvasInfoDialog(QWidget* context,
                                                                               CanvasInfoData canvasInfo);
    // Replaces the content of the common label sizes dialog (tests); an empty builder restores the page.
    using CommonUseSizeBuilder = std::function<QWidget*(const DialogContext& dialogContext,
                                                        const PageContext& pageContext, CanvasInfoEnterType)>;
    static void setCommonUseSizeContent(CommonUseSizeBuilder builder);
    static QCoro::Task<void> showPrintPreviewDialog(QWidget* context);
    // "Print Preview" for printable items; an empty list opens nothing.
    static void showPrintPreviewDialog(QWidget* context, std::vector<std::shared_ptr<IpBaseItem>> items);
    static QCoro::Task<void> showPrinterActionsDialog(QWidget* context);
    static QCoro::Task<void> showPrinterSettingDialog(QWidget* context);
    static QCoro::Task<void> showMacSystemPrinterSettingDialog(QWidget* context);
    static QCoro::Task<void> showShortcutsInfoDialog(QWidget* context);
    // The online tutorial on printing shipping labels from PDF files, in an in-app web page.
    static QCoro::Task<void> pdfTutorialDialog(QWidget* context);
    // The common label sizes page; it always completes with a result (no selection when closed
    // otherwise than by picking a size).
    static QCoro::Task<CommonUseSizePageSelectResult> showCommonUseSizeDialog(QWidget* context,
                                                                              CanvasInfoEnterType enterType,
                                                                              bool barrierDismissible = true);
    // The same page, not closed by a click outside it, for views that take its list of sizes: that
    // list and the chosen size, or none when the page gave back no list.
    struct CommonUseSizes {
        QList<CanvasInfoData> sizes;
        std::optional<CanvasInfoData> selected;
    };
    static QCoro::Task<std::optional<CommonUseSizes>> chooseCommonUseSizes(QWidget* context,
                                                                           CanvasInfoEnterType enterType);
    // The crop-and-adjust editor on a picture: its result, or none when closed without applying.
    static QCoro::Task<std::optional<CropImageResult>> showImageEditorDialogToResult(
        QWidget* context, QByteArray image, bool fixedCircleMask = false,
        std::optional<double> fixedRatio = std::nullopt, bool isShowApplyAll = false,
        std::optional<QString> title = std::nullopt);
    // The edited picture's bytes, or none.
    static QCoro::Task<std::optional<QByteArray>> showImageEditorDialog(
        QWidget* context, QByteArray image, bool fixedCircleMask = false,
        std::optional<double> fixedRatio = std::nullopt);
    // The editor's content for a crop configuration (installed by the picture page). It closes the
    // dialog with a CropImageResult.
    using ImageEditorBuilder =
        std::function<QWidget*(const DialogContext& dialogContext, const PageContext& pageContext, ImageCropConfig)>;
    static void setImageEditorContent(ImageEditorBuilder builder);

  private:
    // The editor with the result's bytes carrying the colour adjustments or not.
    static QCoro::Task<std::optional<CropImageResult>> openImageEditor(
        QWidget* context, QByteArray image, bool fixedCircleMask, std::optional<double> fixedRatio, bool isShowApplyAll,
        std::optional<QString> title, bool colourInBytes);

  public:
    static QCoro::Task<void> showAboutUsDialog(QWidget* context);
    static QCoro::Task<void> showAppSettingsDialog(QWidget* context);
    static QCoro::Task<void> showPrivacyPolicyDialog(QWidget* context);
    static QCoro::Task<void> showUserAgreementDialog(QWidget* context);

    // Page addresses: base path + "_" + the current language's server code + ".html".
    static QString privacyPolicyUrl();
    static QString userAgreementUrl();

    // Opens a new label tab or re-selects the tab showing the same template.
    static void createAndChangeToLabelTabScreen(QWidget* context, EnterEditType enterType, PatternData patternData,
                                                std::shared_ptr<const PatternModel> patternModel);
    // A label tab's editor objects and its page, made together by the editor.
    struct LabelTabPage {
        std::shared_ptr<LabelTab> tab;
        QWidget* page = nullptr;
    };
    // The page of a label tab and of the Home tab (their screens come with the editor and the
    // template library; until then they are empty pages, and a label tab has no editor objects).
    static LabelTabPage createEditMainScreen(EnterEditType enterType, const QString& tabID,
                                             const PatternData& patternData,
                                             const std::shared_ptr<const PatternModel>& patternModel);
    static QWidget* createHomeScreen();
    using PageFactory = std::function<QWidget*()>;
    static void setHomeScreenFactory(PageFactory factory);
    // The pages beside the Home screen's side bar that other folders own, registered at start-up.
    enum class HomePage { localLabels, cloudLabels, sharedLabels, feedback, contactUs };
    static void setHomePageFactory(HomePage page, PageFactory factory);
    // A new page of that kind; null when none is registered.
    static QWidget* createHomePage(HomePage page);

    // The check for a newer version of the application and what it shows (the version update
    // dialogs), registered at start-up: true when the server answered and the answer was handled.
    // `manual` for a check the user asked for (it reports its outcome). Without one nothing is checked.
    using UpdateCheck = std::function<QCoro::Task<bool>(QWidget* context, bool manual)>;
    static UpdateCheck& updateCheck();
    static QCoro::Task<bool> checkForUpdate(QWidget* context, bool manual);
    // Opens an update's download and, once the user comes back and the update still holds, calls
    // `beforeClosePrompt` and asks to close this copy; registered at start-up.
    using UpdateDownload = std::function<QCoro::Task<void>(QWidget* context, QString downloadUrl,
                                                           std::function<void()> beforeClosePrompt)>;
    static UpdateDownload& updateDownload();
    static QCoro::Task<void> downloadUpdate(QWidget* context, QString downloadUrl,
                                            std::function<void()> beforeClosePrompt);

    // The pages this navigator opens, registered at start-up by the folders that own them. Kept in the
    // DependencyContainer (its reset removes them); without one a dialog opens empty and a tab shows
    // an empty page.
    //
    // The label size editor for a new size (no row) or for `row`; it closes its dialog with the
    // finished CanvasInfoData.
    using LabelSizeEditor = std::function<QWidget*(const DialogContext& dialog, std::optional<CanvasInfoData> row)>;
    static LabelSizeEditor& labelSizeEditor();
    // One showing of the common label sizes page: its content and, once it is gone, its result.
    struct CommonUseSizeShowing {
        DialogBuilder content;
        std::function<CommonUseSizePageSelectResult()> result;
    };
    using CommonUseSizePage = std::function<CommonUseSizeShowing(CanvasInfoEnterType enterType)>;
    static CommonUseSizePage& commonUseSizePage();
    // The screen of a label tab (the editor).
    using LabelTabScreen =
        std::function<LabelTabPage(EnterEditType enterType, const QString& tabID, const PatternData& patternData,
                                   const std::shared_ptr<const PatternModel>& patternModel)>;
    static LabelTabScreen& labelTabScreen();
    // Opens a label tab (or re-selects the one showing the same template) in the main tabs of `context`.
    using LabelTabOpener = std::function<void(QWidget* context, EnterEditType enterType, PatternData patternData,
                                              std::shared_ptr<const PatternModel> patternModel)>;
    static LabelTabOpener& labelTabOpener();
    // The template row and empty document of a new label of a chosen size.
    struct NewLabel {
        PatternData row;
        std::shared_ptr<const PatternModel> document;
    };
    using NewLabelMaker = std::function<NewLabel(const CanvasInfoData& size)>;
    static NewLabelMaker& newLabelMaker();
    // The print preview of printable items.
    using PrintPreviewOpener = std::function<void(QWidget* context, std::vector<std::shared_ptr<IpBaseItem>> items)>;
    static PrintPreviewOpener& printPreviewOpener();

    // An upload of a new custom label size after "New Label"; unset, because the size dialog's
    // "Create" already records (and uploads) the new size once. Kept in the DependencyContainer.
    static std::function<void(const CanvasInfoData&)>& uploadUserCanvas();

    // The main-tab holder reachable from `context`.
    static MainTabBloc* mainTabBloc(QWidget* context);
};

}  // namespace qp
