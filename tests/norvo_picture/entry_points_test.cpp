// Entry points: decoding, grey conversion, resizing to the paper and the family variants.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "dither_test_support.h"
#include "norvo_picture/dithers/colorful_filters.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/dither_errors.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/error_diffusion.h"
#include "norvo_picture/dithers/threshold_filters.h"

namespace qp {
namespace {

using test::await;
using test::errorOf;

TEST(ImageDecoding, TransparentPixelsBecomeWhiteAndDeepGreyStays) {
    // Both pixels are black and differ only in alpha, so the expected 255 can come only from the
    // transparency.
    cv::Mat bgra(1, 2, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    bgra.at<cv::Vec4b>(0, 1) = cv::Vec4b(0, 0, 0, 0);
    cv::Mat gray = await(CvImageUtils::decodeImage(test::encodePng(bgra)));
    ASSERT_EQ(gray.type(), CV_8UC1);
    EXPECT_EQ(test::bytesOf(gray), (std::vector<uint8_t>{0, 255}));

    // A 16-bit grey picture keeps its depth through decoding; bringing it down to 8 bits is left
    // to a later step.
    cv::Mat deep(1, 2, CV_16UC1, cv::Scalar(40000));
    gray = await(CvImageUtils::decodeImage(test::encodePng(deep)));
    EXPECT_EQ(gray.type(), CV_16UC1);

    // Unreadable and empty input end in the same exception type, so a caller needs one handler for
    // both.
    EXPECT_THROW(await(CvImageUtils::decodeImage(QByteArray("not a picture"))), ImageDecodeError);
    EXPECT_THROW(await(CvImageUtils::decodeImage(QByteArray())), ImageDecodeError);
}

TEST(ImageDecoding, PrintableGrayConversions) {
    // This conversion clamps 16-bit values and does not scale them: 100 stays 100 and 1000 becomes
    // 255. Scaling the full range down would give about 0 and 4.
    cv::Mat deep(1, 2, CV_16UC1);
    deep.at<uint16_t>(0, 0) = 100;
    deep.at<uint16_t>(0, 1) = 1000;
    EXPECT_EQ(test::bytesOf(MatExt::toPrintableGraySync(deep)), (std::vector<uint8_t>{100, 255}));

    cv::Mat bgra(1, 1, CV_8UC4, cv::Scalar(10, 20, 30, 0));
    const cv::Mat before = bgra.clone();
    EXPECT_EQ(test::bytesOf(MatExt::toPrintableGraySync(bgra)), (std::vector<uint8_t>{255}));
    EXPECT_EQ(test::bytesOf(bgra), test::bytesOf(before));  // the caller's matrix stays as it was

    cv::Mat deep4(1, 1, CV_16UC4, cv::Scalar(65535, 65535, 65535, 65535));
    EXPECT_EQ(MatExt::ensure8UC4(deep4).at<cv::Vec4b>(0, 0), cv::Vec4b(255, 255, 255, 255));

    // Two and five channels are refused with the count in the message. The synchronous form throws
    // straight away, while the asynchronous one hands the error over through await.
    EXPECT_EQ(errorOf([] { MatExt::toPrintableGraySync(cv::Mat(1, 1, CV_8UC2)); }), "Unsupported image channels: 2");
    EXPECT_EQ(errorOf([] { await(MatExt::toPrintableGray(cv::Mat(1, 1, CV_8UC(5)))); }),
              "Unsupported image channels: 5");
}

TEST(ImageDecoding, ResizeToFitPaper) {
    const cv::Mat m(10, 10, CV_8UC1, cv::Scalar(7));
    struct Case {
        double dpm, w, h;
        int cols, rows;
    };
    // Each side is millimetres times dots per millimetre, rounded up: 12 * 10.05 = 120.6 gives
    // 121, and 8 * 40.01 = 320.08 gives 321, where rounding to nearest would give 320. The sides
    // are scaled separately, so the square source becomes 600 by 360.
    for (const Case c : {Case{12, 50, 30, 600, 360}, Case{12, 10.05, 30, 121, 360}, Case{8, 40.01, 30, 321, 240}}) {
        const cv::Mat r = await(CvImageUtils::resizeToFitPaper(m, c.dpm, c.w, c.h));
        EXPECT_EQ(r.cols, c.cols);
        EXPECT_EQ(r.rows, c.rows);
    }
    // When the source already has the target size, the result shares its pixels. Writing into the
    // result would then change the caller's matrix as well.
    const cv::Mat same = CvImageUtils::resizeToFitPaperSync(m, 1, 10, 10);
    EXPECT_EQ(same.data, m.data);
    // The two bad inputs differ in type: an empty picture raises OpenCV's own exception, a zero
    // paper side std::invalid_argument.
    EXPECT_THROW(CvImageUtils::resizeToFitPaperSync(cv::Mat(), 12, 10, 10), cv::Exception);
    EXPECT_THROW(CvImageUtils::resizeToFitPaperSync(m, 12, 0, 10), std::invalid_argument);
}

TEST(ImageDecoding, PngEncodingMakesWhiteTransparent) {
    cv::Mat m(1, 3, CV_8UC1);
    m.at<uchar>(0, 0) = 0;
    m.at<uchar>(0, 1) = 128;
    m.at<uchar>(0, 2) = 255;
    // PNG output gains an alpha channel in which only pure white is transparent; the mid grey 128
    // stays fully opaque.
    const QByteArray png = await(CvImageUtils::encodeImage(m, QStringLiteral(".png")));
    // The wrapping matrix borrows the bytes of png without copying them, so png must stay alive
    // during the decode. IMREAD_UNCHANGED is needed because other modes would drop the alpha
    // channel under test.
    const cv::Mat back =
        cv::imdecode(cv::Mat(1, int(png.size()), CV_8UC1, const_cast<char*>(png.data())), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(back.type(), CV_8UC4);
    EXPECT_EQ(back.at<cv::Vec4b>(0, 0)[3], 255);
    EXPECT_EQ(back.at<cv::Vec4b>(0, 1)[3], 255);
    EXPECT_EQ(back.at<cv::Vec4b>(0, 2)[3], 0);
    // JPEG cannot store alpha, so the same call has to yield a plain three-channel picture for
    // this extension.
    const QByteArray jpg = await(CvImageUtils::encodeImage(m, QStringLiteral(".jpg")));
    const cv::Mat jback =
        cv::imdecode(cv::Mat(1, int(jpg.size()), CV_8UC1, const_cast<char*>(jpg.data())), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(jback.channels(), 3);

    const NpFileImage preview = await(ImageAfterDither(m).previewImage());
    EXPECT_EQ(preview.type, NpFileImageType::png);
    EXPECT_EQ(preview.width, 3);
    EXPECT_EQ(preview.height, 1);
}

TEST(EntryPoints, StretchToThePaperInDots) {
    const QByteArray png = test::encodePng(test::randomGray(33, 21, 1));
    StandardDither alg;
    struct Case {
        QSizeF paper;
        int dpm;
        QSizeF dots;
    };
    // The result has the size of the paper in dots whatever the 33 by 21 source looks like, with
    // partial dots rounded up: 40.01 * 8 = 320.08 gives 321.
    for (const Case c : {Case{QSizeF(40, 30), 12, QSizeF(480, 360)}, Case{QSizeF(40.01, 30), 8, QSizeF(321, 240)}}) {
        EXPECT_EQ(await(alg.getImageDitherResult(png, c.paper, c.dpm)).size(), c.dots);
    }
    const cv::Mat m = test::randomGray(20, 10, 2);
    // With the resolution left out, 2 by 1 mm gives 24 by 12 dots, which fixes the default at 12
    // dots per millimetre.
    EXPECT_EQ(await(alg.getImageDitherResultFromMat(m, QSizeF(2, 1))).size(), QSizeF(24, 12));
    // At 1 mm and 4 dots per millimetre the target is 4 by 4, the size of the source. That is
    // where a result could share the caller's pixels, so the input is compared again afterwards.
    cv::Mat bgra(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 0));
    const cv::Mat before = bgra.clone();
    const auto r = await(alg.getImageDitherResultFromMat(bgra, QSizeF(1, 1), 4));
    EXPECT_EQ(test::bytesOf(r.mat()), std::vector<uint8_t>(16, 255));  // transparent prints as paper
    EXPECT_EQ(test::bytesOf(bgra), test::bytesOf(before));
    // Both failures arrive through await with their own types: unreadable bytes as a decoding
    // error, a two-channel matrix as an unsupported image.
    EXPECT_THROW(await(alg.getImageDitherResult(QByteArray("junk"), QSizeF(1, 1), 8)), ImageDecodeError);
    EXPECT_THROW(await(alg.getImageDitherResultFromMat(cv::Mat(2, 2, CV_8UC2), QSizeF(1, 1), 8)),
                 UnsupportedImageError);
}

TEST(EntryPoints, DeepGreyPicturesKeepTheirTones) {
    cv::Mat deep(4, 4, CV_16UC1, cv::Scalar(40000));  // about 156 in 8 bits
    // The thresholds 150 and 160 enclose the scaled tone of about 156, so the picture prints all
    // white with the first and all black with the second. Clamping 40000 to 255 would print white
    // with both.
    StandardDither alg(150);
    const auto r = await(alg.getImageDitherResult(test::encodePng(deep), QSizeF(1, 1), 4));
    EXPECT_EQ(test::bytesOf(r.mat()), std::vector<uint8_t>(16, 255));
    StandardDither high(160);
    EXPECT_EQ(test::bytesOf(await(high.getImageDitherResult(test::encodePng(deep), QSizeF(1, 1), 4)).mat()),
              std::vector<uint8_t>(16, 0));
}

TEST(EntryPoints, LineArtFiltersResizeAfterTheirWork) {
    const cv::Mat m = test::randomGray(50, 40, 6);
    CannyFilter canny;
    // The size asked for is 10 * 8 by 5 * 8 dots, so the 50 by 40 source has to be stretched to 80
    // by 40.
    auto r = await(canny.getImageDitherResult(test::encodePng(m), QSizeF(10, 5), 8));
    EXPECT_EQ(r.size(), QSizeF(80, 40));
    // The call leaves the paper size and resolution on the filter object, so an instance carries
    // state from one call to the next.
    EXPECT_EQ(canny.paperSize, QSizeF(10, 5));
    EXPECT_EQ(canny.dotsPerMM, 8);
    SketchFilter sketch;
    cv::Mat bgr;
    // The grey noise is spread over three equal channels so that this filter starts from a colour
    // PNG.
    cv::cvtColor(m, bgr, cv::COLOR_GRAY2BGR);
    r = await(sketch.getImageDitherResult(test::encodePng(bgr), QSizeF(4, 4), 12));
    EXPECT_EQ(r.size(), QSizeF(48, 48));
    LineFilter line;
    r = await(line.getImageDitherResultFromMat(m, QSizeF(2, 2), 10));
    EXPECT_EQ(r.size(), QSizeF(20, 20));
}

TEST(EntryPoints, ColourFiltersKeepChannels) {
    cv::Mat bgra(6, 6, CV_8UC4, cv::Scalar(10, 20, 250, 128));
    OriginalColorfulFilter plain;
    auto r = await(plain.getImageDitherResult(test::encodePng(bgra), QSizeF(1, 1), 6));
    EXPECT_EQ(r.mat().type(), CV_8UC4);
    EXPECT_EQ(r.size(), QSizeF(6, 6));
    ColorFloydSteinbergDither colour;
    r = await(colour.getImageDitherResultFromMat(bgra, QSizeF(1, 2), 3));
    EXPECT_EQ(r.mat().type(), CV_8UC4);
    EXPECT_EQ(r.size(), QSizeF(3, 6));
    // The first pixel has received no error yet, so it shows the bare quantising: 10 and 20 go to
    // 0 and 250 to 255, each channel by itself. Alpha 128 passes through untouched; dithering it
    // would leave only 0 or 255.
    EXPECT_EQ(r.mat().at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 128));
    ColorVignetteFilter vignette;
    r = await(vignette.getImageDitherResultFromMat(bgra, QSizeF(1, 1), 3));
    EXPECT_EQ(r.mat().type(), CV_8UC4);
    EXPECT_EQ(r.size(), QSizeF(3, 3));
}

TEST(EntryPoints, PreviewThroughTheStoredPipeline) {
    const QByteArray png = test::encodePng(test::randomGray(30, 30, 8));
    AtkinsonDither alg;
    // No resolution is passed, so the default applies: 5 by 2.5 mm at 12 dots per millimetre gives
    // 60 by 30.
    const NpFileImage preview = await(DitherAlgAlg::ditherToNpFileImage(alg, png, QSizeF(5, 2.5)));
    EXPECT_EQ(preview.width, 60);
    EXPECT_EQ(preview.height, 30);
    EXPECT_EQ(preview.type, NpFileImageType::png);
}

}  // namespace
}  // namespace qp
