/*
 * Keeps one view in a scroll area in step with the selection of a label tab. Changes to the draw
 * list, the Excel bindings, the saved canvas data or the language lead to refresh(), which reduces
 * the selection to a key string. An unchanged key lets the present panel take the stored item in
 * place; a changed key or a set forceRebuild_ goes through build() and showView(). Controls write
 * through callbacks into the tab's draw manager, and some of these call refresh() again, so a
 * panel can be replaced while its own control is still in the call. Separately,
 * installItemPanels() fills the builder slots of the editor page and canvas manager that are still
 * empty.
 */
#include "quillet_pro_pc/pages/edit_main/panels/pattern_item_info.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/pages/edit_main/panels/code_info_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/date_info_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/pattern_items_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/shape_info_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/text_info_side.h"
#include "quillet_pro_pc/panels/picture_info_side.h"

namespace qp {

namespace {
// Tag type that names the hook slot. Its signature has to stay the same as CanvasInfoSideBuilder,
// because the accessor below hands the slot out as a reference to that type.
struct PatternItemInfoCanvasInfoSideBuilderHook
    : ContainerHook<QWidget*(const CanvasInfoData&, std::function<void(const CanvasInfoData&)>)> {};
}  // namespace

// Returns the slot by reference, so the same call both reads the builder and assigns it. An empty
// slot is allowed: build() then shows a blank settings widget.
PatternItemInfo::CanvasInfoSideBuilder& PatternItemInfo::canvasInfoSideBuilder() {
    return containerHook<PatternItemInfoCanvasInfoSideBuilderHook>();
}

// The column keeps a reference to the tab, so the tab has to outlive it. The scroll area must
// exist before the first refresh(), which puts a view into it.
PatternItemInfo::PatternItemInfo(LabelTab& tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    setObjectName(QStringLiteral("PatternItemInfo"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea();
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll_->setFrameShape(QFrame::NoFrame);
    // The view is stretched to the width of the area, and with the horizontal bar off a panel has
    // to fit into the column's fixed width.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_);
    const auto& state = tab_.canvasState();
    state->drawListObservable().listen(this, [this](const DrawItemRefList&) { refresh(); });
    // Whether an item is bound is part of its layout key, so a binding made or removed elsewhere
    // changes the key here and brings a new panel.
    ExcelState::instance().bindingsRevision().listen(this, [this](const quint64&) { refresh(); });
    // The key of the label settings stays "none" whatever the canvas data holds, so a plain
    // refresh() could keep the old view. The flag forces the rebuild, and other views are left
    // alone.
    tab_.saveState()->canvasDataItem.listen(this, [this](const CanvasDataItem&) {
        if (key_ == QStringLiteral("none")) {
            forceRebuild_ = true;
            refresh();
        }
    });
    refresh();
}

// Null when the view is no kind panel (label settings, empty box, id text) and also when there is
// no view yet, so callers have to check it.
ItemInfoPanel* PatternItemInfo::panel() const { return qobject_cast<ItemInfoPanel*>(content_.data()); }

// Joins id, edit type, the kind's own layout key and the bound state with bars. An item with id
// "a7", edit type number 3, kind key "x" and bound state 0 gives "a7|3|x|0". Whatever decides
// which widgets a panel has must show up in this text, or refresh() would push the item into a
// panel with the wrong widgets.
QString PatternItemInfo::layoutKey(const DrawAttributeItem& item) {
    QString kind;
    switch (item.editType) {
        case EditType::text:
            kind = TextInfoSide::layoutKey(item);
            break;
        case EditType::oneCode:
            kind = OneCodeInfoSide::layoutKey(item);
            break;
        case EditType::twoCode:
            kind = QrcodeInfoSide::layoutKey(item);
            break;
        case EditType::date:
            kind = DateInfoSide::layoutKey(item);
            break;
        case EditType::serialNumber:
            kind = SerialNumberInfoSide::layoutKey(item);
            break;
        case EditType::shape:
            kind = ShapeInfoSide::layoutKey(item);
            break;
        case EditType::picture:
            kind = PictureInfoSide::layoutKey(item);
            break;
        default:
            // Kinds without a panel class of their own here have no layout variants to tell apart,
            // so the type number is enough.
            kind = QString::number(int(item.editType));
            break;
    }
    return item.id + QLatin1Char('|') + QString::number(int(item.editType)) + QLatin1Char('|') + kind +
           QLatin1Char('|') + QString::number(ItemInfoBaseSide::isBound(item.id));
}

void PatternItemInfo::refresh() {
    const auto& draw = tab_.drawManager();
    // A local copy of the selection: the pointer handed to build() below points into it and ends
    // with this call, so callbacks made there must not capture the item.
    const DrawItemList selected = draw->selectedList();
    QString key;
    if (selected.isEmpty()) {
        key = QStringLiteral("none");
    } else if (selected.size() > 1) {
        key = QStringLiteral("several");
    } else {
        key = layoutKey(selected.first());
    }
    // The label settings follow a size or shape changed elsewhere (rotation, the Edit dialog), but
    // never while a control of theirs has the keyboard (their own change is shown already).
    if (selected.isEmpty() && key == key_ && content_ && settingsRow_ &&
        !content_->isAncestorOf(QApplication::focusWidget())) {
        // If the settings were built from a label 50 wide and the label is now 70 wide, the rows
        // differ and the view is built anew, although the key is "none" both times.
        if (!(tab_.saveState()->canvasInfoModel() == *settingsRow_)) {
            forceRebuild_ = true;
        }
    }
    if (key == key_ && content_ && !forceRebuild_) {
        // With nothing or several items selected, and for the id text, there is nothing to push
        // into the view, and it stays as it is.
        if (ItemInfoPanel* kindPanel = panel(); kindPanel != nullptr && selected.size() == 1) {
            kindPanel->setItem(selected.first());
        }
        return;
    }
    // Cleared before building, so one request leads to one rebuild and later calls can update in
    // place again.
    forceRebuild_ = false;
    showView(build(selected.size() == 1 ? &selected.first() : nullptr, int(selected.size())), key);
}

// Swaps the view and records its key together; the two must change as a pair, since refresh()
// trusts key_ to describe content_. The scroll area takes ownership of the new view.
void PatternItemInfo::showView(QWidget* view, const QString& key) {
    if (content_) {
        // The old view may be the sender of the change that replaced it. It stays a child of the
        // column until it goes, so it never outlives the page and the tab it was handed.
        QWidget* old = scroll_->takeWidget();
        // The view was taken out first because setWidget() deletes the widget it replaces at once.
        // deleteLater() waits for the event loop, so a handler still running in the old view can
        // return.
        if (old != nullptr) {
            old->hide();
            old->setParent(this);
            old->deleteLater();
        }
    }
    key_ = key;
    content_ = view;
    scroll_->setWidget(view);
}

// Creates the view for the selection without placing it; the caller passes it on to showView().
// Callbacks keep the tab by reference and look up the draw manager at the time of the change. A
// std::nullopt in an updater call marks a value that the control does not supply.
QWidget* PatternItemInfo::build(const DrawAttributeItem* item, int selectedCount) {
    LabelTab& tab = tab_;
    if (selectedCount == 0) {
        const auto& save = tab.saveState();
        QWidget* settings = nullptr;
        // Emptied first, so that without a builder refresh() finds no row to compare and does not
        // rebuild the blank widget over and over.
        settingsRow_.reset();
        if (const CanvasInfoSideBuilder build = canvasInfoSideBuilder(); save && build) {
            settingsRow_ = save->canvasInfoModel();
            // The column may be gone when a change arrives. The guarded pointer then yields null,
            // and applyCanvasInfo() falls back to the global blocs.
            QPointer<PatternItemInfo> self(this);
            settings = build(save->canvasInfoModel(),
                             [&tab, self](const CanvasInfoData& row) { applyCanvasInfo(tab, row, self); });
        }
        if (settings == nullptr) {
            settings = new QWidget();
        }
        settings->setObjectName(QStringLiteral("CanvasInfoSide"));
        return settings;
    }
    if (selectedCount > 1 || item == nullptr) {
        auto* empty = new QWidget();
        empty->setObjectName(QStringLiteral("EmptyPanel"));
        return empty;
    }
    // Callbacks that take the function below refresh directly, without waiting for the draw list
    // to report a change. The guarded pointer turns the call into nothing once the column is
    // destroyed.
    QPointer<PatternItemInfo> self(this);
    // Every change ends with the stored item shown again (also when the store kept it as it was).
    auto after = [self] {
        if (self) {
            self->refresh();
        }
    };
    switch (item->editType) {
        case EditType::text: {
            TextInfoCallbacks callbacks = TextInfoCallbacks::shortcuts(tab);
            return new TextInfoSide(tab, *item, callbacks);
        }
        // Both code kinds share one set of callbacks; just the panel class at the end differs.
        case EditType::twoCode:
        case EditType::oneCode: {
            CodeCallbacks callbacks;
            callbacks.content = [&tab](const QString& text) { tab.drawManager()->upDateDrawText(text); };
            callbacks.encoding = [&tab, after](CodeEncodingType type) {
                tab.drawManager()->upDataCode(type);
                after();
            };
            callbacks.fontSize = [&tab](double size) { tab.drawManager()->upDataTextStyle(size); };
            callbacks.textPosition = [&tab, after](PTextPosition position) {
                tab.drawManager()->upDataCode(std::nullopt, position);
                after();
            };
            if (item->editType == EditType::twoCode) {
                return new QrcodeInfoSide(tab, *item, callbacks);
            }
            return new OneCodeInfoSide(tab, *item, callbacks);
        }
        case EditType::date: {
            // The updater takes its values by position: date, time, date format, time format. Each
            // callback fills one place, so a swapped place would write a format where the other
            // format belongs.
            DateCallbacks callbacks;
            callbacks.ymdFormat = [&tab](const QString& format) {
                tab.drawManager()->upDateDrawDate(std::nullopt, std::nullopt, format);
            };
            callbacks.hmsFormat = [&tab](const QString& format) {
                tab.drawManager()->upDateDrawDate(std::nullopt, std::nullopt, std::nullopt, format);
            };
            callbacks.ymdDateTime = [&tab](const QDateTime& value) {
                tab.drawManager()->upDateDrawDate(LabelDateTime::fromQDateTime(value));
            };
            callbacks.hmsDateTime = [&tab](const QDateTime& value) {
                tab.drawManager()->upDateDrawDate(std::nullopt, LabelDateTime::fromQDateTime(value));
            };
            return new DateInfoSide(tab, *item, TextInfoCallbacks::common(tab), callbacks);
        }
        case EditType::serialNumber: {
            SerialCallbacks callbacks;
            callbacks.prefix = [&tab](const QString& text) { tab.drawManager()->upDateDrawSerialNumber(text); };
            callbacks.suffix = [&tab](const QString& text) {
                tab.drawManager()->upDateDrawSerialNumber(std::nullopt, text);
            };
            callbacks.start = [&tab](const QString& text) {
                // An emptied start field is stored as "0", so clearing "12" gives the number 0 and
                // not an empty text. Prefix and suffix may be empty and are passed on unchanged.
                tab.drawManager()->upDateDrawSerialNumber(std::nullopt, std::nullopt,
                                                          text.isEmpty() ? QStringLiteral("0") : text);
            };
            callbacks.interval = [&tab](qint64 value) {
                tab.drawManager()->upDateDrawSerialNumber(std::nullopt, std::nullopt, std::nullopt, value);
            };
            return new SerialNumberInfoSide(tab, *item, TextInfoCallbacks::common(tab), callbacks);
        }
        case EditType::decal:
        case EditType::border:
            return new MaterialInfoSide(tab, *item, [&tab](ScaleMode mode) {
                tab.drawManager()->upDataBasic(std::nullopt, {.scaleMode = mode});
            });
        case EditType::shape: {
            ShapeCallbacks callbacks;
            // The places are stroke width, dash, corner radius. Of the shape callbacks this one
            // alone refreshes directly.
            callbacks.dash = [&tab, after](const QString& dash) {
                tab.drawManager()->upDataDrawShape(std::nullopt, dash);
                after();
            };
            callbacks.strokeWidth = [&tab](double width) { tab.drawManager()->upDataDrawShape(width); };
            callbacks.roundedCorner = [&tab](double radius) {
                tab.drawManager()->upDataDrawShape(std::nullopt, std::nullopt, radius);
            };
            callbacks.scaleMode = [&tab](ScaleMode mode) {
                tab.drawManager()->upDataBasic(std::nullopt, {.scaleMode = mode});
            };
            return new ShapeInfoSide(tab, *item, callbacks);
        }
        case EditType::picture:
            return new PictureInfoSide(
                tab, *item,
                [&tab, after](std::shared_ptr<const DitherAlg> alg) {
                    (void)tab.drawManager()->upDataDitherOrParams(std::move(alg));
                    after();
                },
                [&tab](ScaleMode mode) { tab.drawManager()->upDataBasic(std::nullopt, {.scaleMode = mode}); });
        default: {
            // This label is no ItemInfoPanel, so later changes of the item are not pushed into it.
            // Its text stays right because the id is part of the key, and another id brings a new
            // label.
            auto* label = new QLabel(item->id);
            label->setObjectName(QStringLiteral("ItemIdText"));
            label->setContentsMargins(16, 16, 16, 16);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setAccessibleName(item->id);
            return label;
        }
    }
}

void PatternItemInfo::applyCanvasInfo(LabelTab& tab, CanvasInfoData row, QWidget* context) {
    const auto& save = tab.saveState();
    // Copied before the new row is stored; a comparison made afterwards would set the new row
    // against itself and find no difference.
    const CanvasInfoData current = save->canvasInfoModel();
    // Going from 50 x 30 to 50 x 40, or to another shape with the same size, resets the canvas
    // view. A row that differs in other fields is stored and leaves the view alone.
    const bool sizeChanged =
        row.width != current.width || row.height != current.height || row.shapeType != current.shapeType;
    save->setCanvasInfoModel(row);
    if (sizeChanged) {
        tab.canvasManager()->resetInitState();
    }
    AppBlocs* blocs = context != nullptr ? AppBlocs::of(context) : AppBlocs::global();
    // Without blocs the row is still stored, and just the message to the tab strip is left out.
    // The message carries its own copy of the pattern model, taken after the change.
    if (blocs != nullptr) {
        blocs->mainTabBloc().add(
            UpdateLabelTabData{tab.id(), save->patternDataModel.value(),
                               std::make_shared<const PatternModel>(tab.drawManager()->patternModel())});
    }
}

void PatternItemInfo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Needed because a new language leaves the key as it was, and the panel would otherwise be
        // kept with the texts it was built with.
        forceRebuild_ = true;
        refresh();
    }
    QWidget::changeEvent(event);
}

void installItemPanels() {
    // Each builder is put in place where none is (a test may have replaced and then cleared one).
    EditMainScreen::Regions& regions = EditMainScreen::regions();
    // A slot that is already filled is kept, so calling this function again changes nothing.
    if (!regions.palette) {
        regions.palette = [](EditMainScreen* screen) -> QWidget* { return new PatternItemsSide(screen->tab()); };
    }
    if (!regions.propertyPanel) {
        regions.propertyPanel = [](EditMainScreen* screen) -> QWidget* { return new PatternItemInfo(screen->tab()); };
    }
    if (!CanvasManager::shapeAttachBuilder()) {
        CanvasManager::shapeAttachBuilder() = [](double height, std::function<void(ShapeType)> onChoose) -> QWidget* {
            // The widget takes these two arguments in the opposite order to the builder.
            return new ShapeAttachWidget(std::move(onChoose), height);
        };
    }
    if (!CanvasManager::materialAttachBuilder()) {
        CanvasManager::materialAttachBuilder() = [](EditType kind, double height, std::weak_ptr<LabelTab> tab,
                                                    double width) -> QWidget* {
            return new MaterialAttachWidget(kind, height, std::move(tab), width);
        };
    }
}

}  // namespace qp
