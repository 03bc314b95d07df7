// Whole-file helpers and the checks on names from outside.
#include "fluxon_component/file/kw_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/event_loop.h"

namespace qp::test {
namespace {

// The writer is given the base folder and adds "fonts" itself, creating it when needed. The reader
// adds nothing, so its relative path has to name that folder.
TEST(KWFileTest, FontFileRoundTripThroughTheFontsFolder) {
    QTemporaryDir dir;
    const auto written =
        await(StringSubPath::kwWriteAsByteToDirectoryPath(QStringLiteral("a.ttf"), dir.path(), "font"));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, dir.filePath(QStringLiteral("fonts/a.ttf")));
    // Replaces any file there.
    await(StringSubPath::kwWriteAsByteToDirectoryPath(QStringLiteral("a.ttf"), dir.path(), "font2"));
    // The second write used longer content under the same name, and reading gives exactly that
    // content.
    EXPECT_EQ(await(StringSubPath::kwReadAsBytesDirectoryPath(QStringLiteral("fonts/a.ttf"), dir.path())),
              QByteArray("font2"));
    EXPECT_EQ(await(StringSubPath::kwReadAsBytes(*written)), QByteArray("font2"));
}

// Reading a missing file and refusing a name both end in an empty optional, so callers check the
// result and need no try block. The bad names cover empty text, the two dot names, both kinds of
// slash and a control character.
TEST(KWFileTest, FailuresGiveNoneWithoutRaising) {
    QTemporaryDir dir;
    EXPECT_FALSE(await(StringSubPath::kwReadAsBytes(dir.filePath(QStringLiteral("missing")))).has_value());
    // Names from outside that would leave the folder.
    for (const QString& bad :
         {QStringLiteral(""), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x.ttf"),
          QStringLiteral("a/b.ttf"), QStringLiteral("a\\b.ttf"), QStringLiteral("a\nb")}) {
        SCOPED_TRACE(bad.toStdString());
        // Both writers get every bad name, because each is an entry point of its own.
        EXPECT_FALSE(await(StringSubPath::kwWriteAsByteToDirectoryPath(bad, dir.path(), "x")).has_value());
        EXPECT_FALSE(await(FileStorageManagerUint8List::kwWriteToFileFromPath("x", bad, dir.path())).has_value());
    }
    // The reader does allow a subfolder in its path, as "fonts/a.ttf" shows above, but not a path
    // that climbs out of the base folder.
    EXPECT_FALSE(
        await(StringSubPath::kwReadAsBytesDirectoryPath(QStringLiteral("../../etc/passwd"), dir.path())).has_value());
    // Seen from the fonts folder, "../x.ttf" would land here in the base folder, so this is the
    // place to look for a stray file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.ttf"))));
}

// The last part of the path is decoded first and checked afterwards. %20 becomes a space and the
// query is dropped. "%2E%2E" decodes to two dots and "..%2F..%2Fetc" to a name with slashes, so
// both give none. An address ending in a slash has no name at all. Plain local paths are accepted
// as well.
TEST(KWFileTest, SafeNamesFromUrls) {
    struct Case {
        QString input;
        std::optional<QString> name;
    };
    const std::vector<Case> cases{
        {QStringLiteral("https://cdn.example.com/fonts/Noto%20Sans.ttf?x=1"), QStringLiteral("Noto Sans.ttf")},
        {QStringLiteral("https://cdn.example.com/fonts/%2E%2E"), std::nullopt},
        {QStringLiteral("https://cdn.example.com/a/..%2F..%2Fetc"), std::nullopt},
        {QStringLiteral("https://cdn.example.com/"), std::nullopt},
        {QStringLiteral("/local/path/b.otf"), QStringLiteral("b.otf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(KWSafeFileName::fromUrl(c.input), c.name);
    }
}

TEST(KWFileTest, EnsureAndDeleteDirectories) {
    QTemporaryDir dir;
    const QDir nested(dir.filePath(QStringLiteral("a/b/c")));
    // None of the three levels exists yet, so the call has to create the parents too.
    EXPECT_EQ(await(FileStorageManagerDirectory::kwEnsurePath(nested)), nested.path());
    EXPECT_TRUE(nested.exists());
    const auto file = await(FileStorageManagerUint8List::kwWriteToFile("data", QStringLiteral("f.bin"), nested));
    EXPECT_EQ(file, nested.filePath(QStringLiteral("f.bin")));
    // Deleting a folder that is not there gives false and does not raise. The next call removes
    // "a" together with its subfolders and the file just written.
    EXPECT_FALSE(await(FileStorageManagerDirectory::kwDeleteDirectory(QDir(dir.filePath(QStringLiteral("none"))))));
    EXPECT_TRUE(await(FileStorageManagerDirectory::kwDeleteDirectory(QDir(dir.filePath(QStringLiteral("a"))))));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("a"))).exists());
    // A folder that cannot be created is raised.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // The regular file must exist first. Without it "file/sub" could simply be created and nothing
    // would be raised.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(await(FileStorageManagerDirectory::kwEnsurePath(QDir(dir.filePath(QStringLiteral("file/sub"))))),
                 std::runtime_error);
    // When no tail is given, "fonts" is used, the same folder the font writer uses.
    EXPECT_EQ(DirectoryKW::kwPathToTailSplice(QDir(dir.path())).path(), dir.filePath(QStringLiteral("fonts")));
}

}  // namespace
}  // namespace qp::test
