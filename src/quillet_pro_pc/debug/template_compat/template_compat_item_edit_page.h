// One item of a custom template, edited field by field: the fields every item has, the fields of
// its kind, and the whole item as JSON. Every change is written straight into the item object the
// draft holds, so the custom template page below follows at once.
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "template_compat_core/template_compat.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qp {

class TemplateCompatDraft;

class TemplateCompatItemEditPage : public QWidget {
    Q_OBJECT

  public:
    static inline const QString kMustBeObject = QStringLiteral("元素 JSON 必须是对象");

    // Edits the draft's item at `index`; an index outside the item list edits a detached text item
    // that reaches no template.
    TemplateCompatItemEditPage(TemplateCompatDraft* draft, qsizetype index, QWidget* parent = nullptr);

    // "宽度必须大于 0" / "高度必须大于 0" for a missing or non-positive size.
    static QStringList itemErrors(const TemplateJson& item);
    // Overflow of the paper (W × H mm) to the right and bottom, and unequal sides of a
    // two-dimensional code; a note instead when the paper has no size.
    static QStringList itemWarnings(const TemplateJson& item, qint64 kind, double paperWidth, double paperHeight);

    const TemplateJson& item() const { return *item_; }
    qint64 kind() const;

    QLabel* titleLabel() const { return title_; }
    QToolButton* duplicateButton() const { return duplicate_; }
    QToolButton* deleteButton() const { return delete_; }
    QLabel* errorBanner() const { return errors_; }
    QLabel* warningBanner() const { return warnings_; }
    QLabel* hintBanner() const { return hint_; }
    QLabel* unknownNotice() const { return unknown_; }
    QComboBox* editTypeBox() const { return editType_; }
    QLineEdit* idField() const { return id_; }
    QLineEdit* angleField() const { return angle_; }
    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    QLineEdit* xField() const { return x_; }
    QLineEdit* yField() const { return y_; }
    // The kind section's control writing to `path` (a text field, drop-down or switch), or null.
    QWidget* kindControl(const QString& path) const;
    // The kind section's grey notes.
    QStringList kindNotes() const;
    QToolButton* advancedToggle() const { return advancedToggle_; }
    QPlainTextEdit* advancedField() const { return advanced_; }
    QLabel* advancedErrorLabel() const { return advancedError_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* doneButton() const { return done_; }

  private:
    void bindItem();
    void refillCommonFields();
    void refillAdvanced();
    void rebuildKindSection();
    void refresh();
    void afterEdit();
    void writeValue(const QString& path, const std::optional<TemplateJson>& value);
    void writeNumber(const QString& path, const QString& text);
    void changeEditType(int code);
    void applyAdvanced();
    void duplicateItem();
    void deleteItem();
    void setAdvancedError(const QString& text);
    // The item object, switched to a detached copy when the draft no longer holds it.
    void followDraft();

    QPointer<TemplateCompatDraft> draft_;
    qsizetype index_;
    TemplateJson* item_ = nullptr;
    TemplateJson detached_;
    // The item as this page last wrote or bound it.
    TemplateJson shadow_;

    QLabel* title_ = nullptr;
    QToolButton* duplicate_ = nullptr;
    QToolButton* delete_ = nullptr;
    QLabel* errors_ = nullptr;
    QLabel* warnings_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* unknown_ = nullptr;
    QComboBox* editType_ = nullptr;
    QLineEdit* id_ = nullptr;
    QLineEdit* angle_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QLineEdit* x_ = nullptr;
    QLineEdit* y_ = nullptr;
    QWidget* kindSection_ = nullptr;
    QVBoxLayout* kindColumn_ = nullptr;
    QHash<QString, QWidget*> kindControls_;
    QList<QLabel*> kindNotes_;
    QToolButton* advancedToggle_ = nullptr;
    QWidget* advancedBody_ = nullptr;
    QPlainTextEdit* advanced_ = nullptr;
    QLabel* advancedError_ = nullptr;
    QPushButton* generate_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* done_ = nullptr;
};

}  // namespace qp
