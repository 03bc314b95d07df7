// The entry of spreadsheet parsing: sources, the shared result cache, one parse per key at a time,
// and the readers tried for each kind of content.
#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <memory>
#include <vector>

#include "excel_core/parse/excel_format_detector.h"
#include "excel_core/parse/excel_parse_strategy.h"
#include "fluxon_component/async/completer.h"

namespace qp {

class ExcelParseFacade {
  public:
    static constexpr int kCacheSize = 8;

    // The sheets of the source, from the cache, from a parse of the same key already running, or
    // from a new parse. A missing file fails with ExcelFileNotFoundException, anything else with
    // ExcelParseException. A reader that finds the content beyond the bounds of a read
    // (ExcelGridLimitError) ends the attempts. A cached list is shared: callers must not change it.
    QCoro::Task<ExcelSheetList> parse(std::shared_ptr<const ExcelSource> source);

    // The readers of a kind, in the order they are tried.
    static std::vector<std::unique_ptr<ExcelParseStrategy>> strategiesFor(ExcelContentKind kind);

    // The keys in the cache, oldest first.
    QStringList cachedKeys() const;
    bool isParsing(const QString& key) const { return inflight_.contains(key); }
    // Tests and benchmarks: forget every cached result (running parses go on).
    void clearCache() { resultCache_.clear(); }

  private:
    QCoro::Task<ExcelSheetList> doParse(std::shared_ptr<const ExcelSource> source, QString key);

    QHash<QString, Completer<ExcelSheetList>> inflight_;
    QList<QPair<QString, ExcelSheetList>> resultCache_;
};

class ExcelParser {
  public:
    static ExcelParser& instance();

    QCoro::Task<ExcelSheetList> parseAllSheets(const QString& filePath);
    // The name only serves to recognise a CSV file by its ".csv" ending.
    QCoro::Task<ExcelSheetList> parseAllSheetsFromBytes(const QByteArray& bytes, const QString& name);

    ExcelParseFacade& facade() { return facade_; }

  private:
    ExcelParser() = default;
    ExcelParseFacade facade_;
};

}  // namespace qp
