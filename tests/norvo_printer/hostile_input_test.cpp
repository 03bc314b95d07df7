// Outside bytes against the printer package's readers: the replay of the fuzz inputs of the printer
// replies, the dithering stored form and picture decoding, and the inputs that once crashed them,
// exhausted memory or gave wrong results.
#include <gtest/gtest.h>

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtEndian>
#include <new>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <string>

#include "norvo_picture/dither_json_fuzz_body.h"
#include "norvo_picture/dithers/colorful_filters.h"
#include "norvo_picture/dithers/image_codecs.h"
#include "norvo_picture/dithers/image_header.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_picture/image_decode_fuzz_body.h"
#include "norvo_printer/printer_reply_fuzz_body.h"
#include "support/fuzz_replay.h"

namespace qp {
namespace {

using Json = nlohmann::ordered_json;

TEST(PrinterRepliesFuzzReplay, CorpusAndRegressions) {
    // The decoders log every parse; keep the run quiet.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("printer_replies"), fuzz::readPrinterReplies), 20);
    QLoggingCategory::setFilterRules(QString());
}

TEST(DitherStoredFormFuzzReplay, CorpusAndRegressions) {
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("dither_json"), fuzz::readDitherStoredForm), 30);
}

TEST(ImageDecodeFuzzReplay, CorpusAndRegressions) {
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("image_decode"), fuzz::decodePicture), 30);
}

// A stored "matrix" ten thousand levels deep is refused when the document is parsed, before any
// copy of it can recurse.
TEST(DitherStoredFormHostile, DeepDocumentIsRefusedAtParse) {
    const QByteArray deep =
        test::fixtureBytes(QStringLiteral("dither_json/regressions/deep-matrix-stack-overflow.json"));
    EXPECT_THROW(OutsideJson::parse(deep), nlohmann::json::parse_error);
}

// Every stored end, read and written, reads back and writes out unchanged; the effect of a stored
// percentage and of a stored radius is as before.
TEST(DitherStoredFormHostile, VignetteEndRoundTripsUnchanged) {
    const QByteArray drifting = test::fixtureBytes(QStringLiteral("dither_json/regressions/vignette-end-drifts.json"));
    std::string written =
        DitherAlgTypeExt::toModelJson(*DitherSerializableUtil::fromModelJson(OutsideJson::parse(drifting))).dump();
    for (int round = 0; round < 3; ++round) {
        const std::string again =
            DitherAlgTypeExt::toModelJson(*DitherSerializableUtil::fromModelJson(Json::parse(written))).dump();
        EXPECT_EQ(again, written) << round;
        written = again;
    }
    struct Case {
        double stored;
        double effectiveEnd;
        double written;
    };
    // 80 and 40 are percentages; 1.2 and 0.01 radii; 1 % is stored as its radius, which any reader
    // takes for a radius (the percentage 1 would read as a radius of 1).
    const Case cases[] = {{80, 1.5 - 1.2, 80}, {40, 0.9, 40}, {0.01, 1.49, 0.01}, {250, 0.15, 90}};
    for (const auto& c : cases) {
        Json form = Json::parse(R"({"type":30,"config":{}})");
        form["config"]["end"] = c.stored;
        const auto alg = DitherSerializableUtil::fromModelJson(form);
        const auto* vignette = dynamic_cast<const ColorVignetteFilter*>(alg.get());
        ASSERT_NE(vignette, nullptr);
        EXPECT_NEAR(vignette->effectiveEnd(), c.effectiveEnd, 1e-12) << c.stored;
        EXPECT_EQ(alg->toJson()["end"].get<double>(), c.written) << c.stored;
    }
    ColorVignetteFilter slider;
    slider.setParams({DitherParamFace::make(QStringLiteral("end"), QStringLiteral("vignetteEnd"), 0, 100, 50, 1)});
    const Json stored = DitherAlgTypeExt::toModelJson(slider);
    EXPECT_DOUBLE_EQ(stored["config"]["end"].get<double>(), 0.015);
    const auto reread = DitherSerializableUtil::fromModelJson(stored);
    EXPECT_DOUBLE_EQ(dynamic_cast<const ColorVignetteFilter&>(*reread).effectiveEnd(), slider.effectiveEnd());
    EXPECT_DOUBLE_EQ(reread->getAlgParams()[0].currentValue, 1);
}

// Headers of a few bytes announcing pictures of 0.6 to 6.9 GB are refused before decoding, in every
// format OpenCV reads, and decoding leaves no temporary file behind.
TEST(ImageDecodeHostile, OversizedAndBrokenHeadersAreRefusedBeforeDecoding) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray savedTempPath = qgetenv("OPENCV_TEMP_PATH");
    qputenv("OPENCV_TEMP_PATH", QFile::encodeName(temp.path()));
    for (const char* name : {"cap-bypass-hdr-6.9GB.hdr", "cap-bypass-pfm-2.3GB.pfm", "cap-bypass-sunras-1.7GB.ras",
                             "cap-bypass-tiff-576MB.tif"}) {
        const QByteArray bytes = test::fixtureBytes(QStringLiteral("image_decode/regressions/") + QLatin1String(name));
        try {
            CvImageUtils::decodeImageSync(bytes);
            ADD_FAILURE() << name << " decoded";
        } catch (const ImageDecodeError& e) {
            EXPECT_STREQ(e.what(), "picture too large to decode: 24000 x 24000") << name;
        }
    }
    // A PFM of height 0: OpenCV's own assertion used to escape and leave its temporary file. Its text
    // follows the decode error's.
    try {
        CvImageUtils::decodeImageSync(
            test::fixtureBytes(QStringLiteral("image_decode/regressions/pfm-cv-exception-escapes.pfm")));
        ADD_FAILURE() << "the PFM of height 0 decoded";
    } catch (const ImageDecodeError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("cannot decode picture: ", 0), 0U) << message;
        EXPECT_GT(message.size(), std::string("cannot decode picture: ").size()) << message;
    }
    // Formats whose size is not read first are refused; the image page's own reader (Qt's) still
    // reads what Qt reads.
    const QByteArray gif = test::fixtureBytes(QStringLiteral("image_decode/fuzz_corpus/dot.gif"));
    EXPECT_THROW(CvImageUtils::decodeImageSync(gif), ImageDecodeError);
    EXPECT_EQ(PrinterImageUtil::getImageSizeSync(gif), QSize(1, 1));
    QByteArray dicom(128, '\0');
    dicom += "DICM";
    EXPECT_THROW(CvImageUtils::decodeImageSync(dicom + QByteArray(64, '\0')), ImageDecodeError);
    EXPECT_THROW(CvImageUtils::decodeImageSync(QByteArray("NITF02.10") + QByteArray(200, '0')), ImageDecodeError);
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
    qputenv("OPENCV_TEMP_PATH", savedTempPath);
}

// The cap is one rule for every format: the pixel count, and the memory decoding holds at once
// (the decoder's own buffers included), whose figure the header gives per pixel. A picture at the
// cap is decoded; one row more is refused before anything is allocated for it. The 16384 x 16384
// RGBA PNG that once decoded into 2.7 GB is refused.
TEST(ImageDecodeHostile, OneSizeCapForEveryFormat) {
    auto png = [](quint32 width, quint32 height, int depth, int colour) {
        QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        for (quint32 v : {width, height}) {
            for (int shift = 24; shift >= 0; shift -= 8) bytes += char((v >> shift) & 0xFF);
        }
        return bytes + char(depth) + char(colour) + QByteArray(7, '\0');
    };
    auto hdr = [](int width, int height) {
        return QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y ") + QByteArray::number(height) + " +X " +
               QByteArray::number(width) + "\n";
    };
    auto pfm = [](int width, int height) {
        return QByteArray("PF\n") + QByteArray::number(width) + " " + QByteArray::number(height) + "\n-1\n";
    };
    struct Case {
        const char* what;
        QByteArray atCap;
        QByteArray overCap;
    };
    // 2^27 pixels; 512 MiB at 8 (16-bit RGBA), 24 (HDR, colour PFM: a second copy of the reals) bytes.
    const Case cases[] = {
        {"8-bit RGBA PNG", png(16384, 8192, 8, 6), png(16384, 8193, 8, 6)},
        {"8-bit grey PNG", png(16384, 8192, 8, 0), png(16384, 8193, 8, 0)},
        {"16-bit RGBA PNG", png(8192, 8192, 16, 6), png(8192, 8193, 16, 6)},
        {"HDR", hdr(4096, 5461), hdr(4096, 5462)},
        {"colour PFM", pfm(4096, 5461), pfm(4096, 5462)},
    };
    for (const Case& c : cases) {
        EXPECT_NO_THROW(CvImageUtils::checkDecodeSize(c.atCap)) << c.what;
        EXPECT_THROW(CvImageUtils::checkDecodeSize(c.overCap), ImageDecodeError) << c.what;
    }
    const QByteArray atOldCap =
        test::inflateGzip(test::fixtureBytes(QStringLiteral("image_decode/regressions/cap-png-2.7GB-peak.png.gz")));
    ASSERT_FALSE(atOldCap.isEmpty());
    try {
        CvImageUtils::decodeImageSync(atOldCap);
        ADD_FAILURE() << "decoded";
    } catch (const ImageDecodeError& e) {
        EXPECT_STREQ(e.what(), "picture too large to decode: 16384 x 16384");
    }
    // A picture at the pixel cap whose header claims billions of channels of 2^32 bits each is
    // refused without overflowing the arithmetic.
    QByteArray tiff("II*\0\x08\0\0\0\x04\0", 10);
    auto entry = [](quint16 tag, quint16 type, quint32 value) {
        QByteArray e(12, '\0');
        qToLittleEndian(tag, e.data());
        qToLittleEndian(type, e.data() + 2);
        qToLittleEndian(quint32(1), e.data() + 4);
        qToLittleEndian(value, e.data() + 8);
        return e;
    };
    tiff += entry(256, 4, 16384) + entry(257, 4, 8192) + entry(258, 4, 0xFFFFFFFF) + entry(277, 4, 0xFFFFFFFF) +
            QByteArray(4, '\0');
    EXPECT_THROW(CvImageUtils::checkDecodeSize(tiff), ImageDecodeError);
}

// OpenCV's errors are told from every other exception without naming their type in a catch clause.
TEST(ImageDecodeHostile, OpenCvErrorsAreToldFromOtherExceptions) {
    try {
        CV_Error(cv::Error::StsBadArg, "probe");
    } catch (const std::exception& e) {
        const cv::Exception* openCv = ImageCodecs::openCvError(e);
        ASSERT_NE(openCv, nullptr);
        EXPECT_EQ(openCv->err, "probe");
        EXPECT_EQ(openCv->code, cv::Error::StsBadArg);
    }
    EXPECT_EQ(ImageCodecs::openCvError(std::runtime_error("other")), nullptr);
    EXPECT_EQ(ImageCodecs::openCvError(std::bad_alloc()), nullptr);
}

// Radiance HDR and PFM keep their colour channels in grey mode: the grey decode converts them.
TEST(ImageDecodeHostile, GreyDecodeIsAlwaysOneChannel) {
    for (const char* path :
         {"image_decode/regressions/hdr-three-channel-result.hdr", "image_decode/fuzz_corpus/colour.pfm",
          "image_decode/fuzz_corpus/colour.hdr", "image_decode/fuzz_corpus/float.tif"}) {
        const cv::Mat grey = CvImageUtils::decodeImageSync(test::fixtureBytes(QString::fromLatin1(path)));
        EXPECT_EQ(grey.channels(), 1) << path;
        EXPECT_FALSE(grey.empty()) << path;
    }
}

// The colour decode gives three channels for every format (PFM and HDR decoders keep their own
// count), and the tattoo filter, which works on colour, takes every picture a decode can give.
TEST(ImageDecodeHostile, ColourModesHoldForEveryPictureKind) {
    for (const char* path : {"image_decode/fuzz_corpus/grey.pfm", "image_decode/fuzz_corpus/colour.hdr",
                             "image_decode/fuzz_corpus/rgba.png", "image_decode/fuzz_corpus/grey16.png"}) {
        const cv::Mat colour =
            CvImageUtils::imdecodeChecked(test::fixtureBytes(QString::fromLatin1(path)), cv::IMREAD_COLOR);
        EXPECT_EQ(colour.type(), CV_8UC3) << path;
    }
    TattooFilter tattoo;
    for (int type : {CV_8UC1, CV_8UC4, CV_16UC3, CV_8UC3}) {
        const cv::Mat picture(12, 9, type, cv::Scalar(40000, 90, 200, 0));
        const ImageAfterDither result = test::await(tattoo.getImageDitherResultFromMat(picture, QSizeF(1, 1), 8));
        EXPECT_EQ(result.mat().type(), CV_8UC1) << type;
        EXPECT_EQ(result.mat().size(), cv::Size(8, 8)) << type;
    }
}

// The header reader against OpenCV's own encoder and decoder: the same size for every format, and
// never fewer bytes per pixel than the decoded matrix takes.
TEST(EncodedImageHeader, AgreesWithOpenCvForEveryFormat) {
    cv::Mat grey(37, 53, CV_8UC1), bgr(37, 53, CV_8UC3), bgra(37, 53, CV_8UC4), deep(37, 53, CV_16UC3),
        real(37, 53, CV_32FC3);
    cv::randu(grey, 0, 255);
    cv::randu(bgr, 0, 255);
    cv::randu(bgra, 0, 255);
    cv::randu(deep, 0, 65535);
    cv::randu(real, 0.0, 2.0);
    struct Case {
        const char* extension;
        const cv::Mat* picture;
        const char* format;
    };
    const Case cases[] = {
        {".png", &bgra, "png"},     {".png", &deep, "png"},   {".jpg", &bgr, "jpeg"},   {".jpg", &grey, "jpeg"},
        {".bmp", &bgr, "bmp"},      {".webp", &bgra, "webp"}, {".webp", &bgr, "webp"},  {".tif", &deep, "tiff"},
        {".tif", &real, "tiff"},    {".pgm", &grey, "pnm"},   {".ppm", &deep, "pnm"},   {".pbm", &grey, "pnm"},
        {".pam", &bgr, "pam"},      {".pfm", &real, "pfm"},   {".ras", &bgr, "sunras"}, {".hdr", &real, "hdr"},
        {".jp2", &bgr, "jpeg2000"},
    };
    for (const auto& c : cases) {
        std::vector<uchar> encoded;
        ASSERT_TRUE(cv::imencode(c.extension, *c.picture, encoded)) << c.extension;
        const auto header = EncodedImageHeaderReader::read(
            QByteArrayView(reinterpret_cast<const char*>(encoded.data()), qsizetype(encoded.size())));
        ASSERT_TRUE(header) << c.extension;
        EXPECT_STREQ(header->format, c.format);
        EXPECT_EQ(header->width, 53) << c.extension;
        EXPECT_EQ(header->height, 37) << c.extension;
        const cv::Mat decoded = cv::imdecode(encoded, cv::IMREAD_UNCHANGED);
        EXPECT_EQ(decoded.size(), cv::Size(53, 37)) << c.extension;
        EXPECT_GE(header->bytesPerPixel, qint64(decoded.elemSize())) << c.extension;
    }
}

}  // namespace
}  // namespace qp
