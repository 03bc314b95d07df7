// Dot bytes: packing, cropping and the fixed-threshold binarisation.
#include <gtest/gtest.h>

#include "dither_test_support.h"
#include "norvo_picture/dithers/image_after_dither.h"
#include "norvo_picture/utils/binary_util.h"

namespace qp {
namespace {

using test::await;
using test::errorOf;

// Two digits make one byte, which holds eight dots with the leftmost in the highest bit.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

TEST(DotBytes, PackingVectors) {
    struct Case {
        const char* name;
        cv::Mat mat;
        QByteArray expected;
    };
    // Every dot starts white, so only the dots darkened below may show up as 1 bits.
    cv::Mat w8(2, 8, CV_8UC1, cv::Scalar(255));
    w8.at<uchar>(0, 0) = 0;    // leftmost dot -> 0x80
    w8.at<uchar>(1, 7) = 127;  // rightmost dot -> 0x01
    // The ninth dot opens a second byte in its top bit, and the seven unused bits stay 0: 00 80.
    cv::Mat w9(1, 9, CV_8UC1, cv::Scalar(255));
    w9.at<uchar>(0, 8) = 10;
    // Deeper pixels are held against the same limit of 128: 127 at index 1 is black (0x40), while
    // 1000 is white.
    cv::Mat w16u(1, 9, CV_16UC1, cv::Scalar(1000));
    w16u.at<uint16_t>(0, 1) = 127;
    // The limit applies to the real value. 127.9 is still black, giving 110 and so c0; rounding it
    // to 128 first would turn the whole row white.
    cv::Mat wf(1, 3, CV_32FC1, cv::Scalar(127.9f));
    wf.at<float>(0, 2) = 128.0f;
    const Case cases[] = {
        {"width 8", w8, hex("8001")},
        {"width 9", w9, hex("0080")},
        {"all 127", cv::Mat(1, 12, CV_8UC1, cv::Scalar(127)), hex("fff0")},
        {"all 128", cv::Mat(1, 12, CV_8UC1, cv::Scalar(128)), hex("0000")},
        {"zero rows", cv::Mat(0, 12, CV_8UC1), QByteArray()},
        {"16-bit", w16u, hex("4000")},
        {"real", wf, hex("c0")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BinaryUtil::binaryPotsBytesWithMat(c.mat).toHex(), c.expected.toHex()) << c.name;
    }
}

TEST(DotBytes, PackingMatchesAPerDotReference) {
    const cv::Mat m = test::randomGray(37, 5, 3);
    const QByteArray packed = BinaryUtil::binaryPotsBytesWithMat(m);
    // Each row is rounded up to whole bytes: 37 dots take 5 bytes, so the next row starts on a
    // byte boundary.
    const int n = (37 + 7) / 8;
    ASSERT_EQ(packed.size(), 5 * n);
    for (int y = 0; y < 5; ++y) {
        // The loop also visits the padding bits, x = 37 to 39, which must be 0 or the printer data
        // would hold black dots outside the picture.
        for (int x = 0; x < n * 8; ++x) {
            const bool bit = (uchar(packed[y * n + x / 8]) >> (7 - x % 8)) & 1;
            const bool black = x < 37 && m.at<uchar>(y, x) < 128;
            ASSERT_EQ(bit, black) << x << "," << y;
        }
    }
}

TEST(DotBytes, OnlyOneChannelResultsPack) {
    // The refusal depends on the channel count alone; these pixels are all black and would
    // otherwise pack easily.
    ImageAfterDither colour(cv::Mat(2, 2, CV_8UC3, cv::Scalar(0, 0, 0)));
    EXPECT_EQ(errorOf([&] { await(colour.potsBytes()); }), "Only one channel image can get pots bytes");
    ImageAfterDither mono(cv::Mat(1, 8, CV_8UC1, cv::Scalar(0)));
    EXPECT_EQ(await(mono.potsBytes()).toHex(), "ff");
    EXPECT_TRUE(mono.isGrayScale());
    EXPECT_FALSE(colour.isGrayScale());
    auto copy = mono.copy();
    // A copy owns its own pixel buffer, so writing to one result cannot change the other.
    EXPECT_NE(copy.mat().data, mono.mat().data);
    EXPECT_EQ(copy.size(), QSizeF(8, 1));
}

TEST(DotBytes, CropKeepsTheLeftPartOfEveryRow) {
    // A row of 20 dots takes 3 bytes, the last 4 bits being padding, so the second row starts at
    // d3.
    const QByteArray src =
        hex("a1b2c0"
            "d3e4f0");  // 2 rows of width 20
    EXPECT_EQ(BinaryUtil::cropPotsBytesLeftJustify(16, 2, src, 20).toHex(), "a1b2d3e4");
    // A target width equal to or above the source width returns the bytes unchanged; rows are not
    // padded out to the wider size.
    EXPECT_EQ(BinaryUtil::cropPotsBytesLeftJustify(20, 2, src, 20), src);
    EXPECT_EQ(BinaryUtil::cropPotsBytesLeftJustify(24, 2, src, 20), src);
    // 4 kept bits per row run on: a, d -> 0xad
    EXPECT_EQ(BinaryUtil::cropPotsBytesLeftJustify(4, 2, src, 20).toHex(), "ad");
    // A third row would have to start at byte 6 of a 6-byte source, so the call throws instead of
    // returning a short result.
    EXPECT_THROW(BinaryUtil::cropPotsBytesLeftJustify(8, 3, src, 20), std::out_of_range);
    // bytes after the last row are ignored
    EXPECT_EQ(BinaryUtil::cropPotsBytesLeftJustify(8, 1, src, 20).toHex(), "a1");
}

TEST(DotBytes, BinaryAsyncPrintsTheThresholdItself) {
    cv::Mat m(1, 3, CV_8UC1);
    m.at<uchar>(0, 0) = 127;
    m.at<uchar>(0, 1) = 128;
    m.at<uchar>(0, 2) = 129;
    // Here a pixel equal to the threshold turns black and only 129 becomes white, unlike packing,
    // where 128 counts as white. The result 0, 0, 255 then packs to 110, which is c0.
    ImageAfterDither r = await(BinaryUtil::binaryAsync(m, 128));
    EXPECT_EQ(test::bytesOf(r.mat()), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(await(r.potsBytes()).toHex(), "c0");
}

}  // namespace
}  // namespace qp
