// The state of one open crop and adjust dialog and the session manager that creates and disposes it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "data_bridge/models/image_edit_module/color_matrix_option.h"
#include "data_bridge/session/session_controller_registry.h"
#include "fluxon_component/async/observable.h"

namespace qp {

// Built by the navigator for one opening of the dialog.
struct ImageCropConfig {
    QByteArray imageBytes;             // the encoded picture to edit
    QPointer<QObject> dialogContext;   // the dialog, closed with its answer
    std::optional<double> fixedRatio;  // a crop ratio imposed by the caller
    bool fixedCircleMask = false;      // round mask (ratio 1)
    std::vector<FilterNumericRange> adjustmentRanges = defaultAdjustmentRanges();
    bool isShowApplyAll = false;  // shows the apply-to-whole-document switch
    bool colourInBytes = false;   // the result's bytes carry the colour adjustments too (openers taking only them)
};

// Identity of the editor view of one dialog (the view is built with it so that the side panel can
// reach it).
struct CropRotateKey {
    quint64 id = 0;
    bool operator==(const CropRotateKey&) const = default;
};

class ImageCropState {
  public:
    explicit ImageCropState(ImageCropConfig config);
    ImageCropState(const ImageCropState&) = delete;
    ImageCropState& operator=(const ImageCropState&) = delete;

    // Builds the three adjustment observables from the default ranges and the crop type (custom with
    // a fixed ratio, free without). Runs once; a second call throws std::logic_error.
    void onInit();

    const ImageCropConfig& config() const { return m_config; }
    const CropRotateKey& cropRotateKey() const { return m_cropRotateKey; }

    // The observables in the order brightness, contrast, saturation.
    std::vector<Observable<FilterNumericRange>*> numericRanges() const;
    // brightness x contrast x saturation: a colour is saturated first and brightened last.
    std::vector<double> matrix() const;
    // Stores the range into the observable of its mode (its watchers are told).
    void updateRange(const FilterNumericRange& range);

    ImageEditorCropType cropTypeValue() const;
    ImageEditorCropType applyCropType(ImageEditorCropType type);
    Observable<ImageEditorCropType>* cropType() const { return m_cropType.get(); }

    bool isApplyingToAllValue() const { return m_applyToAll.value(); }
    bool applyIsApplyingToAll(bool value);
    Observable<bool>& isApplyingToAll() { return m_applyToAll; }

  private:
    void requireInit() const;

    ImageCropConfig m_config;
    CropRotateKey m_cropRotateKey;
    Observable<bool> m_applyToAll{false};
    std::vector<ImageAdjustmentMode> m_order;
    std::map<ImageAdjustmentMode, std::unique_ptr<Observable<FilterNumericRange>>> m_ranges;
    std::unique_ptr<Observable<ImageEditorCropType>> m_cropType;
    bool m_initialised = false;
};

// The one crop session ("__image_crop__"): create, get, dispose.
class ImageCropSessionManager : public SessionControllerRegistry<ImageCropState, ImageCropConfig> {
  public:
    ImageCropSessionManager();
    static ImageCropSessionManager& instance();
    // Forgets the shared instance (tests); the next instance() starts empty.
    static void resetInstance();
};

}  // namespace qp
