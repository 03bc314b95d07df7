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
#include "quillet_pro_pc/pages/edit_main/panels/code_info_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/date_info_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/pattern_items_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/shape_info_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/text_info_side.h"
#include "quillet_pro_pc/panels/picture_info_side.h"

namespace qp {

namespace {
struct PatternItemInfoCanvasInfoSideBuilderHook
    : ContainerHook<QWidget*(const CanvasInfoData&, std::function<void(const CanvasInfoData&)>)> {};
}  // namespace

PatternItemInfo::CanvasInfoSideBuilder& PatternItemInfo::canvasInfoSideBuilder() {
    return containerHook<PatternItemInfoCanvasInfoSideBuilderHook>();
}

namespace {

std::shared_ptr<CanvasStateShareDrawManager> drawOf(const QString& tabID) {
    return CanvasStateShareDrawManager::getOrAdd(tabID);
}

}  // namespace

PatternItemInfo::PatternItemInfo(QString tabID, QWidget* parent) : QWidget(parent), tabID_(std::move(tabID)) {
    setObjectName(QStringLiteral("PatternItemInfo"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea();
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_);
    const auto state = CanvasState::state(tabID_);
    state->drawListObservable().listen(this, [this](const DrawItemRefList&) { refresh(); });
    ExcelState::instance().bindingsRevision().listen(this, [this](const quint64&) { refresh(); });
    if (auto save = EditSaveTemplateState::find(tabID_)) {
        save->canvasDataItem.listen(this, [this](const CanvasDataItem&) {
            if (key_ == QStringLiteral("none")) {
                forceRebuild_ = true;
                refresh();
            }
        });
    }
    refresh();
}

ItemInfoPanel* PatternItemInfo::panel() const { return qobject_cast<ItemInfoPanel*>(content_.data()); }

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
            kind = QString::number(int(item.editType));
            break;
    }
    return item.id + QLatin1Char('|') + QString::number(int(item.editType)) + QLatin1Char('|') + kind +
           QLatin1Char('|') + QString::number(ItemInfoBaseSide::isBound(item.id));
}

void PatternItemInfo::refresh() {
    // A tab being closed has released its manager already; looking it up would make a new one.
    const auto& managers = CanvasStateShareDrawManager::instances();
    const auto found = std::find_if(managers.cbegin(), managers.cend(),
                                    [this](const auto& manager) { return manager->tabID() == tabID_; });
    if (found == managers.cend()) {
        return;
    }
    const auto draw = *found;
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
        const auto save = EditSaveTemplateState::find(tabID_);
        if (save && !(save->canvasInfoModel() == *settingsRow_)) {
            forceRebuild_ = true;
        }
    }
    if (key == key_ && content_ && !forceRebuild_) {
        if (ItemInfoPanel* kindPanel = panel(); kindPanel != nullptr && selected.size() == 1) {
            kindPanel->setItem(selected.first());
        }
        return;
    }
    forceRebuild_ = false;
    showView(build(selected.size() == 1 ? &selected.first() : nullptr, int(selected.size())), key);
}

void PatternItemInfo::showView(QWidget* view, const QString& key) {
    if (content_) {
        // The old view may be the sender of the change that replaced it.
        QWidget* old = scroll_->takeWidget();
        if (old != nullptr) {
            old->hide();
            old->deleteLater();
        }
    }
    key_ = key;
    content_ = view;
    scroll_->setWidget(view);
}

QWidget* PatternItemInfo::build(const DrawAttributeItem* item, int selectedCount) {
    const QString tabID = tabID_;
    if (selectedCount == 0) {
        auto save = EditSaveTemplateState::find(tabID);
        QWidget* settings = nullptr;
        settingsRow_.reset();
        if (const CanvasInfoSideBuilder build = canvasInfoSideBuilder(); save && build) {
            settingsRow_ = save->canvasInfoModel();
            QPointer<PatternItemInfo> self(this);
            settings = build(save->canvasInfoModel(),
                             [tabID, self](const CanvasInfoData& row) { applyCanvasInfo(tabID, row, self); });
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
    QPointer<PatternItemInfo> self(this);
    // Every change ends with the stored item shown again (also when the store kept it as it was).
    auto after = [self] {
        if (self) {
            self->refresh();
        }
    };
    switch (item->editType) {
        case EditType::text: {
            TextInfoCallbacks callbacks = TextInfoCallbacks::shortcuts(tabID);
            return new TextInfoSide(tabID, *item, callbacks);
        }
        case EditType::twoCode:
        case EditType::oneCode: {
            CodeCallbacks callbacks;
            callbacks.content = [tabID](const QString& text) { drawOf(tabID)->upDateDrawText(text); };
            callbacks.encoding = [tabID, after](CodeEncodingType type) {
                drawOf(tabID)->upDataCode(type);
                after();
            };
            callbacks.fontSize = [tabID](double size) { drawOf(tabID)->upDataTextStyle(size); };
            callbacks.textPosition = [tabID, after](PTextPosition position) {
                drawOf(tabID)->upDataCode(std::nullopt, position);
                after();
            };
            if (item->editType == EditType::twoCode) {
                return new QrcodeInfoSide(tabID, *item, callbacks);
            }
            return new OneCodeInfoSide(tabID, *item, callbacks);
        }
        case EditType::date: {
            DateCallbacks callbacks;
            callbacks.ymdFormat = [tabID](const QString& format) {
                drawOf(tabID)->upDateDrawDate(std::nullopt, std::nullopt, format);
            };
            callbacks.hmsFormat = [tabID](const QString& format) {
                drawOf(tabID)->upDateDrawDate(std::nullopt, std::nullopt, std::nullopt, format);
            };
            callbacks.ymdDateTime = [tabID](const QDateTime& value) {
                drawOf(tabID)->upDateDrawDate(LabelDateTime::fromQDateTime(value));
            };
            callbacks.hmsDateTime = [tabID](const QDateTime& value) {
                drawOf(tabID)->upDateDrawDate(std::nullopt, LabelDateTime::fromQDateTime(value));
            };
            return new DateInfoSide(tabID, *item, TextInfoCallbacks::common(tabID), callbacks);
        }
        case EditType::serialNumber: {
            SerialCallbacks callbacks;
            callbacks.prefix = [tabID](const QString& text) { drawOf(tabID)->upDateDrawSerialNumber(text); };
            callbacks.suffix = [tabID](const QString& text) {
                drawOf(tabID)->upDateDrawSerialNumber(std::nullopt, text);
            };
            callbacks.start = [tabID](const QString& text) {
                drawOf(tabID)->upDateDrawSerialNumber(std::nullopt, std::nullopt,
                                                      text.isEmpty() ? QStringLiteral("0") : text);
            };
            callbacks.interval = [tabID](qint64 value) {
                drawOf(tabID)->upDateDrawSerialNumber(std::nullopt, std::nullopt, std::nullopt, value);
            };
            return new SerialNumberInfoSide(tabID, *item, TextInfoCallbacks::common(tabID), callbacks);
        }
        case EditType::decal:
        case EditType::border:
            return new MaterialInfoSide(tabID, *item, [tabID](ScaleMode mode) {
                drawOf(tabID)->upDataBasic(std::nullopt, {.scaleMode = mode});
            });
        case EditType::shape: {
            ShapeCallbacks callbacks;
            callbacks.dash = [tabID, after](const QString& dash) {
                drawOf(tabID)->upDataDrawShape(std::nullopt, dash);
                after();
            };
            callbacks.strokeWidth = [tabID](double width) { drawOf(tabID)->upDataDrawShape(width); };
            callbacks.roundedCorner = [tabID](double radius) {
                drawOf(tabID)->upDataDrawShape(std::nullopt, std::nullopt, radius);
            };
            callbacks.scaleMode = [tabID](ScaleMode mode) {
                drawOf(tabID)->upDataBasic(std::nullopt, {.scaleMode = mode});
            };
            return new ShapeInfoSide(tabID, *item, callbacks);
        }
        case EditType::picture:
            return new PictureInfoSide(
                tabID, *item,
                [tabID, after](std::shared_ptr<const DitherAlg> alg) {
                    (void)drawOf(tabID)->upDataDitherOrParams(std::move(alg));
                    after();
                },
                [tabID](ScaleMode mode) { drawOf(tabID)->upDataBasic(std::nullopt, {.scaleMode = mode}); });
        default: {
            auto* label = new QLabel(item->id);
            label->setObjectName(QStringLiteral("ItemIdText"));
            label->setContentsMargins(16, 16, 16, 16);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setAccessibleName(item->id);
            return label;
        }
    }
}

void PatternItemInfo::applyCanvasInfo(QString tabID, CanvasInfoData row, QWidget* context) {
    auto save = EditSaveTemplateState::state(tabID);
    const CanvasInfoData current = save->canvasInfoModel();
    const bool sizeChanged =
        row.width != current.width || row.height != current.height || row.shapeType != current.shapeType;
    save->setCanvasInfoModel(row);
    if (sizeChanged) {
        CanvasManager::getOrAdd(tabID)->resetInitState();
    }
    AppBlocs* blocs = context != nullptr ? AppBlocs::of(context) : AppBlocs::global();
    if (blocs != nullptr) {
        blocs->mainTabBloc().add(UpdateLabelTabData{
            tabID, save->patternDataModel.value(),
            std::make_shared<const PatternModel>(CanvasStateShareDrawManager::getOrAdd(tabID)->patternModel())});
    }
}

void PatternItemInfo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        forceRebuild_ = true;
        refresh();
    }
    QWidget::changeEvent(event);
}

void installItemPanels() {
    // Each builder is put in place where none is (a test may have replaced and then cleared one).
    EditMainScreen::Regions& regions = EditMainScreen::regions();
    if (!regions.palette) {
        regions.palette = [](EditMainScreen* screen) -> QWidget* { return new PatternItemsSide(screen->tabID()); };
    }
    if (!regions.propertyPanel) {
        regions.propertyPanel = [](EditMainScreen* screen) -> QWidget* { return new PatternItemInfo(screen->tabID()); };
    }
    if (!CanvasManager::shapeAttachBuilder()) {
        CanvasManager::shapeAttachBuilder() = [](double height, std::function<void(ShapeType)> onChoose) -> QWidget* {
            return new ShapeAttachWidget(std::move(onChoose), height);
        };
    }
    if (!CanvasManager::materialAttachBuilder()) {
        CanvasManager::materialAttachBuilder() = [](EditType kind, double height, QString tabID,
                                                    double width) -> QWidget* {
            return new MaterialAttachWidget(kind, height, std::move(tabID), width);
        };
    }
}

}  // namespace qp
