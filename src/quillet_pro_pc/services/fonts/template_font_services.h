// The font services the label editor calls while opening, printing and exporting a template: the
// preparation of the user's uploaded fonts, the report of fonts that are not usable, the download
// progress model and its dialog.
#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "fluxon_component/async/observable.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/core/network/request_types.h"
#include "quillet_pro_pc/services/fonts/font_file_store.h"
#include "quillet_pro_pc/services/fonts/font_upload_manager.h"

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace qp {

// The fonts of a template that are not usable: every missing reference (download addresses, uploaded
// font files, files that failed their inspection or are in a format the text engine does not take,
// and uploaded files the account no longer lists), what can be downloaded and the names to tell.
struct FontMissingReport {
    QStringList missing;           // each once, in the order found
    QStringList unavailableFiles;  // uploaded files present here that the account no longer lists
    QStringList cloudUrls;         // web addresses among the missing ones, not in an unsupported format
    QList<VekFontRef> downloadable;
    QStringList undownloadableNames;
    QStringList unsupportedNames;
    QStringList unavailableNames;  // one per text item

    int count() const { return int(missing.size()); }
    bool isEmpty() const { return missing.isEmpty(); }
    // The first line, then "label names" lines for fonts that cannot be downloaded, fonts the account
    // no longer lists and unsupported files (names joined with "、"), each only when it has names.
    QString message(const QString& firstLine, const QString& cannotDownloadLabel,
                    const QString& unsupportedLabel) const;
};

namespace FontMissingResolver {
inline constexpr int kInspectionTimeoutMs = 3000;
// The inspection, or "unreadable" when it fails or takes longer than the limit.
QCoro::Task<FontFileInspection> inspectWithin(QString path, int limitMs = kInspectionTimeoutMs);
// Inspects every font file the items' texts name (all at once) and sorts the findings together with
// the missing download addresses and the missing uploaded-font references of the preparation.
// Failures of the local database or the font store's existence test are thrown.
QCoro::Task<FontMissingReport> resolve(QList<DrawAttributeItem> items, QSet<QString> missingUrls,
                                       QList<VekFontRef> missingRefs);
}  // namespace FontMissingResolver

namespace FontCloudDedup {
// The address's last path segment without query and fragment.
QString fontUrlBasename(const QString& url);
}  // namespace FontCloudDedup

// One run of font downloads behind the download dialog: the fonts (key and display name, in the
// order given), a progress per key, the keys that succeeded, whether a task runs, the last run's
// error and the cancel token handed to the downloads. Succeeded keys and progress survive a new
// run, so a retry continues where the last run stopped.
class FontDownloadController : public QObject {
    Q_OBJECT
  public:
    static inline const QString kFailText = QStringLiteral("Font download failed, please check your network and retry");
    using Task = std::function<QCoro::Task<void>(FontDownloadController&)>;

    explicit FontDownloadController(QList<std::pair<QString, QString>> fonts, QObject* parent = nullptr);

    const QList<std::pair<QString, QString>>& fonts() const { return fonts_; }
    // The display name of the key; "" when it has none.
    QString displayName(const QString& key) const;
    // The keys with a progress, in the order they got one (every font first).
    const QStringList& progressKeys() const { return progressKeys_; }
    double progress(const QString& key) const { return progress_.value(key); }
    const QSet<QString>& succeeded() const { return succeeded_; }
    bool allSucceeded() const { return succeeded_.size() >= fonts_.size(); }
    bool isRunning() const { return running_; }
    const QString& error() const { return error_; }
    QPointer<CancelToken> cancelToken() const { return cancelToken_; }

    // Runs the task with a fresh cancel token and no error; a thrown failure's text becomes the
    // error. When the run ends without error and every font succeeded, the all-done callback runs.
    QCoro::Task<void> run(Task task);
    // Runs the last task again; nothing before the first run or while one runs.
    void retry();
    // Stores the fraction clamped to [0, 1] (a key outside the fonts gets a row too).
    void setProgress(const QString& key, double fraction);
    // The key finished: succeeded, progress 1.
    void complete(const QString& key);
    void fail();
    void notify() { emit changed(); }

    std::function<void()> onAllDone;

  signals:
    void changed();

  private:
    QList<std::pair<QString, QString>> fonts_;
    QStringList progressKeys_;
    QHash<QString, double> progress_;
    QSet<QString> succeeded_;
    bool running_ = false;
    QString error_;
    QPointer<CancelToken> cancelToken_;
    Task task_;
};

// The dialog body: per progress entry the font's name and a thin bar; after a failed run the fixed
// failure text with "Cancel" and "Try Again".
class FontDownloadProgressDialog : public QWidget {
    Q_OBJECT
  public:
    FontDownloadProgressDialog(FontDownloadController* controller, std::function<void()> onCancel,
                               QWidget* parent = nullptr);

  private:
    void refresh();

    QPointer<FontDownloadController> controller_;
    QVBoxLayout* rows_ = nullptr;
    QMap<QString, QProgressBar*> bars_;
    QWidget* failure_ = nullptr;
    QWidget* retry_ = nullptr;
};

}  // namespace qp
