#include "quillet_pro_pc/widgets/image/material_icon.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>

namespace qp {

namespace {

const QString kFontFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
// The package's list of names and codepoints ("name": hex, one a line).
const QString kCodepointsFile = QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss");

const QHash<QString, char32_t>& codepoints() {
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> map;
        QFile file(kCodepointsFile);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return map;
        }
        static const QRegularExpression entry(
            QStringLiteral("^\\s*\"([a-z0-9_]+)\":\\s*([0-9a-fA-F]{4,6})\\s*,?\\s*$"));
        while (!file.atEnd()) {
            const auto match = entry.match(QString::fromUtf8(file.readLine()));
            if (match.hasMatch()) {
                bool ok = false;
                const uint value = match.captured(2).toUInt(&ok, 16);
                if (ok) {
                    map.insert(match.captured(1), char32_t(value));
                }
            }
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
    QPixmap picture(QSize(size, size) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (mirror) {
        painter.translate(size, 0);
        painter.scale(-1, 1);
    }
    QFont font(fontFamily);
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(color);
    const char32_t text[] = {*glyph};
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromUcs4(text, 1));
    return picture;
}

}  // namespace qp
