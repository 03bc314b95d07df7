// A custom template assembled at the level of its JSON: versions, writer app, paper, required
// features and the item list, each item edited on its own page; the result and any fixture of the
// catalogue go to the JSON preview page for upload. Every visit starts with a fresh template.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "template_compat_debug/catalog/template_compat_fixtures.h"
#include "ui_kit/accessibility/modal_overlay.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qp {

class TemplateCompatDraft;

// The chooser of an item kind, a sheet at the bottom of the window over everything else: Return or
// a click picks the kind, Escape or a click beside the sheet picks nothing.
class TemplateCompatKindSheet : public ModalOverlay {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("新增元素");

    // Opens over the window of `anchor`; `done` gets the chosen kind's code, or none.
    static TemplateCompatKindSheet* open(QWidget* anchor, std::function<void(std::optional<int>)> done);

    // The kinds' labels, in the schema's order.
    QListWidget* list() const { return list_; }
    void finish(std::optional<int> code);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    TemplateCompatKindSheet(QWidget* window, std::function<void(std::optional<int>)> done);
    void place();

    QFrame* panel_ = nullptr;
    QListWidget* list_ = nullptr;
    std::function<void(std::optional<int>)> done_;
    bool finished_ = false;
};

class TemplateCompatCustomPage : public QWidget {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("自定义模板夹具");

    explicit TemplateCompatCustomPage(QWidget* parent = nullptr);

    TemplateCompatDraft* draft() const { return draft_; }

    QLineEdit* nameField() const { return name_; }
    QLineEdit* versionField() const { return version_; }
    QLineEdit* minReaderField() const { return minReader_; }
    QComboBox* writerAppBox() const { return writerApp_; }
    const QList<QPushButton*>& paperChips() const { return paperChips_; }
    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    QComboBox* shapeBox() const { return shape_; }
    QCheckBox* printBgBox() const { return printBg_; }
    QLabel* paperBanner() const { return paperErrors_; }
    const QList<QPushButton*>& featureChips() const { return featureChips_; }
    QLineEdit* extraFeatureField() const { return extraFeature_; }
    QPushButton* addItemButton() const { return addItem_; }
    QLabel* emptyNote() const { return empty_; }
    // The item cards (opening the item), and their duplicate and delete buttons, in item order.
    const QList<QPushButton*>& itemCards() const { return cards_; }
    const QList<QToolButton*>& duplicateButtons() const { return duplicates_; }
    const QList<QToolButton*>& deleteButtons() const { return deletes_; }
    QLabel* itemErrorBanner() const { return itemErrors_; }
    QLabel* itemWarningBanner() const { return itemWarnings_; }
    QPushButton* previewButton() const { return preview_; }
    const QList<QPushButton*>& fixtureChips() const { return fixtureChips_; }

  signals:
    // A JSON preview page is pushed with the text, the upload name and the hint.
    void previewOpened(const QString& json, const QString& name, const QString& hint);

  private:
    void refresh();
    void rebuildItems();
    void addItem();
    void openItem(qsizetype index);
    void openPreview(const QString& json, const QString& name, const QString& hint);
    void copyPreset(const TemplateCompatFixture& fixture);

    TemplateCompatDraft* draft_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* version_ = nullptr;
    QLineEdit* minReader_ = nullptr;
    QComboBox* writerApp_ = nullptr;
    QList<QPushButton*> paperChips_;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QComboBox* shape_ = nullptr;
    QCheckBox* printBg_ = nullptr;
    QLabel* paperErrors_ = nullptr;
    QList<QPushButton*> featureChips_;
    QLineEdit* extraFeature_ = nullptr;
    QPushButton* addItem_ = nullptr;
    QWidget* itemsBox_ = nullptr;
    QVBoxLayout* itemsColumn_ = nullptr;
    QLabel* empty_ = nullptr;
    QList<QPushButton*> cards_;
    QList<QToolButton*> duplicates_;
    QList<QToolButton*> deletes_;
    QLabel* itemErrors_ = nullptr;
    QLabel* itemWarnings_ = nullptr;
    QPushButton* preview_ = nullptr;
    QList<QPushButton*> fixtureChips_;
};

}  // namespace qp
