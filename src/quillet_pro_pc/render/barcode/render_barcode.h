// Paints a linear symbol: its black bars with hard edges and its human-readable text, aligned left,
// centred, right or justified (first character on the left edge, last on the right, equal gaps).
#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "fluxon_component/text/text_style.h"
#include "fluxon_module/canvas/vek_code_item.h"
#include "quillet_pro_pc/render/barcode/barcode_symbology.h"

namespace qp {

class RenderBarcode {
  public:
    // Where generator failures while painting go (the default logs them); painting never throws.
    using ErrorReporter = std::function<void(const BarcodeError&)>;

    RenderBarcode(QString data, const Barcode& barcode, QColor color, bool drawText, TextStyle style,
                  double textPadding, CodeTextAlignment textAlignment);

    // The largest size the bounds allow; an unbounded width gives 200 x 100 (both unbounded) or
    // (2 h) x h, then an unbounded height gives w x w / 2. Unbounded is infinity.
    static QSizeF computeSize(double maxWidth, double maxHeight);

    // Paints the symbol into (0, 0, size). Returns the generator's error, if any; what was painted
    // before it stays.
    std::optional<BarcodeError> paint(QPainter& painter, const QSizeF& size) const;
    // The two halves of paint: the symbol laid out in (0, 0, size), and the painting of a symbol
    // made before (a failed one reports its error and paints nothing).
    BarcodeMakeResult make(const QSizeF& size) const;
    std::optional<BarcodeError> paintMade(QPainter& painter, const BarcodeMakeResult& made) const;

    const QString& data() const { return data_; }
    const Barcode& barcode() const { return *barcode_; }
    // Whether any of the seven values differ (repaint needed).
    bool differsFrom(const RenderBarcode& other) const;

    static void setErrorReporter(ErrorReporter reporter);
    static void reportError(const BarcodeError& error);

  private:
    void paintBar(QPainter& painter, const BarcodeElement& bar) const;
    void paintText(QPainter& painter, const BarcodeElement& text) const;
    void paintJustifyText(QPainter& painter, const BarcodeElement& text) const;

    QString data_;
    const Barcode* barcode_;
    QColor color_;
    bool drawText_;
    TextStyle style_;
    double textPadding_;
    CodeTextAlignment textAlignment_;
};

// The QR view of the log-in page: the data as a QR code without text, filling the widget.
class BarcodeWidget : public QWidget {
    Q_OBJECT
  public:
    explicit BarcodeWidget(QString data, QWidget* parent = nullptr);
    void setData(const QString& data);
    const QString& data() const { return data_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString data_;
};

}  // namespace qp
