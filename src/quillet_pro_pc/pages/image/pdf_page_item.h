// The pages of the PDF workspace: the PDF print settings (the picture settings plus the automatic
// white-border trim and turn), one page or cut label as a content item with its file, batch crop
// template and sheet layout, and the cutting of a label sheet into its labels.
//
//     PdfDitherSettings s = PdfDitherSettingsDy::defaultSettings(CanvasGeometry::rectangle({100, 150}));
//     auto result = co_await resolvePdfDitherResult(s, page, std::nullopt);
//     QList<QByteArray> labels = co_await PdfLabelCut::processFnskuImage(pageBytes, layout);
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <optional>

#include "fluxon_component/enums/rotate_options.h"
#include "norvo_picture/dithers/fnsku_util.h"
#include "norvo_picture/dithers/print_image_preparation.h"
#include "quillet_pro_pc/pages/image/image_content_item.h"
#include "quillet_pro_pc/pages/image/pdf_file.h"

namespace qp {

struct PdfDitherSettings : DitherSettings {
    bool isAi = true;
    std::optional<RotateOptions> rotateOptions;

    PdfDitherSettings() = default;
    PdfDitherSettings(DitherSettings base, bool ai, std::optional<RotateOptions> rotate)
        : DitherSettings(std::move(base)), isAi(ai), rotateOptions(rotate) {}

    // True unless the base rule keeps the result and the trim and turn are the same.
    bool needsRebuild(const PdfDitherSettings& other) const;
    // Insets of 6 pixels, the whole picture searched; none without the trim.
    std::optional<CropBorderOptions> cropBorderOptions() const;
    bool operator==(const PdfDitherSettings& other) const;
    QString toString() const;
};

namespace PdfDitherSettingsDy {
// The picture defaults with the stored preferences: the trim unless switched off, the stored turn or
// else a quarter turn counter-clockwise.
PdfDitherSettings defaultSettings(const CanvasGeometry& geometry);
}  // namespace PdfDitherSettingsDy

// A page dithered for the settings: decoded, transformed by the template, trimmed, turned when that
// saves white space, fitted and dithered on workers, with its PNG preview. With a cache in `use`, a
// page found there is not decoded, and one decoded here is left there.
QCoro::Task<ImageDitherResultPtr> resolvePdfDitherResult(PdfDitherSettings settings, NpFileImage picture,
                                                         std::optional<CropTransformTemplate> cropTemplate,
                                                         DecodedPictureUse use = {});

// One page or cut label. The picture part (id, pictures, settings, results) is an ordinary content
// item of the image page; the PDF part rides along.
struct PDFImageContentItem {
    PictureContentItem item;
    PdfFile pdfFile;
    std::optional<CropTransformTemplate> cropTransformTemplate;
    std::optional<FnskuType> fnskuType;
    // The trim and turn the last valid result was made with (none: no result of this kind).
    std::optional<std::pair<bool, std::optional<RotateOptions>>> lastResultPdfSettings;

    const QString& id() const { return item.id(); }
    // A new item with a fresh id; both results are the given one.
    static PDFImageContentItem create(NpFileImage picture, PdfFile file, const PdfDitherSettings& settings,
                                      ImageDitherResultPtr currentResult = nullptr);

    // The base rule, a result made with another trim or turn, or another batch template than the
    // last result's.
    bool needsRebuild(const PdfDitherSettings& settings) const;
    ImageDitherResultPtr getReusableResult(const PdfDitherSettings& settings) const;
    // The original page while a batch template is set or nothing was edited, else the edited one;
    // no template while a sheet layout is stamped.
    QCoro::Task<ImageDitherResultPtr> resolveDitherToResult(const PdfDitherSettings& settings,
                                                            DecodedPictureUse use = {}) const;
    // The result written at a rebuild or crop, with the settings it was made with.
    PDFImageContentItem withResult(const PdfDitherSettings& settings, ImageDitherResultPtr result) const;
};

// Cutting label sheets into labels on worker threads.
namespace PdfLabelCut {
// The labels of one rendered sheet, as grey PNG bytes in the detector's order (column by column):
// each label rectangle grown by 20 pixels on every side and kept within the page. Any failure
// (bytes that are no picture, a page without labels) gives an empty list.
QCoro::Task<QList<QByteArray>> processFnskuImage(QByteArray pageBytes, FnskuType layout);
}  // namespace PdfLabelCut

}  // namespace qp
