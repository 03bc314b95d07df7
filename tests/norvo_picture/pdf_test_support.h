// PDF files for the tests: pages written by QPdfWriter, a few hand-written documents for shapes
// that writers never produce, a scripted password provider, and the PDF helper of the build.
#pragma once

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "norvo_picture/dithers/pdf_utils.h"

namespace qp::test {

inline const QString kPdfFixtures = QStringLiteral(QP_FIXTURES_DIR "/pdf");

// PDFs open in the PDF helper mode of the executable the build makes (the test executable has none).
inline const bool kPdfHelperFromBuild = [] {
    pdfHelperOptions().program = QStringLiteral(QP_RUNNER_EXE);
    return true;
}();
inline const QString kProtectedPassword = QStringLiteral("label-user");

// One page: its size in points and what is drawn on it (painter units are points, origin top left).
struct PdfTestPage {
    QSizeF points;
    std::function<void(QPainter&)> draw;
};

// Writes the pages with QPdfWriter (whole-point page boxes, no margins) and returns the path.
inline QString writePdf(const QTemporaryDir& dir, const QString& name, const std::vector<PdfTestPage>& pages) {
    const QString path = dir.filePath(name);
    QPdfWriter writer(path);
    writer.setResolution(72);
    const auto pageSizeOf = [](const QSizeF& points) {
        return QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
    };
    writer.setPageSize(pageSizeOf(pages.front().points));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(pageSizeOf(pages[i].points));
            writer.newPage();
        }
        if (pages[i].draw) {
            painter.save();
            pages[i].draw(painter);
            painter.restore();
        }
    }
    painter.end();
    return path;
}

// A PDF written by hand from page dictionaries' extra entries (MediaBox and so on), with a correct
// cross-reference table: for page shapes no writer makes.
inline QByteArray handWrittenPdf(const QList<QByteArray>& pageEntries) {
    QList<QByteArray> objects;
    QByteArray kids;
    for (qsizetype i = 0; i < pageEntries.size(); ++i) {
        kids += QByteArray::number(3 + i) + " 0 R ";
    }
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageEntries.size()) + " >>";
    for (const QByteArray& entries : pageEntries) {
        objects << "<< /Type /Page /Parent 2 0 R " + entries + " >>";
    }
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) {
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    return path;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return f.readAll();
}

// Answers the password requests one by one from a script, after a turn of the event loop (as a
// dialog would); an answer of "!" fails the request. Counts the requests.
struct PasswordScript {
    QList<std::optional<QString>> answers;
    int asked = 0;
};

inline QCoro::Task<std::optional<QString>> answerFrom(std::shared_ptr<PasswordScript> script) {
    ++script->asked;
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    if (script->answers.isEmpty()) {
        co_return std::nullopt;
    }
    std::optional<QString> answer = script->answers.takeFirst();
    if (answer && *answer == QStringLiteral("!")) {
        throw std::runtime_error("password dialog cancelled");
    }
    co_return answer;
}

inline PdfPasswordProvider scriptedPasswords(const std::shared_ptr<PasswordScript>& script) {
    return [script]() { return answerFrom(script); };
}

}  // namespace qp::test
