// A white page in printer dots onto which black-and-white images are pasted (each at its own place,
// optionally turned) and which is exported as PNG, optionally cut to a region and with rows dropped.
#pragma once

#include <qcoro/qcorotask.h>

#include <opencv2/core.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "norvo_picture/models/image_edit_module/crop_transform_template.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"

namespace qp {

// Every row of the exported region was listed for dropping.
class EmptyPrintCanvasError : public std::runtime_error {
  public:
    EmptyPrintCanvasError() : std::runtime_error("No element: every row of the region was dropped") {}
};

// One task at a time; pastes and exports are awaited one after another.
class PrintCanvas {
  public:
    // height rows x width columns of 255; both 0 give an empty page.
    PrintCanvas(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const cv::Mat& canvasMat() const { return m_canvas; }
    // (0, 0, width, height).
    EdgeRect canvasRect() const { return EdgeRect::fromLTRB(0, 0, m_width, m_height); }

    // Pastes an 8-bit one-channel image with its top-left corner at (x, y) before any turn, turned by
    // `radian` clockwise. Image values above 128 are white, the rest black; black is ANDed onto the
    // page, so nothing already black is erased. Returns this canvas.
    QCoro::Task<PrintCanvas*> addBinaryImageAsync(cv::Mat image, int x, int y, double radian = 0);
    // The synchronous paste (the async form runs it on a worker against a copy and writes back).
    void addBinaryImage(const cv::Mat& image, int x, int y, double radian = 0);

    // The page (or `roi` of it) as PNG; the rows of `needDeleteRowsIndex` are dropped when every listed
    // row lies on the page, otherwise the list is ignored as a whole.
    QCoro::Task<NpFileImage> resultPngBytes(std::optional<std::vector<int>> needDeleteRowsIndex = std::nullopt,
                                            std::optional<cv::Rect> roi = std::nullopt) const;
    cv::Mat resultMat(const std::optional<std::vector<int>>& needDeleteRowsIndex = std::nullopt,
                      const std::optional<cv::Rect>& roi = std::nullopt) const;

  private:
    int m_width;
    int m_height;
    cv::Mat m_canvas;
};

}  // namespace qp
