/*
 * Has libcups write a queue's PPD into a file in a fresh folder, then reads that file back into
 * memory. The folder object must live until the read is over, as its destructor removes the folder
 * with the PPD in it. A not-found answer gives an empty optional while other failures throw, so
 * callers can tell a queue without a PPD from a failed request.
 */
#include "hostspool/scheduler_ppd.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace qp {

std::optional<QByteArray> fetchPpdFromScheduler(const QString& queue, qint64 maxBytes) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty() || !QDir(base).exists()) {
        base = QDir::tempPath();
    }
    // QTemporaryDir makes the folder readable by this user only.
    const QTemporaryDir folder(base + QStringLiteral("/qp-ppd-XXXXXX"));
    if (!folder.isValid()) {
        throw std::runtime_error("cannot make a private temporary folder: " + folder.errorString().toStdString());
    }
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("queue.ppd")));
    // libcups writes into the file named in the buffer and leaves its name there.
    std::vector<char> buffer(size_t(path.size()) + 1024, '\0');
    // The buffer is zero-filled and 1024 bytes longer than the path, so the copied name stays
    // terminated.
    std::copy(path.cbegin(), path.cend(), buffer.begin());
    // A zero time makes the request unconditional, so "not modified" is not an expected answer.
    time_t modified = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const http_status_t status =
        cupsGetPPD3(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), &modified, buffer.data(), buffer.size());
#pragma GCC diagnostic pop
    if (status == HTTP_STATUS_NOT_FOUND) {
        return std::nullopt;
    }
    if (status != HTTP_STATUS_OK) {
        throw std::runtime_error(std::string("the print scheduler did not give the PPD: ") + cupsLastErrorString());
    }
    QFile file(QFile::decodeName(buffer.data()));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the PPD the print scheduler gave: " + file.errorString().toStdString());
    }
    // Reading one byte past the limit reveals a larger file without loading it all: with maxBytes
    // 10, a 25-byte file yields 11 bytes and is refused, while one of exactly 10 passes.
    const QByteArray text = file.read(maxBytes + 1);
    if (text.size() > maxBytes) {
        throw std::runtime_error("the PPD the print scheduler gave is larger than " + std::to_string(maxBytes) +
                                 " bytes");
    }
    return text;
}

}  // namespace qp
