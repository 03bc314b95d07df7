// Preparation of pictures for print, the shared image helpers and the print canvas.
#include "norvo_picture/dithers/print_image_preparation.h"

#include <gtest/gtest.h>

#include <numbers>
#include <opencv2/imgproc.hpp>

#include "dither_test_support.h"
#include "norvo_picture/dithers/print_canvas.h"
#include "norvo_picture/dithers/threshold_filters.h"

namespace qp {
namespace {

using test::await;
using test::bytesOf;

QByteArray encode(const cv::Mat& m, const char* ext) {
    std::vector<uchar> buf;
    cv::imencode(ext, m, buf);
    return QByteArray(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(buf.size()));
}

NpFileImage imageOf(const QByteArray& bytes) { return await(NpFileImageExt::fromFileBytes(bytes)); }

// --- renderImageForPrint -----------------------------------------------------------------------------

TEST(RenderImageForPrint, FixturesOfEveryKindFitAndDither) {
    // RGBA PNG (transparent half), 16-bit grey PNG, JPEG.
    cv::Mat rgba(40, 60, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    rgba.colRange(30, 60).setTo(cv::Scalar(0, 0, 0, 0));
    cv::Mat grey16(40, 60, CV_16UC1, cv::Scalar(40000));
    cv::Mat colour(40, 60, CV_8UC3, cv::Scalar(20, 200, 90));
    const struct {
        const char* name;
        QByteArray bytes;
        ImageBoxFit fit;
        QSizeF label;
        cv::Size dots;
    } cases[] = {
        {"rgba png, contain", encode(rgba, ".png"), ImageBoxFit::containCenter, QSizeF(30, 30), {30 * 8, 20 * 8}},
        {"16-bit png, fill", encode(grey16, ".png"), ImageBoxFit::fill, QSizeF(10, 5), {80, 40}},
        // Contain enlarges a small picture: 60 x 40 px into 90 x 90 mm gives 90 x 60 mm.
        {"jpeg, contain top-left", encode(colour, ".jpg"), ImageBoxFit::containTopLeft, QSizeF(90, 90), {720, 480}},
    };
    for (const auto& c : cases) {
        StandardDither alg;
        ImageLayoutResult r = await(NpFileImageExt::renderImageForPrint(imageOf(c.bytes), alg, 8, c.fit, c.label));
        EXPECT_EQ(r.image.mat().size(), c.dots) << c.name;
        EXPECT_EQ(r.image.mat().type(), CV_8UC1) << c.name;
    }
    // The transparent half prints as white paper, the opaque black half as dots.
    StandardDither alg;
    ImageLayoutResult r =
        await(NpFileImageExt::renderImageForPrint(imageOf(cases[0].bytes), alg, 8, ImageBoxFit::fill, QSizeF(7.5, 5)));
    EXPECT_EQ(r.image.mat().at<uchar>(20, 5), 0);
    EXPECT_EQ(r.image.mat().at<uchar>(20, 55), 255);
}

TEST(RenderImageForPrint, OrderOfTransformTrimTurnAndFit) {
    // 300 x 400 picture (taller than wide), black top-left square marks the orientation.
    cv::Mat m(400, 300, CV_8UC1, cv::Scalar(255));
    m(cv::Rect(0, 0, 30, 30)).setTo(0);
    const NpFileImage image = imageOf(encode(m, ".png"));
    StandardDither alg;
    auto render = [&](std::optional<RotateOptions> rotate, QSizeF label) {
        return await(NpFileImageExt::renderImageForPrint(image, alg, 1, ImageBoxFit::fill, label, std::nullopt,
                                                         std::nullopt, rotate))
            .image.mat();
    };
    // Turned clockwise to 400 x 300 on a wide label: the mark moves to the top-right corner.
    cv::Mat cw = render(RotateOptions::clockwise90, QSizeF(400, 300));
    EXPECT_EQ(cw.at<uchar>(5, 395), 0);
    EXPECT_EQ(cw.at<uchar>(5, 5), 255);
    // Counter-clockwise: bottom-left.
    cv::Mat ccw = render(RotateOptions::counterClockwise90, QSizeF(400, 300));
    EXPECT_EQ(ccw.at<uchar>(295, 5), 0);
    // Half turns never turn; square labels never turn.
    EXPECT_EQ(render(RotateOptions::clockwise180, QSizeF(400, 300)).at<uchar>(5, 5), 0);
    EXPECT_EQ(render(RotateOptions::clockwise90, QSizeF(300, 300)).at<uchar>(5, 5), 0);

    // Transform first (crop the top-left quarter after a half turn), then trim the white border.
    ImageTransformOptions crop;
    crop.rotationTurns = 2;
    crop.cropRect = EdgeRect::fromLTRB(0.5, 0.5, 1, 1);
    CropBorderOptions trim;
    trim.insets = QMarginsF(0, 0, 0, 0);
    ImageLayoutResult r = await(
        NpFileImageExt::renderImageForPrint(image, alg, 1, ImageBoxFit::containCenter, QSizeF(60, 60), trim, crop));
    // After the half turn the mark is the 30 x 30 bottom-right corner of the kept quarter; the trim
    // leaves exactly the mark, which is fitted to 60 x 60 and all black.
    EXPECT_EQ(r.image.mat().size(), cv::Size(60, 60));
    EXPECT_EQ(cv::countNonZero(r.image.mat()), 0);
}

TEST(RenderImageForPrint, UndecodableBytesFail) {
    StandardDither alg;
    NpFileImage junk{QByteArray("not a picture"), 1, 1, NpFileImageType::png};
    EXPECT_THROW(await(NpFileImageExt::renderImageForPrint(junk, alg, 8, ImageBoxFit::fill, QSizeF(5, 5))),
                 ImageDecodeError);
}

// --- transformations -------------------------------------------------------------------------------------

TEST(MatTransforms, RotationFlipAndCrop) {
    cv::Mat m(2, 3, CV_8UC1);
    for (int i = 0; i < 6; ++i) m.data[i] = uchar(i);  // 0 1 2 / 3 4 5
    using V = std::vector<uint8_t>;
    const struct {
        int turns;
        V expected;
    } turns[] = {{-1, {3, 0, 4, 1, 5, 2}}, {3, {3, 0, 4, 1, 5, 2}}, {1, {2, 5, 1, 4, 0, 3}},
                 {5, {2, 5, 1, 4, 0, 3}},  {2, {5, 4, 3, 2, 1, 0}}, {4, {0, 1, 2, 3, 4, 5}}};
    for (const auto& t : turns) EXPECT_EQ(bytesOf(MatExt::applyRotation(m, t.turns)), t.expected) << t.turns;
    EXPECT_EQ(MatExt::applyRotation(m, 4).data, m.data);  // no turn: the matrix itself
    EXPECT_EQ(bytesOf(MatExt::applyFlip(m, true, false)), (V{2, 1, 0, 5, 4, 3}));
    EXPECT_EQ(bytesOf(MatExt::applyFlip(m, false, true)), (V{3, 4, 5, 0, 1, 2}));
    EXPECT_EQ(bytesOf(MatExt::applyFlip(m, true, true)), (V{5, 4, 3, 2, 1, 0}));

    const cv::Mat pic(50, 100, CV_8UC1, cv::Scalar(7));
    cv::Mat c = MatExt::applyCrop(pic, EdgeRect::fromLTRB(0.5, 0, 1.2, 1));
    EXPECT_EQ(c.size(), cv::Size(50, 50));
    c = MatExt::applyCrop(pic, EdgeRect::fromLTRB(1.5, -1, 2, 0.5));
    EXPECT_TRUE(c.empty());  // clamped to nothing, no failure
}

TEST(MatTransforms, ColourMatrixInHalfPrecisionAndRgbaOrder) {
    cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(30, 20, 10));  // B 30, G 20, R 10
    std::vector<double> identity{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    cv::Mat out = MatExt::applyColorMatrixSync(bgr, identity);
    ASSERT_EQ(out.type(), CV_8UC4);
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(30, 20, 10, 255));
    // Red output = 1000 * R: R = 10 -> 10000 saturates; blue output = offset 7.
    std::vector<double> m(20, 0.0);
    m[0] = 1000;
    m[14] = 7;
    m[18] = 1;
    EXPECT_EQ(MatExt::applyColorMatrixSync(bgr, m).at<cv::Vec4b>(0, 0), cv::Vec4b(7, 0, 255, 255));
    // Values are rounded to half precision first: 0.2126 acts as 0.212646484375, and an offset of
    // 101.47 acts as 101.5 (spacing 1/16 there), so red becomes 102 where the exact value gives 101.
    EXPECT_EQ(double(float(cv::float16_t(0.2126f))), 0.212646484375);
    std::vector<double> h(20, 0.0);
    h[4] = 101.47;
    h[18] = 1;
    EXPECT_EQ(MatExt::applyColorMatrixSync(bgr, h).at<cv::Vec4b>(0, 0)[2], 102);
    // Grey and 16-bit input are accepted; 2 channels and other depths are not.
    cv::Mat grey16(1, 1, CV_16UC1, cv::Scalar(256 * 100));
    EXPECT_EQ(MatExt::applyColorMatrixSync(grey16, identity).at<cv::Vec4b>(0, 0), cv::Vec4b(100, 100, 100, 255));
    EXPECT_EQ(test::errorOf([&] { MatExt::toRGBA8Sync(cv::Mat(1, 1, CV_8UC2)); }), "Unsupported MatType: 8");
    EXPECT_EQ(test::errorOf([&] { MatExt::toRGBA8Sync(cv::Mat(1, 1, CV_32FC3)); }), "Unsupported MatType: 21");
    EXPECT_EQ(MatExt::to8BitType(CV_16UC3), CV_8UC3);
}

// The banded grey of four-channel pictures against the whole-picture steps it stands for: the same
// pixels for every depth, across band edges, and the caller's picture untouched; the grey decode of
// an RGBA PNG is that grey.
TEST(MatTransforms, FourChannelGreyMatchesTheWholePictureSteps) {
    auto reference = [](const cv::Mat& mat) {
        cv::Mat bgra = MatExt::ensure8UC4(mat).clone();
        MatExt::compositeAlphaOnWhite(bgra);
        cv::Mat gray;
        cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
        return gray;
    };
    cv::RNG rng(44);
    // 517 columns make bands of 507 rows: 1,300 rows cross two band edges.
    for (const cv::Size size : {cv::Size(517, 1300), cv::Size(1, 1), cv::Size(300000, 2)}) {
        for (int type : {CV_8UC4, CV_16UC4, CV_32FC4}) {
            // Random colour; about every tenth pixel fully transparent.
            std::vector<cv::Mat> planes(4);
            for (cv::Mat& plane : planes) {
                plane.create(size, CV_MAKETYPE(CV_MAT_DEPTH(type), 1));
                rng.fill(plane, cv::RNG::UNIFORM, 0, type == CV_16UC4 ? 65536 : 256);
            }
            cv::Mat tenth(size, CV_8UC1);
            rng.fill(tenth, cv::RNG::UNIFORM, 0, 10);
            planes[3].setTo(0, tenth == 0);
            cv::Mat picture;
            cv::merge(planes, picture);
            const cv::Mat before = picture.clone();
            const cv::Mat gray = MatExt::grayOfFourChannels(picture);
            ASSERT_EQ(gray.type(), CV_8UC1);
            ASSERT_EQ(gray.size(), size);
            EXPECT_EQ(cv::norm(gray, reference(picture), cv::NORM_INF), 0) << size << " " << type;
            EXPECT_EQ(cv::norm(picture, before, cv::NORM_INF), 0) << size << " " << type;
            EXPECT_EQ(cv::norm(MatExt::toPrintableGraySync(picture), gray, cv::NORM_INF), 0);
        }
    }
    cv::Mat rgba(700, 517, CV_8UC4);
    rng.fill(rgba, cv::RNG::UNIFORM, 0, 256);
    rgba(cv::Rect(0, 0, 517, 300)).setTo(cv::Scalar(0, 0, 0, 0));
    const cv::Mat decoded = CvImageUtils::decodeImageSync(encode(rgba, ".png"));
    EXPECT_EQ(cv::norm(decoded, reference(rgba), cv::NORM_INF), 0);
}

TEST(MatTransforms, PixelConversions) {
    cv::Mat grey16(1, 3, CV_16UC1);
    grey16.at<uint16_t>(0, 0) = 100;
    grey16.at<uint16_t>(0, 1) = 255;
    grey16.at<uint16_t>(0, 2) = 256 * 200;
    EXPECT_EQ(bytesOf(MatExt::toPrintableGraySync(grey16)), (std::vector<uint8_t>{100, 255, 255}));  // not scaled
    cv::Mat rgba16(1, 1, CV_16UC4, cv::Scalar(256 * 10, 256 * 20, 256 * 30, 65535));
    EXPECT_EQ(MatExt::ensure8UC4(rgba16).at<cv::Vec4b>(0, 0), cv::Vec4b(10, 20, 30, 255));  // scaled by 1/256
    cv::Mat bgra(1, 2, CV_8UC4);
    bgra.at<cv::Vec4b>(0, 0) = cv::Vec4b(1, 2, 3, 0);
    bgra.at<cv::Vec4b>(0, 1) = cv::Vec4b(1, 2, 3, 1);
    cv::Mat& same = MatExt::compositeAlphaOnWhite(bgra);
    EXPECT_EQ(&same, &bgra);
    EXPECT_EQ(bgra.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 255, 255, 0));
    EXPECT_EQ(bgra.at<cv::Vec4b>(0, 1), cv::Vec4b(1, 2, 3, 1));  // no blending
    EXPECT_EQ(test::errorOf([] { MatExt::toPrintableGraySync(cv::Mat(1, 1, CV_8UC2)); }),
              "Unsupported image channels: 2");
    const QByteArray bgraBytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    EXPECT_EQ(PrinterImageUtil::bgraToRgba(bgraBytes), QByteArray("\x03\x02\x01\x04\x07\x06\x05\x08", 8));
    EXPECT_THROW(PrinterImageUtil::bgraToRgba(QByteArray(5, 'a')), std::out_of_range);
    EXPECT_EQ(UnitUtils::mmToDotsWithDpi(8, 10.0625), 81);
    EXPECT_EQ(UnitUtils::mmToDotsWithDpi(12, 0.04), 0);
    for (int i = 0; i < 20; ++i) {
        const int id = PrinterImageUtil::generatePrintImageId();
        EXPECT_GE(id, 0);
        EXPECT_LT(id, 1 << 30);
    }
}

TEST(MatTransforms, RotateByPrintDirection) {
    cv::Mat m(1, 2, CV_8UC1);
    m.at<uchar>(0, 0) = 1;
    m.at<uchar>(0, 1) = 2;
    using V = std::vector<uint8_t>;
    EXPECT_EQ(await(CvImageUtils::rotateImage(m, PrintRotateType::rotate0)).data, m.data);
    EXPECT_EQ(bytesOf(await(CvImageUtils::rotateImage(m, PrintRotateType::rotate90))), (V{1, 2}));
    EXPECT_EQ(await(CvImageUtils::rotateImage(m, PrintRotateType::rotate90)).size(), cv::Size(1, 2));
    EXPECT_EQ(bytesOf(await(CvImageUtils::rotateImage(m, PrintRotateType::rotate270))), (V{2, 1}));
    EXPECT_EQ(bytesOf(await(CvImageUtils::rotateImage(m, PrintRotateType::rotate180))), (V{2, 1}));
}

// --- white border -----------------------------------------------------------------------------------------

TEST(WhiteBorder, TrimGrowsByInsetsWithinThePicture) {
    cv::Mat m(80, 100, CV_8UC3, cv::Scalar(255, 255, 255));
    m(cv::Rect(10, 20, 80, 40)).setTo(cv::Scalar(0, 0, 200));  // columns 10..89, rows 20..59
    CropBorderResult r = await(MatExt::cropByWhiteBorder(m, CropBorderOptions{}));
    EXPECT_EQ(r.cropRectInOri, EdgeRect::fromLTRB(4, 14, 96, 66));
    EXPECT_EQ(r.cropped.size(), cv::Size(92, 52));
    EXPECT_EQ(r.cropped.type(), CV_8UC3);  // colour kept
    EXPECT_EQ(r.cropped.at<cv::Vec3b>(6, 6), cv::Vec3b(0, 0, 200));
    EXPECT_EQ(r.toString(), QStringLiteral("CropBorderResult{cropRectInOri: Rect.fromLTRB(4, 14, 96, 66)}"));

    // Content touching the right edge is not grown past the picture.
    cv::Mat edge(10, 10, CV_8UC1, cv::Scalar(255));
    edge.at<uchar>(5, 9) = 0;
    r = await(MatExt::cropByWhiteBorder(edge, CropBorderOptions{}));
    EXPECT_EQ(r.cropRectInOri, EdgeRect::fromLTRB(3, 0, 10, 10));

    // A search rectangle looks only at its part: the mark outside it is ignored.
    cv::Mat two(100, 100, CV_8UC1, cv::Scalar(255));
    two.at<uchar>(10, 10) = 0;
    two.at<uchar>(80, 80) = 0;
    CropBorderOptions half;
    half.insets = QMarginsF(0, 0, 0, 0);
    half.searchRect = EdgeRect::fromLTRB(0.5, 0.5, 1, 1);
    r = await(MatExt::cropByWhiteBorder(two, half));
    EXPECT_EQ(r.cropRectInOri, EdgeRect::fromLTRB(80, 80, 81, 81));
}

TEST(WhiteBorder, AllWhiteKeepsTheWholePicture) {
    const cv::Mat white(30, 40, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    const CropBorderResult r = await(MatExt::cropByWhiteBorder(white, CropBorderOptions{}));
    EXPECT_EQ(r.cropRectInOri, EdgeRect::fromLTRB(0, 0, 40, 30));
    EXPECT_EQ(r.cropped.size(), white.size());
    const cv::Mat grey(30, 40, CV_8UC1, cv::Scalar(255));
    EXPECT_EQ(await(CvImageUtils::getMainRectWithoutWhiteBorderAsync(grey)), (CvImageUtils::IntEdges{-1, -1, -1, -1}));
    cv::Mat dot = grey.clone();
    dot.at<uchar>(5, 3) = 254;
    EXPECT_EQ(CvImageUtils::getMainRectWithoutWhiteBorder(dot), (CvImageUtils::IntEdges{3, 5, 3, 5}));
    EXPECT_TRUE(await(CvImageUtils::isImageBlank(grey)));
    EXPECT_FALSE(await(CvImageUtils::isImageBlank(dot)));
    EXPECT_TRUE(CvImageUtils::isImageBlankSync(cv::Mat()));
}

TEST(WhiteBorder, RotationRuleForWhitespace) {
    using PaperLayoutAnalysis::shouldRotateImageToReduceWhitespace;
    EXPECT_TRUE(shouldRotateImageToReduceWhitespace(QSizeF(50, 30), QSizeF(300, 400)));
    EXPECT_FALSE(shouldRotateImageToReduceWhitespace(QSizeF(50, 30), QSizeF(400, 300)));
    EXPECT_FALSE(shouldRotateImageToReduceWhitespace(QSizeF(40, 40), QSizeF(300, 400)));
    EXPECT_FALSE(shouldRotateImageToReduceWhitespace(QSizeF(50, 30), QSizeF(300, 300)));
}

// --- encoded records ---------------------------------------------------------------------------------------

TEST(EncodedRecords, FileBytesSizeAndExports) {
    const QByteArray jpeg = encode(cv::Mat(12, 34, CV_8UC3, cv::Scalar(1, 2, 3)), ".jpg");
    const NpFileImage image = await(NpFileImageExt::fromFileBytes(jpeg));
    EXPECT_EQ(image.width, 34);
    EXPECT_EQ(image.height, 12);
    EXPECT_EQ(image.type, NpFileImageType::png);  // whatever the format
    EXPECT_EQ(image.fileBytes, jpeg);
    EXPECT_EQ(await(PrinterImageUtil::getImageSize(jpeg)), QSize(34, 12));
    EXPECT_THROW(await(PrinterImageUtil::getImageSize(QByteArray("xyz"))), ImageDecodeError);

    const NpFileImage exported =
        await(MatExportNpFileImageExt::exportMat(cv::Mat(5, 7, CV_8UC4, cv::Scalar(1, 2, 3, 4))));
    EXPECT_EQ(exported.width, 7);
    EXPECT_EQ(exported.height, 5);
    const NpFileImage direct = await(FromMatExt::toNpFileImage(cv::Mat(5, 7, CV_8UC3, cv::Scalar(9, 9, 9))));
    EXPECT_EQ(direct.width, 7);
    cv::Mat back = cv::imdecode(cv::Mat(1, int(direct.fileBytes.size()), CV_8UC1, (void*)direct.fileBytes.data()),
                                cv::IMREAD_UNCHANGED);
    EXPECT_EQ(back.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));

    // Colour matrix on a record: decoded unchanged, applied, exported as 8-bit BGRA PNG.
    std::vector<double> invertRed{-1, 0, 0, 0, 255, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    const NpFileImage png =
        await(NpFileImageExt::fromFileBytes(encode(cv::Mat(2, 2, CV_8UC3, cv::Scalar(5, 6, 7)), ".png")));
    const NpFileImage adjusted = await(NpFileImageExt::applyColorMatrix(png, invertRed));
    back = cv::imdecode(cv::Mat(1, int(adjusted.fileBytes.size()), CV_8UC1, (void*)adjusted.fileBytes.data()),
                        cv::IMREAD_UNCHANGED);
    ASSERT_EQ(back.type(), CV_8UC4);
    EXPECT_EQ(back.at<cv::Vec4b>(1, 1), cv::Vec4b(5, 6, 248, 255));
}

// --- print canvas ---------------------------------------------------------------------------------------------

cv::Mat black(int w, int h) { return cv::Mat(h, w, CV_8UC1, cv::Scalar(0)); }

TEST(PrintCanvas, PastesAreAndedAndClipped) {
    PrintCanvas canvas(100, 50);
    EXPECT_EQ(canvas.canvasRect(), EdgeRect::fromLTRB(0, 0, 100, 50));
    EXPECT_EQ(canvas.canvasMat().size(), cv::Size(100, 50));
    EXPECT_EQ(cv::countNonZero(canvas.canvasMat()), 5000);
    await(canvas.addBinaryImageAsync(black(10, 10), -5, -5));
    EXPECT_EQ(5000 - cv::countNonZero(canvas.canvasMat()), 25);
    EXPECT_EQ(canvas.canvasMat().at<uchar>(4, 4), 0);
    EXPECT_EQ(canvas.canvasMat().at<uchar>(5, 5), 255);
    // White (and grey above 128) never erases black; 128 itself is black.
    cv::Mat grey(10, 10, CV_8UC1, cv::Scalar(129));
    grey.at<uchar>(9, 9) = 128;
    await(canvas.addBinaryImageAsync(grey, 0, 0));
    EXPECT_EQ(canvas.canvasMat().at<uchar>(0, 0), 0);
    EXPECT_EQ(canvas.canvasMat().at<uchar>(9, 9), 0);
    EXPECT_EQ(canvas.canvasMat().at<uchar>(8, 8), 255);
    // Entirely outside: nothing happens.
    await(canvas.addBinaryImageAsync(black(5, 5), 200, 10));
    EXPECT_EQ(5000 - cv::countNonZero(canvas.canvasMat()), 26);
    // A colour image fails and leaves the page as it was.
    EXPECT_THROW(await(canvas.addBinaryImageAsync(cv::Mat(4, 4, CV_8UC3, cv::Scalar(0, 0, 0)), 50, 20)), cv::Exception);
    EXPECT_EQ(5000 - cv::countNonZero(canvas.canvasMat()), 26);
    EXPECT_TRUE(PrintCanvas(0, 0).canvasMat().empty());
}

TEST(PrintCanvas, TurnedPastes) {
    // 20 wide x 10 tall, its left half black, pasted at (0, 0).
    cv::Mat image(10, 20, CV_8UC1, cv::Scalar(255));
    image.colRange(0, 10).setTo(0);
    const double pi = std::numbers::pi;
    {
        // Quarter turn clockwise: 10 wide x 20 tall at (5, -5); rows 5..19 land on canvas rows 0..14.
        PrintCanvas canvas(40, 40);
        await(canvas.addBinaryImageAsync(image, 0, 0, pi / 2));
        cv::Mat expected(40, 40, CV_8UC1, cv::Scalar(255));
        cv::Mat turned;
        cv::rotate(image, turned, cv::ROTATE_90_CLOCKWISE);
        turned.rowRange(5, 20).copyTo(expected(cv::Rect(5, 0, 10, 15)));
        EXPECT_EQ(bytesOf(canvas.canvasMat()), bytesOf(expected));
    }
    for (double radian : {-pi / 2, 2 * pi}) {  // pasted unturned at (0, 0)
        PrintCanvas canvas(40, 40);
        await(canvas.addBinaryImageAsync(image, 0, 0, radian));
        cv::Mat expected(40, 40, CV_8UC1, cv::Scalar(255));
        image.copyTo(expected(cv::Rect(0, 0, 20, 10)));
        EXPECT_EQ(bytesOf(canvas.canvasMat()), bytesOf(expected)) << radian;
    }
    {
        // A 10 x 10 square at (50, 50) turned by pi/4: bounds (47, 47, 17, 17), pasted 16 x 16 at (47, 47).
        PrintCanvas canvas(100, 100);
        await(canvas.addBinaryImageAsync(black(10, 10), 50, 50, pi / 4));
        cv::Mat ink;
        cv::bitwise_not(canvas.canvasMat(), ink);
        const cv::Rect bounds = cv::boundingRect(ink);
        EXPECT_GE(bounds.x, 47);
        EXPECT_GE(bounds.y, 47);
        EXPECT_LE(bounds.x + bounds.width, 47 + 16);
        EXPECT_LE(bounds.y + bounds.height, 47 + 16);
        EXPECT_EQ(canvas.canvasMat().at<uchar>(55, 55), 0);    // the centre stays black
        EXPECT_EQ(canvas.canvasMat().at<uchar>(50, 50), 255);  // a corner of the unturned square is now white
    }
}

TEST(PrintCanvas, ExportWithRowsAndRegion) {
    PrintCanvas canvas(8, 10);
    // Row r gets r black dots from the left, so every row is recognisable.
    cv::Mat rows(10, 8, CV_8UC1, cv::Scalar(255));
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < std::min(r, 8); ++c) rows.at<uchar>(r, c) = 0;
    await(canvas.addBinaryImageAsync(rows, 0, 0));
    auto inkOfRows = [](const cv::Mat& m) {
        std::vector<int> ink;
        for (int r = 0; r < m.rows; ++r) ink.push_back(m.cols - cv::countNonZero(m.row(r)));
        return ink;
    };
    EXPECT_EQ(inkOfRows(canvas.resultMat()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 8}));
    EXPECT_EQ(inkOfRows(canvas.resultMat(std::vector<int>{0, 2}, cv::Rect(0, 0, 8, 4))), (std::vector<int>{1, 3}));
    EXPECT_EQ(canvas.resultMat(std::vector<int>{10}).rows, 10);  // out of range: list ignored
    EXPECT_EQ(canvas.resultMat(std::vector<int>{1, -1}).rows, 10);
    EXPECT_EQ(inkOfRows(canvas.resultMat(std::vector<int>{5, 7}, cv::Rect(0, 5, 8, 5))), (std::vector<int>{6, 8, 8}));
    EXPECT_THROW(canvas.resultMat(std::vector<int>{0, 1, 2}, cv::Rect(0, 0, 8, 3)), EmptyPrintCanvasError);
    const NpFileImage png = await(canvas.resultPngBytes());
    EXPECT_EQ(png.width, 8);
    EXPECT_EQ(png.height, 10);
    const NpFileImage cut = await(canvas.resultPngBytes(std::vector<int>{0, 2}, cv::Rect(0, 0, 8, 4)));
    EXPECT_EQ(cut.height, 2);
    // Exporting never changes the page.
    EXPECT_EQ(inkOfRows(canvas.canvasMat()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 8}));
}

}  // namespace
}  // namespace qp
