// The PDF workspace of the image page: the list of imported PDF files (newest first) with its
// ticks, the pages of the opened files as items, the automatic white-border trim and turn, and the
// label-sheet layout the pages are cut by.
//
//     auto state = PdfSessionManager::instance().create(PdfStateConfig::make(settings));
//     co_await state->prepareEditSessionForPdfFiles({0, 2}, password);   // pages of two listed files
//     state->setFnskuType(FnskuType::fnsku_21_up_labels_63_5_x_38_1_mm_on_A4);   // cut into labels
//
// UI thread only; rendering runs in the PDF helper, dithering and cutting on workers.
#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "fluxon_component/async/async_mutex.h"
#include "norvo_picture/dithers/pdf_utils.h"
#include "quillet_pro_pc/pages/image/pdf_page_item.h"
#include "quillet_pro_pc/pages/image/picture_image_state.h"

namespace qp {

struct PdfStateConfig {
    ImageConfig image;
    PdfDitherSettings initialSettings;
    // PDF workspace, 30 items, the given settings.
    static PdfStateConfig make(PdfDitherSettings settings);
};

class PdfState : public ImageState {
    Q_OBJECT
  public:
    // The positions that may be added, of the candidates 0 .. n - 1.
    using LimitCallback = std::function<QCoro::Task<QList<int>>(QList<int> positions)>;
    using AddedCallback = std::function<void()>;
    // The password to try for the file; none gives up the opening.
    using PasswordCallback = std::function<QCoro::Task<std::optional<QString>>(PdfFile file)>;
    using FileCallback = std::function<void(const PdfFile&)>;

    explicit PdfState(PdfStateConfig config);
    ~PdfState() override;

    void onInit();
    const PdfStateConfig& pdfConfig() const { return pdfConfig_; }
    // The settings the pages are dithered with now.
    PdfDitherSettings pdfSettings() const;

    // ---- observable values
    Observable<QList<PdfFile>>& pdfFiles() { return pdfFiles_; }
    const QList<PdfFile>& pdfFileList() const { return pdfFiles_.value(); }
    Observable<QList<int>>& selectedIndexesObservable() { return selectedIndexes_; }
    Observable<bool>& isAiCrop() { return isAiCrop_; }
    Observable<std::optional<RotateOptions>>& rotateOptions() { return rotateOptions_; }
    Observable<std::optional<FnskuType>>& fnskuTypeObservable() { return fnskuType_; }

    // ---- page items
    PDFImageContentItem pdfItemAt(int index) const;
    QList<PDFImageContentItem> pdfItems() const;
    QList<PDFImageContentItem> originalImageItems() const { return originalImageItems_; }
    void setPdfItemAt(int index, PDFImageContentItem page);
    void appendPdfItem(PDFImageContentItem page);
    // Clears the list, then adds the pages.
    void setPdfItems(const QList<PDFImageContentItem>& pages);

    // ---- automatic tools
    bool isAiCropValue() const { return isAiCrop_.value(); }
    // No items: nothing; else the trim switched, every page rebuilt.
    QCoro::Task<void> toggleAiCrop();
    void applyOnlyAiCrop(bool value) { isAiCrop_.setValue(value); }
    std::optional<RotateOptions> rotateOptionsValue() const { return rotateOptions_.value(); }
    bool isRotateRight() const { return rotateOptions_.value() == RotateOptions::clockwise90; }
    bool isRotateLeft() const { return rotateOptions_.value() == RotateOptions::counterClockwise90; }
    // No items: nothing; the direction already set switches turning off, the other replaces it.
    void toggleAiRotateRight() { toggleAiRotate(RotateOptions::clockwise90); }
    void toggleAiRotateLeft() { toggleAiRotate(RotateOptions::counterClockwise90); }
    std::optional<RotateOptions> nRotateOptions(RotateOptions option) const;
    void applyRotateOptionsValue(std::optional<RotateOptions> option) { rotateOptions_.setValue(option); }

    // ---- label-sheet layout
    std::optional<FnskuType> fnskuTypeValue() const { return fnskuType_.value(); }
    bool hasFnskuType() const { return fnskuType_.value().has_value(); }
    // Stamps every item; another layout cuts the pages (not awaited), none restores them.
    void setFnskuType(std::optional<FnskuType> layout);
    // The same, for callers that wait for the cut.
    QCoro::Task<void> setFnskuTypeAsync(std::optional<FnskuType> layout);
    QCoro::Task<void> updateFnskuSettingsWithLoading();
    // Cuts every item by the layout; the pages are kept to be restored.
    QCoro::Task<void> updateFnskuSettings();

    // ---- image page hooks
    QCoro::Task<void> rebuildItemAtSafe(int index, int generation) override;
    QCoro::Task<std::optional<PictureContentItem>> applyCropAndDitherToItem(NpFileImage image, int index,
                                                                            PictureContentItem item) override;
    QCoro::Task<void> cropBatch(CropResult result) override;

    // ---- files and ticks
    int fileCount() const { return static_cast<int>(pdfFiles_.value().size()); }
    bool isValidPdfIndex(int position) const { return position >= 0 && position < fileCount(); }
    // A file of a new path goes to the front (the ticks move with their files); a known path: nothing.
    // Whether the file was added.
    bool addOrGetPdfFile(const PdfFile& file);
    bool isSelected(int position) const { return selectedIndexes_.value().contains(position); }
    void toggleSelect(int position);
    void selectAll();
    void clearSelection() { selectedIndexes_.setValue({}); }
    QList<int> selectedIndexes() const { return selectedIndexes_.value(); }
    int selectedCount() const { return static_cast<int>(selectedIndexes_.value().size()); }
    bool hasSelectedFiles() const { return selectedCount() > 0; }
    bool isAllSelectedFile() const { return fileCount() > 0 && selectedCount() == fileCount(); }
    void removePdfFile(int position, const FileCallback& callback);
    // Highest position first; the callback gets the removed files in that order.
    void removeSelectedFiles(const std::function<void(const QList<PdfFile>&)>& callback);
    void renamePdfFile(int position, const QString& displayName);
    std::optional<QString> lastPickDirectory() const { return lastPickDirectory_; }
    void setLastPickDirectory(QString folder) { lastPickDirectory_ = std::move(folder); }

    // ---- importing and opening
    // The registration of chosen files: the limit asked, new paths listed (added runs for each),
    // then the pages of every chosen file opened in the chosen order.
    QCoro::Task<void> registerPdfFiles(QList<PdfFile> candidates, LimitCallback limit, AddedCallback added,
                                       PasswordCallback password);
    // Dropped paths: missing files and names not ending in ".pdf" (any case) are skipped.
    QCoro::Task<void> addPdfFilesByPaths(QStringList paths, LimitCallback limit, AddedCallback added,
                                         PasswordCallback password);
    // Renders the files at those positions in order and adds their pages as they arrive (the first
    // one dithered); a missing file is reported through `onPdfFileRemoved` and stays listed; a file
    // that cannot be opened or rendered whole gets its error toast, adds no page, and the others go
    // on. Files all named for one sheet layout are cut by it once all pages are in. A close ends it.
    // Asked for again while a session of the same opening is under way, it adds nothing.
    QCoro::Task<void> prepareEditSessionForPdfFiles(QList<int> positions, PasswordCallback password,
                                                    FileCallback onPdfFileRemoved = {});

    // ---- lifecycle
    // Tools back to their configured values, no layout (the items stay).
    void resetPdfState();
    // The side panel's restore: the uncut pages back first, then the tools and the items' edits.
    void restorePdfState();
    // The close menu: every item removed, the tools reset, the document released; files and ticks stay.
    void close() override;

  private:
    void toggleAiRotate(RotateOptions option);
    void applyAiCrop(bool value);
    void applyRotateOptions(std::optional<RotateOptions> option);
    void restoreOriginalImageItems();
    void rebuildSelectedIndexesAfterRemove(int position);
    // The file's pages, handed to `sink` one by one as they are rendered.
    QCoro::Task<void> renderPdfFileWithPassword(PdfFile file, PasswordCallback password, PdfPageSink sink);
    // Counts cuts, restores and closes: a cut whose count is outdated installs nothing.
    int cutRun_ = 0;
    // Counts closes: a session of pages that began before the last close adds nothing more.
    int openRun_ = 0;
    // One session of pages at a time.
    AsyncMutex sessionTurn_;
    // The opening (openRun_) of the newest session under way or waiting its turn; -1 when none.
    int sessionOpening_ = -1;

    PdfStateConfig pdfConfig_;
    Observable<QList<PdfFile>> pdfFiles_;
    Observable<QList<int>> selectedIndexes_;
    std::optional<QString> lastPickDirectory_;
    std::shared_ptr<PdfUtils> pdfUtils_;
    Observable<bool> isAiCrop_{true};
    Observable<std::optional<RotateOptions>> rotateOptions_;
    Observable<std::optional<FnskuType>> fnskuType_;
    QList<PDFImageContentItem> originalImageItems_;
    // The PDF part of every item by id (the picture part lives in the image page's list).
    QHash<QString, PDFImageContentItem> pages_;
};

// The one PDF workspace ("__pdf_default__") and the label-size rows it offers.
class PdfSessionManager : public SessionControllerRegistry<PdfState, PdfStateConfig>, public ImageSessionRows {
  public:
    PdfSessionManager();
    static PdfSessionManager& instance();
    static void resetInstance();
};

}  // namespace qp
