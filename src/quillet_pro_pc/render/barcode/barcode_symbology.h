// The barcode symbol generator behind the code renderer: one symbology object per code kind, each
// with its own verification rules, normalisation, layout of bars and text in a box, and an SVG of
// its module matrix. zint computes the symbols; whether a content is acceptable is decided by our
// own rule table, never by zint's acceptance (zint pads short EAN and ITF input and reads a 5-digit
// tail as an EAN add-on, which would draw a different code than the one typed).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "fluxon_module/canvas/vek_code_item.h"

namespace qp {

// One element of a laid-out symbol: a bar (black or white) or a line of human-readable text.
struct BarcodeElement {
    enum class Kind { bar, text };
    Kind kind = Kind::bar;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool black = true;  // bars only
    QString text;       // text only

    bool operator==(const BarcodeElement&) const = default;
};

// A failure of the generator, reported to its caller as a value.
struct BarcodeError {
    QString message;
    bool operator==(const BarcodeError&) const = default;
};

// The elements of a symbol, or why it could not be made.
struct BarcodeMakeResult {
    std::vector<BarcodeElement> elements;
    std::optional<BarcodeError> error;
    bool ok() const { return !error.has_value(); }
};

// The module matrix of a symbol: rows of modules, each row with its relative height.
struct BarcodeMatrix {
    int columns = 0;
    std::vector<std::vector<bool>> rows;  // true is a dark module
    std::vector<double> rowHeights;       // in module widths
    double totalHeight() const;
};

class Barcode {
  public:
    // The symbology object of a code kind (one shared object per kind).
    static const Barcode& of(CodeEncodingType type);

    CodeEncodingType type() const { return type_; }
    // The symbology's display name ("QR Code", "EAN 13", ...).
    QString name() const;
    // The shortest content the symbology accepts (EAN 13: 12, the check digit being added).
    int minLength() const;
    // The longest content, in characters for linear symbols and UTF-8 bytes for matrix symbols.
    int maxLength() const;
    bool isTwoDimensional() const;
    // EAN-8, EAN-13 and UPC-A: fixed-length digit codes with a modulo-10 check digit.
    bool isEanFamily() const;

    // None when the symbology can encode `data`; else the reason.
    std::optional<BarcodeError> verify(const QString& data) const;
    // For the EAN family: the data with its check digit completed (a content of minLength digits
    // gets it appended, one of minLength + 1 digits gets it corrected). Anything else unchanged.
    QString normalize(const QString& data) const;
    // The human-readable text of a valid content (EAN family with the check digit).
    QString displayText(const QString& data) const;

    // The module matrix of a valid content.
    std::optional<BarcodeMatrix> matrix(const QString& data, BarcodeError* error = nullptr) const;
    // The elements of the symbol laid out in (0, 0, width, height): bars fill the width; with
    // drawText, a text element of fontHeight lies textPadding under the bars.
    BarcodeMakeResult make(const QString& data, double width, double height, bool drawText, double fontHeight,
                           double textPadding) const;
    // The symbol as an SVG document with view box (0, 0, width, height): one path of the dark
    // modules (scaled to fit, centred) and, for linear symbols with drawText, one text element.
    std::optional<QByteArray> toSvg(const QString& data, double width, double height, bool drawText, double fontHeight,
                                    double textPadding, const QColor& color, BarcodeError* error = nullptr) const;

    // The modulo-10 check digit of a digit string (EAN/UPC weighting 3-1 from the right).
    static QChar eanCheckDigit(const QString& digits);

  private:
    explicit Barcode(CodeEncodingType type) : type_(type) {}
    QByteArray zintInput(const QString& data) const;

    CodeEncodingType type_;
};

}  // namespace qp
