// What the item painters keep per item between paints: the laid-out text, the code symbol and the
// decoded picture or vector drawing. Each slot remembers the inputs it was made from and is made
// again only when they change, so panning and zooming lay out, encode and decode nothing.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "fluxon_component/models/canvas_geometry.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/render/barcode/barcode_symbology.h"
#include "text_layout_core/scaled_text_layout.h"

class QSvgRenderer;

namespace qp {

class TextPainter;

struct ItemRenderCacheEntry {
    // Text layout of the scaled path, or the laid-out painter of the legacy path.
    struct TextKey {
        VEKTextItem payload;
        QString text;
        double maxWidth = 0;
        bool reverse = false;
        bool operator==(const TextKey&) const = default;
    };
    std::optional<TextKey> textKey;
    std::shared_ptr<const ScaledTextLayout> scaledLayout;
    std::shared_ptr<TextPainter> legacyPainter;

    // The code symbol: the SVG drawing of a matrix symbol or the elements of a linear one.
    struct CodeKey {
        QString data;
        CodeEncodingType type = CodeEncodingType::qrCode;
        bool showText = false;
        QSizeF size;
        double fontHeight = 0;
        double textPadding = 0;
        bool operator==(const CodeKey&) const = default;
    };
    std::optional<CodeKey> codeKey;
    std::shared_ptr<QSvgRenderer> codeSvg;
    std::optional<BarcodeMakeResult> codeSymbol;

    // The decoded dithered picture, or the vector drawing of a material.
    QByteArray pictureBytes;
    std::optional<QImage> picture;  // a null image when the bytes could not be decoded
    QByteArray materialBytes;
    std::shared_ptr<QSvgRenderer> material;  // null when the bytes are not a drawing
};

class ItemRenderCache {
  public:
    ItemRenderCacheEntry& entry(const QString& itemId) { return entries_[itemId]; }
    // Drops the entries of items that are gone.
    void retainOnly(const QSet<QString>& itemIds);
    void clear() { entries_.clear(); }
    qsizetype size() const { return entries_.size(); }

    // How often a slot was made (tests and benchmarks).
    struct Counters {
        int textLayouts = 0;
        int codeSymbols = 0;
        int pictureDecodes = 0;
        int materialLoads = 0;
    };
    Counters& counters() { return counters_; }

  private:
    QHash<QString, ItemRenderCacheEntry> entries_;
    Counters counters_;
};

// Everything a paint needs beyond the item: the look (canvas or print page), the clock of live
// dates, the locale for styles without one, and the cache (none paints without keeping anything).
struct ItemRenderContext {
    ShowItemType showItemType = ShowItemType::canvas;
    std::function<QDateTime()> clock;  // the current local time when unset
    std::optional<QLocale> uiLocale;   // the default locale when unset
    ItemRenderCache* cache = nullptr;

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    QLocale locale() const { return uiLocale.value_or(QLocale()); }
    // A style without a locale takes the interface's.
    TextStyle styleWithLocale(const TextStyle& style) const {
        return TextStyleLocaleFallback::withLocaleFallback(style, locale()).value_or(style);
    }
};

}  // namespace qp
