// The lab's JSON preview: a template's JSON re-indented (or as it is when it does not parse), the
// validator's errors and warnings, copying, an advanced mode that edits the text, and uploading the
// bytes unchanged to the user's cloud template list.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <any>
#include <optional>

#include "template_compat_core/template_compat.h"
#include "ui_kit/overlay/completion.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qp {

class AdaptiveSwitch;

class TemplateCompatJsonPreviewPage : public QWidget {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("JSON 预览");

    // `json`: the template text, uploaded unchanged unless edited in the advanced mode;
    // `initialName`: the upload name to start with; `hint`: a line of explanation, possibly empty.
    TemplateCompatJsonPreviewPage(QString json, QString initialName, QString hint, QWidget* parent = nullptr);

    // Pushes a preview over the page navigator holding `context`.
    static Completion<std::any> push(QWidget* context, const QString& json, const QString& initialName,
                                     const QString& hint);

    // The advanced field's text in the advanced mode, else the re-indented text.
    QString jsonText() const;
    bool isAdvanced() const { return advanced_; }
    bool isUploading() const { return uploading_; }

    QLineEdit* nameField() const { return nameField_; }
    // The red banners: the last upload's refusal, and the validator's errors; hidden when empty.
    QLabel* uploadErrorBanner() const { return uploadErrorBanner_; }
    QLabel* errorBanner() const { return errorBanner_; }
    // The orange banner of the validator's warnings; hidden when empty.
    QLabel* warningBanner() const { return warningBanner_; }
    QPushButton* copyButton() const { return copy_; }
    AdaptiveSwitch* advancedSwitch() const { return advancedSwitch_; }
    // The read-only text (advanced mode off) and the editable one (on); one of them is shown.
    QPlainTextEdit* readOnlyView() const { return readOnlyView_; }
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* uploadButton() const { return upload_; }

  private:
    std::optional<TemplateJson> parsed() const;
    void setAdvanced(bool on);
    void refresh();
    void copy();
    void upload();
    QCoro::Task<void> runUpload();

    const QString json_;
    const QString pretty_;
    bool advanced_ = false;
    bool uploading_ = false;
    std::optional<QString> uploadError_;

    QLineEdit* nameField_ = nullptr;
    QLabel* uploadErrorBanner_ = nullptr;
    QLabel* errorBanner_ = nullptr;
    QLabel* warningBanner_ = nullptr;
    QPushButton* copy_ = nullptr;
    AdaptiveSwitch* advancedSwitch_ = nullptr;
    QLabel* editorLabel_ = nullptr;
    QPlainTextEdit* readOnlyView_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* upload_ = nullptr;
};

}  // namespace qp
