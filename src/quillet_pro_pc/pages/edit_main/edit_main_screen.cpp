/*
 * Builds the editor page of one label tab and brings it to a usable state. The constructor shows a
 * progress indicator and starts a coroutine that prepares the fonts, builds the page from
 * replaceable region builders, queues the Excel restore and finally sets the history baseline. The
 * coroutines hold the tab by shared pointer and watch the page through a QPointer, so they stop
 * when it closes while they wait. Views inside the page reach the tab's managers by walking up
 * their parents to the screen, so they must already be parented when they ask.
 */
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "fluxon_component/async/async_errors.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/canvas_info_lists.h"
#include "quillet_pro_pc/document/canvas_save_utils.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_gesture_widget.h"
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_ruler_overlay.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/pages/edit_main/panels/pattern_item_info.h"
#include "quillet_pro_pc/pages/edit_main/shortcuts/edit_main_shortcuts.h"
#include "quillet_pro_pc/pages/edit_main/title_bar/edit_custom_appbar_pc.h"
#include "quillet_pro_pc/widgets/async/circular_progress_indicator.h"
#include "quillet_pro_pc/widgets/unit_aware.h"

namespace qp {

namespace {

// A missing builder, or one that returns null, gives an empty widget. buildPage can therefore
// place and name each region without checks, and the layout keeps its shape.
QWidget* region(const std::function<QWidget*(EditMainScreen*)>& builder, EditMainScreen* screen, const QString& name) {
    QWidget* widget = builder ? builder(screen) : nullptr;
    if (widget == nullptr) {
        widget = new QWidget();
    }
    widget->setObjectName(name);
    return widget;
}

// The orientation is that of the line itself: a horizontal one is fixed to 1 pixel in height and
// left free to stretch in width.
QWidget* divider(Qt::Orientation orientation) {
    auto* line = new QWidget();
    line->setStyleSheet(QStringLiteral("background: #E8E8E8;"));
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    return line;
}

}  // namespace

// ---- the screen ------------------------------------------------------------------------------

EditMainScreen::Regions& EditMainScreen::regions() {
    // One set of builders serves all screens and is created on first use. buildPage reads it once,
    // so a builder replaced later affects only pages built after that.
    static Regions builders;
    return builders;
}

// Fills hooks through which code that knows only a LabelTab can reach the editor. They capture
// nothing, so setting them again for each new screen changes nothing.
void EditMainScreen::installEditorLinks() {
    LabelTabEditorLink::resetState() = [](LabelTab& tab) { tab.drawManager()->resetState(); };
    LabelTabEditorLink::canSave() = [](LabelTab& tab) { return tab.drawManager()->canSave(); };
    LabelTabEditorLink::save() = [](bool canSave, SaveDataItem request,
                                    std::shared_ptr<AppTabLabelData> tab) -> QCoro::Task<void> {
        // This local pointer keeps the tab alive until the save has finished, even if the tab is
        // closed in the meantime.
        const std::shared_ptr<LabelTab> open = tab->labelTab();
        auto saving = open->saveUtils()->save(canSave, std::move(request), tab);
        co_await std::move(saving);
    };
}

// The order matters: links, panels and bars are installed first because the page is built from
// them. The layout must exist before initData, which starts running inside this call and later
// adds the page to it.
EditMainScreen::EditMainScreen(std::shared_ptr<LabelTab> tab, QWidget* parent) : QWidget(parent), tab_(std::move(tab)) {
    setObjectName(QStringLiteral("EditMainScreen_") + tab_->id());
    installEditorLinks();
    installItemPanels();
    installEditorBars();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    progress_ = new CircularProgressIndicator(this);
    layout->addWidget(progress_, 0, Qt::AlignCenter);
    (void)initData();
}

// Left to Qt, the child views would be deleted by the QWidget destructor, which runs only after
// tab_ has been released.
EditMainScreen::~EditMainScreen() {
    // The views go first, so that none of them outlives the tab they were handed.
    delete page_;
    page_ = nullptr;
    ExcelState::instance().releaseTab(tab_->id());
}

const QString& EditMainScreen::tabID() const { return tab_->id(); }

const CanvasArgItem& EditMainScreen::argItem() const { return tab_->argument(); }

// Runs the start-up once per screen. After each wait it checks that the screen still exists before
// touching a member.
QCoro::Task<void> EditMainScreen::initData() {
    QPointer<EditMainScreen> self(this);
    // The shared pointer keeps the tab, and with it the managers referred to below, in being if
    // the screen is deleted during a wait.
    const std::shared_ptr<LabelTab> tab = tab_;
    const auto& save = tab->saveState();
    const auto& draw = tab->drawManager();
    const auto& canvas = tab->canvasManager();
    draw->initArgItem(argItem());
    save->enterCanvasDrawType.setValue(argItem().enterType);
    // The document must be in the draw manager before its model is read here. The value is taken a
    // second time at the end, since loading fonts may change items.
    save->prePatternModel.setValue(draw->patternModel());
    canvas->resetInitState();

    try {
        auto preparing = FontUploadManager::instance().prepareTemplateFonts(draw->allDrawList());
        co_await std::move(preparing);
    } catch (...) {
        // Preparing the fonts never stops the start-up.
    }
    if (!self) {
        co_return;
    }
    buildPage();
    ready_.setValue(true);
    // Queued for a later turn of the event loop, so the restore does not hold up the page that was
    // just built. Because the screen is the context object, the call is dropped if the screen is
    // deleted first.
    QTimer::singleShot(0, this, [this] { (void)restoreExcelBinding(); });
    auto checking = canvas->checkFontDownloadedToLoaded(this, draw->allDrawList());
    co_await std::move(checking);
    if (!self) {
        co_return;
    }
    // The baseline is set only after the font check, so changes made up to this point belong to
    // the starting state instead of counting as edits.
    draw->resetHistoryBaseline();
    save->prePatternModel.setValue(draw->patternModel());
    started_ = true;
}

// Brings back the sheet a label is bound to: first from the data stored in the document, then from
// local storage. If neither gives one, the Excel memory is reset and the items stay as they are.
QCoro::Task<void> EditMainScreen::restoreExcelBinding() {
    QPointer<EditMainScreen> self(this);
    const std::shared_ptr<LabelTab> tab = tab_;
    const QString tabID = tab->id();
    ExcelState& excel = ExcelState::instance();
    const int generation = excel.beginRestore(tabID);
    // ExcelState is shared by all tabs, so a restore must give up once its screen is gone or the
    // generation has moved on. It is checked after each wait, before anything is written, so that
    // a slow restore cannot overwrite a newer one.
    auto isStale = [self, generation, &excel] { return !self || excel.generation() != generation; };
    const PatternModel& document = tab->argument().patternModel;
    // Items and bindings are copied before the first wait, so the restore works with the document
    // as it was opened.
    const QList<DrawAttributeItem> drawInfo = document.drawInfo;
    const QList<ExcelBinding> documentBindings = document.excelBindingList();
    bool loaded = false;
    std::optional<ExcelTemplateInfo> info;
    if (document.excelItem) {
        try {
            info = ExcelTemplateInfo::fromProJson(*document.excelItem);
        } catch (const JsonTypeError&) {
            // Data of the wrong type counts as no data, and the restore goes on to local storage.
            info.reset();
        }
    }
    if (info && info->isNotEmpty()) {
        try {
            auto loading = excel.loadFromTemplate(*info, isStale);
            loaded = co_await std::move(loading);
        } catch (const std::exception&) {
            // A file that cannot be fetched or read ends the restore; the label opens unbound.
            co_return;
        }
        if (isStale()) {
            co_return;
        }
        if (loaded) {
            // The document's bindings are set only once its own sheet has loaded, as they refer to
            // that sheet.
            excel.setBindings(documentBindings);
        }
    }
    // Reached when the document has no usable sheet data, or when loading it reported false
    // without throwing.
    if (!loaded) {
        auto restoring = excel.restoreFromStorage();
        const bool restored = co_await std::move(restoring);
        if (isStale()) {
            co_return;
        }
        if (!restored) {
            excel.resetMemory();
            co_return;
        }
    }
    // Runs for both sources, after the sheet is in place. The current row is applied last, so that
    // it sees the recovered bindings.
    excel.recoverBindingsFromContent(drawInfo);
    if (excel.hasCurrentRow()) {
        excel.applyRowToCanvas(excel.currentRow(), tabID, *tab->canvasState());
    }
}

// Replaces the progress indicator with the finished page: title bar and optional banner on top,
// the palette at the left, and to its right the quick bar above the canvas and the property panel.
void EditMainScreen::buildPage() {
    delete progress_;
    progress_ = nullptr;
    // The page sits inside the editor's keyboard layer.
    page_ = new EditMainShortcutsListener(*tab_, this);
    page_->setObjectName(QStringLiteral("EditMainPage"));
    layout()->addWidget(page_);
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Regions& builders = regions();
    titleBar_ = region(builders.titleBar, this, QStringLiteral("EditCustomAppbarPc"));
    column->addWidget(titleBar_);
    column->addWidget(divider(Qt::Horizontal));

    // Read once while building, so a later change of this state does not add or remove the banner.
    const bool readOnly = tab_->saveState()->isReadOnly();
    if (readOnly) {
        auto* banner = new QLabel(translate(kReadOnlyText));
        banner->setObjectName(QStringLiteral("ReadOnlyBanner"));
        banner->setWordWrap(true);
        banner->setStyleSheet(
            QStringLiteral("QLabel { color: #8A5A00; background: #FFF4E5; font-size: 12pt; padding: 8px 16px; }"));
        banner->setAccessibleName(banner->text());
        banner_ = banner;
        column->addWidget(banner_);
    }

    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    palette_ = region(builders.palette, this, QStringLiteral("PatternItemsSide"));
    body->addWidget(palette_);
    auto* right = new QVBoxLayout();
    right->setSpacing(0);
    quickBar_ = region(builders.quickBar, this, QStringLiteral("LittleEditBarPc"));
    right->addWidget(quickBar_);
    right->addWidget(divider(Qt::Horizontal));
    auto* work = new QHBoxLayout();
    work->setSpacing(0);
    canvasArea_ = buildCanvasArea();
    // The canvas has the only stretch factor in this row, so it takes the spare width while the
    // property panel keeps its own.
    work->addWidget(canvasArea_, 1);
    propertyPanel_ = region(builders.propertyPanel, this, QStringLiteral("PatternItemInfo"));
    work->addWidget(propertyPanel_);
    right->addLayout(work, 1);
    body->addLayout(right, 1);
    column->addLayout(body, 1);

    if (readOnly) {
        // Everything below the title bar ignores the pointer.
        for (QWidget* blocked : {palette_, quickBar_, canvasArea_, propertyPanel_}) {
            blocked->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            // findChildren is recursive but finds only widgets that exist now, so this loop has to
            // come after all four regions are built. The title bar is not in the list and stays
            // usable.
            for (QWidget* child : blocked->findChildren<QWidget*>()) {
                child->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            }
        }
    }
}

QWidget* EditMainScreen::buildCanvasArea() {
    // Makes a fresh canvas with its rulers for one unit. It is a function of its own because a
    // change of unit needs the whole stack again.
    auto buildStack = [this](bool inch) -> QWidget* {
        auto* stack = new QWidget();
        auto* layout = new QStackedLayout(stack);
        // StackAll shows both layers at once, where the default mode would show just one; raising
        // the rulers then puts them above the canvas.
        layout->setStackingMode(QStackedLayout::StackAll);
        layout->addWidget(new CanvasGestureWidget(*tab_));
        auto* rulers = new CanvasRulerOverlay(*tab_, inch ? RulerUnit::inch : RulerUnit::mm);
        layout->addWidget(rulers);
        rulers->raise();
        return stack;
    };
    QWidget* area = nullptr;
    if (AppBlocs* blocs = AppBlocs::of(this)) {
        UnitBloc* units = &blocs->unitBloc();
        // The inner function reads the unit when it is called, not when it is created. It holds
        // buildStack by value because it can run after this method has returned.
        area = new UnitAware(units,
                             [units, buildStack] { return buildStack(units->state().unit == SupportedUnit::inch); });
    } else {
        // Without the application blocs there is no unit to follow, so the rulers stay in
        // millimetres.
        area = buildStack(false);
    }
    area->setObjectName(QStringLiteral("CanvasArea"));
    return area;
}

// ---- lookups --------------------------------------------------------------------------------

EditMainScreen* LabelTabIDProvider::of(const QWidget* context) {
    // The search starts with the widget itself, so a screen passed as context finds itself, and
    // otherwise the nearest enclosing one wins. A null context gives null.
    for (const QWidget* w = context; w != nullptr; w = w->parentWidget()) {
        if (auto* screen = qobject_cast<const EditMainScreen*>(w)) {
            return const_cast<EditMainScreen*>(screen);
        }
    }
    return nullptr;
}

// Turns a failed lookup into an exception, so the accessors below need no null check. A view that
// has not yet been given its parent fails here too.
LabelTab& LabelTabIDProvider::tab(const QWidget* context) {
    EditMainScreen* screen = of(context);
    if (screen == nullptr) {
        throw StateError("The view is not inside a label editor page");
    }
    return screen->tab();
}

namespace ContextEditStateExt {
std::shared_ptr<CanvasStateShareDrawManager> canvasStateShareDrawManager(const QWidget* context) {
    return LabelTabIDProvider::tab(context).drawManager();
}
std::shared_ptr<CanvasState> canvasStateShare(const QWidget* context) {
    return LabelTabIDProvider::tab(context).canvasState();
}
std::shared_ptr<CanvasManager> canvasManager(const QWidget* context) {
    return LabelTabIDProvider::tab(context).canvasManager();
}
std::shared_ptr<EditSaveTemplateState> editSaveTemplateState(const QWidget* context) {
    return LabelTabIDProvider::tab(context).saveState();
}
std::shared_ptr<CanvasSaveUtils> canvasSaveUtils(const QWidget* context) {
    return LabelTabIDProvider::tab(context).saveUtils();
}
FindTabContext findTabContext(const QWidget* context) {
    // The draw manager takes a non-const widget, hence the cast; the lookup before it needs only a
    // const one.
    return LabelTabIDProvider::tab(context).drawManager()->findTabContext(const_cast<QWidget*>(context));
}
}  // namespace ContextEditStateExt

namespace CanvasStateDy {
QRectF multipleBoxRect(const CanvasState& state) {
    // Dividing by the scale keeps the margin at 2 on screen at any zoom: it is 4 canvas units at
    // scale 0.5 and 0.5 units at scale 4.
    const double grow = 2 / state.canvasScale().value();
    return state.getMultipleBoxRect(QMarginsF(grow, grow, grow, grow));
}
QRectF selectItemRect(const CanvasState& state) {
    const double grow = 2 / state.canvasScale().value();
    return state.getSelectItemRect(QMarginsF(grow, grow, grow, grow));
}
// The bare box without the margin, for when the true extent of the items is needed.
QRectF realMultipleBoxRect(const CanvasState& state) { return state.getMultipleBoxRect(QMarginsF()); }
double canvasScalePercent(const CanvasState& state, const EditSaveTemplateState& save) {
    // The percentage is relative to the initial scale of this canvas, not to a scale of 1: with an
    // initial scale of 2, a scale of 3 gives 150.
    return state.canvasScale().value() / CanvasInfoExt::initScale(save.canvasInfoModel()) * 100;
}
}  // namespace CanvasStateDy

}  // namespace qp
