/*
 * Builds the side panels for a selected shape and for a material or border, and refreshes them
 * when the item changes. Each constructor lays out the rows that suit the item and wires the
 * controls to callbacks, so an edit leaves the panel through a callback and is not written to the
 * item here. setItem goes the other way: it pushes a newer state of the item into the existing
 * controls and neither adds nor removes rows. The shape panel's rows depend on two conditions,
 * whether the shape is a line and whether a corner radius is possible, and layoutKey encodes
 * exactly these two.
 */
#include "quillet_pro_pc/pages/edit_main/panels/shape_info_side.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/item/shape_sizing.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// floor(value / 0.1) × 0.1 written with one decimal and read back.
double tenths(double value) {
    // The 1e-9 makes up for division error: 0.3 / 0.1 comes out just under 3, and floor alone
    // would turn 0.3 into 0.2. The trip through text then drops the error of the product, since 3
    // * 0.1 is slightly more than 0.3 as a double.
    const double cut = std::floor(value / 0.1 + 1e-9) * 0.1;
    return QString::number(cut, 'f', 1).toDouble();
}

QString oneDecimalOfShape(double value) { return QString::number(value, 'f', 1); }

void setMax(FormNumberField* field, const QString& max, std::optional<double> value) {
    if (field == nullptr) {
        return;
    }
    FormNumberFieldConfig config = field->config();
    // Leaves the field untouched when neither its limit nor its value changed, so a refresh that
    // brings nothing new does not reconfigure it.
    if (config.max == max && config.initNumber == value) {
        return;
    }
    config.max = max;
    config.initNumber = value;
    field->setConfig(config);
}

}  // namespace

// ---- dash presets -----------------------------------------------------------------------------------------

DashPresetView::DashPresetView(DashPreset preset, bool selected, std::function<void()> onTap, QWidget* parent)
    : PressableWidget(parent), preset_(std::move(preset)), selected_(selected), onTap_(std::move(onTap)) {
    setFixedSize(30, 20);
    setObjectName(QStringLiteral("DashPreset"));
    setAccessibleName(translate(preset_.name));
    // One of a group of line styles: a radio button, checked while it is the current one.
    AccessibleDescriptor::of(this).role(QAccessible::RadioButton).state([this](QAccessible::State& s) {
        // Reads selected_ at the time of the query, so the reported state follows setSelected
        // without a second copy to maintain.
        s.checkable = true;
        s.checked = selected_;
    });
}

void DashPresetView::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        // This state is a mask of the flags that changed, not their new values, so checked is true
        // for deselection as well. selected_ must already be updated, because the state callback
        // reads it.
        QAccessible::State changed;
        changed.checked = true;
        AccessibleDescriptor::notifyStateChanged(this, changed);
        update();
    }
}

void DashPresetView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double kWidth = 1.4;
    QPen pen(selected_ ? QColor::fromRgba(Palette::kPrimary) : QColor::fromRgba(Palette::kTextDark), kWidth);
    // Flat caps keep the dashes at their exact length; square caps would extend each one by half
    // the pen width at both ends and eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    const QList<double> pattern = DashValuesExt::dashValuesList(preset_.preview);
    // A pattern without values, or with zeros only, is drawn as a plain line and never reaches
    // setDashPattern.
    const bool solid =
        pattern.isEmpty() || std::all_of(pattern.cbegin(), pattern.cend(), [](double v) { return v == 0; });
    if (!solid) {
        // QPen measures dashes in pen widths, so lengths are divided by 1.4: values of 6 and 2
        // become about 4.29 and 1.43, which paint as 6 and 2 again.
        QList<qreal> dashes;
        for (double v : pattern) {
            dashes << std::max(v, 0.0) / kWidth;
        }
        // QPen needs dash and gap in pairs, so an odd list repeats its last entry: a, b, c becomes
        // a, b, c, c.
        if (dashes.size() % 2 == 1) {
            dashes << dashes.last();
        }
        pen.setDashPattern(dashes);
    }
    painter.setPen(pen);
    painter.drawLine(QPointF(0, height() / 2.0), QPointF(width(), height() / 2.0));
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(Palette::kPrimary), 1, Qt::DotLine));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void DashPresetView::press() {
    if (onTap_) {
        // Runs a copy, so the callable stays alive even if the tap leads to this view being
        // destroyed.
        auto onTap = onTap_;
        onTap();
    }
}

// ---- shape panel ---------------------------------------------------------------------------------------------

const QList<DashPreset>& ShapeInfoSide::presets() {
    // The first text of an entry is what a tap sends and what the current dash is compared with;
    // the second is used for painting only. The comparison is by exact text, so a dash written in
    // another way marks no preset.
    static const QList<DashPreset> list{
        {QString(), QString(), trKey("Solid line")},
        {QStringLiteral("1,1,1,1"), QStringLiteral("6,2"), trKey("Even dashes")},
        {QStringLiteral("0.5,0.5,0.5,0.5"), QStringLiteral("3,1"), trKey("Short dashes")},
        {QStringLiteral("2,1,0.5,1"), QStringLiteral("20,1,2,1"), trKey("Dash and dot")},
        {QStringLiteral("2,1,0.5,1,0.5,1"), QStringLiteral("17,1,2,1,2,1"), trKey("Dash and two dots")}};
    return list;
}

QString ShapeInfoSide::currentDash(const VEKShapeItem& shape) {
    // Stored values win over the flag; the flag alone selects "Even dashes".
    if (shape.dashValues.isEmpty() && shape.isDash) {
        return QStringLiteral("1,1,1,1");
    }
    return shape.dashValues;
}

double ShapeInfoSide::maxStrokeWidth(LabelTab& tab, const DrawAttributeItem& item) {
    const double paper = tab.drawManager()->paperMaxStrokeWidth(item);
    const double own = item.shapeItem ? item.shapeItem->strokeWidth : 0;
    // The item's own width can raise the limit, so a stroke already thicker than the paper allows
    // still fits its field: a paper limit of 2.37 gives 2.3 for a stroke of 1, but 3 for a stroke
    // of 3.
    return std::max(tenths(paper), own);
}

double ShapeInfoSide::maxCorner(const DrawAttributeItem& item) {
    return ShapeSizingConfig::maxRoundedCorner(item.size, item.shapeItem ? item.shapeItem->strokeWidth : 0);
}

bool ShapeInfoSide::showsCorner(const DrawAttributeItem& item) {
    // Below 0.1 the limit would be cut to 0.0 and the field would have nothing to offer, so the
    // row is left out.
    return item.shapeItem && item.shapeItem->shapeType == ShapeType::roundedRectangle && maxCorner(item) >= 0.1;
}

QString ShapeInfoSide::layoutKey(const DrawAttributeItem& item) {
    // A line has no equal-ratio switch, and the corner row comes and goes with size and stroke
    // width. A panel built under one key does not have the right rows for an item with another.
    const bool line = item.shapeItem && item.shapeItem->shapeType == ShapeType::line;
    return QStringLiteral("shape|%1|%2").arg(line).arg(showsCorner(item));
}

ShapeInfoSide::ShapeInfoSide(LabelTab& tab, const DrawAttributeItem& item, ShapeCallbacks callbacks, QWidget* parent)
    : ItemInfoPanel(tab, parent) {
    setObjectName(QStringLiteral("ShapeInfoSide"));
    const VEKShapeItem shape = item.shapeItem.value_or(VEKShapeItem{});
    column()->addWidget(ItemInfoBaseSide::buildTitleWithPadding(QStringLiteral("Shape")));
    addDivider();
    auto* strip = new QWidget();
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    const QString current = currentDash(shape);
    auto onDash = callbacks.dash;
    for (const DashPreset& preset : presets()) {
        auto* view = new DashPresetView(preset, preset.stored == current, [onDash, stored = preset.stored] {
            if (onDash) {
                onDash(stored);
            }
        });
        presetViews_ << view;
        stripLayout->addWidget(view);
        // Stretches go between the views but not after the last, which spreads the presets over
        // the full width of the strip.
        if (presetViews_.size() < presets().size()) {
            stripLayout->addStretch(1);
        }
    }
    column()->addWidget(ItemInfoBaseSide::row(QStringLiteral("Style"), strip));
    // For a line equal_ stays null, which setItem has to allow for; corner_ is optional in the
    // same way.
    if (shape.shapeType != ShapeType::line) {
        auto onScale = callbacks.scaleMode;
        equal_ = ItemInfoBaseSide::equalRatioSwitch(item.scaleMode, onScale);
        column()->addWidget(equal_);
    }
    stroke_ = ItemInfoBaseSide::numberField(QStringLiteral("0.2"), oneDecimalOfShape(maxStrokeWidth(this->tab(), item)),
                                            0.1, 1, shape.strokeWidth, callbacks.strokeWidth);
    stroke_->setObjectName(QStringLiteral("LineThicknessField"));
    column()->addWidget(ItemInfoBaseSide::row(QStringLiteral("Line Thickness"), stroke_));
    if (showsCorner(item)) {
        // The limit is cut to tenths before formatting because formatting rounds: 4.96 would
        // otherwise read 5.0, above the real maximum, instead of 4.9.
        corner_ = ItemInfoBaseSide::numberField(QStringLiteral("0"), oneDecimalOfShape(tenths(maxCorner(item))), 0.1, 1,
                                                ShapeItemCompatibility::effectiveRoundedCorner(item),
                                                callbacks.roundedCorner);
        corner_->setObjectName(QStringLiteral("RoundedCornerField"));
        column()->addWidget(ItemInfoBaseSide::row(QStringLiteral("Rounded Corner"), corner_));
    }
    column()->addStretch(1);
}

void ShapeInfoSide::setItem(const DrawAttributeItem& item) {
    const VEKShapeItem shape = item.shapeItem.value_or(VEKShapeItem{});
    const QString current = currentDash(shape);
    for (DashPresetView* view : std::as_const(presetViews_)) {
        view->setSelected(view->preset().stored == current);
    }
    if (equal_ != nullptr) {
        equal_->setValue(item.scaleMode == ScaleMode::equal);
    }
    setMax(stroke_, oneDecimalOfShape(maxStrokeWidth(tab(), item)), shape.strokeWidth);
    if (corner_ != nullptr) {
        // The corner limit depends on size and stroke width, so it is worked out anew with each
        // item and not only when the radius changes.
        setMax(corner_, oneDecimalOfShape(tenths(maxCorner(item))),
               ShapeItemCompatibility::effectiveRoundedCorner(item));
    }
}

// ---- material and border panel ------------------------------------------------------------------------------------

MaterialInfoSide::MaterialInfoSide(LabelTab& tab, const DrawAttributeItem& item,
                                   std::function<void(ScaleMode)> onScaleMode, QWidget* parent)
    : ItemInfoPanel(tab, parent) {
    setObjectName(QStringLiteral("MaterialInfoSide"));
    column()->addWidget(ItemInfoBaseSide::buildTitleWithPadding(
        item.editType == EditType::decal ? QStringLiteral("Material") : QStringLiteral("Border")));
    addDivider();
    equal_ = ItemInfoBaseSide::equalRatioSwitch(item.scaleMode, onScaleMode);
    column()->addWidget(equal_);
    column()->addStretch(1);
}

// Unlike in the shape panel, the switch is created for every item, so no null check is needed.
void MaterialInfoSide::setItem(const DrawAttributeItem& item) { equal_->setValue(item.scaleMode == ScaleMode::equal); }

}  // namespace qp
