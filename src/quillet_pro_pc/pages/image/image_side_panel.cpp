/*
 * Builds the settings column of the picture and PDF workspaces: scrolling sections for source,
 * label size, print effect and layout, above a strip with the reset and print buttons. The
 * sections find the shared ImageState through ImageScope, and most do so in their constructors, so
 * they must be created with a parent that already sits inside an ImageScopeLayout. A user's action
 * calls a method of the state or of ImageStateManager, and the listeners registered in the
 * constructors then bring the controls in line with the state's values. Texts are renewed on
 * LanguageChange, either in place or by rebuilding the controls. Printing records the current
 * label size in the background while the preview opens.
 */
#include "quillet_pro_pc/pages/image/image_side_panel.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "norvo_picture/dithers/dither_serializable_util.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/canvas_info_lists.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/image_scope.h"
#include "quillet_pro_pc/pages/image/ip_picture_image_item.h"
#include "quillet_pro_pc/pages/image/pdf_state.h"
#include "quillet_pro_pc/pages/image/picture_image_state.h"
#include "quillet_pro_pc/panels/item_info_base_side.h"
#include "quillet_pro_pc/panels/label_size_form.h"
#include "quillet_pro_pc/panels/picture_info_side.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/form/form_radio.h"
#include "quillet_pro_pc/widgets/form/form_tabs_selector.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

namespace {

// The side panel's label for a key.
QLabel* sideText(const QString& key) {
    auto* label = new QLabel(translate(key));
    // The key travels with the label as a property, so retranslateSideText can look the text up
    // again without the owner keeping it.
    label->setProperty("qp_side_key", key);
    label->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 13px;"));
    return label;
}

// Expects a label made by sideText; on another label the property is missing and the text would be
// looked up with an empty key.
void retranslateSideText(QLabel* label) { label->setText(translate(label->property("qp_side_key").toString())); }

// The stretch pushes the two widgets to opposite ends. The layout makes both children of the box,
// which itself has no parent until the caller adds it to a layout.
QWidget* sideRow(QWidget* left, QWidget* right) {
    auto* box = new QWidget();
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(left);
    layout->addStretch(1);
    layout->addWidget(right);
    return box;
}
}  // namespace

// ---------------------------------------------------------------- label size

SizeMoreWidget::SizeMoreWidget(QWidget* parent) : QWidget(parent) {
    title_ = sideText(QStringLiteral("Label Size"));
    more_ = AppButton::textGreen([this] { openMore(); }, translate(QStringLiteral("More")));
    more_->setObjectName(QStringLiteral("ImageSizeMore"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sideRow(title_, more_));
}

void SizeMoreWidget::openMore() {
    // The lambda captures nothing and takes the widget as a parameter, because parameters are
    // copied into the coroutine's frame. Captures would live in the lambda object, which is gone
    // once openMore returns, while the dialog may still be open.
    auto run = [](QPointer<SizeMoreWidget> self) -> QCoro::Task<void> {
        // The shared pointer keeps the state alive across the wait. After the dialog closes the
        // code touches the state and not the widget, which may have been deleted meanwhile.
        std::shared_ptr<ImageState> state = ImageScope::maybeOf(self);
        if (!state) {
            co_return;
        }
        auto asking = AppNavigator::chooseCommonUseSizes(self, ImageStateManager::enterType(*state));
        const std::optional<AppNavigator::CommonUseSizes> result = co_await std::move(asking);
        // An empty result leaves both the common sizes and the current label size as they were.
        if (result) {
            ImageStateManager::applyCanvasGeometries(*state, result->sizes, result->selected);
        }
    };
    ImagePageViews::startQuietly(run(this), this);
}

void SizeMoreWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslateSideText(title_);
        more_->setText(translate(QStringLiteral("More")));
    }
    QWidget::changeEvent(event);
}

CustomSizeSwitch::CustomSizeSwitch(QWidget* parent) : QWidget(parent) {
    // Throws std::logic_error when the parent is not inside a page frame.
    ImageState& state = ImageScope::of(this);
    title_ = sideText(QStringLiteral("Custom Title"));
    switch_ = new PSwitch(
        state.isCustomValue(), [this](bool on) { ImageScope::of(this).setIsCustom(on); }, 24);
    switch_->setObjectName(QStringLiteral("ImageCustomSize"));
    // The name is given as a function that translates when it is called, so changeEvent has just
    // the visible title to renew.
    AccessibleDescriptor::of(switch_).name([] { return translate(QStringLiteral("Custom Title")); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sideRow(title_, switch_));
    // The other direction of the binding: a change of the state made elsewhere is shown on the
    // switch.
    state.isCustom().listen(this, [this](bool on) { switch_->setValue(on); });
}

void CustomSizeSwitch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslateSideText(title_);
    }
    QWidget::changeEvent(event);
}

// Builds both editors once, the list of common sizes and the fields for a custom size, and keeps
// them for the widget's lifetime; refreshCustom decides which one is visible. The configurations
// given here are provisional: the three refresh calls at the end supply the real values, units,
// titles and callbacks.
CanvasGeometrySelector::CanvasGeometrySelector(QWidget* parent) : QWidget(parent) {
    ImageState& state = ImageScope::of(this);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    FormDropdownSelector<CanvasGeometry>::Config listConfig;
    list_ = new FormDropdownSelector<CanvasGeometry>(listConfig);
    list_->setObjectName(QStringLiteral("ImageSizeList"));
    list_->setFormLabel(translate(QStringLiteral("Label Size")));
    stack_->addWidget(list_);

    fields_ = new QWidget();
    auto* column = new QVBoxLayout(fields_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    builtShape_ = state.paperShapeTypeValue();
    // shapeRadios also hands back the radio buttons through radios_, which refreshFields needs
    // later to move the selection without rebuilding the row.
    QWidget* radios = LabelSizeForm::shapeRadios(
        builtShape_, [this](CanvasShape shape) { ImageScope::of(this).applyOnlyPaperShaperType(shape); }, &radios_);
    shapeRow_ = new FormItemContainer({translate(QStringLiteral("Label Shape")), radios});
    column->addWidget(shapeRow_);
    auto* sizes = new QWidget();
    auto* sizeRow = new QHBoxLayout(sizes);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(24);
    // Sizes are read from the state in millimetres. The unit flag and the empty callback are
    // replaced by refreshFields before the constructor ends.
    first_ = new FormNumberField(LabelSizeForm::sizeFieldConfig(state.getPaperWidth(SupportedUnit::mm), false, {}));
    first_->setObjectName(QStringLiteral("ImageSizeFirst"));
    second_ = new FormNumberField(LabelSizeForm::sizeFieldConfig(state.getPaperHeight(SupportedUnit::mm), false, {}));
    second_->setObjectName(QStringLiteral("ImageSizeSecond"));
    firstRow_ = new FormItemContainer({QString(), first_});
    secondRow_ = new FormItemContainer({QString(), second_});
    sizeRow->addWidget(firstRow_, 1);
    sizeRow->addWidget(secondRow_, 1);
    column->addWidget(sizes);
    stack_->addWidget(fields_);

    state.isCustom().listen(this, [this](bool) { refreshCustom(); });
    // The shape affects both editors: the fields switch between width with height and a single
    // diameter, and the shape is part of the geometry that the list selects.
    state.paperShapeType().listen(this, [this](CanvasShape) {
        refreshFields();
        refreshList();
    });
    state.paperSize().listen(this, [this](const QSizeF&) {
        // The list follows the size even while the fields have the focus, since its selected entry
        // is the current geometry. With no focused widget at all, isAncestorOf(nullptr) is false
        // and the fields are refreshed too.
        refreshList();
        // A value typed into a field stays as typed; other changes are shown.
        if (!first_->isAncestorOf(QApplication::focusWidget()) && !second_->isAncestorOf(QApplication::focusWidget())) {
            refreshFields();
        }
    });
    state.commonCanvasGeometries().listen(this, [this](const auto&) { refreshList(); });
    // Without the application's blocs the widget still works, but it does not follow changes of
    // the unit.
    if (AppBlocs* blocs = AppBlocs::global()) {
        connect(&blocs->unitBloc(), &UnitBloc::stateChanged, this, [this] {
            refreshFields();
            refreshList();
        });
    }
    refreshCustom();
    refreshFields();
    refreshList();
}

bool CanvasGeometrySelector::inch() const { return LabelSizeForm::isInch(this); }

// isHidden tells whether the fields themselves were hidden, so the answer stays right when the
// whole section or the window is not on screen.
bool CanvasGeometrySelector::showsFields() const { return !fields_->isHidden(); }

// Swaps the visible editor according to the custom flag and carries the keyboard focus across.
void CanvasGeometrySelector::refreshCustom() {
    const bool custom = ImageScope::of(this).isCustomValue();
    QWidget* wanted = custom ? fields_ : static_cast<QWidget*>(list_);
    QWidget* other = custom ? static_cast<QWidget*>(list_) : fields_;
    // Leaves early when the right editor is already the one shown, so a repeated notification
    // disturbs neither the layout nor the focus.
    if (!wanted->isHidden() && other->isHidden()) {
        return;
    }
    // Must be read before hide(), because hiding a widget that contains the focus makes Qt move
    // the focus elsewhere.
    const bool hadFocus = QApplication::focusWidget() && other->isAncestorOf(QApplication::focusWidget());
    // Only the shown part takes room.
    other->hide();
    wanted->show();
    // Comes after show(), as a hidden widget cannot take the focus. The custom side starts at its
    // first number field, the list side at its combo box.
    if (hadFocus) {
        (wanted == fields_ ? static_cast<QWidget*>(first_->lineEdit()) : list_->comboBox())->setFocus();
    }
}

// Rebuilds the dropdown's whole configuration from the state, so that the current geometry is
// among its entries. With common sizes 50 x 30 and 60 x 40 and a current size of 45 x 20, the list
// becomes 45 x 20, 50 x 30, 60 x 40 with the first one selected.
void CanvasGeometrySelector::refreshList() {
    ImageState& state = ImageScope::of(this);
    const CanvasGeometry current = state.canvasGeometry();
    QList<CanvasGeometry> options = state.commonCanvasGeometries().value();
    // The added entry goes into the local copy of the list; the common sizes in the state stay
    // unchanged.
    if (!CanvasGeometryListExt::containsGeometry(options, current)) {
        options.prepend(current);
    }
    listed_ = options;
    FormDropdownSelector<CanvasGeometry>::Config config;
    config.items = options;
    config.itemLabel = [](const CanvasGeometry& g) { return SizeUnitExt::unitStrShow(QSizeF(g.width, g.height)); };
    // Selects the first entry equal to the current geometry; the loop ends there, so a duplicate
    // further down has no effect.
    for (const CanvasGeometry& option : options) {
        if (option == current) {
            config.value = option;
            break;
        }
    }
    config.onChanged = [this](const CanvasGeometry& chosen) { ImageScope::of(this).applyCanvasGeometry(chosen); };
    list_->setConfig(config);
}

// Gives both number fields new configurations from the state: value, unit, callback and title. It
// has to run again whenever shape or unit changes, because the callback of the first field
// captures whether the shape was a circle and the titles carry the unit.
void CanvasGeometrySelector::refreshFields() {
    ImageState& state = ImageScope::of(this);
    const bool shownInch = inch();
    builtShape_ = state.paperShapeTypeValue();
    LabelSizeForm::setShapeRadios(radios_, builtShape_);
    const bool circle = builtShape_ == CanvasShape::circle;
    const bool rectangle = state.isRectangle();
    // The callbacks are stored in the fields' configurations, so they hold a guarded pointer and
    // do nothing once this widget is gone.
    QPointer<CanvasGeometrySelector> self(this);
    first_->setConfig(
        LabelSizeForm::sizeFieldConfig(state.getPaperWidth(SupportedUnit::mm), shownInch, [self, circle](double mm) {
            if (!self) {
                return;
            }
            // resizePaper takes the height first and the width second. Entering 50 for a circle
            // calls resizePaper(50, 50) so that both sides stay equal to the diameter; for a
            // rectangle it calls resizePaper(nullopt, 50), which gives no new height.
            if (circle) {
                ImageScope::of(self).resizePaper(mm, mm);
            } else {
                ImageScope::of(self).resizePaper(std::nullopt, mm);
            }
        }));
    second_->setConfig(
        LabelSizeForm::sizeFieldConfig(state.getPaperHeight(SupportedUnit::mm), shownInch, [self](double mm) {
            if (self) {
                // The second field supplies just the height, so its value goes in as the first
                // argument.
                ImageScope::of(self).resizePaper(mm);
            }
        }));
    // The same field serves as width for a rectangle and as diameter for other shapes. The title
    // is set on the row for display and on the field as its form label.
    const QString firstTitle =
        LabelSizeForm::fieldTitle(rectangle ? QStringLiteral("Width") : QStringLiteral("Diameter"), shownInch);
    firstRow_->setTitle(firstTitle);
    first_->setFormLabel(firstTitle);
    const QString secondTitle = LabelSizeForm::fieldTitle(QStringLiteral("Height"), shownInch);
    secondRow_->setTitle(secondTitle);
    second_->setFormLabel(secondTitle);
    // Read before the row is hidden. If the user was typing a height when the shape stopped being
    // a rectangle, the focus goes to the remaining field instead of being lost.
    const bool focusInSecond = second_->isAncestorOf(QApplication::focusWidget());
    secondRow_->setVisible(rectangle);
    if (focusInSecond && !rectangle) {
        first_->lineEdit()->setFocus();
    }
}

void CanvasGeometrySelector::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        shapeRow_->setTitle(translate(QStringLiteral("Label Shape")));
        list_->setFormLabel(translate(QStringLiteral("Label Size")));
        LabelSizeForm::setShapeRadios(radios_, builtShape_);
        refreshFields();
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- print effect

FilterAndParamsSelector::FilterAndParamsSelector(QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // Updates the tabs and the slider in place instead of calling rebuild, so a slider the user is
    // dragging is not destroyed by the change it has just caused.
    ImageScope::of(this).ditherAlg().listen(this, [this](const auto&) {
        ItemInfoBaseSide::selectTab(presets_, selectedPreset());
        refreshSlider();
    });
    rebuild();
}

// Finds the tab of the current algorithm by comparing keys, not pointers, so an algorithm object
// with adjusted parameters still matches its preset. If its key equals that of tabs[2] the result
// is 2; with no algorithm or an unlisted key it is 0, the first tab.
int FilterAndParamsSelector::selectedPreset() const {
    const std::shared_ptr<DitherAlg>& alg = ImageScope::of(this).ditherAlgValue();
    if (!alg) {
        return 0;
    }
    const QList<std::shared_ptr<DitherAlg>> tabs = PictureInfoSide::filterTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        if (DitherAlgTypeExt::key(*tabs[i]) == DitherAlgTypeExt::key(*alg)) {
            return i;
        }
    }
    return 0;
}

void FilterAndParamsSelector::rebuild() {
    // Taken before the old controls are deleted; afterwards the focus inside them is gone.
    const bool hadFocus = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget());
    // Deleting a widget also takes it out of the layout. The slider is a child of its block and
    // dies with it, so both pointers are cleared; otherwise refreshSlider would go on using the
    // deleted slider.
    delete row_;
    delete sliderBlock_;
    slider_ = nullptr;
    sliderBlock_ = nullptr;
    // filterTitles and filterTabs must keep the same order, since the index of the clicked title
    // picks the algorithm.
    presets_ = ItemInfoBaseSide::textTabs(PictureInfoSide::filterTitles(), selectedPreset(), [this](int index) {
        const QList<std::shared_ptr<DitherAlg>> tabs = PictureInfoSide::filterTabs();
        if (index >= 0 && index < tabs.size()) {
            ImageScope::of(this).selectDitherAlg(tabs[index]);
        }
    });
    presets_->setObjectName(QStringLiteral("ImagePrintEffect"));
    row_ = new FormItemContainer({translate(QStringLiteral("Print Effect")), presets_});
    column_->addWidget(row_);
    // Has to follow the adding of row_, because refreshSlider appends its block at the end of the
    // column and the slider belongs below the tabs.
    refreshSlider();
    if (hadFocus) {
        presets_->setFocus();
    }
}

// Has three outcomes: it removes the slider when the algorithm has nothing to adjust, feeds new
// values to an existing slider, or builds one if there is none yet.
void FilterAndParamsSelector::refreshSlider() {
    const std::shared_ptr<DitherAlg>& alg = ImageScope::of(this).ditherAlgValue();
    // This algorithm is shown without a slider whatever parameters it reports; it is treated as
    // having an empty list.
    const bool shown = alg && DitherAlgTypeExt::key(*alg) != QStringLiteral("AdaptiveIntegralDither");
    const DitherParamsList params = shown ? alg->getAlgParams() : DitherParamsList{};
    if (params.empty()) {
        const bool hadFocus = sliderBlock_ && sliderBlock_->isAncestorOf(QApplication::focusWidget());
        delete sliderBlock_;
        sliderBlock_ = nullptr;
        slider_ = nullptr;
        if (hadFocus) {
            // If the removed slider had the focus, the tabs take it, so keyboard users stay in
            // this section.
            presets_->setFocus();
        }
        return;
    }
    // One slider is offered, bound to the first parameter; further parameters of an algorithm are
    // not shown.
    const DitherParams& record = params.front();
    if (slider_) {
        slider_->setParams(record);
        return;
    }
    sliderBlock_ = new QWidget();
    auto* block = new QVBoxLayout(sliderBlock_);
    block->setContentsMargins(0, 10, 0, 5);
    block->setSpacing(4);
    block->addWidget(sideText(QStringLiteral("Threshold")));
    slider_ = new FilterParamsSlider(record, [this](double value) {
        ImageState& state = ImageScope::of(this);
        // Reads the algorithm anew on every move instead of capturing the record, because the
        // slider outlives a change of algorithm. The new value goes into a copy of the current
        // first parameter, and the check covers an algorithm that has gone or has no parameters.
        const std::shared_ptr<DitherAlg>& current = state.ditherAlgValue();
        if (!current || current->getAlgParams().empty()) {
            return;
        }
        state.updateDitherParam(current->getAlgParams().front().copyWith(value));
    });
    AccessibleDescriptor::of(slider_->slider()).name([] { return translate(QStringLiteral("Threshold")); });
    block->addWidget(slider_);
    column_->addWidget(sliderBlock_);
}

void FilterAndParamsSelector::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        rebuild();
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- layout

const QList<ImageBoxFit>& ImageBoxFitSelector::imageBoxFitTabs() {
    // The position in this list is the tab index: 0 fill, 1 centre, 2 top left. The icons and
    // titles in rebuild must be kept in the same order.
    static const QList<ImageBoxFit> tabs{ImageBoxFit::fill, ImageBoxFit::containCenter, ImageBoxFit::containTopLeft};
    return tabs;
}

ImageBoxFitSelector::ImageBoxFitSelector(QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    ImageScope::of(this).imageBoxFit().listen(this, [this](ImageBoxFit fit) {
        // indexOf gives -1 for a fit that has no tab, and the maximum turns that into 0, so the
        // first tab is selected.
        ItemInfoBaseSide::selectTab(tabs_, std::max<int>(0, imageBoxFitTabs().indexOf(fit)));
    });
    rebuild();
}

void ImageBoxFitSelector::rebuild() {
    const bool hadFocus = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget());
    // Empties the column before refilling it. Deleting a layout item does not delete its widget,
    // so both are deleted, the widget first because it is reached through the item.
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    ImageState& state = ImageScope::of(this);
    tabs_ = ItemInfoBaseSide::iconTabs(
        {QStringLiteral("aspect_ratio"), QStringLiteral("filter_center_focus"), QStringLiteral("north_west")},
        {translate(QStringLiteral("Fill")), translate(QStringLiteral("Center")), translate(QStringLiteral("Top Left"))},
        std::max<int>(0, imageBoxFitTabs().indexOf(state.imageBoxFitValue())), [this](int index) {
            if (index >= 0 && index < imageBoxFitTabs().size()) {
                ImageScope::of(this).setImageBoxFit(imageBoxFitTabs()[index]);
            }
        });
    tabs_->setObjectName(QStringLiteral("ImageLayoutTabs"));
    column_->addWidget(new FormItemContainer(
        {translate(state.isPdf() ? QStringLiteral("PDF Layout") : QStringLiteral("Image Layout")), tabs_}));
    if (hadFocus) {
        tabs_->setFocus();
    }
}

void ImageBoxFitSelector::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        rebuild();
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- source

ImportFileSelector::ImportFileSelector(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    title_ = new QLabel();
    title_->setStyleSheet(QStringLiteral("color: #808080; font-size: 12px;"));
    column->addWidget(title_);
    // A plain widget that acts as a button: it takes the focus, shows a focus border, reacts to
    // mouse and keys through eventFilter, and is described to assistive tools as a button further
    // down.
    box_ = new QWidget();
    box_->setObjectName(QStringLiteral("ImageSourceBox"));
    box_->setFixedHeight(32);
    box_->setFocusPolicy(Qt::StrongFocus);
    box_->setCursor(Qt::PointingHandCursor);
    box_->setAttribute(Qt::WA_StyledBackground);
    box_->setStyleSheet(
        QStringLiteral("#ImageSourceBox { background: #F5F5F5; border-radius: 4px; }"
                       "#ImageSourceBox:focus { border: 1px solid #00CC55; }"));
    auto* inner = new QHBoxLayout(box_);
    inner->setContentsMargins(10, 0, 10, 0);
    text_ = new QLabel();
    text_->setMinimumWidth(10);
    // The horizontal size hint is ignored, so a long file name cannot widen the panel; refresh
    // shortens the text to the width the layout gives it.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    add_ = new QLabel();
    add_->setStyleSheet(QStringLiteral("color: #00CC55;"));
    inner->addWidget(text_, 1);
    inner->addWidget(add_);
    column->addWidget(box_);
    box_->installEventFilter(this);
    text_->installEventFilter(this);  // a longer "Add" in another language narrows the text
    ImageState& state = ImageScope::of(this);
    // Both listeners are needed: in the PDF workspace the displayed name depends on the list of
    // items and on the page shown.
    state.imageItems().listen(this, [this](const auto&) { refresh(); });
    state.currentIndex().listen(this, [this](const int&) { refresh(); });
    AccessibleDescriptor::of(box_)
        .role(QAccessible::Button)
        .name([this] { return title_->text() + QStringLiteral(": ") + add_->text(); })
        .description([this] { return sourceText(); })
        .action(QAccessibleActionInterface::pressAction(), [this] {
            ImagePageViews::startQuietly(ImageStateManager::pickSource(ImageScope::maybeOf(this), this), this);
        });
    refresh();
}

QString ImportFileSelector::sourceText(const ImageState& state) {
    // The picture workspace always invites the user to choose pictures; the PDF workspace names the
    // file of the page shown.
    const auto* pdf = qobject_cast<const PdfState*>(&state);
    if (!pdf) {
        return translate(QStringLiteral("请选择图片"));
    }
    // With no items, or an index outside them, there is no file to name, so the prompt is returned
    // before pdfItemAt is reached.
    if (!pdf->isValidIndex(pdf->currentIndexValue())) {
        return translate(QStringLiteral("请选择PDF文件"));
    }
    return pdf->pdfItemAt(pdf->currentIndexValue()).pdfFile.displayName;
}

QString ImportFileSelector::sourceText() const { return sourceText(ImageScope::of(this)); }

// Sets the three texts from the state and shortens the source text to the present width, taken as
// at least 10 pixels. When a new text in add_ changes the room left, the resize of text_ brings a
// second call with the right width. This settles, because the text itself does not influence the
// width of text_.
void ImportFileSelector::refresh() {
    title_->setText(translate(ImageScope::of(this).isPdf() ? QStringLiteral("PDF来源") : QStringLiteral("图片来源")));
    add_->setText(translate(QStringLiteral("添加")));
    text_->setText(text_->fontMetrics().elidedText(sourceText(), Qt::ElideRight, std::max(10, text_->width())));
}

bool ImportFileSelector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_) {
        // The type is tested before each cast, since the event is a QKeyEvent or QMouseEvent only
        // for those types. Space, Return and Enter count as a press, as does releasing the left
        // button.
        const bool key =
            event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                                                  static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                  static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
        const bool click =
            event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        if (key || click) {
            ImagePageViews::startQuietly(ImageStateManager::pickSource(ImageScope::maybeOf(this), this), this);
            // The event counts as handled here and goes no further. Resize events, by contrast,
            // are passed on after the refresh.
            return true;
        }
        if (event->type() == QEvent::Resize) {
            refresh();
        }
    }
    if (watched == text_ && event->type() == QEvent::Resize) {
        refresh();
    }
    return QWidget::eventFilter(watched, event);
}

void ImportFileSelector::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- frame and actions

ImageSideStyle::ImageSideStyle(QWidget* parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget();
    sections_ = new QVBoxLayout(body);
    sections_->setContentsMargins(0, 0, 0, 0);
    sections_->setSpacing(0);
    // The trailing stretch keeps the sections at the top when they are shorter than the panel.
    // Subclasses must insert their sections before it by index, not append them.
    sections_->addStretch(1);
    scroll->setWidget(body);
    // The scroll area takes the spare height and the button strip is added outside it, so the
    // buttons stay in place while the sections scroll.
    column->addWidget(scroll, 1);

    bottom_ = new QWidget();
    auto* buttons = new QVBoxLayout(bottom_);
    buttons->setContentsMargins(15, 20, 15, 20);
    buttons->setSpacing(20);
    reset_ = AppButton::grey([this] { reset(); }, translate(QStringLiteral("还原")));
    reset_->setObjectName(QStringLiteral("ImageReset"));
    print_ = AppButton::primary([this] { print(); }, translate(QStringLiteral("Print")));
    print_->setObjectName(QStringLiteral("ImagePrint"));
    buttons->addWidget(reset_);
    buttons->addWidget(print_);
    column->addWidget(bottom_);
    ImageScope::of(this).imageItems().listen(this, [this](const auto&) { refreshButtons(); });
    refreshButtons();
}

// The buttons are shown while there is at least one item. If one of them had the focus when the
// last item went, the focus moves on to the next widget.
void ImageSideStyle::refreshButtons() {
    const bool show = !ImageScope::of(this).isEmpty();
    const bool hadFocus = bottom_->isAncestorOf(QApplication::focusWidget());
    bottom_->setVisible(show);
    if (hadFocus && !show) {
        focusNextChild();
    }
}

void ImageSideStyle::reset() {
    ImageState& state = ImageScope::of(this);
    // The cast picks out the PDF workspace because restorePdfState belongs to PdfState; a picture
    // state falls through to the general reset.
    if (auto* pdf = qobject_cast<PdfState*>(&state)) {
        // The uncut pages come back before the tools and the items' edits are reset.
        pdf->restorePdfState();
        return;
    }
    state.restoreImageState();
}

// Records the label size in use and then refreshes the state's list of sizes. The coroutine holds
// the state by shared pointer and uses no member of the panel, so it can finish after the panel
// has closed. Missing rows and rows without a match are treated alike: a new row is made.
QCoro::Task<void> ImageSideStyle::addCanvasInfoModel(std::shared_ptr<ImageState> state,
                                                     std::optional<QList<CanvasInfoData>> rows) {
    const CanvasGeometry geometry = state->canvasGeometry();
    std::optional<CanvasInfoData> row;
    if (rows) {
        // A known row of this geometry is reused with its other fields intact; a new one gets just
        // width, height and shape on top of the initial values.
        row = CanvasInfoModelList::findByGeometry(*rows, geometry);
    }
    if (!row) {
        row = CanvasInfoExtInit::init();
        row->width = geometry.width;
        row->height = geometry.height;
        row->shapeType = geometry.shapeType;
    }
    // Set on both paths, so a reused row also carries the kind of workspace it was last printed
    // from.
    row->type = ImageStateManager::enterType(*state);
    try {
        auto saving = CanvasInfoSaveUtil::addCanvasInfoModel(*row);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        // A failed save is logged and not passed on, so the refresh of the sizes below still takes
        // place.
        AppLogger::error(QStringLiteral("Recording the label size of the image page failed"), &error);
    }
    auto refreshing = ImageStateUpdater::refreshCanvasSizes(QPointer<ImageState>(state.get()));
    co_await std::move(refreshing);
}

void ImageSideStyle::print() {
    std::shared_ptr<ImageState> state = ImageScope::maybeOf(this);
    if (!state || state->isEmpty()) {
        return;
    }
    // Not awaited, so the preview does not wait for the saving. The state is the context instead
    // of the panel, in keeping with a task that may outlive the panel.
    ImagePageViews::startQuietly(addCanvasInfoModel(state, ImageStateManager::canvasInfoDataList(*state)), state.get());
    const QList<IpBaseItemPtr> items = ImageStateManager::printItems(*state);
    // The vector copies shared pointers, so the preview works on the same item objects and shares
    // their ownership.
    AppNavigator::showPrintPreviewDialog(this, std::vector<std::shared_ptr<IpBaseItem>>(items.begin(), items.end()));
}

void ImageSideStyle::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Starts from a copy of the button's present configuration and changes the text alone, so
        // the click callback and the look are kept.
        reset_->setConfig([this] {
            AppButton::Config config = reset_->config();
            config.text = translate(QStringLiteral("还原"));
            return config;
        }());
        print_->setConfig([this] {
            AppButton::Config config = print_->config();
            config.text = translate(QStringLiteral("Print"));
            return config;
        }());
    }
    QWidget::changeEvent(event);
}

namespace {
// Stacks the views in a padded box, with gaps[i - 1] as the space above views[i]. Three views with
// gaps {10, 10} get 10 pixels between neighbours; a missing gap counts as 0, and nothing is added
// above the first view.
QWidget* section(QList<QWidget*> views, QList<int> gaps = {}) {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(15, 10, 15, 10);
    column->setSpacing(0);
    for (int i = 0; i < views.size(); ++i) {
        if (i > 0) {
            column->addSpacing(gaps.value(i - 1, 0));
        }
        column->addWidget(views[i]);
    }
    return box;
}
}  // namespace

PictureParamsSide::PictureParamsSide(QWidget* parent) : ImageSideStyle(parent) {
    setObjectName(QStringLiteral("PictureParamsSide"));
    // The sections are created on the scrolled body, which is already inside the page frame,
    // because their constructors look up the state through their parents. section() then moves
    // them into boxes, and insertWidget puts those boxes back under the body.
    QWidget* body = sections()->parentWidget();
    source_ = new ImportFileSelector(body);
    more_ = new SizeMoreWidget(body);
    custom_ = new CustomSizeSwitch(body);
    geometry_ = new CanvasGeometrySelector(body);
    effect_ = new FilterAndParamsSelector(body);
    fit_ = new ImageBoxFitSelector(body);
    // Counts the insert position from 0, giving source, size, effect and layout the places 0 to 3
    // and leaving the stretch behind them.
    int at = 0;
    sections()->insertWidget(at++, section({source_}));
    sizeSection_ = section({more_, custom_, geometry_}, {10, 10});
    sections()->insertWidget(at++, sizeSection_);
    effectSection_ = section({effect_});
    sections()->insertWidget(at++, effectSection_);
    fitSection_ = section({fit_});
    sections()->insertWidget(at++, fitSection_);
    ImageScope::of(this).imageItems().listen(this, [this](const auto&) { refresh(); });
    refresh();
}

// With no items just the source section remains, as the other settings have nothing to act on. The
// hidden sections stay alive and keep listening, so they show current values when they reappear.
void PictureParamsSide::refresh() {
    const bool some = !ImageScope::of(this).isEmpty();
    sizeSection_->setVisible(some);
    effectSection_->setVisible(some);
    fitSection_->setVisible(some);
}

}  // namespace qp
