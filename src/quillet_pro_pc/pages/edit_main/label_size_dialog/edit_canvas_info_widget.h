// The content of the "New Label" and "Edit" dialogs: the label's name, shape, a common size or
// typed width and height, and a background picture shown on the canvas but never printed, with a
// live preview. "Create" hands the finished label-size row to the dialog and records the size.
#pragma once

#include <qcoro/qcorotask.h>

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

#include "quillet_pro_pc/core/database/canvas_info_data.h"

class QHBoxLayout;
class QLabel;

namespace qp {

class AppButton;
class CanvasSizePreview;
class FormFileSelector;
class FormItemContainer;
class FormNumberField;
class FormRadioBase;
class FormTextField;

class EditCanvasInfoWidget : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kInputName = QStringLiteral("Please Input Label Name");

    EditCanvasInfoWidget(QWidget* dialogContext, std::optional<CanvasInfoData> canvasInfoModel,
                         std::function<void(const CanvasInfoData&)> onCreated, QWidget* parent = nullptr);

    // The working row (shape and size always come from it).
    const CanvasInfoData& canvasInfo() const { return canvasInfo_; }
    const QString& labelName() const { return labelName_; }
    // The common sizes shown now, in card order, and whether each is selected.
    const QList<CanvasInfoData>& commonSizes() const { return shownSizes_; }
    QList<QWidget*> sizeCards() const { return cards_; }
    bool isLoading() const { return loading_; }

    FormTextField* nameField() const { return name_; }
    FormNumberField* widthField() const { return width_; }
    FormNumberField* heightField() const { return height_; }
    FormFileSelector* backgroundSelector() const { return background_; }
    QList<FormRadioBase*> shapeRadios() const { return radios_; }
    QWidget* moreLink() const { return more_; }
    AppButton* createButton() const { return create_; }
    CanvasSizePreview* preview() const { return preview_; }

    // What the controls call.
    void chooseShape(CanvasShape shape);
    void typeWidth(double mm);
    void typeHeight(double mm);
    void chooseCard(int index);
    QCoro::Task<void> openMore();
    QCoro::Task<void> create();

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void remember();
    QCoro::Task<void> loadCommonSizes();
    void showCards();
    void refresh();
    void retext();

    QPointer<QWidget> dialogContext_;
    std::optional<CanvasInfoData> canvasInfoModel_;
    std::function<void(const CanvasInfoData&)> onCreated_;

    CanvasInfoData canvasInfo_;
    QString labelName_;
    std::optional<CanvasInfoData> moreSelected_;
    std::optional<QString> bgFile_;
    std::optional<QByteArray> bgBytes_;
    std::optional<QSizeF> circleSize_;
    std::optional<QSizeF> rectSize_;
    int commonSizeKey_ = 0;
    QList<CanvasInfoData> loadedSizes_;
    QList<CanvasInfoData> shownSizes_;
    bool loading_ = false;
    bool loadFailed_ = false;
    std::exception_ptr loadError_;  // why the common sizes failed to load

    FormItemContainer* nameRow_ = nullptr;
    FormItemContainer* shapeRow_ = nullptr;
    FormItemContainer* sizesRow_ = nullptr;
    FormItemContainer* widthRow_ = nullptr;
    FormItemContainer* heightRow_ = nullptr;
    FormItemContainer* backgroundRow_ = nullptr;
    FormTextField* name_ = nullptr;
    FormNumberField* width_ = nullptr;
    FormNumberField* height_ = nullptr;
    FormFileSelector* background_ = nullptr;
    QLabel* placeholderText_ = nullptr;
    QList<FormRadioBase*> radios_;
    QLabel* more_ = nullptr;
    QWidget* cardsHost_ = nullptr;
    QHBoxLayout* cardsLayout_ = nullptr;
    QList<QWidget*> cards_;
    AppButton* create_ = nullptr;
    CanvasSizePreview* preview_ = nullptr;
};

}  // namespace qp
