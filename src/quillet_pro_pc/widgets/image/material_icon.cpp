/*
 * Turns an icon name into a glyph of an icon font and paints it into a pixmap. Names are looked up
 * in a table parsed from a text list on disk, and the font file is registered with Qt. Both
 * results live in function-local statics, so the work is done once per process and a failed load
 * is remembered rather than tried again. pixmap() needs both and checks them before it creates any
 * picture.
 */
#include "quillet_pro_pc/widgets/image/material_icon.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <optional>
#include <utility>

namespace qp {

namespace {

const QString kFontFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
// The package's list of names and codepoints ("name": hex, one a line).
const QString kCodepointsFile = QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss");

// One line of the list, `"name": hex,` with blanks allowed around each part: the name (lower-case letters,
// digits, '_') and its codepoint (4 to 6 hex digits), or nothing when the line is something else.
std::optional<std::pair<QString, char32_t>> codepointEntry(QByteArrayView line) {
    qsizetype at = 0;
    auto skipBlanks = [&] {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r' || line[at] == '\n')) {
            ++at;
        }
    };
    auto isNameChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
    skipBlanks();
    if (at >= line.size() || line[at++] != '"') {
        return std::nullopt;
    }
    const qsizetype nameStart = at;
    while (at < line.size() && isNameChar(line[at])) {
        ++at;
    }
    const qsizetype nameEnd = at;
    // The bounds test covers two characters, because the closing quote and the colon must follow
    // each other directly. An empty name is refused here too.
    if (nameEnd == nameStart || at + 1 >= line.size() || line[at] != '"' || line[at + 1] != ':') {
        return std::nullopt;
    }
    at += 2;
    skipBlanks();
    char32_t value = 0;
    const qsizetype digitsStart = at;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            break;
        }
        // Each digit moves the value up by four bits: "e0be" runs through 14, 224, 3595 and ends
        // at 57534. An overlong run wraps the unsigned value without harm, because the length
        // check after the loop rejects it.
        value = value * 16 + char32_t(digit);
    }
    const qsizetype digits = at - digitsStart;
    if (digits < 4 || digits > 6) {
        return std::nullopt;
    }
    skipBlanks();
    if (at < line.size() && line[at] == ',') {
        ++at;
    }
    skipBlanks();
    // Text left over after the optional comma rejects the whole line, even when the name and
    // number were well formed.
    if (at != line.size()) {
        return std::nullopt;
    }
    return std::pair{QString::fromLatin1(line.sliced(nameStart, nameEnd - nameStart)), value};
}

const QHash<QString, char32_t>& codepoints() {
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> map;
        QFile file(kCodepointsFile);
        if (!file.open(QIODevice::ReadOnly)) {
            // An unreadable list leaves the table empty for the life of the process, so every
            // lookup then finds nothing.
            return map;
        }
        const QByteArray text = file.readAll();
        for (qsizetype start = 0; start < text.size();) {
            qsizetype end = text.indexOf('\n', start);
            if (end < 0) {
                // A last line without a newline ends at the end of the text; start then becomes
                // size + 1, which stops the loop.
                end = text.size();
            }
            if (const auto entry = codepointEntry(QByteArrayView(text).sliced(start, end - start))) {
                // A name listed twice keeps its later codepoint, since insert() replaces the
                // value.
                map.insert(entry->first, entry->second);
            }
            start = end + 1;
        }
        return map;
    }();
    return table;
}

}  // namespace

std::optional<char32_t> MaterialIcon::codepoint(const QString& name) {
    const auto& table = codepoints();
    const auto it = table.constFind(name);
    if (it == table.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

QString MaterialIcon::family() {
    static const QString name = [] {
        // Qt returns -1 when the font cannot be loaded, which leads to the empty family name.
        const int id = QFontDatabase::addApplicationFont(kFontFile);
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QString() : families.first();
    }();
    return name;
}

QPixmap MaterialIcon::pixmap(const QString& name, int size, QColor color, bool mirror) {
    const auto glyph = codepoint(name);
    const QString fontFamily = family();
    if (!glyph || fontFamily.isEmpty() || size <= 0) {
        return {};
    }
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The buffer is in device pixels while painting stays in logical ones: size 20 at ratio 2
    // allocates 40 x 40, and the code below still draws in a 20 x 20 square.
    QPixmap picture(QSize(size, size) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (mirror) {
        // Together these map x to size - x, so at size 20 the left edge 0 lands on 20 and 20 on 0.
        // Without the shift the flipped glyph would fall left of the picture.
        painter.translate(size, 0);
        painter.scale(-1, 1);
    }
    QFont font(fontFamily);
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(color);
    const char32_t text[] = {*glyph};
    // fromUcs4() writes a surrogate pair for a codepoint above 0xFFFF, which a single QChar could
    // not hold.
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromUcs4(text, 1));
    return picture;
}

}  // namespace qp
