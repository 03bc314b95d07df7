#include "excel_core/parse/excel_sheet_builder.h"

#include <QHash>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fluxon_component/format_exception.h"
#include "fluxon_component/values/number_text.h"

namespace qp::ExcelSheetBuilder {

namespace {

const QString kColumnPrefix = QStringLiteral("列");
const QString kExtraPrefix = QStringLiteral("额外列");

// An integral double as exact decimal digits.
QString integralText(double v) {
    if (std::fabs(v) < 9.2e18) {
        return QString::number(qint64(v));
    }
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// Two decimals, rounded on the exact binary value with halves away from zero: 0.125 gives 0.13
// (an exact half), 2.675 gives 2.67 (just below a half as stored).
QString twoDecimals(double v) {
    const bool negative = std::signbit(v);
    int exp = 0;
    const double m = std::frexp(std::fabs(v), &exp);  // |v| = m * 2^exp, m in [0.5, 1)
    const auto mantissa = std::uint64_t(std::ldexp(m, 53));
    const int shift = 53 - exp;                   // |v| = mantissa / 2^shift; shift > 0 for a non-integral value
    const std::uint64_t scaled = mantissa * 100;  // below 2^60
    std::uint64_t hundredths = 0;
    if (shift < 64) {
        hundredths = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t(1) << shift) - 1);
        if (rest >= (std::uint64_t(1) << (shift - 1))) {
            ++hundredths;
        }
    }
    // shift >= 64: the value times 100 lies below 1/16, which rounds to 0.
    char buf[32];
    char* p = buf;
    if (negative) {
        *p++ = '-';
    }
    p = std::to_chars(p, buf + sizeof buf, hundredths / 100).ptr;
    *p++ = '.';
    *p++ = char('0' + hundredths % 100 / 10);
    *p++ = char('0' + hundredths % 10);
    return QString::fromLatin1(buf, p - buf);
}

bool hasCjk(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

// The whole text is "-?\d+(\.\d+)?" with ASCII digits.
bool isPlainNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digitsFrom = [&](qsizetype from) {
        qsizetype j = from;
        while (j < n && text[j] >= QLatin1Char('0') && text[j] <= QLatin1Char('9')) {
            ++j;
        }
        return j;
    };
    if (i < n && text[i] == QLatin1Char('-')) {
        ++i;
    }
    qsizetype j = digitsFrom(i);
    if (j == i) {
        return false;
    }
    if (j == n) {
        return true;
    }
    if (text[j] != QLatin1Char('.')) {
        return false;
    }
    const qsizetype k = digitsFrom(j + 1);
    return k > j + 1 && k == n;
}

bool isPresent(const ExcelCellValue& v) { return !std::holds_alternative<std::monostate>(v); }

}  // namespace

QString plainText(const ExcelCellValue& value) {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QStringLiteral("null");
            } else if constexpr (std::is_same_v<T, QString>) {
                return v;
            } else if constexpr (std::is_same_v<T, qint64>) {
                return QString::number(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return NumberText::doubleText(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? QStringLiteral("true") : QStringLiteral("false");
            } else {
                return v.toPlainText();
            }
        },
        value);
}

QString convertCellValueToString(const ExcelCellValue& value) {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QString();
            } else if constexpr (std::is_same_v<T, QString>) {
                return ExcelCellText::bounded(v).trimmed();
            } else if constexpr (std::is_same_v<T, qint64>) {
                return QString::number(v);
            } else if constexpr (std::is_same_v<T, double>) {
                if (!std::isfinite(v)) {
                    throw FormatException(QStringLiteral("无法转换非有限数值：") + NumberText::doubleText(v));
                }
                return v == std::trunc(v) ? integralText(v) : twoDecimals(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? QStringLiteral("是") : QStringLiteral("否");
            } else {
                return v.toCellText();
            }
        },
        value);
}

bool isEmptyCell(const ExcelCellValue& value) {
    return !isPresent(value) || convertCellValueToString(value).trimmed().isEmpty();
}

bool isEmptyRow(const ExcelRawRow& row) {
    for (const ExcelCellValue& cell : row) {
        if (!isEmptyCell(cell)) {
            return false;
        }
    }
    return true;
}

int determineHeaderRow(const ExcelRawGrid& rows, qsizetype width) {
    int best = 0;
    double bestScore = 0.0;
    const int limit = int(std::min<qsizetype>(3, rows.size()));
    for (int i = 0; i < limit; ++i) {
        const ExcelRawRow& row = rows.at(i);
        if (row.isEmpty()) {
            continue;  // scores 0
        }
        int filled = 0;
        int textLike = 0;
        for (const ExcelCellValue& cell : row) {
            if (!isPresent(cell)) {
                continue;
            }
            const QString plain = plainText(cell);
            if (plain.trimmed().isEmpty()) {
                continue;
            }
            ++filled;
            if (hasCjk(plain) || !isPlainNumber(plain)) {
                ++textLike;
            }
        }
        const double cells = double(std::max(row.size(), width));
        const double score = 0.6 * filled / cells + 0.4 * textLike / cells;
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

QStringList extractHeaders(const ExcelRawRow& row, qsizetype width) {
    const qsizetype count = std::max(row.size(), width);
    QStringList names;
    names.reserve(count);
    for (qsizetype j = 0; j < count; ++j) {
        const ExcelCellValue cell = j < row.size() ? row.at(j) : ExcelCellValue();
        if (isPresent(cell) && !plainText(cell).trimmed().isEmpty()) {
            names.append(convertCellValueToString(cell));
        } else {
            names.append(kColumnPrefix + QString::number(j + 1));
        }
    }
    return names;
}

QStringList makeHeadersUnique(const QStringList& headers) {
    QHash<QString, int> counts;
    QStringList out;
    out.reserve(headers.size());
    for (const QString& name : headers) {
        if (name.isEmpty()) {
            out.append(kColumnPrefix + QString::number(counts.size() + 1));
            continue;
        }
        int& count = counts[name];
        ++count;
        out.append(count == 1 ? name : name + QLatin1Char('(') + QString::number(count) + QLatin1Char(')'));
    }
    return out;
}

namespace {

// Where each header's text goes in a row map: repeated names share the first place. Cells beyond
// the headers go under "额外列n" (a name a header already has takes its place there); the rows with
// the same number of names share one list of them. Every row's names are the first names of one
// list, and the rows share the table of where each name of it sits.
class RowLayout {
  public:
    explicit RowLayout(const QStringList& headers) {
        slotOfColumn_.reserve(headers.size());
        for (const QString& h : headers) {
            auto it = slotOfKey_->constFind(h);
            if (it == slotOfKey_->constEnd()) {
                it = slotOfKey_->insert(h, int(keys_.size()));
                keys_.append(h);
            }
            slotOfColumn_.append(*it);
        }
        baseKeys_ = int(keys_.size());
        headerKeys_ = keys_;
    }

    // texts: the shown text of every cell of the row. The budget, when given, is charged for what
    // the row keeps.
    ExcelRowMap build(const QStringList& texts, ExcelGridBudget* budget) {
        const qsizetype headerCount = slotOfColumn_.size();
        const qsizetype extras = std::max<qsizetype>(0, texts.size() - headerCount);
        growExtras(extras, budget);
        QStringList values;
        values.reserve(texts.size());  // no place lies beyond the row's own cells
        qint64 textBytes = 0;
        auto put = [&](int slot, const QString& text) {
            if (slot >= values.size()) {
                if (text.isEmpty()) {
                    return;  // beyond the kept texts a name's text is empty already
                }
                values.resize(slot + 1);
            }
            values[slot] = text;
            textBytes += ExcelGridBudget::textBytes(text);
        };
        for (qsizetype j = 0; j < texts.size(); ++j) {
            put(j < headerCount ? slotOfColumn_.at(j) : extraSlot_.at(j - headerCount), texts.at(j));
        }
        if (budget != nullptr) {
            budget->charge(qint64(sizeof(ExcelRowMap)) + values.size() * qint64(sizeof(QString)) + textBytes);
        }
        if (extras == 0) {
            return ExcelRowMap(headerKeys_, std::move(values), slotOfKey_);
        }
        return ExcelRowMap(keysWithExtras(extras, budget), std::move(values), slotOfKey_);
    }

  private:
    // The slots of the first n extra cells.
    void growExtras(qsizetype n, ExcelGridBudget* budget) {
        while (extraSlot_.size() < n) {
            const QString name = kExtraPrefix + QString::number(extraSlot_.size() + 1);
            const auto header = slotOfKey_->constFind(name);
            if (header != slotOfKey_->constEnd() && *header < baseKeys_) {
                extraSlot_.append(*header);
                continue;
            }
            if (budget != nullptr) {
                budget->charge(qint64(sizeof(QString)) + 2 * name.size());
            }
            extraSlot_.append(int(keys_.size()));
            slotOfKey_->insert(name, int(keys_.size()));
            keys_.append(name);
        }
    }

    // The names of a row with n extra cells: the headers and the extra names that are no header.
    QStringList keysWithExtras(qsizetype n, ExcelGridBudget* budget) {
        int count = baseKeys_;
        for (qsizetype k = 0; k < n; ++k) {
            count = std::max(count, extraSlot_.at(k) + 1);
        }
        if (count == baseKeys_) {
            return headerKeys_;
        }
        auto it = keysOfCount_.constFind(count);
        if (it == keysOfCount_.constEnd()) {
            if (budget != nullptr) {
                budget->charge(count * qint64(sizeof(QString)));
            }
            it = keysOfCount_.insert(count, keys_.first(count));
        }
        return *it;
    }

    QStringList keys_;  // the header names, then the extra names met so far
    int baseKeys_ = 0;
    QStringList headerKeys_;  // shared by every row without extra cells
    QList<int> slotOfColumn_;
    // Every name of keys_ to its place there; the rows keep it (it only grows while they are built).
    std::shared_ptr<ExcelRowMap::NamePositions> slotOfKey_ = std::make_shared<ExcelRowMap::NamePositions>();
    QList<int> extraSlot_;
    QHash<int, QStringList> keysOfCount_;
};

QStringList cellTexts(const ExcelRawRow& row) {
    QStringList texts;
    texts.reserve(row.size());
    for (const ExcelCellValue& cell : row) {
        texts.append(convertCellValueToString(cell));
    }
    return texts;
}

}  // namespace

ExcelRowMap buildRowData(const QStringList& headers, const ExcelRawRow& row) {
    return RowLayout(headers).build(cellTexts(row), nullptr);
}

QList<ExcelRowMap> processSheetData(const ExcelRawGrid& rows, qsizetype width, ExcelGridBudget* budget) {
    QList<ExcelRowMap> data;
    if (rows.isEmpty()) {
        return data;
    }
    const int h = determineHeaderRow(rows, width);
    RowLayout layout(makeHeadersUnique(extractHeaders(rows.at(h), width)));
    for (qsizetype i = h + 1; i < rows.size(); ++i) {
        const QStringList texts = cellTexts(rows.at(i));
        bool empty = true;
        for (const QString& t : texts) {
            if (!t.trimmed().isEmpty()) {
                empty = false;
                break;
            }
        }
        if (!empty) {
            data.append(layout.build(texts, budget));
        }
    }
    return data;
}

}  // namespace qp::ExcelSheetBuilder
