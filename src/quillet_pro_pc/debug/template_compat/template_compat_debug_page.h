// The template-compatibility lab's start page: every fixture of the catalogue with its expected
// outcome and the levels the application's reader and a fixed old reader assign; previews a
// fixture's JSON, uploads one fixture, a selection or all of them, and leads to the upload log.
// Rebuilt whenever the simulated reader or the upload log changes.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

#include "debug_kit/debug_action.h"
#include "template_compat_debug/catalog/template_compat_fixtures.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qp {

class TemplateCompatDebugPage : public QWidget {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("模板兼容夹具");

    explicit TemplateCompatDebugPage(QWidget* parent = nullptr);

    // "【核心/P0/core】" and the title, run together.
    static QString tileTitle(const TemplateCompatFixture& fixture);
    // The expected outcome, the artifact, both levels and the note, on their lines.
    static QString tileSubtitle(const TemplateCompatFixture& fixture);

    const QSet<QString>& selectedIds() const { return selectedIds_; }
    QLabel* heading() const { return heading_; }
    QPushButton* selectCoreButton() const { return selectCore_; }
    QPushButton* selectExtendedButton() const { return selectExtended_; }
    QPushButton* clearButton() const { return clear_; }
    QCheckBox* selectAllBox() const { return selectAll_; }
    // The fixture tiles' check boxes, in catalogue order.
    const QList<QCheckBox*>& tileBoxes() const { return tileBoxes_; }
    // The fixture tiles' subtitles, in catalogue order.
    const QList<QLabel*>& tileSubtitles() const { return tileSubtitles_; }
    // "新建自定义模板": pushes the custom template page.
    QPushButton* newCustomButton() const { return newCustom_; }
    // The fixture tiles' "上传" and "JSON 预览" buttons, in catalogue order; null on the tile whose
    // upload runs (it shows its progress instead).
    const QList<QPushButton*>& tileUploadButtons() const { return tileUploads_; }
    const QList<QToolButton*>& tilePreviewButtons() const { return tilePreviews_; }
    QPushButton* uploadSelectedButton() const { return uploadSelected_; }
    QPushButton* uploadAllButton() const { return uploadAll_; }
    QPushButton* logButton() const { return logButton_; }
    // "上传中 i/n" while a batch runs; null otherwise.
    QLabel* progressLabel() const { return progress_; }
    bool batchRunning() const { return batchRunning_; }
    const std::optional<QString>& uploadingId() const { return uploadingId_; }

    // Pushes the JSON preview of a fixture; a toast instead when its bytes are not UTF-8 text.
    void previewFixture(const TemplateCompatFixture& fixture);

  private:
    void rebuild();
    void refreshSelection();
    void select(const QStringList& ids);
    void upload(const TemplateCompatFixture& fixture);
    void uploadMany(QList<TemplateCompatFixture> list);
    QCoro::Task<void> runUpload(TemplateCompatFixture fixture);
    QCoro::Task<void> runBatch(QList<TemplateCompatFixture> list);

    QList<TemplateCompatFixture> fixtures_;
    QSet<QString> selectedIds_;
    std::optional<QString> uploadingId_;
    bool batchRunning_ = false;
    std::optional<QString> batchProgress_;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QLabel* heading_ = nullptr;
    QPushButton* selectCore_ = nullptr;
    QPushButton* selectExtended_ = nullptr;
    QPushButton* clear_ = nullptr;
    QCheckBox* selectAll_ = nullptr;
    QList<QCheckBox*> tileBoxes_;
    QList<QLabel*> tileSubtitles_;
    QPushButton* newCustom_ = nullptr;
    QList<QPushButton*> tileUploads_;
    QList<QToolButton*> tilePreviews_;
    QPushButton* uploadSelected_ = nullptr;
    QPushButton* uploadAll_ = nullptr;
    QPushButton* logButton_ = nullptr;
    QLabel* progress_ = nullptr;
};

// The lab's entry in the debug panel.
class PcTemplateCompatActions {
  public:
    static inline const QString kFixtureActionId = QStringLiteral("template_compat_fixtures");
    // "模板兼容夹具": pushes the fixture list page over the panel.
    static DebugAction fixtureAction();
};

}  // namespace qp
