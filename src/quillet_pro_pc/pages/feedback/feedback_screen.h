// The "Feedback" page of the home screen: a question or suggestion (required, at most 500
// characters), up to three screenshots, an e-mail address or phone number (required) and an
// optional order number, sent to the server on "Submit". A failed submission keeps the form.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "norvo_picture/models/image_edit_module/np_file_image.h"
#include "quillet_pro_pc/widgets/buttons/pointer_look.h"
#include "quillet_pro_pc/widgets/form/form_text_field.h"

class QHBoxLayout;

namespace qp {

class AppButton;
class FormItemContainer;

// One tile of the screenshot row, 109 × 109: a screenshot (cover-fitted, with a delete button over
// its corner; a click picks a replacement) or, without bytes, the upload tile (a click picks a new
// screenshot).
class FeedbackUploadImageItem : public PointerLookWidget {
    Q_OBJECT
  public:
    static constexpr int kSize = 109;

    FeedbackUploadImageItem(std::optional<QByteArray> bytes, int index, std::function<void()> onSelect,
                            std::function<void()> onDelete, QWidget* parent = nullptr);
    bool isUploadTile() const { return !bytes_; }
    AppButton* deleteButton() const { return delete_; }
    QSize sizeHint() const override { return {kSize, kSize}; }

  protected:
    QString defaultAccessibleName() const override;
    void onTapCompleted() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<QByteArray> bytes_;
    QImage picture_;
    int index_;
    std::function<void()> onSelect_;
    AppButton* delete_ = nullptr;
};

class FeedbackScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxQuestionLength = 500;
    static constexpr int kMaxScreenshots = 3;
    static constexpr int kScreenshotMaxSide = 1080;

    explicit FeedbackScreen(QWidget* parent = nullptr);

    const QString& question() const { return question_; }
    const QString& contact() const { return contact_; }
    const QString& orderNumber() const { return orderNumber_; }
    const QList<QByteArray>& screenshots() const { return screenshots_; }

    FormTextField* questionField() const { return questionField_; }
    FormTextField* contactField() const { return contactField_; }
    FormTextField* orderField() const { return orderField_; }
    QLabel* counterLabel() const { return counter_; }
    AppButton* submitButton() const { return submit_; }
    QList<FeedbackUploadImageItem*> tiles() const;

    // Picks a picture (at most 1080 × 1080), compresses it and appends it, or puts it in the place of
    // screenshot `replaceIndex`.
    QCoro::Task<void> selectImage(std::optional<int> replaceIndex);
    void removeScreenshot(int index);
    QCoro::Task<void> onSubmit();

    // The smaller of the picture's bytes and their re-encoding (JPEG for a JPEG picture, otherwise
    // PNG); bytes that cannot be decoded, and WebP pictures, come back unchanged.
    static QByteArray compressImage(const NpFileImage& picked);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuildTiles();
    void refreshCounter();
    void retext();
    void clearForm();

    QString question_;
    QString contact_;
    QString orderNumber_;
    QList<QByteArray> screenshots_;

    FormItemContainer* questionRow_;
    FormItemContainer* screenshotRow_;
    FormItemContainer* contactRow_;
    FormItemContainer* orderRow_;
    FormTextFieldConfig questionConfig_;
    FormTextFieldConfig contactConfig_;
    FormTextFieldConfig orderConfig_;
    FormTextField* questionField_;
    FormTextField* contactField_;
    FormTextField* orderField_;
    QLabel* counter_;
    QWidget* tileStrip_;
    QHBoxLayout* tileLayout_;
    AppButton* submit_;
    bool submitting_ = false;
};

}  // namespace qp
