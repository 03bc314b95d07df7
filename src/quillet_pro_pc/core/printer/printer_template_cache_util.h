// The printer model templates the server delivered, kept as files so that they are known at the
// next start without a network, and the picture cache of the models those templates name.
//
// The folder holds one file per template, named by its customer name followed by ".conf", holding
// the template's JSON object on one line (UTF-8). Loading never fails: a file that cannot be read
// as a template is logged and deleted; an empty file is left alone.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "data_bridge/cache/custom_cache_manager.h"
#include "norvo_printer/printer_info_template/base_printer_info_template.h"

namespace qp {

class PrinterTemplateCacheUtil {
  public:
    // The instance over FilePaths::printerTemplateFolderPath(), made on first use; it creates the
    // folder when it is missing.
    static PrinterTemplateCacheUtil& instance();
    // Forgets the instance; the next use makes one over `folder` (the configured folder when empty).
    static void resetInstance(const QString& folder = {});

    explicit PrinterTemplateCacheUtil(QString folder);

    // Replaces the whole cache with the templates (a later template with the same customer name
    // replaces the earlier file) and starts fetching their pictures. Deleting or writing errors
    // reach the caller (std::runtime_error); what was written before a failure stays.
    QCoro::Task<void> saveTemplatesCache(std::vector<BasePrinterInfoTemplate> templates);
    // Every template that could be read from the folder, in listing order.
    QCoro::Task<std::vector<BasePrinterInfoTemplate>> getAllTemplateCache();
    // The regular files of the folder (not recursive), as absolute paths.
    QCoro::Task<QStringList> getAllLocalFiles();
    // Asks the picture cache for the picture of every template that names one, without waiting.
    static void saveTemplatesImgCache(const std::vector<BasePrinterInfoTemplate>& templates);

    // The template held by a cache file's content; none for an empty text. Raises when the text is
    // not a JSON object of a template (or is too large or too deeply nested to be one).
    static std::optional<BasePrinterInfoTemplate> readTemplateFile(const QByteArray& content);
    // The file a template is written to: the customer name with ".conf" in the folder. Raises for
    // a name holding "/" or NUL, or one whose file would lie outside the folder.
    QString cacheFilePath(const QString& customerName) const;

    const QString& folder() const { return folder_; }

    // Largest cache file read; a template's JSON is a few kilobytes.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

  private:
    QString folder_;
};

// The image-file cache of the printer model pictures: its own folder and index
// ("PrinterIconCacheManager"), stale after 7 days, at most 1000 files, 10 downloads at once, and
// only http and https addresses.
class PrinterIconCacheManager {
  public:
    static FileCacheConfig config();
    static CustomCacheManager& printerIconCacheManager();
    // A fresh cache (tests): in `folder` with `downloader` when given.
    static void resetInstance(const QString& folder = {}, CustomCacheManager::Downloader downloader = {});
};

}  // namespace qp
