// Picking pictures: the picker's result, the over-limit question, scaling into a bound on workers,
// pictures that cannot be decoded, the decoding limit, and rotation on a worker.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "../persist/persist_fixture.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"
#include "ui_kit/overlay/smart_dialog.h"

namespace qp::test {
namespace {

// Computes the reflected CRC-32 that PNG chunks carry, one bit at a time: the register starts as
// all ones, takes each byte at its low end, shifts right eight times and is complemented at the
// end.
quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        // The cast matters where char is signed: a byte such as 0x89 would be sign-extended and
        // flip the upper 24 bits as well.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) {
            // Subtracting the low bit from zero gives a mask without a branch: bit 1 becomes
            // 0xFFFFFFFF and lets the polynomial through, bit 0 becomes 0 and leaves a plain
            // shift.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A PNG whose header announces a picture of the given size (and holds no pixels).
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    // Type and data share one buffer because the chunk's checksum covers both, but not the length
    // in front of them.
    QByteArray ihdr("IHDR");
    // Zeroed so that the last three bytes, compression, filter and interlace method, hold 0.
    char fields[13] = {};
    qToBigEndian(width, fields);
    qToBigEndian(height, fields + 4);
    fields[8] = 8;  // bit depth
    fields[9] = 6;  // RGBA
    ihdr.append(fields, 13);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    char length[4];
    // The length counts the 13 data bytes only, not the type or the checksum.
    qToBigEndian(quint32(13), length);
    png.append(length, 4).append(ihdr);
    char crc[4];
    qToBigEndian(crc32Of(ihdr), crc);
    png.append(crc, 4);
    // 33 bytes in all: 8 of signature, 4 of length, 17 of type and data, 4 of checksum.
    return png;
}

// Gives each test a temporary folder of sample files and replaces the system file chooser with a
// scripted one. A test fills `chosen` before it starts a pick; the fake chooser returns that list
// and notes in `choosers` how it was asked. Dialogs are then answered through dialogButton while
// the pick is still pending.
class ImagePickerTest : public HostWindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        big = picture("big.png", QSize(6000, 2000), QColor(200, 30, 60));
        small = picture("small.png", QSize(100, 100), QColor(10, 120, 240));
        damaged = file("damaged.jpg", "this is no picture");
        // The upper-case suffix checks that the file type is recognised whatever the case of its
        // extension.
        svg = file(
            "shape.SVG",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#00ff00"/></svg>)");
        notes = file("notes.txt", "x");
        // The chooser is process-wide and captures this fixture, so TearDown has to remove it
        // before the fixture is destroyed.
        ImagePickerHandler::setFileChooser([this](bool multiple) -> QCoro::Task<QStringList> {
            choosers.append(multiple);
            co_return QStringList(chosen);
        });
    }
    // Language and mounted flag are reset here for all tests, including those that end early on a
    // failed assertion.
    void TearDown() override {
        ImagePickerHandler::setFileChooser({});
        CurrentLanguage::set(std::nullopt);
        TranslationScope::setRootViewMounted(false);
    }

    QString picture(const char* name, QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString file(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file object is destroyed on return, which flushes and closes it, so the caller can
        // read the full contents at once.
        return path;
    }
    static QList<XFile> files(const QStringList& paths) {
        QList<XFile> out;
        for (const QString& p : paths) {
            out.append(XFile{p});
        }
        return out;
    }
    // Returns null while no dialog is open or the top one has no button of that name, which lets
    // it serve as the condition of spinUntil. It settles first so that pending events are handled
    // before the lookup.
    AppButton* dialogButton(const char* name) {
        settle();
        DialogRoute* route = RootNavigator::instance().top();
        return route ? route->findChild<AppButton*>(name) : nullptr;
    }

    QTemporaryDir dir;
    QString big, small, damaged, svg, notes;
    // What the fake chooser returns next; empty stands for a cancelled choice.
    QStringList chosen;
    // The `multiple` argument of each chooser call, in order; its length tells how often the
    // chooser was opened.
    QList<bool> choosers;
};

TEST_F(ImagePickerTest, ThePickerStartsInPicturesElseAtHome) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    // The configuration folder moves along with HOME, because a user-dirs.dirs file in the real
    // one could name another pictures folder.
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    EXPECT_EQ(ImagePickerHandler::startFolder(), QDir::homePath());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
    // Canonical paths are compared so that a symbolic link in the temporary path makes no
    // difference.
    EXPECT_EQ(QDir(ImagePickerHandler::startFolder()).canonicalPath(),
              QDir(QDir(home.path()).filePath(QStringLiteral("Pictures"))).canonicalPath());
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(ImagePickerTest, PicturesAreScaledIntoTheBoundInListOrder) {
    // Of five files three give a record: the text file and the damaged picture are dropped, and
    // the others keep their order although the work is done on workers.
    const auto images = awaitSafe(XFileList::getImageNotOverSize(files({big, notes, damaged, small, svg})));
    ASSERT_EQ(images.size(), 3);
    // 6000 × 2000 is halved to fit 3000 × 3000; the other two already fit and keep their size.
    const QList<QSize> sizes{QSize(3000, 1000), QSize(100, 100), QSize(40, 20)};
    const QList<QColor> colours{QColor(200, 30, 60), QColor(10, 120, 240), QColor(0, 255, 0)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The record is PNG whatever the source was, the SVG included.
        EXPECT_EQ(images[i].type, NpFileImageType::png);
        EXPECT_EQ(QSize(images[i].width, images[i].height), sizes[i]);
        const QImage decoded = QImage::fromData(images[i].fileBytes, "PNG");
        ASSERT_EQ(decoded.size(), sizes[i]);
        // The colours have different red and blue parts, so swapped channels would show: 200, 30,
        // 60 would come back as 60, 30, 200.
        EXPECT_EQ(decoded.pixelColor(decoded.width() / 2, decoded.height() / 2), colours[i]);  // red stays red
    }
    // The default bound is 3000 × 3000; the feedback screenshots use 1080 × 1080.
    const auto bounded = awaitSafe(XFileExt::getImageNotOverSize(XFile{big}, QSize(1080, 1080)));
    ASSERT_TRUE(bounded.has_value());
    // The factor is 1080 / 6000 = 0.18, and 2000 × 0.18 = 360.
    EXPECT_EQ(QSize(bounded->width, bounded->height), QSize(1080, 360));
}

TEST_F(ImagePickerTest, TargetSizesNeverEnlarge) {
    // Each row holds picture, bound and expected size. The smaller of the two side ratios decides,
    // capped at 1: for 4000 × 3500 that is 3000 / 4000 = 0.75, giving 3000 × 2625. Sizes stay
    // fractional here, so 5000 × 1 gives a height of 0.6.
    const std::vector<std::tuple<QSizeF, QSize, QSizeF>> cases{
        {{6000, 2000}, {3000, 3000}, {3000, 1000}}, {{2000, 6000}, {3000, 3000}, {1000, 3000}},
        {{4000, 3500}, {3000, 3000}, {3000, 2625}}, {{3000, 4000}, {3000, 3000}, {2250, 3000}},
        {{100, 100}, {3000, 3000}, {100, 100}},     {{3000, 3000}, {3000, 3000}, {3000, 3000}},
        {{5000, 1}, {3000, 3000}, {3000, 0.6}},
    };
    // Inside this loop the name `picture` is the size from the table and hides the fixture's
    // helper.
    for (const auto& [picture, bound, expected] : cases) {
        EXPECT_EQ(XFileExt::targetSize(picture, bound), expected) << picture.width() << "x" << picture.height();
    }
    // A side that truncates to nothing gives no record rather than a broken one.
    const QString line = picture("line.png", QSize(5000, 1), Qt::black);
    // The height of 0.6 becomes 0 as a whole number, and a picture without height can't be
    // encoded.
    EXPECT_FALSE(XFileExt::getImageNotOverSizeSync(line, QSize(3000, 3000)).has_value());
}

TEST_F(ImagePickerTest, PicturesAnnouncingMoreThanTheDecodingLimitGiveNoRecord) {
    // At four bytes a pixel, 20000 × 20000 would take 1.6 GB. The header alone announces that
    // size, so the test needs only a tiny file.
    const QString huge = file("huge.png", pngHeaderOnly(20000, 20000));
    EXPECT_TRUE(XFileExt::decodeToUiImageSync(huge).isNull());
    EXPECT_FALSE(XFileExt::getImageNotOverSizeSync(huge, QSize(3000, 3000)).has_value());
    const QString hugeSvg =
        file("huge.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000"/>)");
    // An SVG has no stored pixels; its width and height attributes decide how large the rendered
    // picture would be, here 3.6 GB at four bytes a pixel.
    EXPECT_TRUE(XFileExt::decodeToUiImageSync(hugeSvg).isNull());
}

TEST_F(ImagePickerTest, MoreFilesThanAllowedAskFirstAndKeepTheFirstOnes) {
    CurrentLanguage::set(SupportedLanguage::english);
    TranslationScope::setRootViewMounted(true);
    QFile source(small);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    for (int i = 0; i < 35; ++i) {
        // Names run from p00.png to p34.png, all with the bytes of the small picture, so only the
        // path tells which files were kept.
        chosen << file(qPrintable(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'))), bytes);
    }
    // The pick stays suspended on the question until a button is clicked, so the task is held here
    // and finished further down.
    auto picking = PcImagePickerUtil::pickImages(&window_, 30, {}, 30);
    ASSERT_TRUE(spinUntil([this] { return dialogButton("confirmButton") != nullptr; }));
    const auto messages = RootNavigator::instance().top()->findChildren<MessageText*>();
    ASSERT_FALSE(messages.isEmpty());
    const QString expected =
        translateWithArgs(QStringLiteral("每次最多可导入%s张图片，超出部分将不会被添加哦？"), {QStringLiteral("30")});
    EXPECT_EQ(messages.first()->text(), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("30")));
    click(dialogButton("confirmButton"));
    const auto picked = finish(picking);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->images.size(), 30);
    ASSERT_EQ(picked->files.size(), 30);
    EXPECT_EQ(picked->files.first().path, chosen.first());
    // Index 29 is the thirtieth file, the last one within the limit.
    EXPECT_EQ(picked->files.last().path, chosen[29]);
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    // One call asking for several files: the question about the limit doesn't reopen the chooser.
    EXPECT_EQ(choosers, QList<bool>{true});

    // Refused: none, and no overlay left behind.
    auto refused = PcImagePickerUtil::pickImages(&window_, 30, {}, 30);
    ASSERT_TRUE(spinUntil([this] { return dialogButton("cancelButton") != nullptr; }));
    click(dialogButton("cancelButton"));
    // `chosen` still holds 35 files, so the same question appears; refusing it gives no result at
    // all, not the first 30.
    EXPECT_FALSE(finish(refused).has_value());
    EXPECT_FALSE(SmartDialog::isLoadingShown());
}

TEST_F(ImagePickerTest, CancelledDamagedAndKeptOverlayPicks) {
    CurrentLanguage::set(SupportedLanguage::english);
    TranslationScope::setRootViewMounted(true);
    // Nothing chosen, or nothing to choose.
    auto cancelled = PcImagePickerUtil::pickSingleImage(&window_);
    EXPECT_FALSE(finish(cancelled).has_value());
    // A limit of 0 returns before the chooser is opened, so `choosers` holds just the call of the
    // single pick above.
    EXPECT_FALSE(awaitSafe(ImagePickerHandler::pickImagesToFile(0)).has_value());
    EXPECT_EQ(choosers, QList<bool>{false});

    // A damaged picture keeps its file but has no record; a single pick then gives none, with a
    // warning, and never leaves the overlay up.
    chosen = {damaged, small};
    // Two files against a limit of 2: no question is asked, and the pick finishes without a click.
    auto both = PcImagePickerUtil::pickImages(&window_, 2);
    const auto picked = finish(both);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->files.size(), 2);
    // From here on `files` and `images` differ in length, so an index into one can't be used for
    // the other.
    EXPECT_EQ(picked->images.size(), 1);
    chosen = {damaged};
    ImagePickerConfig keepOverlay;
    keepOverlay.dismissLoadingWhenDone = false;
    auto single = PcImagePickerUtil::pickSingleImage(&window_, keepOverlay);
    EXPECT_FALSE(finish(single).has_value());
    // The overlay is down although the configuration asks to keep it: that option applies to a
    // successful pick, where a caller goes on to dismiss it.
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    auto* toast = dynamic_cast<AppWarningToastContext*>(SmartDialog::currentToast());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), translate(QStringLiteral("Data Error")));

    // A good picture with the overlay left to the caller.
    chosen = {small};
    auto kept = PcImagePickerUtil::pickSingleImage(&window_, keepOverlay);
    const auto one = finish(kept);
    ASSERT_TRUE(one.has_value());
    // The result is a pair, the scaled record first and the chosen file second.
    EXPECT_EQ(one->second.path, small);
    EXPECT_EQ(QSize(one->first.width, one->first.height), QSize(100, 100));
    EXPECT_TRUE(SmartDialog::isLoadingShown());
    // The overlay is static state, so it has to be taken down here or it would stay up for the
    // next test.
    SmartDialog::dismissLoading();
}

TEST(ImageRotationTest, QuarterTurnsAreExactAndNonPicturesComeBackUnchanged) {
    const QByteArray junk("not a picture at all");
    // Bytes that don't decode come back as they were, so a caller can't tell from the result alone
    // that no rotation took place.
    EXPECT_EQ(awaitSafe(Uint8listImageExt::rotateImageDataAsync(junk, 90)), junk);

    // One red pixel on white marks the corner, and the unequal sides show whether width and height
    // were exchanged.
    QImage source(40, 20, QImage::Format_ARGB32);
    source.fill(Qt::white);
    source.setPixelColor(0, 0, Qt::red);  // top-left
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));

    const QImage quarter = QImage::fromData(awaitSafe(Uint8listImageExt::rotateImageDataAsync(png, 90)), "PNG");
    ASSERT_EQ(quarter.size(), QSize(20, 40));
    // For a quarter turn the pixel (x, y) moves to (height - 1 - y, x), so (0, 0) lands on (19,
    // 0). The exact colour shows that nothing was blended.
    EXPECT_EQ(quarter.pixelColor(19, 0), QColor(Qt::red));  // a clockwise turn takes top-left to top-right
    const QImage half = QImage::fromData(awaitSafe(Uint8listImageExt::rotateImageDataAsync(png, 180)), "PNG");
    // A half turn moves (x, y) to (width - 1 - x, height - 1 - y), here (39, 19).
    EXPECT_EQ(half.pixelColor(39, 19), QColor(Qt::red));
    const QImage slanted = QImage::fromData(awaitSafe(Uint8listImageExt::rotateImageDataAsync(png, 30)), "PNG");
    // The bounding box of the turned picture: 40 cos 30 + 20 sin 30 by 40 sin 30 + 20 cos 30.
    EXPECT_NEAR(slanted.width(), 44.6, 1.5);
    // 40 × 0.5 + 20 × 0.866 = 37.3, as 40 × 0.866 + 20 × 0.5 = 44.6 for the width. The tolerance
    // leaves room for rounding to whole pixels.
    EXPECT_NEAR(slanted.height(), 37.3, 1.5);
    EXPECT_EQ(slanted.pixelColor(0, 0).alpha(), 0);  // outside the picture: transparent
}

}  // namespace
}  // namespace qp::test
