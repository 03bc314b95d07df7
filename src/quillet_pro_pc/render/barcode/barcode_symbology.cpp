/*
 * Turns text into barcode drawings for linear and two-dimensional symbols, with zint doing the
 * encoding. One rule table supplies the limits, names and layout choices, and the methods look up
 * their row by the object's type. toSvg calls make, make calls matrix, and matrix runs verify
 * before it hands the output of zintInput to zint, so content is checked on whichever of these a
 * caller enters. A failure stops the chain and comes back as a BarcodeError. Sizes are in modules
 * up to matrix; make scales them to the caller's box, and toSvg writes the result out in the same
 * units.
 */
#include "quillet_pro_pc/render/barcode/barcode_symbology.h"

#include <zint.h>

#include <QXmlStreamWriter>
#include <algorithm>
#include <array>
#include <memory>

namespace qp {

namespace {

struct SymbologyRule {
    CodeEncodingType type;
    int zintSymbology;
    const char* name;
    // For the EAN family the minimum is the digit count without the check digit and the maximum is
    // one more, with it (EAN 13: 12 and 13). verify, normalize and zintInput rely on that
    // difference of one.
    int minLength;
    int maxLength;  // characters for linear symbols, UTF-8 bytes for matrix symbols
    // Selects more than the shape: the limit is counted in bytes, the modules keep their
    // proportions inside the box, and no text is drawn. PDF417 counts as two-dimensional here.
    bool twoDimensional;
    bool eanFamily;
};

// The rule table: what each kind accepts, checked before zint sees the data.
constexpr std::array<SymbologyRule, 12> kRules{{
    {CodeEncodingType::qrCode, BARCODE_QRCODE, "QR Code", 1, 2953, true, false},
    {CodeEncodingType::pdf417, BARCODE_PDF417, "PDF417", 1, 1100, true, false},
    {CodeEncodingType::dataMatrix, BARCODE_DATAMATRIX, "Data Matrix", 1, 1550, true, false},
    {CodeEncodingType::aztec, BARCODE_AZTEC, "Aztec", 1, 1900, true, false},
    {CodeEncodingType::code128, BARCODE_CODE128, "CODE 128", 1, 80, false, false},
    {CodeEncodingType::code39, BARCODE_CODE39, "CODE 39", 1, 80, false, false},
    {CodeEncodingType::code93, BARCODE_CODE93, "CODE 93", 1, 80, false, false},
    {CodeEncodingType::ean8, BARCODE_EANX, "EAN 8", 7, 8, false, true},
    {CodeEncodingType::ean13, BARCODE_EANX, "EAN 13", 12, 13, false, true},
    {CodeEncodingType::codaBar, BARCODE_CODABAR, "CODABAR", 1, 60, false, false},
    {CodeEncodingType::upcA, BARCODE_UPCA, "UPC A", 11, 12, false, true},
    {CodeEncodingType::itf25, BARCODE_C25INTER, "ITF", 2, 80, false, false},
}};

const SymbologyRule& ruleOf(CodeEncodingType type) {
    for (const auto& rule : kRules) {
        if (rule.type == type) {
            return rule;
        }
    }
    // A type without a row falls back to the first one, QR Code. Barcode::of falls back to its
    // first object, also QR Code, so the two orders must agree there.
    return kRules[0];
}

// Capital letters only: lower case is refused, not converted.
const QString kCode39Chars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%");
const QString kCodabarChars = QStringLiteral("0123456789-$:/.+");
const QString kCodabarStartStop = QStringLiteral("ABCD");

// Accepts just the ASCII digits, since eanCheckDigit subtracts '0' from each character and other
// Unicode digits would break that sum. An empty string passes, so callers check the length
// separately.
bool allDigits(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool allIn(const QString& s, const QString& set) {
    return std::all_of(s.begin(), s.end(), [&](QChar c) { return set.contains(c); });
}

bool allAscii(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 128; });
}

// Codabar content carries its start and stop characters either both or not at all.
bool hasCodabarGuards(const QString& s) {
    // The size test keeps a lone "A" from serving as both start and stop. With one guard only, as
    // in "A123", the answer is false and verify then refuses the "A" as body content.
    return s.size() >= 2 && kCodabarStartStop.contains(s.front()) && kCodabarStartStop.contains(s.back());
}

// The symbol owns buffers allocated by zint, so it has to be released through zint's own call and
// not with delete.
struct ZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// Up to ten significant digits without trailing zeros. QString::number ignores the user's locale,
// so the decimal separator is a dot, as SVG requires.
QString num(double v) { return QString::number(v, 'g', 10); }

}  // namespace

// Height in modules, not in box units: ten PDF417 rows of 3 give 30.
double BarcodeMatrix::totalHeight() const {
    double h = 0;
    for (double r : rowHeights) {
        h += r;
    }
    return h;
}

const Barcode& Barcode::of(CodeEncodingType type) {
    // Built once on the first call and kept until the program ends, so callers may hold the
    // returned reference.
    static const std::array<Barcode, 12> all{
        Barcode(CodeEncodingType::qrCode),  Barcode(CodeEncodingType::pdf417),  Barcode(CodeEncodingType::dataMatrix),
        Barcode(CodeEncodingType::aztec),   Barcode(CodeEncodingType::code128), Barcode(CodeEncodingType::code39),
        Barcode(CodeEncodingType::code93),  Barcode(CodeEncodingType::ean8),    Barcode(CodeEncodingType::ean13),
        Barcode(CodeEncodingType::codaBar), Barcode(CodeEncodingType::upcA),    Barcode(CodeEncodingType::itf25)};
    for (const auto& b : all) {
        if (b.type_ == type) {
            return b;
        }
    }
    return all[0];
}

QString Barcode::name() const { return QString::fromLatin1(ruleOf(type_).name); }
int Barcode::minLength() const { return ruleOf(type_).minLength; }
int Barcode::maxLength() const { return ruleOf(type_).maxLength; }
bool Barcode::isTwoDimensional() const { return ruleOf(type_).twoDimensional; }
bool Barcode::isEanFamily() const { return ruleOf(type_).eanFamily; }

// Weights alternate 3, 1, 3 from the rightmost digit, which lets one routine serve 7, 11 and 12
// digits. For "1234567" the sum is 21+6+15+4+9+2+3 = 60. The input must be digits only and must
// not include the check digit.
QChar Barcode::eanCheckDigit(const QString& digits) {
    int sum = 0;
    int weight = 3;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += (digits.at(i).unicode() - u'0') * weight;
        weight = weight == 3 ? 1 : 3;
    }
    // The outer modulo turns 10 into 0 when the sum is a multiple of ten: 60 gives (10 - 0) % 10 =
    // 0.
    return QChar(u'0' + (10 - sum % 10) % 10);
}

// Returns nothing when the content is acceptable. Passing does not guarantee a symbol, because
// zint can still refuse the content in matrix.
std::optional<BarcodeError> Barcode::verify(const QString& data) const {
    const SymbologyRule& rule = ruleOf(type_);
    if (data.isEmpty()) {
        return BarcodeError{QStringLiteral("%1: the content is empty").arg(name())};
    }
    if (rule.twoDimensional) {
        // Measured after UTF-8 conversion because that is what zintInput sends: "é" is one
        // character but counts as two bytes.
        if (data.toUtf8().size() > rule.maxLength) {
            return BarcodeError{
                QStringLiteral("%1: the content is longer than %2 bytes").arg(name()).arg(rule.maxLength)};
        }
        return std::nullopt;
    }
    if (data.size() < rule.minLength || data.size() > rule.maxLength) {
        return BarcodeError{QStringLiteral("%1: the content must have %2 to %3 characters")
                                .arg(name())
                                .arg(rule.minLength)
                                .arg(rule.maxLength)};
    }
    switch (type_) {
        case CodeEncodingType::code128:
        case CodeEncodingType::code93:
            if (!allAscii(data)) {
                return BarcodeError{QStringLiteral("%1: only ASCII characters can be encoded").arg(name())};
            }
            break;
        case CodeEncodingType::code39:
            if (!allIn(data, kCode39Chars)) {
                return BarcodeError{QStringLiteral("%1: only 0-9, A-Z, space and -.$/+% can be encoded").arg(name())};
            }
            break;
        case CodeEncodingType::codaBar: {
            // The guards are stripped before the character test because A to D are not body
            // characters. "AB" leaves an empty body and is refused.
            const QString body = hasCodabarGuards(data) ? data.mid(1, data.size() - 2) : data;
            if (body.isEmpty() || !allIn(body, kCodabarChars)) {
                return BarcodeError{QStringLiteral("%1: only 0-9 and -$:/.+ can be encoded").arg(name())};
            }
            break;
        }
        case CodeEncodingType::itf25:
            // Interleaved 2 of 5 encodes digits in pairs, so an odd count has no complete symbol.
            if (!allDigits(data) || data.size() % 2 != 0) {
                return BarcodeError{QStringLiteral("%1: an even number of digits is needed").arg(name())};
            }
            break;
        case CodeEncodingType::ean8:
        case CodeEncodingType::ean13:
        case CodeEncodingType::upcA:
            if (!allDigits(data)) {
                return BarcodeError{QStringLiteral("%1: only digits can be encoded").arg(name())};
            }
            // Only the longer form carries a check digit to compare. For EAN 8, "12345670" passes,
            // "12345671" fails, and "1234567" skips the test. The digit test above must come
            // first, since eanCheckDigit does arithmetic on the characters.
            if (data.size() == rule.maxLength && eanCheckDigit(data.left(rule.minLength)) != data.back()) {
                return BarcodeError{QStringLiteral("%1: wrong check digit").arg(name())};
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

// Completes EAN and UPC content with its check digit. A given check digit is recomputed, not
// trusted: both "1234567" and "12345671" become "12345670". Content of another length or with
// non-digits comes back unchanged.
QString Barcode::normalize(const QString& data) const {
    if (!isEanFamily() || !allDigits(data)) {
        return data;
    }
    const int n = minLength();
    if (data.size() == n || data.size() == n + 1) {
        const QString body = data.left(n);
        return body + eanCheckDigit(body);
    }
    return data;
}

// For other kinds the text is the content as given, so the Codabar guards that zintInput may add
// are not shown.
QString Barcode::displayText(const QString& data) const {
    if (isEanFamily()) {
        return normalize(data);
    }
    return data;
}

QByteArray Barcode::zintInput(const QString& data) const {
    switch (type_) {
        case CodeEncodingType::ean8:
        case CodeEncodingType::ean13:
        case CodeEncodingType::upcA:
            // zint adds the check digit itself; verify() has already checked a given one.
            return data.left(minLength()).toLatin1();
        case CodeEncodingType::codaBar:
            // A symbol needs start and stop characters, so "123" is sent as "A123B" while "C123D"
            // goes through as it is.
            return (hasCodabarGuards(data) ? data : QStringLiteral("A") + data + QStringLiteral("B")).toLatin1();
        default:
            return data.toUtf8();
    }
}

// On failure returns nothing and fills error if the caller passed one; a null error is allowed.
std::optional<BarcodeMatrix> Barcode::matrix(const QString& data, BarcodeError* error) const {
    if (auto failed = verify(data)) {
        if (error) {
            *error = *failed;
        }
        return std::nullopt;
    }
    std::unique_ptr<zint_symbol, ZintDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        if (error) {
            *error = BarcodeError{QStringLiteral("out of memory")};
        }
        return std::nullopt;
    }
    const SymbologyRule& rule = ruleOf(type_);
    symbol->symbology = rule.zintSymbology;
    // Matrix symbols carry the content's UTF-8 bytes as they are (no ECI, no conversion).
    symbol->input_mode = DATA_MODE;
    // Stops zint from preparing its own readable text; make adds the text as a separate element.
    symbol->show_hrt = 0;
    // Kept in a named variable because the encode call reads its raw pointer.
    const QByteArray input = zintInput(data);
    const int rc =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(input.constData()), int(input.size()));
    // Codes below ZINT_ERROR are warnings: the symbol was still produced and is used.
    if (rc >= ZINT_ERROR) {
        if (error) {
            *error = BarcodeError{QStringLiteral("%1: %2").arg(name(), QString::fromLatin1(symbol->errtxt))};
        }
        return std::nullopt;
    }
    BarcodeMatrix m;
    m.columns = symbol->width;
    // Linear symbols need a single row of bars; make stretches it to the height it has.
    const int rows = rule.twoDimensional ? symbol->rows : 1;
    for (int r = 0; r < rows; ++r) {
        std::vector<bool> row(size_t(m.columns));
        for (int c = 0; c < m.columns; ++c) {
            // zint packs eight modules to a byte, lowest bit first: column 10 is bit 2 of byte 1.
            row[size_t(c)] = ((symbol->encoded_data[r][c >> 3] >> (c & 7)) & 1) != 0;
        }
        m.rows.push_back(std::move(row));
        // PDF417 rows are three modules high (the standard's recommended row height); the square
        // symbols have square modules.
        m.rowHeights.push_back(type_ == CodeEncodingType::pdf417 ? 3.0 : 1.0);
    }
    // make divides by the column count and the total height, so an empty symbol must not get
    // through.
    if (m.columns <= 0 || m.rows.empty()) {
        if (error) {
            *error = BarcodeError{QStringLiteral("%1: the symbol is empty").arg(name())};
        }
        return std::nullopt;
    }
    return m;
}

BarcodeMakeResult Barcode::make(const QString& data, double width, double height, bool drawText, double fontHeight,
                                double textPadding) const {
    BarcodeMakeResult result;
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(width > 0) || !(height > 0)) {
        result.error = BarcodeError{QStringLiteral("%1: the box is empty").arg(name())};
        return result;
    }
    BarcodeError failure;
    const auto m = matrix(data, &failure);
    if (!m) {
        result.error = failure;
        return result;
    }
    const bool withText = drawText && !isTwoDimensional();
    // Merges neighbouring modules of one colour into a single element, which avoids seams between
    // them. With left 0 and module 2, the row dark, dark, light, dark gives a dark run at 0 of
    // width 4, a light one at 4 of width 2 and a dark one at 6 of width 2.
    auto addRuns = [&](const std::vector<bool>& row, double left, double top, double module, double rowHeight) {
        int c = 0;
        const int n = int(row.size());
        while (c < n) {
            const bool dark = row[size_t(c)];
            int end = c;
            while (end < n && row[size_t(end)] == dark) {
                ++end;
            }
            result.elements.push_back(
                {BarcodeElement::Kind::bar, left + c * module, top, (end - c) * module, rowHeight, dark, {}});
            c = end;
        }
    };
    if (isTwoDimensional()) {
        // The smaller scale fits both directions without distortion, and the rest becomes equal
        // margins. A 21 by 21 symbol in a 100 by 60 box gets modules of 60/21, a side of 60, left
        // 20 and top 0.
        const double module = std::min(width / m->columns, height / m->totalHeight());
        const double left = (width - module * m->columns) / 2;
        double top = (height - module * m->totalHeight()) / 2;
        for (size_t r = 0; r < m->rows.size(); ++r) {
            addRuns(m->rows[r], left, top, module, module * m->rowHeights[r]);
            top += module * m->rowHeights[r];
        }
        return result;
    }
    // The text strip is taken from the bottom of the box: height 50, font height 10 and padding 2
    // leave bars of 38 and text from 40 to 50.
    const double barsHeight = withText ? height - fontHeight - textPadding : height;
    if (!(barsHeight > 0)) {
        result.error = BarcodeError{QStringLiteral("%1: the box is too low for the bars and the text").arg(name())};
        return result;
    }
    // Linear bars fill the whole width, so a module may be a fraction of a unit wide.
    addRuns(m->rows.front(), 0, 0, width / m->columns, barsHeight);
    if (withText) {
        result.elements.push_back(
            {BarcodeElement::Kind::text, 0, barsHeight + textPadding, width, fontHeight, true, displayText(data)});
    }
    return result;
}

std::optional<QByteArray> Barcode::toSvg(const QString& data, double width, double height, bool drawText,
                                         double fontHeight, double textPadding, const QColor& color,
                                         BarcodeError* error) const {
    const BarcodeMakeResult made = make(data, width, height, drawText, fontHeight, textPadding);
    if (!made.ok()) {
        if (error) {
            *error = *made.error;
        }
        return std::nullopt;
    }
    QString path;
    for (const auto& e : made.elements) {
        if (e.kind == BarcodeElement::Kind::bar && e.black) {
            // Dark runs become closed rectangles in one shared path, for example "M0 0h4v38h-4Z".
            // Light runs are left out, so the background shows through.
            path += QStringLiteral("M%1 %2h%3v%4h%5Z")
                        .arg(num(e.left), num(e.top), num(e.width), num(e.height), num(-e.width));
        }
    }
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("svg"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
    // The view box equals the stated size, so element coordinates go in without conversion.
    xml.writeAttribute(QStringLiteral("viewBox"), QStringLiteral("0 0 %1 %2").arg(num(width), num(height)));
    xml.writeAttribute(QStringLiteral("width"), num(width));
    xml.writeAttribute(QStringLiteral("height"), num(height));
    // This form carries no alpha, so a translucent colour is written as opaque.
    const QString fill = color.name(QColor::HexRgb);
    xml.writeStartElement(QStringLiteral("path"));
    xml.writeAttribute(QStringLiteral("fill"), fill);
    xml.writeAttribute(QStringLiteral("shape-rendering"), QStringLiteral("crispEdges"));
    xml.writeAttribute(QStringLiteral("d"), path);
    xml.writeEndElement();
    for (const auto& e : made.elements) {
        if (e.kind == BarcodeElement::Kind::text) {
            xml.writeStartElement(QStringLiteral("text"));
            xml.writeAttribute(QStringLiteral("x"), num(e.left + e.width / 2));
            // SVG places text by its baseline, which is set at the bottom edge of the text box.
            xml.writeAttribute(QStringLiteral("y"), num(e.top + e.height));
            xml.writeAttribute(QStringLiteral("font-size"), num(e.height));
            xml.writeAttribute(QStringLiteral("text-anchor"), QStringLiteral("middle"));
            xml.writeAttribute(QStringLiteral("fill"), fill);
            // The writer escapes markup characters, which CODE 128 content such as "<" or "&" may
            // contain.
            xml.writeCharacters(e.text);
            xml.writeEndElement();
        }
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

}  // namespace qp
