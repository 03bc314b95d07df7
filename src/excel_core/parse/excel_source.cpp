/*
 * Supplies spreadsheet bytes and cache keys for two kinds of source. A path source reads its file
 * on a worker thread at the first readBytes and answers later calls from the kept bytes, while a
 * bytes source returns what it was given. Path keys come from file metadata alone, whereas bytes
 * keys hash the whole content.
 */
#include "excel_core/parse/excel_source.h"

#include <qcoro/qcorofuture.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace qp {

namespace {

// Failures travel back from the worker as data, and readBytes turns them into exceptions in the
// coroutine.
struct FileRead {
    bool exists = false;
    QByteArray bytes;
    QString error;
};

FileRead readWholeFile(const QString& path) {
    FileRead result;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        return result;
    }
    result.exists = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    result.bytes = file.readAll();
    // readAll returns whatever it got before a failure, so only this check tells a partial read
    // from a complete one.
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
    }
    return result;
}

}  // namespace

QCoro::Task<QByteArray> ExcelPathSource::readBytes() const {
    if (bytes_) {
        co_return QByteArray(*bytes_);
    }
    // The file is read on a worker so the event loop goes on meanwhile.
    const QString path = path_;
    QFuture<FileRead> reading = QtConcurrent::run(readWholeFile, path);
    FileRead read = co_await std::move(reading);
    if (!read.exists) {
        throw ExcelFileNotFoundException(path_);
    }
    if (!read.error.isEmpty()) {
        throw std::runtime_error(
            (QStringLiteral("无法读取文件：") + path_ + QStringLiteral("（") + read.error + QStringLiteral("）"))
                .toStdString());
    }
    // Reached only after a successful read; after a failure nothing is kept and the next call
    // tries the file again.
    bytes_ = read.bytes;
    co_return QByteArray(read.bytes);
}

QString ExcelPathSource::cacheKey() const {
    const QFileInfo info(path_);
    const QString head = QStringLiteral("path:") + path_;
    if (!info.exists()) {
        return head;
    }
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) {
        return head;
    }
    return head + QLatin1Char(':') + QString::number(modified.toMSecsSinceEpoch()) + QLatin1Char(':') +
           QString::number(info.size());
}

QString ExcelPathSource::fileName() const {
    // Without any separator both searches give -1, so the cut falls at 0 and the whole path is the
    // name.
    const qsizetype cut = std::max(path_.lastIndexOf(QLatin1Char('/')), path_.lastIndexOf(QLatin1Char('\\')));
    return path_.mid(cut + 1);
}

QCoro::Task<QByteArray> ExcelBytesSource::readBytes() const { co_return QByteArray(bytes_); }

quint32 ExcelBytesSource::contentHash(const QByteArray& bytes, quint32 seed) {
    quint32 hash = seed;
    for (const char c : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be sign-extended
        // and change the hash.
        hash += uchar(c);
        hash += hash << 10;
        hash ^= hash >> 6;
    }
    hash += hash << 3;
    hash ^= hash >> 11;
    hash += hash << 15;
    return hash & 0x1FFFFFFFu;
}

QString ExcelBytesSource::cacheKey() const {
    static const quint32 seed = QRandomGenerator::system()->generate();
    return QStringLiteral("bytes:") + QString::number(bytes_.size()) + QLatin1Char(':') +
           QString::number(contentHash(bytes_, seed));
}

}  // namespace qp
