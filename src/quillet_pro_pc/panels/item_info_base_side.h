// The pieces every property panel of the right-hand column shares: the panel base (a panel shows
// one item and updates its controls in place when the item changes), the labelled rows (heading,
// content field, number fields, alignment bar, style toggles), the "Equal Radio Stretch" row and
// the serial-number preview line.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "fluxon_component/extensions/geometry_types.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/form/form_tabs_selector.h"

class QVBoxLayout;

namespace qp {

class ExpandableText;
class PSwitch;

// A property panel of one item. The column builds a panel for an item and, while the same item
// of the same kind stays selected and its layout key stays the same, only hands it the item's new
// stored values, so a field being typed in keeps its focus and cursor.
class ItemInfoPanel : public QWidget {
    Q_OBJECT
  public:
    ItemInfoPanel(QString tabID, QWidget* parent = nullptr);

    const QString& tabID() const { return tabID_; }
    // Shows the stored values of the item (the same id and layout key as when built).
    virtual void setItem(const DrawAttributeItem& item) = 0;

  protected:
    QVBoxLayout* column() const { return column_; }
    // A new section under a divider.
    void addDivider();

  private:
    QString tabID_;
    QVBoxLayout* column_;
};

// A view that a click (the left button released inside it), Return, Enter or Space activates;
// it is drawn highlighted under the pointer or with the keyboard focus.
class PressableWidget : public QWidget {
    Q_OBJECT
  public:
    explicit PressableWidget(QWidget* parent = nullptr);
    virtual void press() = 0;

  protected:
    bool highlighted() const { return underMouse() || hasFocus(); }
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// The multi-line "Content" field: reports every change of its text, takes a new stored text
// without moving the cursor when the text is the one typed.
class ContentTextField : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr int kHeight = 128;

    ContentTextField(QString hint, QString text, bool bound, std::function<void(const QString&)> onChanged,
                     QWidget* parent = nullptr);
    void setStoredText(const QString& text);

  private:
    std::function<void(const QString&)> onChanged_;
    bool applying_ = false;
};

// An icon toggle of the "More" row: pressing reports the negation of the state it shows.
class StyleToggleButton : public FormSelectButton {
    Q_OBJECT
  public:
    enum class Kind { bold, italic, underline, reverse };
    StyleToggleButton(Kind kind, bool on, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    Kind kind() const { return kind_; }

  private:
    FormSelectButtonConfig configFor(bool on);
    Kind kind_;
    bool on_;
    std::function<void(bool)> onChanged_;
};

// The "Align" bar: centre-left, centre, centre-right.
class AlignBar : public FormTabsSelector {
    Q_OBJECT
  public:
    AlignBar(const Alignment& alignment, std::function<void(Alignment)> onChanged, QWidget* parent = nullptr);
    void setAlignment(const Alignment& alignment);
    // The highlighted tab of an alignment, -1 for one outside the three.
    static int indexOf(const Alignment& alignment);

  private:
    Config configFor(int index);
    std::function<void(Alignment)> onChanged_;
};

namespace ItemInfoBaseSide {
// The panel heading.
QWidget* buildTitleWithPadding(const QString& title);
// A labelled row of the form kit around `child` (the title translated).
FormItemContainer* row(const QString& title, QWidget* child, QWidget* trailing = nullptr);
// The "Content" row. A bound item shows the field disabled with the binding hint.
FormItemContainer* buildTextContent(const QString& itemId, const QString& hint, const QString& initialText,
                                    std::function<void(const QString&)> onChanged, ContentTextField** field = nullptr);
bool isBound(const QString& itemId);

// A number field whose reports are passed on, empty ones dropped.
FormNumberField* numberField(const QString& min, const QString& max, double step, int digits,
                             std::optional<double> value, std::function<void(double)> onChanged);
// The owner's rebuild of a number field with a new stored value.
void setNumber(FormNumberField* field, std::optional<double> value);
FormItemContainer* buildFontSizeField(std::optional<double> size, std::function<void(double)> onChanged,
                                      FormNumberField** field = nullptr);
FormItemContainer* buildLetterSpacingField(double spacing, std::function<void(double)> onChanged,
                                           FormNumberField** field = nullptr);
FormItemContainer* buildLineHeightField(double lineHeight, std::function<void(double)> onChanged,
                                        FormNumberField** field = nullptr);
FormItemContainer* buildAlignBar(const Alignment& alignment, std::function<void(Alignment)> onChanged,
                                 AlignBar** bar = nullptr);

struct MoreButtons {
    StyleToggleButton* bold = nullptr;
    StyleToggleButton* underline = nullptr;
    StyleToggleButton* italic = nullptr;
    StyleToggleButton* reverse = nullptr;
};
// The "More" row: bold, underline, italic and reverse, spread across the row.
FormItemContainer* buildMorwActionsButton(bool bold, bool italic, bool reverse, bool underline,
                                          std::function<void(bool)> onBold, std::function<void(bool)> onItalic,
                                          std::function<void(bool)> onReverse, std::function<void(bool)> onUnderline,
                                          MoreButtons* buttons = nullptr);
// A tab bar of text tabs.
FormTabsSelector* textTabs(const QStringList& titles, int selected, std::function<void(int)> onChanged);
// A tab bar of icon tabs (Material icon names).
FormTabsSelector* iconTabs(const QStringList& icons, const QStringList& names, int selected,
                           std::function<void(int)> onChanged);
// A new selected index for a bar (the highlighted tab follows the stored value even when a tap
// moved it to a value the item did not take).
void selectTab(FormTabsSelector* bar, int index);
// A group heading inside a section.
QWidget* groupTitle(const QString& title);
// The "Equal Radio Stretch" switch of a panel: on reports equal, off nonEqual.
FormSwitch* equalRatioSwitch(ScaleMode current, std::function<void(ScaleMode)> onChanged);
}  // namespace ItemInfoBaseSide

// The spreadsheet binding section of the text and code panels (built by the binding screens; none
// without a builder).
namespace ExcelAssociationSection {
using Builder = std::function<QWidget*(const DrawAttributeItem& item, const QString& tabID)>;
Builder& builder();
QWidget* build(const DrawAttributeItem& item, const QString& tabID);
}  // namespace ExcelAssociationSection

// "Preview Example：" and the first values of a serial payload, folded to two lines.
class ExpandablePreviewWidget : public QWidget {
    Q_OBJECT
  public:
    explicit ExpandablePreviewWidget(const VEKSerialNumberItem& serial, QWidget* parent = nullptr);
    void setSerial(const VEKSerialNumberItem& serial);
    QString text() const;
    static QString previewText(const VEKSerialNumberItem& serial);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ExpandableText* text_;
};

}  // namespace qp
