// The label of tests/fixtures/print read by the template reader, and a capture of label pages that
// draws each item's box (the editor's own capture of the label view stands in for it elsewhere).
#pragma once

#include <QFile>
#include <cmath>

#include "print_job_fixture.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/printing/ip_base_item.h"

namespace qp::test {

inline PatternModel printFixtureDocument() {
    QFile file(QStringLiteral(QP_FIXTURES_DIR "/print/label_50x30.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("fixture missing");
    }
    return PatternModel::fromJson(nlohmann::ordered_json::parse(file.readAll().toStdString()));
}

inline CanvasGeometry geometryOf(double w, double h) {
    CanvasGeometry g;
    g.width = w;
    g.height = h;
    return g;
}

// Draws every item but pictures as a black box; pictures are handed back apart.
inline QCoro::Task<PreviewCanvasItem> boxCapture(CaptureDataItem request) {
    const int w = int(std::ceil(request.geometry.width * request.pixelRatio));
    const int h = int(std::ceil(request.geometry.height * request.pixelRatio));
    cv::Mat page(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    PreviewCanvasItem out;
    for (const DrawAttributeItem& item : request.items) {
        const QRectF r(item.origin, item.size);
        if (item.pictureItem) {
            out.pictures.push_back(PicturePreviewItem{r, item.pictureItem->imageModel, item.angle * M_PI / 180});
            continue;
        }
        cv::rectangle(page,
                      cv::Rect(int(r.left() * request.pixelRatio), int(r.top() * request.pixelRatio),
                               int(r.width() * request.pixelRatio), int(r.height() * request.pixelRatio)),
                      cv::Scalar(0, 0, 0, 255), cv::FILLED);
    }
    out.image = CvImageUtils::pngBytesSync(page);
    co_return out;
}

}  // namespace qp::test
