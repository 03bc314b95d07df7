// The side panel of the picture workspace and the sections the PDF workspace's panel shares: the
// source, the label size and shape, the print effect with its threshold, the layout, and the Reset
// and Print buttons fixed below the scrolling sections. Every view reads the page state of the
// enclosing ImageScopeLayout and changes it only through the state's operations.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

#include "quillet_pro_pc/core/database/canvas_info_data.h"
#include "quillet_pro_pc/pages/image/image_state.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qp {

class AppButton;
class AppTextButton;
class FilterParamsSlider;
class FormItemContainer;
class FormNumberField;
class FormRadioBase;
class FormTabsSelector;
class PSwitch;
template <typename T>
class FormDropdownSelector;

// "Label Size" with the "More" link to the common label sizes.
class SizeMoreWidget : public QWidget {
    Q_OBJECT
  public:
    explicit SizeMoreWidget(QWidget* parent);
    AppTextButton* moreButton() const { return more_; }
    void openMore();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QLabel* title_;
    AppTextButton* more_;
};

// "Custom" with the switch between the list of sizes and a custom size.
class CustomSizeSwitch : public QWidget {
    Q_OBJECT
  public:
    explicit CustomSizeSwitch(QWidget* parent);
    PSwitch* switchView() const { return switch_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QLabel* title_;
    PSwitch* switch_;
};

// The common sizes without a custom size; the shape and the size fields with one.
class CanvasGeometrySelector : public QWidget {
    Q_OBJECT
  public:
    explicit CanvasGeometrySelector(QWidget* parent);
    FormDropdownSelector<CanvasGeometry>* sizeList() const { return list_; }
    const QList<CanvasGeometry>& listedSizes() const { return listed_; }
    const QList<FormRadioBase*>& shapeRadios() const { return radios_; }
    FormNumberField* firstField() const { return first_; }
    FormNumberField* secondField() const { return second_; }
    FormItemContainer* firstRow() const { return firstRow_; }
    FormItemContainer* secondRow() const { return secondRow_; }
    bool showsFields() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refreshList();
    void refreshFields();
    void refreshCustom();
    bool inch() const;

    QVBoxLayout* stack_;
    FormDropdownSelector<CanvasGeometry>* list_;
    QList<CanvasGeometry> listed_;
    QWidget* fields_;
    FormItemContainer* shapeRow_;
    QList<FormRadioBase*> radios_;
    FormNumberField* first_;
    FormNumberField* second_;
    FormItemContainer* firstRow_;
    FormItemContainer* secondRow_;
    CanvasShape builtShape_ = CanvasShape::rectangle;
};

// "Print Effect": the three presets and the threshold of the current algorithm, applied at release.
class FilterAndParamsSelector : public QWidget {
    Q_OBJECT
  public:
    explicit FilterAndParamsSelector(QWidget* parent);
    FormTabsSelector* presets() const { return presets_; }
    // The tab shown as selected for the state's algorithm.
    int selectedPreset() const;
    FilterParamsSlider* slider() const { return slider_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();
    void refreshSlider();

    QVBoxLayout* column_;
    FormItemContainer* row_ = nullptr;
    FormTabsSelector* presets_ = nullptr;
    QWidget* sliderBlock_ = nullptr;
    FilterParamsSlider* slider_ = nullptr;
};

// "Image Layout" ("PDF Layout" for PDF pages): fill, contain centred, contain at the top left.
class ImageBoxFitSelector : public QWidget {
    Q_OBJECT
  public:
    static const QList<ImageBoxFit>& imageBoxFitTabs();
    explicit ImageBoxFitSelector(QWidget* parent);
    FormTabsSelector* tabs() const { return tabs_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();

    QVBoxLayout* column_;
    FormTabsSelector* tabs_ = nullptr;
};

// "Image Source" ("PDF Source" for PDF pages): a field-like box that opens the picker.
class ImportFileSelector : public QWidget {
    Q_OBJECT
  public:
    explicit ImportFileSelector(QWidget* parent);
    // Pictures: always "请选择图片"; PDF pages: the current page's file name, "请选择PDF文件"
    // without a valid current page.
    static QString sourceText(const ImageState& state);
    QString sourceText() const;
    QWidget* box() const { return box_; }

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();

    QLabel* title_;
    QWidget* box_;
    QLabel* text_;
    QLabel* add_;
};

// The panel frame: the sections scroll; Reset and Print stay below them while there are items.
class ImageSideStyle : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 250;
    explicit ImageSideStyle(QWidget* parent);
    // The sections' column, to fill.
    QVBoxLayout* sections() const { return sections_; }
    AppButton* resetButton() const { return reset_; }
    AppButton* printButton() const { return print_; }
    void reset();
    // Records the label size as used and opens the print preview of the workspace's items.
    void print();

    // Saves the current label size as used: the row of the same geometry when there is one, else a
    // new row; the common sizes are reloaded afterwards.
    static QCoro::Task<void> addCanvasInfoModel(std::shared_ptr<ImageState> state,
                                                std::optional<QList<CanvasInfoData>> rows);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refreshButtons();

    QVBoxLayout* sections_;
    QWidget* bottom_;
    AppButton* reset_;
    AppButton* print_;
};

// The picture workspace's panel: the source alone without pictures; with pictures also the label
// size, the print effect and the layout.
class PictureParamsSide : public ImageSideStyle {
    Q_OBJECT
  public:
    explicit PictureParamsSide(QWidget* parent);
    ImportFileSelector* source() const { return source_; }
    SizeMoreWidget* sizeMore() const { return more_; }
    CustomSizeSwitch* customSwitch() const { return custom_; }
    CanvasGeometrySelector* geometry() const { return geometry_; }
    FilterAndParamsSelector* effect() const { return effect_; }
    ImageBoxFitSelector* layoutTabs() const { return fit_; }

  private:
    void refresh();

    ImportFileSelector* source_;
    QWidget* sizeSection_;
    QWidget* effectSection_;
    QWidget* fitSection_;
    SizeMoreWidget* more_;
    CustomSizeSwitch* custom_;
    CanvasGeometrySelector* geometry_;
    FilterAndParamsSelector* effect_;
    ImageBoxFitSelector* fit_;
};

}  // namespace qp
