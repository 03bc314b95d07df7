// A label page travels from the editor's capture through the page canvas to its dots as pixels
// inside the process; the dots must be exactly those its PNG gives when decoded and dithered.
#include <opencv2/core.hpp>

#include "norvo_picture/dithers/threshold_filters.h"
#include "print_job_fixture.h"
#include "print_label_support.h"

namespace qp::test {
namespace {

TEST(PrintPagePixels, ALabelPageDithersFromItsPixelsExactlyAsFromItsPng) {
    const PatternModel doc = printFixtureDocument();
    auto items = std::make_shared<QList<DrawAttributeItem>>(doc.drawInfo);
    // A photo over part of the label, dithered with its own algorithm and pasted turned.
    cv::Mat photo(120, 160, CV_8UC1);
    cv::randu(photo, 0, 255);
    DrawAttributeItem picture =
        labelPictureItem(photo, std::make_shared<AdaptiveIntegralDither>(), QPointF(30, 18), QSizeF(16, 10));
    picture.angle = 90;
    items->append(picture);
    for (const int dpi : {8, 11}) {
        SCOPED_TRACE(dpi);
        auto label = std::make_shared<IpLabelItem>(items, geometryOf(50, 30));
        label->setDpi(dpi);
        const ImageAfterDither direct = await(label->ditherResultAsync());
        const NpFileImage png = await(label->oriImageBeforeDitherAsync(0));
        StandardDither threshold(128);
        const ImageAfterDither viaPng = await(threshold.getImageDitherResult(png.fileBytes, QSizeF(50, 30), dpi));
        ASSERT_EQ(direct.mat().size(), viaPng.mat().size());
        ASSERT_EQ(direct.mat().type(), viaPng.mat().type());
        EXPECT_EQ(cv::countNonZero(direct.mat() != viaPng.mat()), 0);
        EXPECT_GT(cv::countNonZero(direct.mat() == 0), 0) << "the page has ink";
    }
}

}  // namespace
}  // namespace qp::test
