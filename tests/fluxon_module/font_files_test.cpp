// Font files of template text: where they live, registration under the file's family, the font
// generation, and saving downloads.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include "fluxon_module/canvas/font_path_extension.h"
#include "support/event_loop.h"
#include "text_layout_core/scaled_text_layout.h"
#include "text_layout_core/text_fonts.h"

namespace qp {
namespace {

using namespace FontPathExtension;

// A function that returns a value cannot use ASSERT, so a file that fails to open is reported and
// the caller goes on with empty bytes.
QByteArray dejaVuBytes() {
    QFile file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The coroutine reads the bytes from the lambda, not from its own frame, so the callable must live
// until the coroutine has finished. A temporary inside a test::await(...) expression does.
FontDownload downloadOf(std::optional<QByteArray> bytes) {
    return [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; };
}

// Kept behind a function because the message handler is a lambda without captures and needs a
// place it can reach on its own.
QStringList& loggedLines() {
    static QStringList lines;
    return lines;
}

TEST(FontFiles, FileNamesAndFamilies) {
    QTemporaryDir folder;
    const QString expected = QDir(folder.path()).filePath("fonts/Font.ttf");
    loggedLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { loggedLines() << text; });
    EXPECT_EQ(fontFile("/a/b/Font.ttf", folder.path()), expected);
    // Restored right after the one call under test. The next check compares the whole list, so a
    // second logged line would fail it.
    qInstallMessageHandler(previous);
    EXPECT_EQ(loggedLines(), QStringList{"filePathFull == " + expected});
    EXPECT_EQ(fontFile("https://cdn.example/x/Font.ttf", folder.path()), expected);
    // Local paths, URLs and Windows paths all shrink to their last component, which is then looked
    // up in the fonts folder.
    EXPECT_EQ(fontFile("C:\\fonts\\Font.ttf", folder.path()), expected);
    EXPECT_TRUE(isSameFontName("/a/b/Font.ttf", "https://cdn.example/x/Font.ttf?v=2"));
    EXPECT_FALSE(isSameFontName("/a/b/Font.ttf", "/a/b/Other.ttf"));
    EXPECT_EQ(familyName("https://cdn.example/x/Font.ttf"), "Font");
    EXPECT_EQ(familyName("https://cdn.example/x/My%20Font.otf"), "My Font");
    // Names that address no file inside the folder.
    for (const QString bad : {"", "/a/b/", "/a/..", "https://cdn.example/x/%2E%2E", "https://cdn.example/a%2Fb.ttf",
                              "https://cdn.example/x/a%0Ab.ttf"}) {
        SCOPED_TRACE(bad.toStdString());
        // The check has to see the decoded name: %2E%2E is "..", a%2Fb.ttf becomes a/b.ttf and %0A
        // is a line feed. Tested before decoding, these would pass as ordinary names.
        EXPECT_EQ(fontFile(bad, folder.path()), std::nullopt);
        // True means that the font is still not available, not that the load succeeded. A name
        // without a file is answered the same way as an absent font.
        EXPECT_TRUE(test::await(checkReadLoad(bad, folder.path())));
    }
    EXPECT_EQ(FontPathsExt::curFontPath({"a.ttf", "b.ttf"}), "a.ttf");
    EXPECT_EQ(FontPathsExt::curFontPath({}), std::nullopt);
}

TEST(FontFiles, FirstRegistrationOfAFamilyBumpsTheGenerationOnce) {
    const int before = FontLoadGeneration::generation();
    const QByteArray bytes = dejaVuBytes();
    EXPECT_TRUE(test::await(loadFont("/x/GenerationSans.ttf", bytes)));
    EXPECT_EQ(FontLoadGeneration::generation(), before + 1);
    // Another location but the same file name, hence the same family. The call succeeds, but the
    // generation stays, so cached layouts are not thrown away for nothing.
    EXPECT_TRUE(test::await(loadFont("https://cdn.example/GenerationSans.ttf", bytes)));
    EXPECT_EQ(FontLoadGeneration::generation(), before + 1);
    // Styles name the font by the file's family.
    EXPECT_TRUE(FontFamilyAliases::resolve("GenerationSans").contains("DejaVu Sans"));

    // Bytes that are no font: not registered, generation unchanged.
    EXPECT_FALSE(test::await(loadFont("/x/BrokenSans.ttf", QByteArray("not a font"))));
    EXPECT_EQ(FontLoadGeneration::generation(), before + 1);
}

TEST(FontFiles, CheckReadLoad) {
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("fonts");
    QFile broken(QDir(folder.path()).filePath("fonts/Broken.ttf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("garbage");
    // Closing flushes the buffered bytes to disk; the code under test opens the file by itself and
    // could otherwise find it empty.
    broken.close();
    const int before = FontLoadGeneration::generation();
    EXPECT_TRUE(test::await(checkReadLoad("/anywhere/Absent.ttf", folder.path())));
    EXPECT_EQ(test::await(checkFontFile("/anywhere/Absent.ttf", folder.path())), std::nullopt);
    // The file exists but holds no font, and it is reported just like an absent one, without an
    // exception and without a new generation.
    EXPECT_TRUE(test::await(checkReadLoad("https://cdn.example/Broken.ttf", folder.path())));
    EXPECT_EQ(FontLoadGeneration::generation(), before);

    ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                            QDir(folder.path()).filePath("fonts/PresentSans.ttf")));
    // False is the good outcome: nothing is missing any more. The directory in the requested path
    // plays no part, only the file name.
    EXPECT_FALSE(test::await(checkReadLoad("/anywhere/PresentSans.ttf", folder.path())));
    EXPECT_EQ(FontLoadGeneration::generation(), before + 1);
}

TEST(FontFiles, SavingDownloads) {
    QTemporaryDir folder;
    // Unlike in the previous test, the fonts folder is not created here, so saving has to create
    // it.
    const QString file = QDir(folder.path()).filePath("fonts/SavedSans.ttf");
    EXPECT_FALSE(test::await(
        saveFileAndReadBytesAndLoadFont("https://cdn.example/SavedSans.ttf", downloadOf(std::nullopt), folder.path())));
    EXPECT_FALSE(test::await(
        saveFileAndReadBytesAndLoadFont("https://cdn.example/SavedSans.ttf", downloadOf(QByteArray()), folder.path())));
    // No bytes and empty bytes are treated alike: neither may leave a file behind, since an empty
    // one would later be found as if the font were there.
    EXPECT_FALSE(QFile::exists(file));

    const QByteArray bytes = dejaVuBytes();
    EXPECT_EQ(test::await(saveFile("https://cdn.example/SavedSans.ttf", downloadOf(bytes), folder.path())), bytes);
    EXPECT_TRUE(QFile::exists(file));
    // The file is already there from the call before, and saving again must still succeed and
    // register the font.
    EXPECT_TRUE(test::await(
        saveFileAndReadBytesAndLoadFont("https://cdn.example/SavedSans.ttf", downloadOf(bytes), folder.path())));
    EXPECT_EQ(test::await(checkFontFile("/local/SavedSans.ttf", folder.path())), file);

    // A download that fails is no bytes; an unsafe name is never fetched.
    const FontDownload failing = []() -> QCoro::Task<std::optional<QByteArray>> {
        throw std::runtime_error("offline");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of travelling through the task to whoever awaits it.
        co_return std::nullopt;
    };
    EXPECT_EQ(test::await(saveFile("https://cdn.example/OfflineSans.ttf", failing, folder.path())), std::nullopt);
    bool fetched = false;
    const FontDownload watched = [&fetched]() -> QCoro::Task<std::optional<QByteArray>> {
        fetched = true;
        co_return QByteArray("x");
    };
    // The name decodes to ".." and is refused before the download starts, as the untouched flag
    // shows.
    EXPECT_EQ(test::await(saveFile("https://cdn.example/%2E%2E", watched, folder.path())), std::nullopt);
    EXPECT_FALSE(fetched);
}

TEST(FontFiles, ANewFamilyMakesCachedTextMeasureAgain) {
    TextStyle style;
    // No font of this name may be registered before this point in the process, or the load below
    // would not count as a new family and the layout would stay cached.
    style.fontFamily = QStringLiteral("LateArrivalSans");
    style.fontSize = 5;
    const auto before = TextScaledHub::layout(std::nullopt, style, "late", 5, 100);
    // The same arguments give the same layout back, which shows that the cache answers. Only then
    // does the changed result after the load prove that the new generation made it measure again.
    EXPECT_EQ(TextScaledHub::layout(std::nullopt, style, "late", 5, 100), before);
    EXPECT_TRUE(test::await(loadFont("/fonts/LateArrivalSans.ttf", dejaVuBytes())));
    EXPECT_NE(TextScaledHub::layout(std::nullopt, style, "late", 5, 100), before);
}

}  // namespace
}  // namespace qp
