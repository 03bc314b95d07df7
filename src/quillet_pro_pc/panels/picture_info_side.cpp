/*
 * Shows a picture's dithering settings and turns the user's choices into new algorithm objects for
 * the owner. A preset tab passes on a fresh algorithm, while a slider release passes on a copy of
 * the item's stored algorithm with the new value; the stored one is never modified here. New
 * stored values come back through setItem, which updates the controls in place. Whether the slider
 * exists is decided once, in the constructor, so an item whose layoutKey differs needs a new
 * panel.
 */
#include "quillet_pro_pc/panels/picture_info_side.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <typeinfo>

#include "fluxon_component/extensions/kw_string.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/error_diffusion.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "quillet_pro_pc/l10n/translate_keys.h"

namespace qp {

// ---- slider --------------------------------------------------------------------------------------------------

QString FilterParamsSlider::formatValue(double value) {
    return KWString::kwToRemoveTrailingZero(QString::number(value, 'f', 2));
}

// The range and position are set before the signals are connected, so building the slider reports
// nothing; the label is therefore filled by hand at the end.
FilterParamsSlider::FilterParamsSlider(DitherParams params, std::function<void(double)> onRelease, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), onRelease_(std::move(onRelease)), current_(params_.currentValue) {
    setObjectName(QStringLiteral("FilterParamsSlider"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setAccessibleName(translate(QStringLiteral("Threshold")));
    label_ = new QLabel();
    label_->setMinimumWidth(36);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(slider_, 1);
    layout->addWidget(label_);
    slider_->setRange(0, steps());
    slider_->setValue(positionOf(current_));
    // During a drag this updates only the label, and the value is reported on release, so the
    // picture is not processed again for every position passed.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        current_ = valueAt(position);
        showValue();
        if (!slider_->isSliderDown() && onRelease_) {
            // A key press or a click on the track: a step that ends at once.
            auto onRelease = onRelease_;
            // Calling through a local copy keeps the closure alive even if the owner destroys this
            // slider in response. The release handler does the same.
            onRelease(current_);
        }
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (onRelease_) {
            auto onRelease = onRelease_;
            onRelease(current_);
        }
    });
    showValue();
}

// Counts whole steps, so a range that is not a multiple of the step ends below its maximum: 0 to
// 10 by 3 gives 3 steps and a top value of 9. Without a step, 1 is used.
int FilterParamsSlider::steps() const {
    const double step = params_.step.value_or(1);
    if (step <= 0) {
        return 1;
    }
    return std::max(1, int((params_.maxValue - params_.minValue) / step));
}

double FilterParamsSlider::valueAt(int position) const {
    return params_.minValue + position * params_.step.value_or(1);
}

// Rounds to the nearest step and clamps to the range. With a minimum of 0 and a step of 5, a
// stored 128 lands on position 26, which stands for 130; the label still shows 128 until the
// slider moves.
int FilterParamsSlider::positionOf(double value) const {
    const double step = params_.step.value_or(1);
    return std::clamp(int(std::lround((value - params_.minValue) / (step > 0 ? step : 1))), 0, steps());
}

void FilterParamsSlider::showValue() {
    label_->setText(formatValue(current_));
    slider_->setAccessibleDescription(label_->text());
}

QString FilterParamsSlider::valueText() const { return label_->text(); }

// Compares with the last parameters given, not with the slider's position, so handing over
// unchanged stored values does not disturb a drag in progress.
void FilterParamsSlider::setParams(const DitherParams& params) {
    const bool same = params.name == params_.name && params.key == params_.key && params.maxValue == params_.maxValue &&
                      params.minValue == params_.minValue && params.defaultValue == params_.defaultValue &&
                      params.currentValue == params_.currentValue && params.step == params_.step;
    if (same) {
        return;
    }
    params_ = params;
    current_ = params.currentValue;
    // Without the blocker, the new range or position would fire valueChanged, which would replace
    // the stored value by the rounded one and report it as a user's choice.
    const QSignalBlocker blocker(slider_);
    slider_->setRange(0, steps());
    slider_->setValue(positionOf(current_));
    showValue();
}

// ---- panel -----------------------------------------------------------------------------------------------------

QList<std::shared_ptr<DitherAlg>> PictureInfoSide::filterTabs() {
    // The order must match filterTitles, since a tab's index selects the algorithm. Each call
    // makes new objects, so no two items share one through this list.
    return {std::make_shared<AdaptiveIntegralDither>(15, 0.125), std::make_shared<StandardDither>(200), [] {
                auto atkinson = std::make_shared<AtkinsonDither>();
                atkinson->threshold = 128;
                return atkinson;
            }()};
}

QStringList PictureInfoSide::filterTitles() {
    return {QStringLiteral("Original Image"), QStringLiteral("B/W"), QStringLiteral("Dither Image")};
}

namespace {
// The pointer is borrowed from the item and must not be kept longer than the item's algorithm
// lives.
const DitherAlg* algorithmOf(const DrawAttributeItem& item) {
    return item.pictureItem ? item.pictureItem->imageModel.ditherAlg.get() : nullptr;
}
}  // namespace

// Matches by exact class and ignores parameters: a StandardDither set to 90 still highlights the
// tab built with 200. No algorithm, or one of another class, gives -1.
int PictureInfoSide::selectedPreset(const DrawAttributeItem& item) {
    const DitherAlg* alg = algorithmOf(item);
    if (alg == nullptr) {
        return -1;
    }
    const auto tabs = filterTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        if (typeid(*tabs[i]) == typeid(*alg)) {
            return i;
        }
    }
    return -1;
}

// Only the first parameter is offered, as the panel has a single slider. The adaptive algorithm is
// excluded before its parameters are even read.
std::optional<DitherParams> PictureInfoSide::currentDitherParams(const DrawAttributeItem& item) {
    const DitherAlg* alg = algorithmOf(item);
    if (alg == nullptr || dynamic_cast<const AdaptiveIntegralDither*>(alg) != nullptr) {
        return std::nullopt;
    }
    const DitherParamsList params = alg->getAlgParams();
    if (params.empty()) {
        return std::nullopt;
    }
    return params.front();
}

// Works on a copy because the item shares its algorithm by pointer; changing it directly would
// alter the stored picture before the owner accepts the value.
std::shared_ptr<const DitherAlg> PictureInfoSide::withReleasedValue(const DrawAttributeItem& item,
                                                                    const DitherParams& params, double value) {
    const DitherAlg* alg = algorithmOf(item);
    if (alg == nullptr) {
        return nullptr;
    }
    std::shared_ptr<DitherAlg> copy = DitherAlgAlg::copyWith(*alg);
    copy->setParams({params.copyWith(value)});
    return copy;
}

// Ends in 1 with an adjustable parameter and in 0 without, so switching between such algorithms
// rebuilds the panel and the slider row appears or goes.
QString PictureInfoSide::layoutKey(const DrawAttributeItem& item) {
    return QStringLiteral("picture|%1").arg(currentDitherParams(item).has_value());
}

PictureInfoSide::PictureInfoSide(LabelTab& tab, const DrawAttributeItem& item, AlgorithmCallback onAlgorithm,
                                 std::function<void(ScaleMode)> onScaleMode, QWidget* parent)
    : ItemInfoPanel(tab, parent), item_(item) {
    setObjectName(QStringLiteral("PictureInfoSide"));
    column()->addWidget(ItemInfoBaseSide::buildTitleWithPadding(QStringLiteral("Image")));
    addDivider();
    // Choosing a tab starts from the preset's own values, so an earlier slider setting is not
    // carried over.
    presets_ = ItemInfoBaseSide::textTabs(filterTitles(), selectedPreset(item), [onAlgorithm](int index) {
        const auto tabs = filterTabs();
        if (index >= 0 && index < tabs.size() && onAlgorithm) {
            onAlgorithm(tabs[index]);
        }
    });
    presets_->setObjectName(QStringLiteral("PrintEffectTabs"));
    presets_->setAccessibleName(translate(QStringLiteral("Style")));
    column()->addWidget(ItemInfoBaseSide::row(QStringLiteral("Style"), presets_));
    if (const auto params = currentDitherParams(item)) {
        slider_ = new FilterParamsSlider(*params, [this, onAlgorithm](double value) {
            // Reads item_ at release time, not the constructor's item, because setItem may have
            // replaced the algorithm since.
            const auto read = currentDitherParams(item_);
            if (!read || !onAlgorithm) {
                return;
            }
            if (auto copy = withReleasedValue(item_, *read, value)) {
                onAlgorithm(copy);
            }
        });
        column()->addWidget(ItemInfoBaseSide::row(QStringLiteral("Threshold"), slider_));
    }
    equal_ = ItemInfoBaseSide::equalRatioSwitch(item.scaleMode, onScaleMode);
    column()->addWidget(equal_);
    column()->addStretch(1);
}

// item_ has to be refreshed first of all for the slider's callback, which copies the algorithm
// from it.
void PictureInfoSide::setItem(const DrawAttributeItem& item) {
    item_ = item;
    ItemInfoBaseSide::selectTab(presets_, selectedPreset(item));
    if (slider_ != nullptr) {
        if (const auto params = currentDitherParams(item)) {
            slider_->setParams(*params);
        }
    }
    // Every mode other than equal shows the switch as off.
    equal_->setValue(item.scaleMode == ScaleMode::equal);
}

}  // namespace qp
