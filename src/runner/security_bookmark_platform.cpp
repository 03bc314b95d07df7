/*
 * Makes and reads bookmark records on Linux. Creating one stores the absolute path with the device
 * and inode that stat reports; resolving one checks the layout, runs stat on the stored path and
 * compares the two numbers. Nothing is kept between calls, so a record can be resolved by a later
 * process. System errors are returned as message text inside BookmarkFailure.
 */
#include "runner/security_bookmark_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cstring>

namespace qp {

namespace {

constexpr char kMagic[4] = {'Q', 'P', 'B', 'M'};
constexpr quint8 kVersion = 1;
// Magic, version, device and inode take 21 bytes, so the path starts at byte 21 and runs to the
// end of the record.
constexpr qsizetype kHeader = 4 + 1 + 8 + 8;

void appendU64(QByteArray& out, quint64 v) {
    const quint64 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 8);
}

quint64 readU64(const QByteArray& in, qsizetype pos) {
    quint64 v;
    // Copied byte by byte because the numbers sit at offsets 5 and 13, which are not aligned for a
    // 64-bit read.
    std::memcpy(&v, in.constData() + pos, 8);
    return qFromLittleEndian(v);
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QByteArray LinuxSecurityBookmarkPlatform::encodeRecord(const QString& path, quint64 device, quint64 inode) {
    QByteArray out(kMagic, 4);
    out.append(char(kVersion));
    appendU64(out, device);
    appendU64(out, inode);
    out.append(path.toUtf8());
    return out;
}

std::variant<QByteArray, BookmarkFailure> LinuxSecurityBookmarkPlatform::createBookmark(const QString& path) {
    if (path.isEmpty()) {
        return BookmarkFailure{QStringLiteral("The file couldn't be opened because no path was given.")};
    }
    // Made absolute so that the bookmark does not depend on the working directory at the time it
    // is resolved.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    struct stat st {};
    // stat follows symbolic links, so the device and inode recorded are those of the link's
    // target.
    if (::stat(QFile::encodeName(absolute).constData(), &st) != 0) {
        return BookmarkFailure{QStringLiteral("The file \"%1\" couldn't be opened: %2")
                                   .arg(QFileInfo(absolute).fileName(), errnoText(errno))};
    }
    return encodeRecord(absolute, quint64(st.st_dev), quint64(st.st_ino));
}

std::variant<BookmarkResolution, BookmarkFailure> LinuxSecurityBookmarkPlatform::resolveBookmark(
    const QByteArray& data) {
    // The size test comes first because it guards the reads after it. A record of exactly 21 bytes
    // has no path and is refused.
    if (data.size() <= kHeader || std::memcmp(data.constData(), kMagic, 4) != 0 || quint8(data[4]) != kVersion) {
        return BookmarkFailure{QStringLiteral("The bookmark data isn't in the correct format.")};
    }
    const quint64 device = readU64(data, 5);
    const quint64 inode = readU64(data, 13);
    const QString path = QString::fromUtf8(data.mid(kHeader));
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return BookmarkFailure{QStringLiteral("The file couldn't be found: %1").arg(errnoText(errno))};
    }
    // A file replaced by another under the same name usually has a different inode, so the path is
    // returned with isStale true.
    return BookmarkResolution{path, quint64(st.st_dev) != device || quint64(st.st_ino) != inode};
}

bool LinuxSecurityBookmarkPlatform::startAccessing(const QString& path) {
    // This only tests read permission and opens nothing, which is why stopAccessing has nothing to
    // release.
    return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

}  // namespace qp
