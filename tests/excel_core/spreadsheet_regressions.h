// The spreadsheet inputs that once broke a reader (tests/fixtures/spreadsheets/regressions), for the
// tests and the benchmarks. A file ending in ".gz" holds its input gzip-compressed.
#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace qp::test {

inline QString spreadsheetRegressionsFolder() { return QStringLiteral(QP_FIXTURES_DIR "/spreadsheets/regressions"); }

inline QStringList spreadsheetRegressionFiles() {
    return QDir(spreadsheetRegressionsFolder()).entryList(QDir::Files, QDir::Name);
}

// The content of gzip data; none when it is damaged.
inline std::optional<QByteArray> gunzip(const QByteArray& packed) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    QByteArray out;
    char chunk[1 << 16];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? std::optional<QByteArray>(out) : std::nullopt;
}

// The input of a regression file and the name it is read under (the file name without ".gz");
// empty bytes when the file cannot be read.
inline std::pair<QByteArray, QString> spreadsheetRegression(const QString& file) {
    QFile f(spreadsheetRegressionsFolder() + QLatin1Char('/') + file);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray stored = f.readAll();
    if (file.endsWith(QLatin1String(".gz"))) {
        return {gunzip(stored).value_or(QByteArray()), file.chopped(3)};
    }
    return {stored, file};
}

}  // namespace qp::test
