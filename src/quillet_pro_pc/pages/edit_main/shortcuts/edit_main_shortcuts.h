// The keyboard layer of a label tab: the shortcut maps (key sets to intents), the action maps
// (intents to edits of the tab), the file actions (save, save as, export to an image, print, label
// settings) and the listener that wraps the editor page. The bar buttons, the File menu and the
// panels raise the same intents from their own views, so every path to an edit meets one handler.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>
#include <any>
#include <functional>
#include <map>
#include <optional>
#include <typeindex>
#include <utility>

#include "data_bridge/models/image_edit_module/image_print_item_params.h"
#include "fluxon_component/async/observable.h"
#include "fluxon_component/models/canvas_geometry.h"
#include "quillet_pro_pc/core/main_tab/shortcuts_model.h"
#include "quillet_pro_pc/document/excel/excel_content_resolver.h"
#include "quillet_pro_pc/pages/edit_main/shortcuts/edit_main_intents.h"

namespace qp {

class FocusNode;
class LabelTab;

using ShortcutMap = QList<std::pair<KeySet, std::any>>;
// Intent type to action; every action reports the intent as handled.
using ActionMap = std::map<std::type_index, std::function<bool(const std::any&)>>;

// One printable label page as the editor hands it to the print preview: the items, the label
// geometry, where it lies on paper, the resolution and the spreadsheet page (none for a label
// printed once).
struct EditorPrintItem {
    QList<DrawAttributeItem> drawList;
    CanvasGeometry geometry;
    ImagePrintItemParams params;
    int dotsPerMm = 8;
    std::optional<int> page;
};

// What printing needs of the spreadsheet: whether items are bound and rows are loaded, how many
// rows are selected, and the pages of the selected rows.
struct SpreadsheetPrintRows {
    std::function<bool()> hasBindingsAndRows;
    std::function<int()> selectedRowCount;
    std::function<QList<ExcelPrintPage>(const QList<DrawAttributeItem>&)> resolvePrintPages;
};

// The picked path of a save-file dialog, or none when cancelled.
using SaveFileDialog = std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title,
                                                                         QString suggestedPath, QString extension)>;

class EditmainShortcutsDefines {
  public:
    static inline const QString kPrintReadOnly = QStringLiteral("This template is read-only and cannot be printed.");
    static inline const QString kExportReadOnly = QStringLiteral("This template is read-only and cannot be exported.");
    static inline const QString kSelectRows = QStringLiteral("Please select the rows to print in \"Excel Data\" first");
    static inline const QString kExportFailed = QStringLiteral("Export failed");

    // ---- shortcut maps (a true flag answers an empty map: a form field has the keyboard) ----
    static ShortcutMap selectedLabelItemActionsShortcuts(bool formFocus);
    static ShortcutMap labelItemActionsShortcuts(bool formFocus);
    static ShortcutMap undoRedoShortcuts(bool formFocus);
    static const ShortcutMap& filesActionsShortcuts();
    static const ShortcutMap& textStyleShortcuts();

    // ---- action maps, bound to the view they are built for ----
    static ActionMap selectedLabelItemActionsIntentHandler(QWidget* context);
    static ActionMap labelItemActionsIntentHandler(QWidget* context);
    static ActionMap undoRedoIntentHandler(QWidget* context);
    static ActionMap filesActionsIntentHandler(QWidget* context);
    static ActionMap textStyleIntentHandler(QWidget* context);

    // ---- file actions ----
    static QCoro::Task<void> save(QPointer<QWidget> context, QPointer<QWidget> intentContext);
    static QCoro::Task<void> saveAs(QPointer<QWidget> context);
    static QCoro::Task<void> saveAsImage(QPointer<QWidget> context);
    static QCoro::Task<void> toPrint(QPointer<QWidget> context);
    static QCoro::Task<void> showEditCanvasInfoDialog(QPointer<QWidget> context);
    // The printable items of the tab now (steps after the read-only check and the background
    // turn); none when printing stops (a toast was shown).
    static QCoro::Task<std::optional<QList<EditorPrintItem>>> printItems(QPointer<QWidget> context);

    // The PNG of the label at 8 dots per millimetre, black and white at threshold 128.
    static QByteArray labelPreviewPng(const QList<DrawAttributeItem>& items, const CanvasGeometry& geometry);
    // A label-size name reduced to a plain file name (no separators or control characters).
    static QString plainFileName(const QString& name);

    // Seams: the print preview's opener (the print preview page installs its own), the
    // spreadsheet rows, and the save-file dialog (Qt's own dialog unless replaced). Kept in the
    // DependencyContainer (its reset restores the defaults).
    static std::function<void(QWidget* context, QList<EditorPrintItem> items)>& openPrintPreview();
    static SpreadsheetPrintRows& spreadsheetRows();
    static SaveFileDialog& saveFileDialog();
    static void resetSeams();
};

// The default text-style behaviour bound to a view's tab.
struct EditMainScreenShortcutsCallbacks {
    std::function<void(const TextBoldIntent&)> onBold;
    std::function<void(const TextItalicIntent&)> onItalic;
    std::function<void(const TextUnderlineIntent&)> onUnderline;
    std::function<void(const TextReverseIntent&)> onReverse;

    static EditMainScreenShortcutsCallbacks defaultShortcuts(QWidget* context);
};

// Wraps the editor page: turns key presses into intents with the table composed for the tab's
// state, answers the intents raised inside the page, and takes the keyboard back after a click.
class EditMainShortcutsListener : public QWidget {
    Q_OBJECT
  public:
    explicit EditMainShortcutsListener(LabelTab& tab, QWidget* parent = nullptr);
    ~EditMainShortcutsListener() override;

    // The key bindings in force for the tab's state now.
    ShortcutMap shortcuts() const;
    // True while a form text field has the keyboard.
    Observable<bool>& formFocus() { return formFocus_; }
    FocusNode* focusNode() const { return focusNode_; }
    // Runs the action of an intent; false when no action answers it.
    bool handleIntent(const std::any& intent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    LabelTab& tab_;
    FocusNode* focusNode_;
    Observable<bool> formFocus_{false};
    QMetaObject::Connection focusWatch_;
};

}  // namespace qp
