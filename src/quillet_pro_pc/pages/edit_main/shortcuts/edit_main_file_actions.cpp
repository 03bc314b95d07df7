// The file actions of a label tab: save, save as, export to an image, print and label settings.
#include <qcoro/qcorosignal.h>

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "fluxon_module/canvas/draw_attributes_list.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/canvas_info_lists.h"
#include "quillet_pro_pc/document/canvas_save_utils.h"
#include "quillet_pro_pc/document/excel/excel_binding_storage.h"
#include "quillet_pro_pc/document/excel/excel_content_resolver.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/pages/edit_main/shortcuts/edit_main_shortcuts.h"
#include "quillet_pro_pc/panels/label_size_form.h"
#include "quillet_pro_pc/printing/ip_base_item.h"
#include "quillet_pro_pc/render/capture/canvas_to_image_widget.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "template_open_policy/template_reader_policy.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

namespace {

// Shared by the print items and the exported picture, so both use one density: 40 mm come to 320
// dots.
constexpr int kDotsPerMm = 8;

// The callbacks read ExcelState when they are called, not when this object is made, so one set of
// rows follows later changes to the bindings and the row selection.
SpreadsheetPrintRows defaultRows() {
    SpreadsheetPrintRows rows;
    rows.hasBindingsAndRows = [] { return ExcelState::instance().hasBindings() && ExcelState::instance().hasExcel(); };
    rows.selectedRowCount = [] { return ExcelState::instance().selectedRowCount(); };
    rows.resolvePrintPages = [](const QList<DrawAttributeItem>& items) {
        // The tab's stored rows are those printed.
        ExcelBindingStorage::flush();
        return ExcelContentResolver::resolvePrintPages(items, ExcelState::instance());
    };
    return rows;
}

// Asks for a path without a nested event loop: open() returns at once and the coroutine waits for
// `finished`. Gives nullopt when the user cancels or the dialog no longer exists.
QCoro::Task<std::optional<QString>> qtSaveFileDialog(QWidget* context, QString title, QString suggestedPath,
                                                     QString extension) {
    // The window owns the dialog and may delete it during the wait; the QPointer then reads null,
    // which is checked before the dialog is touched again.
    QPointer<QFileDialog> dialog =
        new QFileDialog(context ? context->window() : nullptr, title, suggestedPath, QStringLiteral("*.") + extension);
    dialog->setObjectName(QStringLiteral("SaveAsImageDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Appended when the typed name has no suffix: with "png", "label" becomes "label.png".
    dialog->setDefaultSuffix(extension);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog must outlive its closing, because the chosen file is read from it afterwards;
    // deleteLater() below disposes of it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) {
        co_return std::nullopt;
    }
    std::optional<QString> chosen;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        chosen = dialog->selectedFiles().first();
    }
    dialog->deleteLater();
    co_return chosen;
}

// Returns an owning pointer, so a coroutine that holds it keeps the tab alive across its waits
// even if the widget goes away.
std::shared_ptr<LabelTab> tabOf(QWidget* context) { return LabelTabIDProvider::tab(context).shared_from_this(); }

// The selected tab's record in the main window (the tab's own record when none is selected).
std::shared_ptr<AppTabLabelData> selectedTab(QWidget* context, const LabelTab& open) {
    MainTabBloc* bloc = AppNavigator::mainTabBloc(context);
    if (bloc == nullptr) {
        // Null here, or when no record matches below, makes save and saveAs skip the writing.
        return nullptr;
    }
    const MainTabState& state = bloc->state();
    if (state.selectedIndex >= 0 && state.selectedIndex < state.tabs->size()) {
        // The cast gives null when the selected tab is of another kind; the search below then
        // looks for the record that holds `open`.
        if (auto tab = std::dynamic_pointer_cast<AppTabLabelData>(state.tabs->at(state.selectedIndex))) {
            return tab;
        }
    }
    for (const AppTabPtr& tab : *state.tabs) {
        if (auto label = std::dynamic_pointer_cast<AppTabLabelData>(tab); label && label->labelTab().get() == &open) {
            return label;
        }
    }
    return nullptr;
}

// Builds one printable page from items that are ready to draw. The label gives the size and the
// geometry, and the page number is left for the caller to set.
EditorPrintItem printItem(QList<DrawAttributeItem> items, const CanvasInfoData& labelSize) {
    EditorPrintItem item;
    item.drawList = std::move(items);
    item.geometry = CanvasInfoDataExt::geometry(labelSize);
    // Overrides the turn taken from the label, so the page is laid out unturned whatever the
    // label's record says.
    item.geometry.quarterTurns = CanvasQuarterTurns::top;
    item.params = ImagePrintItemParams{QSizeF(labelSize.width, labelSize.height), QPointF(0, 0), 0};
    item.dotsPerMm = kDotsPerMm;
    return item;
}

// Steps shared by print and export: the shown items, clip-art loaded, unusable fonts stripped.
QCoro::Task<QList<DrawAttributeItem>> preparedItems(QPointer<QWidget> context, std::shared_ptr<LabelTab> open) {
    // A list of its own: stripping fonts below replaces this list and leaves the one in the canvas
    // state as it is.
    QList<DrawAttributeItem> items = open->canvasState()->showDrawList();
    try {
        auto loading = DrawAttributesList::checkMaterialDownloadedToLoaded(items);
        (void)co_await std::move(loading);
    } catch (const std::exception& error) {
        // A failed load is only logged; the work goes on with the items as they are.
        AppLogger::warning(QStringLiteral("Clip-art not loaded for printing: ") + QString::fromUtf8(error.what()));
    }
    if (!context) {
        // The font check needs a live widget. Without one the items go back unstripped, and the
        // callers drop them after their own check of the context.
        co_return items;
    }
    auto checking = CanvasManager::prepareFontsForPreview(context, items);
    const FontPrepareResult fonts = co_await std::move(checking);
    if (fonts.hasUnavailable()) {
        items = CanvasStateShareDrawManager::withoutUnusableFonts(items, fonts.unavailableFonts);
    }
    co_return items;
}

}  // namespace

namespace {
// Declares no default of its own; toPrint opens the application's preview dialog while this hook
// is empty.
struct OpenPrintPreviewHook : ContainerHook<void(QWidget*, QList<EditorPrintItem>)> {};
struct SaveFileDialogHook : ContainerHook<QCoro::Task<std::optional<QString>>(QWidget*, QString, QString, QString)> {
    static Function makeDefault() { return qtSaveFileDialog; }
};
struct SpreadsheetRowsSlot {
    SpreadsheetPrintRows rows = defaultRows();
};
}  // namespace

std::function<void(QWidget*, QList<EditorPrintItem>)>& EditmainShortcutsDefines::openPrintPreview() {
    return containerHook<OpenPrintPreviewHook>();
}
SpreadsheetPrintRows& EditmainShortcutsDefines::spreadsheetRows() {
    // The slot is created on first use and then reused. The caller gets a reference into it, so an
    // assignment replaces the rows for later prints.
    return DependencyContainer::instance()
        .putIfAbsent<SpreadsheetRowsSlot>({}, [] { return std::make_shared<SpreadsheetRowsSlot>(); })
        ->rows;
}
SaveFileDialog& EditmainShortcutsDefines::saveFileDialog() { return containerHook<SaveFileDialogHook>(); }

// Puts all three replaceable hooks back: no preview override, rows from ExcelState and the Qt file
// dialog.
void EditmainShortcutsDefines::resetSeams() {
    openPrintPreview() = nullptr;
    spreadsheetRows() = defaultRows();
    saveFileDialog() = qtSaveFileDialog;
}

// ---- save -------------------------------------------------------------------------------------

QCoro::Task<void> EditmainShortcutsDefines::save(QPointer<QWidget> context, QPointer<QWidget> intentContext) {
    if (!context) {
        co_return;
    }
    // Held for the whole coroutine, so the tab and its save utilities outlast the wait below.
    const std::shared_ptr<LabelTab> open = tabOf(context);
    open->drawManager()->resetState();
    // The keyboard's intent carries no view: the request then comes from the application's.
    QPointer<QWidget> requestContext =
        intentContext ? intentContext.data() : AppNavigator::globalNavigatorKey.currentContext();
    auto tab = selectedTab(context, *open);
    if (tab) {
        auto saving = open->saveUtils()->save(true, SaveDataItem{requestContext, SaveActionType::save}, tab);
        co_await std::move(saving);
    }
    // Sent even when no record was found and nothing was saved.
    LabelTabEditorLink::notifyListsRefresh();
}

QCoro::Task<void> EditmainShortcutsDefines::saveAs(QPointer<QWidget> context) {
    if (!context) {
        co_return;
    }
    const std::shared_ptr<LabelTab> open = tabOf(context);
    open->drawManager()->resetState();
    auto tab = selectedTab(context, *open);
    if (tab) {
        // Unlike save, the request comes from the view passed in, with no fallback to the
        // application's.
        auto saving = open->saveUtils()->saveAs(SaveDataItem{context, SaveActionType::save}, tab);
        co_await std::move(saving);
    }
    LabelTabEditorLink::notifyListsRefresh();
}

// ---- export -----------------------------------------------------------------------------------

QString EditmainShortcutsDefines::plainFileName(const QString& name) {
    // Works on a bare name, not a path, since separators are replaced too: "a/b:c" becomes
    // "a_b_c". Control characters such as a tab also become "_", before the trimming could remove
    // them.
    QString plain;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
            c == u'"' || c == u'<' || c == u'>' || c == u'|') {
            plain += u'_';
        } else {
            plain += c;
        }
    }
    // Trimmed before the leading dots are removed, so that "  .name" ends as "name". A name made
    // only of dots or blanks ends up empty and falls back to "label".
    plain = plain.trimmed();
    while (plain.startsWith(u'.')) {
        plain.remove(0, 1);
    }
    return plain.isEmpty() ? QStringLiteral("label") : plain;
}

QByteArray EditmainShortcutsDefines::labelPreviewPng(const QList<DrawAttributeItem>& items,
                                                     const CanvasGeometry& geometry) {
    CanvasToImageWidget capture(CaptureDataItem::print(items, geometry, 0, kDotsPerMm));
    const QImage rendered = capture.render();
    // White paper under the label, then black where the luminance is below 128.
    QImage mono(rendered.size(), QImage::Format_Grayscale8);
    mono.fill(Qt::white);
    for (int y = 0; y < rendered.height(); ++y) {
        // The pointer is fetched for each row because QImage pads rows to a multiple of four
        // bytes: a width of 321 takes 324.
        uchar* out = mono.scanLine(y);
        for (int x = 0; x < rendered.width(); ++x) {
            const QRgb px = rendered.pixel(x, y);
            const int a = qAlpha(px);
            // Blends the pixel over white by its alpha. Black at alpha 128 gives 255 * 127 / 255 =
            // 127 and prints black; at alpha 127 it gives 128 and stays white.
            const int gray = (qGray(px) * a + 255 * (255 - a)) / 255;
            out[x] = gray < 128 ? 0 : 255;
        }
    }
    return CanvasToImageWidget::encodePng(mono);
}

QCoro::Task<void> EditmainShortcutsDefines::saveAsImage(QPointer<QWidget> context) {
    if (!context) {
        co_return;
    }
    const std::shared_ptr<LabelTab> open = tabOf(context);
    const auto state = open->saveState();
    // Checked before the state is reset or anything is loaded, so a refused export changes
    // nothing.
    if (state->isReadOnly()) {
        AppToast::warning(translate(kExportReadOnly));
        co_return;
    }
    open->drawManager()->resetState();
    auto preparing = preparedItems(context, open);
    const QList<DrawAttributeItem> items = co_await std::move(preparing);
    // The widget may have been destroyed during the wait, and it is needed as the dialog's parent.
    if (!context) {
        co_return;
    }
    const CanvasInfoData labelSize = state->canvasInfoModel();
    const EditorPrintItem item = printItem(items, labelSize);
    const QByteArray png = labelPreviewPng(item.drawList, item.geometry);
    const QString extension = QStringLiteral("png");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Only the label's name is cleaned; the suffix is added afterwards, so "a/b" is suggested as
    // "a_b.png".
    const QString fileName = plainFileName(labelSize.name) + QStringLiteral(".") + extension;
    // Qt returns an empty string when it can't determine the folder; the bare file name is
    // suggested then.
    const QString suggested = folder.isEmpty() ? fileName : QDir(folder).filePath(fileName);
    std::optional<QString> path;
    try {
        // A local copy of the hook stays alive until the dialog is answered, even if the hook is
        // replaced meanwhile.
        SaveFileDialog dialog = saveFileDialog();
        auto asking = dialog(context, translate(QStringLiteral("Save As")), suggested, extension);
        path = co_await std::move(asking);
    } catch (const std::exception& error) {
        AppLogger::warning(QStringLiteral("Save dialog failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (!path || path->isEmpty()) {
        // Cancelling is not an error, so it ends without a toast.
        co_return;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(). A failed open or a
    // short write stops before the commit, so a file already at that path keeps its content.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        AppLogger::warning(QStringLiteral("Label image not written: ") + file.errorString());
        AppToast::error(translate(kExportFailed));
    }
}

// ---- print ------------------------------------------------------------------------------------

QCoro::Task<std::optional<QList<EditorPrintItem>>> EditmainShortcutsDefines::printItems(QPointer<QWidget> context) {
    // Builds the pages for the preview. Returns nullopt when the widget goes away or when bound
    // rows exist but none is selected; toPrint then stops without a further message.
    const std::shared_ptr<LabelTab> open = tabOf(context);
    const auto state = open->saveState();
    const auto draw = open->drawManager();
    // The background follows the label's quarter turns; the canvas shows no turn afterwards.
    (void)KWSmartDialogUtils::showLoading();
    auto turning = draw->rotateBgImage();
    co_await std::move(turning);
    // The loading display is closed before the context is checked, so it goes away even when the
    // widget is gone.
    auto closing = KWSmartDialogUtils::dismissLoading();
    co_await std::move(closing);
    if (!context) {
        co_return std::nullopt;
    }
    // Read after the turning has finished, so the pages get the label as it stands then.
    const CanvasInfoData labelSize = state->canvasInfoModel();
    if (state->isShare() || state->isCouldMine() || state->isLocalMine()) {
        LabelSizeForm::recordLabelSize(labelSize);
    }
    // Comes before preparedItems, which takes its list of shown items at its very start.
    draw->resetState();
    auto preparing = preparedItems(context, open);
    const QList<DrawAttributeItem> items = co_await std::move(preparing);
    if (!context) {
        co_return std::nullopt;
    }
    QList<EditorPrintItem> printItems;
    const SpreadsheetPrintRows rows = spreadsheetRows();
    // A missing callback counts as no spreadsheet, and the label is printed as a single page.
    if (rows.hasBindingsAndRows && rows.hasBindingsAndRows()) {
        if (!rows.selectedRowCount || rows.selectedRowCount() == 0) {
            AppToast::warning(translate(kSelectRows));
            co_return std::nullopt;
        }
        // The items are prepared once, before the rows are filled in. Each record then gives one
        // page with its own items: three records make three entries, all with the same label size.
        for (const ExcelPrintPage& record : rows.resolvePrintPages(items)) {
            EditorPrintItem item = printItem(record.drawInfo, labelSize);
            item.page = record.page;
            printItems.append(std::move(item));
        }
    } else {
        printItems.append(printItem(items, labelSize));
    }
    co_return printItems;
}

QCoro::Task<void> EditmainShortcutsDefines::toPrint(QPointer<QWidget> context) {
    if (!context) {
        co_return;
    }
    const auto state = tabOf(context)->saveState();
    const EnterEditType enter = state->enterCanvasDrawType.value();
    // A read-only label may still be printed if it was opened through a share and shared templates
    // open in compatible mode. The mode is resolved only for the two share types.
    const bool sharedCompatible = (enter == EnterEditType::sharePattern || enter == EnterEditType::share) &&
                                  resolveSharedTemplateOpenMode() == SharedTemplateOpenMode::compatible;
    if (state->isReadOnly() && !sharedCompatible) {
        AppToast::warning(translate(kPrintReadOnly));
        co_return;
    }
    auto building = printItems(context);
    std::optional<QList<EditorPrintItem>> items = co_await std::move(building);
    // Covers a print that printItems has already ended as well as a view closed during the wait.
    if (!items || !context) {
        co_return;
    }
    // An installed hook takes over completely: it receives the pages and the application's dialog
    // is not opened.
    if (openPrintPreview()) {
        auto open = openPrintPreview();
        open(context, std::move(*items));
        co_return;
    }
    // One printable label per page, each with its own copy of the page's items.
    std::vector<std::shared_ptr<IpBaseItem>> printable;
    for (EditorPrintItem& item : *items) {
        // Moves the items out of the page into a list owned by this label, so `items` must not be
        // read after the loop.
        auto label = std::make_shared<IpLabelItem>(std::make_shared<QList<DrawAttributeItem>>(std::move(item.drawList)),
                                                   item.geometry);
        label->setPrintParams(item.params);
        label->setDpi(item.dotsPerMm);
        label->setPage(item.page);
        printable.push_back(std::move(label));
    }
    AppNavigator::showPrintPreviewDialog(context, std::move(printable));
}

// ---- label settings ---------------------------------------------------------------------------

QCoro::Task<void> EditmainShortcutsDefines::showEditCanvasInfoDialog(QPointer<QWidget> context) {
    if (!context) {
        co_return;
    }
    const std::shared_ptr<LabelTab> open = tabOf(context);
    const auto& state = open->saveState();
    const CanvasInfoData current = state->canvasInfoModel();
    auto asking = AppNavigator::showEditCanvasInfoDialog(context, current);
    const std::optional<CanvasInfoData> result = co_await std::move(asking);
    // A cancelled dialog leaves the label untouched.
    if (!result || !context) {
        co_return;
    }
    // Read again, since the label may have changed while the dialog was open; the comparison is
    // with the present values and not with those the dialog started from.
    const CanvasInfoData before = state->canvasInfoModel();
    const bool changed =
        result->width != before.width || result->height != before.height || result->shapeType != before.shapeType;
    // Stored before the reset below, so the canvas manager starts again with the new size in
    // place.
    state->setCanvasInfoModel(*result);
    // Changing the width from 40 to 50 resets the canvas; changing only the name does not.
    if (changed) {
        open->canvasManager()->resetInitState();
    }
}

}  // namespace qp
