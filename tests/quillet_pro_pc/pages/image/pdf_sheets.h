// Label-sheet PDFs for the PDF workspace's tests, written with QPdfWriter.
#pragma once

#include <QFont>
#include <QPainter>

#include "../../../norvo_picture/pdf_test_support.h"

namespace qp::test {

// A4 pages of 24 labels 70 x 36 mm (3 x 8, the grid centred), each framed with text and a block
// pattern standing for its code; `blank` pages hold nothing.
inline QString write24Up(const QTemporaryDir& dir, const QString& name, int pages, QList<int> blank = {}) {
    // Points per millimetre, so a label is about 198.4 x 102.0 points. Three of them take 595.3 of
    // the 595-point width, which makes `left` about -0.14, while `top` is about 12.8.
    const double mm = 72.0 / 25.4;
    const double w = 70 * mm, h = 36 * mm;
    const double left = (595 - 3 * w) / 2, top = (842 - 8 * h) / 2;
    std::vector<PdfTestPage> list;
    for (int n = 0; n < pages; ++n) {
        // Captures by value because the painter is kept in the list and runs after this iteration,
        // when `n` is gone.
        list.push_back({{595, 842}, [=](QPainter& p) {
                            // A blank number still gives a page, as its entry is in the list
                            // already.
                            if (blank.contains(n)) {
                                return;
                            }
                            p.setPen(QPen(Qt::black, 0.8));
                            QFont font(QStringLiteral("DejaVu Sans"));
                            font.setPixelSize(9);
                            p.setFont(font);
                            for (int i = 0; i < 3; ++i) {
                                for (int j = 0; j < 8; ++j) {
                                    // The 2-point inset leaves 4 points between neighbouring
                                    // frames and keeps the outer ones on the page despite the
                                    // negative `left`.
                                    const QRectF r(left + i * w + 2, top + j * h + 2, w - 4, h - 4);
                                    p.drawRect(r);
                                    p.drawText(r.adjusted(40, 6, -4, -6), Qt::AlignLeft | Qt::AlignVCenter,
                                               QStringLiteral("X00%1%2-%3\nNew").arg(n).arg(i).arg(j));
                                    for (int q = 0; q < 16; ++q) {
                                        // Leaves about a third of the cells white and shifts them
                                        // with column, row and page: for i = j = n = 0 the cells
                                        // 0, 3, 6, 9, 12 and 15 stay empty.
                                        if ((q * 7 + i + j + n) % 3 != 0) {
                                            p.fillRect(
                                                QRectF(r.left() + 6 + (q % 4) * 6, r.top() + 20 + (q / 4) * 6, 6, 6),
                                                Qt::black);
                                        }
                                    }
                                }
                            }
                        }});
    }
    return writePdf(dir, name, list);
}

}  // namespace qp::test
