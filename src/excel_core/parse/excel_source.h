// The input of a spreadsheet parse: a file path or bytes with a file name.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

namespace qp {

// A path that names no file.
class ExcelFileNotFoundException : public std::runtime_error {
  public:
    explicit ExcelFileNotFoundException(const QString& path)
        : std::runtime_error((QStringLiteral("文件不存在：") + path).toStdString()) {}
};

class ExcelSource {
  public:
    virtual ~ExcelSource() = default;
    // The whole content. A path source reads the file once and keeps the bytes for the readers
    // that follow.
    virtual QCoro::Task<QByteArray> readBytes() const = 0;
    // The key of the parse cache, compared only within one process run.
    virtual QString cacheKey() const = 0;
    // The file name the content came with (for a path, the part after the last slash or backslash).
    virtual QString fileName() const = 0;
};

class ExcelPathSource : public ExcelSource {
  public:
    explicit ExcelPathSource(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }
    // Fails with ExcelFileNotFoundException when no file exists at the path.
    QCoro::Task<QByteArray> readBytes() const override;
    // "path:" + path + ":" + modification time in ms since 1970 UTC + ":" + size; "path:" + path
    // when the file cannot be looked at.
    QString cacheKey() const override;
    QString fileName() const override;

  private:
    QString path_;
    mutable std::optional<QByteArray> bytes_;
};

class ExcelBytesSource : public ExcelSource {
  public:
    ExcelBytesSource(QByteArray bytes, QString name) : bytes_(std::move(bytes)), name_(std::move(name)) {}

    QCoro::Task<QByteArray> readBytes() const override;
    // "bytes:" + byte count + ":" + a 29-bit hash of all bytes (seeded once per process run).
    QString cacheKey() const override;
    QString fileName() const override { return name_; }

    // Jenkins' one-at-a-time hash of the bytes from the given seed, masked to 29 bits.
    static quint32 contentHash(const QByteArray& bytes, quint32 seed);

  private:
    QByteArray bytes_;
    QString name_;
};

}  // namespace qp
