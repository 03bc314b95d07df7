// The lab's log of this run's uploads: every entry newest first, opening an uploaded template in an
// editor tab, deleting this run's uploads from the cloud again, and the simulated reader's selector.
// Rebuilt whenever the log or the simulated reader changes.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qp {

class TemplateCompatUploadLogPage : public QWidget {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("上传记录");

    explicit TemplateCompatUploadLogPage(QWidget* parent = nullptr);

    // Null while the log is empty, or when the host offers no reader simulation.
    QComboBox* readerSelector() const { return readerSelector_; }
    // Null while the log is empty.
    QLabel* summary() const { return summary_; }
    QPushButton* cleanupButton() const { return cleanup_; }
    // The entries' titles and subtitles, newest first.
    const QList<QLabel*>& entryTitles() const { return entryTitles_; }
    const QList<QLabel*>& entrySubtitles() const { return entrySubtitles_; }
    // The entries' "直接编辑" buttons, newest first; null for an entry without a template record.
    const QList<QToolButton*>& editButtons() const { return editButtons_; }

  private:
    void rebuild();
    void cleanup();

    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QComboBox* readerSelector_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* cleanup_ = nullptr;
    QList<QLabel*> entryTitles_;
    QList<QLabel*> entrySubtitles_;
    QList<QToolButton*> editButtons_;
};

}  // namespace qp
