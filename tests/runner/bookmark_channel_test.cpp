/*
 * Drives the security bookmark channel and the plugin stubs as a client would: calls are encoded,
 * sent through a BinaryMessenger and decoded from the reply bytes. The fixture joins a channel to
 * a counting platform, so the tests see both the answer and what was asked of the platform. They
 * cover argument checks, bookmarks that follow a file through replacement and removal, and the set
 * of paths being accessed. The last two tests use the real Linux platform and the stubs without
 * the fixture. Real files in a temporary directory stand behind the bookmark and permission tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "runner/plugin_registrant.h"
#include "runner/security_bookmark_channel.h"

namespace qp {
namespace {

// An answer is either no bytes, as for a method the channel does not know, or an envelope holding
// a result or an error. When empty is true the envelope keeps its defaults and says nothing.
struct Reply {
    bool empty = false;
    MethodEnvelope envelope;
};

Reply call(BinaryMessenger& messenger, const QString& channel, const QString& method, const QVariant& arguments) {
    Reply reply;
    // The callback writes to a local variable by reference, so the messenger has to deliver the
    // reply before invokeMethod returns. A late reply would write to a dead object.
    MethodChannel(&messenger, channel).invokeMethod(method, arguments, [&](const QByteArray& bytes) {
        reply.empty = bytes.isEmpty();
        if (!bytes.isEmpty()) {
            reply.envelope = StandardMethodCodec::decodeEnvelope(bytes);
        }
    });
    return reply;
}

// Counts what the channel asks of the platform; grants access to every path.
class CountingPlatform : public LinuxSecurityBookmarkPlatform {
  public:
    // Decides by the path's text and never looks at the disk. A path containing "denied" is
    // refused, though the request is still counted.
    bool startAccessing(const QString& path) override {
        ++starts;
        return !path.contains(QLatin1String("denied"));
    }
    void stopAccessing(const QString&) override { ++stops; }
    int starts = 0;
    int stops = 0;
};

class BookmarkChannelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto platform = std::make_unique<CountingPlatform>();
        // The plain pointer is taken before ownership moves into the channel. It stays usable as
        // long as channel_ lives and must not be deleted here.
        platform_ = platform.get();
        channel_ = std::make_unique<SecurityBookmarkChannel>(std::move(platform));
        channel_->registerOn(&messenger_);
    }
    Reply send(const QString& method, const QVariant& args) {
        return call(messenger_, QStringLiteral("com.quilletpro/security_bookmark"), method, args);
    }
    QString makeFile(const QString& name) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The file is closed and flushed when f goes out of scope, so callers find it complete on
        // disk.
        f.write("%PDF-1.4");
        return path;
    }
    QVariantMap path(const QString& p) { return {{QStringLiteral("path"), p}}; }

    QTemporaryDir dir_;
    BinaryMessenger messenger_;
    CountingPlatform* platform_ = nullptr;
    // Declared last and so destroyed first, while the messenger it registered on still exists.
    std::unique_ptr<SecurityBookmarkChannel> channel_;
};

TEST_F(BookmarkChannelTest, ArgumentsMustBeAMapWithATextValue) {
    struct Case {
        QString method;
        QVariant args;
        QString message;
    };
    const QString pathRequired = QStringLiteral("path is required");
    // The rows go through the ways an argument can be wrong: none at all, a list, a value that is
    // not text, and a missing key. The last row passes bytes, which do not count as text for
    // bookmarkData.
    const QList<Case> cases = {
        {QStringLiteral("createBookmark"), QVariant(), pathRequired},
        {QStringLiteral("createBookmark"), QVariantList{QStringLiteral("/a")}, pathRequired},
        {QStringLiteral("startAccessing"), QVariantMap{{QStringLiteral("path"), 3}}, pathRequired},
        {QStringLiteral("stopAccessing"), QVariantMap{{QStringLiteral("other"), QStringLiteral("/a")}}, pathRequired},
        {QStringLiteral("resolveBookmark"), QVariantMap{{QStringLiteral("path"), QStringLiteral("x")}},
         QStringLiteral("bookmarkData is required")},
        {QStringLiteral("resolveBookmark"), QVariantMap{{QStringLiteral("bookmarkData"), QByteArray("AAAA")}},
         QStringLiteral("bookmarkData is required")},
    };
    for (const Case& c : cases) {
        const Reply r = send(c.method, c.args);
        // An empty reply would mean an unknown method; bad arguments must give an error envelope
        // instead.
        ASSERT_FALSE(r.empty) << c.method.toStdString();
        EXPECT_FALSE(r.envelope.success);
        EXPECT_EQ(r.envelope.code, QStringLiteral("INVALID_ARGS"));
        EXPECT_EQ(r.envelope.message, c.message);
        EXPECT_FALSE(r.envelope.details.isValid());
    }
    // A map with a number key is not a map with text keys.
    ChannelMapEntries numberKeys;
    numberKeys.entries.append({QVariant(1), QVariant(QStringLiteral("/a"))});
    EXPECT_EQ(send(QStringLiteral("startAccessing"), QVariant::fromValue(numberKeys)).envelope.code,
              QStringLiteral("INVALID_ARGS"));
}

TEST_F(BookmarkChannelTest, CreateAndResolveFollowTheFile) {
    const QString file = makeFile(QStringLiteral("a.pdf"));
    const Reply created = send(QStringLiteral("createBookmark"), path(file));
    ASSERT_TRUE(created.envelope.success);
    const QString bookmark = created.envelope.result.toString();
    // The bookmark has to be one unbroken line, because resolveBookmark rejects base64 with a line
    // break in it.
    EXPECT_FALSE(bookmark.contains(QLatin1Char('\n')));

    Reply resolved = send(QStringLiteral("resolveBookmark"), QVariantMap{{QStringLiteral("bookmarkData"), bookmark}});
    ASSERT_TRUE(resolved.envelope.success);
    EXPECT_EQ(resolved.envelope.result.toMap().value(QStringLiteral("path")).toString(), file);
    EXPECT_EQ(resolved.envelope.result.toMap().value(QStringLiteral("isStale")), QVariant(false));
    EXPECT_TRUE(channel_->accessingURLs().isEmpty());  // resolving starts no access

    // Another file now stands at the path: stale.
    const QString other = makeFile(QStringLiteral("b.pdf"));  // made while a.pdf still holds its inode
    // The old file has to go first, since QFile::rename does not overwrite an existing target.
    QFile::remove(file);
    QFile::rename(other, file);
    resolved = send(QStringLiteral("resolveBookmark"), QVariantMap{{QStringLiteral("bookmarkData"), bookmark}});
    ASSERT_TRUE(resolved.envelope.success);
    // A stale bookmark still resolves successfully; the flag alone tells the caller that the file
    // was replaced.
    EXPECT_EQ(resolved.envelope.result.toMap().value(QStringLiteral("isStale")), QVariant(true));

    // Nothing there any more.
    QFile::remove(file);
    resolved = send(QStringLiteral("resolveBookmark"), QVariantMap{{QStringLiteral("bookmarkData"), bookmark}});
    EXPECT_EQ(resolved.envelope.code, QStringLiteral("RESOLVE_BOOKMARK_FAILED"));

    const Reply missing = send(QStringLiteral("createBookmark"), path(dir_.filePath(QStringLiteral("none.pdf"))));
    EXPECT_EQ(missing.envelope.code, QStringLiteral("CREATE_BOOKMARK_FAILED"));
    // The error details carry the path that was asked for.
    EXPECT_EQ(missing.envelope.details, QVariant(dir_.filePath(QStringLiteral("none.pdf"))));
}

TEST_F(BookmarkChannelTest, NonBase64IsInvalidDataAndOtherBytesFailToResolve) {
    // Three ways to fail the decoding: a line break inside, characters outside the alphabet, and a
    // length that is not a multiple of four.
    for (const QString& text : {QStringLiteral("QUJD\nREVG"), QStringLiteral("not base64!"), QStringLiteral("QUJ")}) {
        EXPECT_EQ(
            send(QStringLiteral("resolveBookmark"), QVariantMap{{QStringLiteral("bookmarkData"), text}}).envelope.code,
            QStringLiteral("INVALID_DATA"))
            << text.toStdString();
    }
    // This text decodes without trouble, but the bytes are no bookmark. The error code therefore
    // differs from the one for undecodable text.
    const Reply r =
        send(QStringLiteral("resolveBookmark"),
             QVariantMap{{QStringLiteral("bookmarkData"), QString::fromLatin1(QByteArray("hello world").toBase64())}});
    EXPECT_EQ(r.envelope.code, QStringLiteral("RESOLVE_BOOKMARK_FAILED"));
}

TEST_F(BookmarkChannelTest, AccessBookkeeping) {
    const QString file = makeFile(QStringLiteral("c.pdf"));
    EXPECT_EQ(send(QStringLiteral("startAccessing"), path(file)).envelope.result, QVariant(true));
    EXPECT_EQ(send(QStringLiteral("startAccessing"), path(file)).envelope.result, QVariant(true));
    EXPECT_EQ(platform_->starts, 1);  // the second start does not ask again
    // The same file under another spelling is another entry.
    EXPECT_EQ(send(QStringLiteral("startAccessing"), path(dir_.path() + QStringLiteral("/./c.pdf"))).envelope.result,
              QVariant(true));
    // Entries are kept by the path as written, without normalising it, so one file may be held
    // twice.
    EXPECT_EQ(channel_->accessingURLs().size(), 2);
    // A refused access is no error and records nothing.
    const Reply denied = send(QStringLiteral("startAccessing"), path(QStringLiteral("/denied")));
    EXPECT_TRUE(denied.envelope.success);
    EXPECT_EQ(denied.envelope.result, QVariant(false));
    EXPECT_EQ(channel_->accessingURLs().size(), 2);

    // One stop ends the access although start was called twice: the paths form a set and are not
    // counted per call.
    const Reply stopped = send(QStringLiteral("stopAccessing"), path(file));
    EXPECT_TRUE(stopped.envelope.success);
    EXPECT_FALSE(stopped.envelope.result.isValid());
    EXPECT_EQ(platform_->stops, 1);
    // Stopping a path that was not started succeeds without reaching the platform, so the stop
    // count stays at 1.
    EXPECT_TRUE(send(QStringLiteral("stopAccessing"), path(QStringLiteral("/never"))).envelope.success);
    EXPECT_EQ(platform_->stops, 1);

    channel_->stopAll();
    EXPECT_TRUE(channel_->accessingURLs().isEmpty());
    // The entry left over is the one with the other spelling, which brings the count from 1 to 2.
    EXPECT_EQ(platform_->stops, 2);
    channel_->stopAll();  // on an empty set
    EXPECT_EQ(platform_->stops, 2);

    // An unknown method gets the empty reply even when its arguments are well formed.
    EXPECT_TRUE(send(QStringLiteral("somethingElse"), path(file)).empty);
}

TEST(LinuxBookmarkPlatform, AccessNeedsReadPermission) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("secret.pdf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    LinuxSecurityBookmarkPlatform platform;
    EXPECT_TRUE(platform.startAccessing(file));
    EXPECT_FALSE(platform.startAccessing(dir.filePath(QStringLiteral("missing.pdf"))));
    // Mode 0 takes read permission from the owner too, but root bypasses the mode bits, so the
    // check would fail when run as root.
    if (::geteuid() != 0) {  // root reads everything
        ::chmod(QFile::encodeName(file).constData(), 0);
        EXPECT_FALSE(platform.startAccessing(file));
    }
}

TEST(PluginStubs, AnswerOnlyGetPlatformVersion) {
    BinaryMessenger messenger;
    // The names are compared as an ordered list, so the order of registration matters as well.
    EXPECT_EQ(registerAllPlugins(&messenger),
              (QStringList{QStringLiteral("NorvoPrinterPlugin"), QStringLiteral("NorvoPrinterSupportPlugin"),
                           QStringLiteral("HostspoolPlugin"), QStringLiteral("RasterpagePlugin")}));
    for (const QString& channel :
         {QStringLiteral("norvo_printer"), QStringLiteral("rasterpage"), QStringLiteral("hostspool")}) {
        // The stubs ignore arguments: a list is sent here where none is needed, and the call still
        // succeeds.
        const Reply version = call(messenger, channel, QStringLiteral("getPlatformVersion"), QVariantList{1, 2});
        ASSERT_TRUE(version.envelope.success) << channel.toStdString();
        // The prefix alone is checked because the rest depends on the machine running the test.
        EXPECT_TRUE(version.envelope.result.toString().startsWith(QStringLiteral("Linux ")));
        // Method names are case-sensitive, so this spelling counts as unknown, just as print does.
        EXPECT_TRUE(call(messenger, channel, QStringLiteral("getplatformversion"), {}).empty);
        EXPECT_TRUE(call(messenger, channel, QStringLiteral("print"), {}).empty);
    }
}

}  // namespace
}  // namespace qp
