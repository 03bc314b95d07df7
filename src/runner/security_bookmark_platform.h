// The platform side of security bookmarks. On Linux a bookmark is the Base64 text of a small
// record (absolute path, device and inode of the file when the bookmark was made); resolving it
// gives the path back and says whether a different file now stands there.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>

namespace qp {

struct BookmarkResolution {
    QString path;
    bool isStale = false;
};

struct BookmarkFailure {
    QString message;
};

class SecurityBookmarkPlatform {
  public:
    virtual ~SecurityBookmarkPlatform() = default;
    // The bookmark bytes for a file, or the reason there is none.
    virtual std::variant<QByteArray, BookmarkFailure> createBookmark(const QString& path) = 0;
    virtual std::variant<BookmarkResolution, BookmarkFailure> resolveBookmark(const QByteArray& data) = 0;
    // Whether the file may be used (read) by this process.
    virtual bool startAccessing(const QString& path) = 0;
    virtual void stopAccessing(const QString& path) = 0;
};

class LinuxSecurityBookmarkPlatform : public SecurityBookmarkPlatform {
  public:
    std::variant<QByteArray, BookmarkFailure> createBookmark(const QString& path) override;
    std::variant<BookmarkResolution, BookmarkFailure> resolveBookmark(const QByteArray& data) override;
    bool startAccessing(const QString& path) override;
    void stopAccessing(const QString& path) override {}

    // The record layout: "QPBM", version 1, device (u64 LE), inode (u64 LE), UTF-8 path.
    static QByteArray encodeRecord(const QString& path, quint64 device, quint64 inode);
};

}  // namespace qp
