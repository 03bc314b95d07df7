// The font picker that opens from the "Font" field: "Recently", the user's uploaded fonts (where that
// feature is shown) and the server's font types as side tabs, each a list of font rows that download
// their file with a progress ring when needed and report the chosen row.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/core/database/font_name_item_data.h"
#include "quillet_pro_pc/panels/item_info_base_side.h"
#include "quillet_pro_pc/services/fonts/font_catalogue_services.h"
#include "quillet_pro_pc/services/fonts/font_file_store.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qp {

class SideTabView;
class RefreshableAsyncView;

// A ring that shows a fraction, or turns while the fraction is unknown.
class FontProgressRing : public QWidget {
    Q_OBJECT
  public:
    explicit FontProgressRing(QWidget* parent = nullptr);
    void setProgress(std::optional<double> progress);
    std::optional<double> progress() const { return progress_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    std::optional<double> progress_;
    int angle_ = 0;
    int timer_ = 0;
};

// How a font row is shown beyond its data.
struct FontRowOptions {
    // A user-uploaded font: its name drawn in its own face once the file is here, and the state of
    // the stored file (unsupported or damaged files show an error mark).
    bool uploaded = false;
    // The management dialog's row: the trailing view (its tick) and a font icon lead the row.
    bool management = false;
    QWidget* trailing = nullptr;
};

// One font row: its label, whether its file is present, the download with a ring.
class FontNameItemWidget : public PressableWidget {
    Q_OBJECT
  public:
    using DownloadedCheck = std::function<QCoro::Task<bool>()>;
    using Downloader = std::function<QCoro::Task<bool>(std::function<void(double)> onProgress)>;

    FontNameItemWidget(FontNameItemData row, bool selected, std::function<void()> onChosen, Downloader downloader,
                       DownloadedCheck downloadedCheck = {}, FontRowOptions options = {}, QWidget* parent = nullptr);
    // The row with the font store's presence test and download: the uploaded-font store's for an
    // uploaded font (`options.uploaded` is set from the row), the catalogue's otherwise.
    static FontNameItemWidget* forRow(const FontNameItemData& row, bool selected, std::function<void()> onChosen,
                                      FontRowOptions options = {});

    const FontNameItemData& row() const { return row_; }
    bool selected() const { return selected_; }
    std::optional<bool> downloaded() const { return downloaded_; }
    bool isDownloading() const { return downloading_; }
    std::optional<double> progress() const { return progress_; }

    // The indicator shown now: "ring", "unsupported", "invalidContent", "selected", "download" or ""
    // (nothing).
    QString indicator() const;
    bool isUploaded() const { return options_.uploaded; }
    // What the row shows as its label: the name text, or the preview picture's address.
    QString labelText() const;
    QWidget* labelView() const { return label_; }

    // The row chosen (a click, Return or Space).
    void press() override { (void)onItemPressed(); }
    void onDownloadProgress(double value);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QCoro::Task<bool> checkDownloaded();
    QCoro::Task<void> updateDownloadState();
    QCoro::Task<void> onItemPressed();
    void refreshIndicator();
    void applyOwnFace();

    FontNameItemData row_;
    FontRowOptions options_;
    std::optional<FontFileProbeState> probe_;
    bool selected_;
    std::function<void()> onChosen_;
    Downloader downloader_;
    DownloadedCheck downloadedCheck_;
    std::optional<bool> downloaded_;
    bool downloading_ = false;
    std::optional<double> progress_;
    quint64 generation_ = 0;
    QWidget* label_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    QWidget* indicator_ = nullptr;
    QString indicatorKind_;
};

// The rows of one tab; loads again on every font change notice.
class FontListTab : public QWidget {
    Q_OBJECT
  public:
    FontListTab(FontNamePageConfig page, std::function<void(const FontNameItemData&)> onSelected,
                std::optional<QString> currentPath, QWidget* parent = nullptr);
    int reloadCount() const { return reload_; }
    RefreshableAsyncView* loader() const { return loader_; }
    QList<FontNameItemWidget*> rows() const;

  private:
    void rebuild();
    QWidget* buildRows(const std::vector<FontNameItemData>& rows);

    FontNamePageConfig page_;
    std::function<void(const FontNameItemData&)> onSelected_;
    std::optional<QString> currentPath_;
    int reload_ = 0;
    QVBoxLayout* layout_ = nullptr;
    RefreshableAsyncView* loader_ = nullptr;
};

class FontSelectorDropdown : public QWidget {
    Q_OBJECT
  public:
    // `tabID`: the label tab whose selected text items the chosen font goes to (the upload page marks
    // the font they name).
    FontSelectorDropdown(std::function<void(const FontNameItemData&)> onSelected, std::optional<QString> currentPath,
                         QString tabID = {}, QWidget* parent = nullptr);
    RefreshableAsyncView* loader() const { return loader_; }
    SideTabView* tabs() const;

    // The pages of a loaded type list: "Recently", the upload page unless hidden, then the types.
    static QList<FontNamePageConfig> pagesOf(const std::vector<FontNamePageConfig>& types);

  private:
    std::function<void(const FontNameItemData&)> onSelected_;
    std::optional<QString> currentPath_;
    QString tabID_;
    RefreshableAsyncView* loader_ = nullptr;
};

}  // namespace qp
