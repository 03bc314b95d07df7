/*
 * Holds the slider ranges, crop type and apply-to-all switch of a crop session in observables, and
 * combines the sliders into one colour matrix. The session manager's create builds the state and
 * registers it with the container, which runs onInit; ranges and crop type throw std::logic_error
 * before that. updateRange replaces one range, and matrix() computes afresh from the values held
 * at the call.
 */
#include "data_bridge/models/image_edit_module/image_crop_state.h"

#include <atomic>
#include <stdexcept>

namespace qp {

namespace {
quint64 nextKeyId() {
    // Starts at 1, so a default CropRotateKey with id 0 matches no dialog's key.
    static std::atomic<quint64> next{1};
    return next++;
}
}  // namespace

ImageCropState::ImageCropState(ImageCropConfig config) : m_config(std::move(config)), m_cropRotateKey{nextKeyId()} {}

void ImageCropState::onInit() {
    if (m_initialised) {
        throw std::logic_error("ImageCropState is already initialised");
    }
    for (const auto& range : defaultAdjustmentRanges()) {
        // The map sorts by enum value, so the list's order is kept separately for numericRanges
        // and matrix.
        m_order.push_back(range.mode);
        m_ranges[range.mode] = std::make_unique<Observable<FilterNumericRange>>(range);
    }
    m_cropType = std::make_unique<Observable<ImageEditorCropType>>(m_config.fixedRatio ? ImageEditorCropType::custom
                                                                                       : ImageEditorCropType::free);
    m_initialised = true;
}

void ImageCropState::requireInit() const {
    if (!m_initialised) {
        throw std::logic_error("ImageCropState is not initialised");
    }
}

std::vector<Observable<FilterNumericRange>*> ImageCropState::numericRanges() const {
    requireInit();
    std::vector<Observable<FilterNumericRange>*> out;
    // The pointers are borrowed: m_ranges keeps ownership, and they last as long as this state.
    for (auto mode : m_order) out.push_back(m_ranges.at(mode).get());
    return out;
}

std::vector<double> ImageCropState::matrix() const {
    std::vector<ColorMatrixOption> options;
    for (auto* range : numericRanges()) options.push_back(range->value().colorMatrixOption());
    return ColorMatrixOptionList::toCombinedMatrix(options);
}

void ImageCropState::updateRange(const FilterNumericRange& range) {
    requireInit();
    // Stored as given; a caller wanting the value rounded and clamped passes it through
    // nNumericRange first.
    m_ranges.at(range.mode)->setValue(range);
}

ImageEditorCropType ImageCropState::cropTypeValue() const {
    requireInit();
    return m_cropType->value();
}

ImageEditorCropType ImageCropState::applyCropType(ImageEditorCropType type) {
    requireInit();
    m_cropType->setValue(type);
    return type;
}

bool ImageCropState::applyIsApplyingToAll(bool value) {
    // Needs no onInit, because this observable is a direct member that exists from construction.
    m_applyToAll.setValue(value);
    return value;
}

ImageCropSessionManager::ImageCropSessionManager()
    : SessionControllerRegistry(QStringLiteral("__image_crop__"), [](const ImageCropConfig& config, const QString&) {
          return std::make_shared<ImageCropState>(config);
      }) {}

namespace {
std::unique_ptr<ImageCropSessionManager>& holder() {
    static std::unique_ptr<ImageCropSessionManager> manager;
    return manager;
}
}  // namespace

ImageCropSessionManager& ImageCropSessionManager::instance() {
    auto& m = holder();
    if (!m) {
        m = std::make_unique<ImageCropSessionManager>();
    }
    return *m;
}

// Destroys the manager without running dispose; references obtained from instance() earlier are
// invalid afterwards.
void ImageCropSessionManager::resetInstance() { holder().reset(); }

}  // namespace qp
