// The panels of one- and two-dimensional codes and of serial-number items, with the parts they
// share: the content block of a code (typed content or running serial numbers), the serial switch
// and the four serial fields.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/pages/edit_main/panels/equal_ratio_stretch_widget.h"
#include "quillet_pro_pc/pages/edit_main/panels/text_info_side.h"
#include "quillet_pro_pc/panels/item_info_base_side.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"

namespace qp {

namespace CodeEncodingLabels {
QString label(CodeEncodingType type);
const QList<CodeEncodingType>& oneDimensional();
const QList<CodeEncodingType>& twoDimensional();
}  // namespace CodeEncodingLabels

struct CodeCallbacks {
    std::function<void(const QString&)> content;
    std::function<void(CodeEncodingType)> encoding;
    std::function<void(double)> fontSize;
    std::function<void(PTextPosition)> textPosition;
};

struct SerialCallbacks {
    std::function<void(const QString&)> prefix;
    std::function<void(const QString&)> suffix;
    std::function<void(const QString&)> start;
    std::function<void(qint64)> interval;
};

// "Serial Number" and a switch: on makes the code number itself, off shows the typed content again;
// the serial settings stay in the code either way.
class SerialNumberSwitchWidget : public FormSwitch {
    Q_OBJECT
  public:
    SerialNumberSwitchWidget(const DrawAttributeItem& item, QString tabID, QWidget* parent = nullptr);
    void setItem(const DrawAttributeItem& item);

  private:
    QString tabID_;
    DrawAttributeItem item_;
};

// "Prefixes", "Suffix", "Starts" and "Interval".
class SerialNumberConfigWidget : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kStartMaximum = QStringLiteral("999999999999999999");

    SerialNumberConfigWidget(const VEKSerialNumberItem& serial, SerialCallbacks callbacks,
                             std::optional<QString> startMaximum = std::nullopt, QWidget* parent = nullptr);
    void setSerial(const VEKSerialNumberItem& serial);

    QLineEdit* prefixField() const { return prefix_; }
    FormNumberField* startField() const { return start_; }
    FormNumberField* intervalField() const { return interval_; }

  private:
    QLineEdit* prefix_ = nullptr;
    QLineEdit* suffix_ = nullptr;
    FormNumberField* start_ = nullptr;
    FormNumberField* interval_ = nullptr;
};

// The content block of a code: the serial switch unless bound, then the content field or the
// preview and serial fields.
class CodeContentBlock : public QWidget {
    Q_OBJECT
  public:
    CodeContentBlock(const DrawAttributeItem& item, QString tabID, std::function<void(const QString&)> onContent,
                     QWidget* parent = nullptr);
    void setItem(const DrawAttributeItem& item);
    static bool isSerial(const DrawAttributeItem& item);
    // The code's serial payload, or the default one.
    static VEKSerialNumberItem serialOf(const DrawAttributeItem& item);

    SerialNumberSwitchWidget* serialSwitch() const { return switch_; }
    ContentTextField* contentField() const { return content_; }
    ExpandablePreviewWidget* preview() const { return preview_; }
    SerialNumberConfigWidget* serialConfig() const { return config_; }

  private:
    void updateSerial(const VEKSerialNumberItem& serial);

    QString tabID_;
    DrawAttributeItem item_;
    VEKSerialNumberItem serial_;
    SerialNumberSwitchWidget* switch_ = nullptr;
    ContentTextField* content_ = nullptr;
    ExpandablePreviewWidget* preview_ = nullptr;
    SerialNumberConfigWidget* config_ = nullptr;
};

// The head both code panels share: title, binding section, content block and "Encoding".
class CodeInfoSideBase : public ItemInfoPanel {
    Q_OBJECT
  public:
    CodeContentBlock* contentBlock() const { return block_; }
    FormDropdownSelector<CodeEncodingType>* encoding() const { return encoding_; }

  protected:
    CodeInfoSideBase(QString tabID, const DrawAttributeItem& item, CodeCallbacks callbacks, const QString& title,
                     QList<CodeEncodingType> encodings, QWidget* parent);
    void setCodeItem(const DrawAttributeItem& item);
    const CodeCallbacks& callbacks() const { return callbacks_; }

  private:
    CodeCallbacks callbacks_;
    QList<CodeEncodingType> encodings_;
    CodeContentBlock* block_ = nullptr;
    FormDropdownSelector<CodeEncodingType>* encoding_ = nullptr;
};

class OneCodeInfoSide : public CodeInfoSideBase {
    Q_OBJECT
  public:
    OneCodeInfoSide(QString tabID, const DrawAttributeItem& item, CodeCallbacks callbacks, QWidget* parent = nullptr);
    void setItem(const DrawAttributeItem& item) override;
    static QString layoutKey(const DrawAttributeItem& item);

    FormTabsSelector* styleTabs() const { return style_; }
    FormNumberField* fontSizeField() const { return fontSize_; }
    FormTabsSelector* alignTabs() const { return align_; }
    EqualRatioStretchWidget* equalRatio() const { return equal_; }

    static std::optional<double> shownFontSize(const DrawAttributeItem& item);
    // The "Style" tab of a text position: 0 below the bars, 1 none, -1 (no tab) for top.
    static int styleIndex(PTextPosition position);

  private:
    FormTabsSelector* style_ = nullptr;
    FormNumberField* fontSize_ = nullptr;
    FormTabsSelector* align_ = nullptr;
    EqualRatioStretchWidget* equal_ = nullptr;
};

class QrcodeInfoSide : public CodeInfoSideBase {
    Q_OBJECT
  public:
    QrcodeInfoSide(QString tabID, const DrawAttributeItem& item, CodeCallbacks callbacks, QWidget* parent = nullptr);
    void setItem(const DrawAttributeItem& item) override { setCodeItem(item); }
    static QString layoutKey(const DrawAttributeItem& item);
};

class SerialNumberInfoSide : public ItemInfoPanel {
    Q_OBJECT
  public:
    SerialNumberInfoSide(QString tabID, const DrawAttributeItem& item, TextInfoCallbacks textCallbacks,
                         SerialCallbacks callbacks, QWidget* parent = nullptr);
    void setItem(const DrawAttributeItem& item) override;
    static QString layoutKey(const DrawAttributeItem&) { return QStringLiteral("serial"); }

    ExpandablePreviewWidget* preview() const { return preview_; }
    SerialNumberConfigWidget* config() const { return config_; }
    FontStyleWidgets* style() const { return style_; }

  private:
    ExpandablePreviewWidget* preview_ = nullptr;
    SerialNumberConfigWidget* config_ = nullptr;
    FontStyleWidgets* style_ = nullptr;
};

}  // namespace qp
