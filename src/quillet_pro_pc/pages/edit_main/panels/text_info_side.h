// The text panel, its style section (shared with the date and serial-number panels), the nine text
// callbacks bound to a tab, and the face of the font field.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/core/database/font_name_item_data.h"
#include "quillet_pro_pc/panels/item_info_base_side.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"

class QLabel;

namespace qp {

struct TextInfoCallbacks {
    std::function<void(const QString&)> content;
    std::function<void(double)> fontSize;
    std::function<void(double)> letterSpacing;
    std::function<void(double)> lineHeight;
    std::function<void(bool)> bold;
    std::function<void(bool)> underline;
    std::function<void(bool)> italic;
    std::function<void(bool)> reverse;
    std::function<void(Alignment)> alignment;

    // Every callback straight to the tab's draw manager.
    static TextInfoCallbacks common(const QString& tabID);
    // As common, but the four toggles go through the editor's style intents.
    static TextInfoCallbacks shortcuts(const QString& tabID);
};

// The editor's style intents: with a value they apply it; without one (a key press) they apply the
// negation of the first selected item's state. Every selected text-carrying item changes.
namespace TextStyleIntents {
void bold(const QString& tabID, std::optional<bool> value = std::nullopt);
void italic(const QString& tabID, std::optional<bool> value = std::nullopt);
void underline(const QString& tabID, std::optional<bool> value = std::nullopt);
void reverse(const QString& tabID, std::optional<bool> value = std::nullopt);
}  // namespace TextStyleIntents

namespace TextInfoState {
bool isBold(const DrawAttributeItem& item);
bool isItalic(const DrawAttributeItem& item);
bool isUnderLine(const DrawAttributeItem& item);
// The reverse flag of the tab's first selected item; false with none.
bool isReverseWrite(const QString& tabID);
// The font path the font field shows for the item; none for the default font.
std::optional<QString> effectiveFontPath(const DrawAttributeItem& item, const QString& tabID);
}  // namespace TextInfoState

// The face of the font field: a catalogue font's preview picture (else the address's last segment),
// an uploaded font's name drawn in its own font.
class FontPlaceholder : public QWidget {
    Q_OBJECT
  public:
    FontPlaceholder(QString path, QString tabID, QWidget* parent = nullptr);
    void setPath(const QString& path);
    const QString& path() const { return path_; }
    // The text shown (empty while loading or while the picture shows).
    QString shownText() const;
    bool isLoading() const { return loading_; }
    QWidget* picture() const { return picture_; }

  private:
    void load();
    void showRow(std::optional<FontNameItemData> row);

    QString path_;
    QString tabID_;
    quint64 generation_ = 0;
    bool loading_ = false;
    QLabel* text_ = nullptr;
    QPointer<QWidget> picture_;
};

// The style rows: "Font", "Font Size", "Letter Spacing" with "Line Height", "Align", "More".
class FontStyleWidgets : public QWidget {
    Q_OBJECT
  public:
    FontStyleWidgets(QString tabID, const DrawAttributeItem& item, TextInfoCallbacks callbacks,
                     QWidget* parent = nullptr);
    void setItem(const DrawAttributeItem& item);

    QLabel* defaultFontLabel() const { return defaultLabel_; }
    FormNumberField* fontSizeField() const { return fontSize_; }
    FormNumberField* letterSpacingField() const { return letterSpacing_; }
    FormNumberField* lineHeightField() const { return lineHeight_; }
    AlignBar* alignBar() const { return align_; }
    const ItemInfoBaseSide::MoreButtons& moreButtons() const { return more_; }

    static std::optional<double> shownFontSize(const DrawAttributeItem& item);

  private:
    void onFontSelected(const FontNameItemData& row);

    QString tabID_;
    TextInfoCallbacks callbacks_;
    FormCustomDropdown* font_ = nullptr;
    FormCustomDropdown::Config fontConfig_;
    QWidget* faceBox_ = nullptr;
    FontPlaceholder* face_ = nullptr;
    QLabel* defaultLabel_ = nullptr;
    std::optional<QString> fontPath_;
    FormNumberField* fontSize_ = nullptr;
    FormNumberField* letterSpacing_ = nullptr;
    FormNumberField* lineHeight_ = nullptr;
    AlignBar* align_ = nullptr;
    ItemInfoBaseSide::MoreButtons more_;
};

class TextInfoSide : public ItemInfoPanel {
    Q_OBJECT
  public:
    TextInfoSide(QString tabID, const DrawAttributeItem& item, TextInfoCallbacks callbacks, QWidget* parent = nullptr);
    void setItem(const DrawAttributeItem& item) override;
    ContentTextField* contentField() const { return content_; }
    FontStyleWidgets* style() const { return style_; }
    static QString layoutKey(const DrawAttributeItem& item);

  private:
    ContentTextField* content_ = nullptr;
    FontStyleWidgets* style_ = nullptr;
};

}  // namespace qp
