// What the crop and adjust dialog returns, turned into small comparable templates: the crop as
// fractions of the picture, quarter turns, flips and the colour filters.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fluxon_component/values/kw_field_update.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"

namespace qp {

using ColorMatrixValues = std::vector<double>;  // 20 values, row-major 4 x 5

// A rectangle by its edges (doubles, compared exactly).
struct EdgeRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static EdgeRect fromLTRB(double l, double t, double r, double b) { return EdgeRect{l, t, r, b}; }
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    // No area: left >= right or top >= bottom (the zero rectangle included).
    bool isEmpty() const { return !(left < right) || !(top < bottom); }
    QString toString() const;
    bool operator==(const EdgeRect&) const = default;
};

// The editor's completion record: what the user did in the image-editor view.
struct ImageEditorCompleteParameters {
    bool isTransformed = false;
    std::optional<int> cropX;  // pixels of the picture that was opened
    std::optional<int> cropY;
    std::optional<int> cropWidth;
    std::optional<int> cropHeight;
    int rotateTurns = 0;
    bool flipX = false;
    bool flipY = false;
    std::vector<ColorMatrixValues> matrixFilterList;
    std::vector<ColorMatrixValues> matrixTuneAdjustmentsList;
    ColorMatrixValues combinedColorMatrix;  // the editor's own merge of both lists

    QString toString() const;
    bool operator==(const ImageEditorCompleteParameters&) const = default;
};

struct ImageTransformOptions {
    int rotationTurns = 0;
    bool flipX = false;
    bool flipY = false;
    EdgeRect cropRect{0, 0, 1, 1};  // fractions of the turned and flipped picture
    std::optional<ColorMatrixValues> colorMatrix;

    // Same turns, flips and crop; the colour matrix from the wrapper (absent included) or kept.
    ImageTransformOptions copyWith(KWFieldUpdate<ColorMatrixValues> colorMatrix = {}) const;
    QString toString() const;
    bool operator==(const ImageTransformOptions&) const = default;
};

struct VisualEffectTemplate {
    double blur = 0;
    std::vector<ColorMatrixValues> matrixFilterList;
    std::vector<ColorMatrixValues> matrixTuneAdjustmentsList;
    std::vector<ColorMatrixValues> layers;  // always empty
    ColorMatrixValues combinedColorMatrix;

    QString toString() const;
    bool operator==(const VisualEffectTemplate&) const = default;
};

struct CropTransformTemplate {
    ImageTransformOptions baseTransformOptions;  // without colour matrix
    VisualEffectTemplate filterTemplate;

    // The base options with the filters' combined matrix: the form applied to pictures.
    ImageTransformOptions transformOptions() const;
    QString toString() const;
    bool operator==(const CropTransformTemplate&) const = default;
};

// The editor record carries no crop (not marked transformed, or a crop value missing).
class MissingCropInformationError : public std::logic_error {
  public:
    MissingCropInformationError() : std::logic_error("the image editor record carries no crop information") {}
};

// The record with the crop normalised by the size of the picture opened in the editor, as turned
// by the record's quarter turns (the editor measures its crop on the turned picture).
CropTransformTemplate toCropTemplate(const ImageEditorCompleteParameters& editorParameters, int imageHeight,
                                     int imageWidth);
VisualEffectTemplate toFilterTemplate(const ImageEditorCompleteParameters& editorParameters);

struct CropResult {
    QByteArray bytes;
    CropTransformTemplate cropTemplate;
    bool isApplyingToAll = false;

    // The bytes as a PNG-typed record of their decoded size with the combined matrix applied.
    QCoro::Task<NpFileImage> currentNpFileImage() const;
};

// The dialog's answer.
struct CropImageResult {
    QByteArray bytes;  // cropped, turned and flipped by the editor
    ImageEditorCompleteParameters editorParameters;
    bool isApplyingToAll = false;

    // Fails as toCropTemplate does.
    CropResult cropResult(const NpFileImage& image) const;
    QString toString() const;
};

}  // namespace qp
