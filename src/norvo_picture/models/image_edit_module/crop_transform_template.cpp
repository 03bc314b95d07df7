/*
 * Turns the editor's completion record into templates that can be compared and reapplied: pixel
 * crops become fractions of the picture, and the colour filters are carried beside them.
 * CropImageResult hands its record to toCropTemplate, which builds the geometry and calls
 * toFilterTemplate for the colours. The combined matrix stays in the filter template and joins the
 * geometry only when transformOptions is called. The toString methods share the small text helpers
 * below.
 */
#include "norvo_picture/models/image_edit_module/crop_transform_template.h"

#include <QStringList>

#include "norvo_picture/dithers/print_image_preparation.h"

namespace qp {

namespace {
// QString::number keeps six significant digits by default, so matrices that differ slightly can
// print alike; an empty list gives "[]".
QString listText(const ColorMatrixValues& values) {
    QStringList parts;
    for (double v : values) parts << QString::number(v);
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}
QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
QString cropOptText(const std::optional<int>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }
}  // namespace

QString EdgeRect::toString() const {
    return QStringLiteral("Rect.fromLTRB(%1, %2, %3, %4)").arg(left).arg(top).arg(right).arg(bottom);
}

QString ImageEditorCompleteParameters::toString() const {
    QStringList m1, m2;
    for (const auto& m : matrixFilterList) m1 << listText(m);
    for (const auto& m : matrixTuneAdjustmentsList) m2 << listText(m);
    return QStringLiteral("isTransformed: ") + boolText(isTransformed) + QStringLiteral(", cropX: ") +
           cropOptText(cropX) + QStringLiteral(", cropY: ") + cropOptText(cropY) + QStringLiteral(", cropWidth: ") +
           cropOptText(cropWidth) + QStringLiteral(", cropHeight: ") + cropOptText(cropHeight) +
           QStringLiteral(", rotateTurns: ") + QString::number(rotateTurns) + QStringLiteral(", flipX: ") +
           boolText(flipX) + QStringLiteral(", flipY: ") + boolText(flipY) + QStringLiteral(", matrixFilterList: [") +
           m1.join(QStringLiteral(", ")) + QStringLiteral("], matrixTuneAdjustmentsList: [") +
           m2.join(QStringLiteral(", ")) + QStringLiteral("], combinedColorMatrix: ") + listText(combinedColorMatrix);
}

ImageTransformOptions ImageTransformOptions::copyWith(KWFieldUpdate<ColorMatrixValues> update) const {
    ImageTransformOptions copy = *this;
    copy.colorMatrix = update.applyTo(colorMatrix);
    return copy;
}

QString ImageTransformOptions::toString() const {
    return QStringLiteral("ImageTransformOptions:\n  rotationTurns: ") + QString::number(rotationTurns) +
           QStringLiteral("\n  flipX: ") + boolText(flipX) + QStringLiteral("\n  flipY: ") + boolText(flipY) +
           QStringLiteral("\n  cropRect: ") + cropRect.toString() + QStringLiteral("\n  colorMatrix: ") +
           (colorMatrix ? listText(*colorMatrix) : QStringLiteral("null"));
}

// Prints list sizes, not their values, and leaves out the combined matrix, so equal text does not
// mean equal templates; compare with operator== instead.
QString VisualEffectTemplate::toString() const {
    return QStringLiteral("VisualEffectTemplate:\n  blur: ") + QString::number(blur) +
           QStringLiteral("\n  matrixFilterList: ") + QString::number(matrixFilterList.size()) +
           QStringLiteral("\n  matrixTuneAdjustmentsList: ") + QString::number(matrixTuneAdjustmentsList.size()) +
           QStringLiteral("\n  layers: ") + QString::number(layers.size());
}

// Built afresh on each call, so a change to the filter template shows up at once and any matrix
// held in the base options is overridden.
ImageTransformOptions CropTransformTemplate::transformOptions() const {
    return baseTransformOptions.copyWith(KWSetValue<ColorMatrixValues>{filterTemplate.combinedColorMatrix});
}

QString CropTransformTemplate::toString() const {
    return QStringLiteral("CropTransformTemplate:\n  transformOptions: ") + transformOptions().toString() +
           QStringLiteral("\n  filterTemplate: ") + filterTemplate.toString();
}

VisualEffectTemplate toFilterTemplate(const ImageEditorCompleteParameters& p) {
    VisualEffectTemplate t;
    t.blur = 0;
    t.matrixFilterList = p.matrixFilterList;
    t.matrixTuneAdjustmentsList = p.matrixTuneAdjustmentsList;
    t.combinedColorMatrix = p.combinedColorMatrix;
    return t;
}

CropTransformTemplate toCropTemplate(const ImageEditorCompleteParameters& p, int imageHeight, int imageWidth) {
    // Tests presence, not value: a crop at 0 passes, while an absent field throws before the
    // dereferences below.
    if (!p.isTransformed || !p.cropX || !p.cropY || !p.cropWidth || !p.cropHeight) {
        throw MissingCropInformationError();
    }
    const double x = *p.cropX, y = *p.cropY, w = *p.cropWidth, h = *p.cropHeight;
    // The editor crops the picture as it shows it, after its quarter turns: an odd number of turns
    // swaps the sides the crop is measured against.
    const bool sidesSwapped = ((p.rotateTurns % 4) + 4) % 4 % 2 == 1;
    // The double modulo above also handles negative turns: -1 gives -1 + 4 = 3, which is odd, so
    // the sides swap. A 400 x 300 picture turned once is measured as W = 300, H = 400.
    const double W = sidesSwapped ? imageHeight : imageWidth;
    const double H = sidesSwapped ? imageWidth : imageHeight;
    ImageTransformOptions base;
    base.rotationTurns = p.rotateTurns;
    base.flipX = p.flipX;
    base.flipY = p.flipY;
    // Edges, not sizes, are stored, so the offset is added to the extent. With W = 300, x = 75 and
    // w = 150 give left 0.25 and right 0.75.
    base.cropRect = EdgeRect::fromLTRB(x / W, y / H, w / W + x / W, h / H + y / H);
    return CropTransformTemplate{base, toFilterTemplate(p)};
}

CropResult CropImageResult::cropResult(const NpFileImage& image) const {
    // Height goes before width in this call; swapping these two ints would compile and skew the
    // fractions.
    return CropResult{bytes, toCropTemplate(editorParameters, image.height, image.width), isApplyingToAll};
}

QString CropImageResult::toString() const {
    return QStringLiteral("CropImageResult{bytes: ") + QString::number(bytes.size()) +
           QStringLiteral(", editorParameters: ") + editorParameters.toString() +
           QStringLiteral(", isApplyingToAll: ") + boolText(isApplyingToAll) + QStringLiteral("}");
}

QCoro::Task<NpFileImage> CropResult::currentNpFileImage() const {
    // The matrix is copied into the coroutine before the first co_await, and later steps use only
    // locals. The crop, turns and flips are not applied here, because the editor has already
    // worked them into the bytes.
    const ColorMatrixValues matrix = cropTemplate.filterTemplate.combinedColorMatrix;
    auto task1 = NpFileImageExt::fromFileBytes(bytes);
    NpFileImage image = co_await std::move(task1);
    auto task2 = NpFileImageExt::applyColorMatrix(std::move(image), matrix);
    co_return co_await std::move(task2);
}

}  // namespace qp
