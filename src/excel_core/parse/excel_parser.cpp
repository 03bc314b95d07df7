/*
 * Detects what a source holds, tries the readers for that kind in turn and returns the first
 * result with a data row. Calls go through the one ExcelParser to the facade's parse, which lets
 * callers with the same key wait for a run already under way, and then to doParse, which looks in
 * the result cache before reading. The cache and the table of running parses are used without a
 * lock, so calls must not overlap on different threads.
 */
#include "excel_core/parse/excel_parser.h"

#include "excel_core/readers/html_table_strategy.h"
#include "excel_core/readers/spreadsheet_xml_strategy.h"
#include "excel_core/readers/table_parser_strategy.h"
#include "excel_core/readers/xls_parser_strategy.h"
#include "excel_core/readers/xlsx_zip_strategy.h"
#include "fluxon_component/extensions/exception_text.h"

namespace qp {

namespace {

bool hasDataRow(const ExcelSheetList& sheets) {
    for (const ExcelSheetInfo& sheet : sheets) {
        if (!sheet.data.isEmpty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The order matters: doParse takes the first reader that finds data, so a later one serves only as
// a fallback.
std::vector<std::unique_ptr<ExcelParseStrategy>> ExcelParseFacade::strategiesFor(ExcelContentKind kind) {
    std::vector<std::unique_ptr<ExcelParseStrategy>> readers;
    switch (kind) {
        case ExcelContentKind::zip:
            readers.push_back(std::make_unique<TableParserStrategy>());
            readers.push_back(std::make_unique<XlsxZipStrategy>());
            break;
        case ExcelContentKind::ole2:
            readers.push_back(std::make_unique<XlsParserStrategy>());
            break;
        case ExcelContentKind::html:
            readers.push_back(std::make_unique<HtmlTableStrategy>());
            break;
        case ExcelContentKind::spreadsheetXml:
            readers.push_back(std::make_unique<SpreadsheetXmlStrategy>());
            break;
        case ExcelContentKind::text:
            readers.push_back(std::make_unique<TableParserStrategy>());
            break;
    }
    return readers;
}

QStringList ExcelParseFacade::cachedKeys() const {
    QStringList keys;
    for (const auto& entry : resultCache_) {
        keys.append(entry.first);
    }
    return keys;
}

QCoro::Task<ExcelSheetList> ExcelParseFacade::parse(std::shared_ptr<const ExcelSource> source) {
    const QString key = source->cacheKey();
    if (const auto running = inflight_.constFind(key); running != inflight_.constEnd()) {
        // The future is taken before suspending; the first caller removes this entry while others
        // wait, so the iterator must not be used afterwards.
        QCoro::Task<ExcelSheetList> waiting = running->future();
        co_return co_await std::move(waiting);
    }
    Completer<ExcelSheetList> outcome;
    // Entered before the first suspension, so that a call arriving during the parse finds it.
    inflight_.insert(key, outcome);
    std::exception_ptr error;
    ExcelSheetList sheets;
    try {
        QCoro::Task<ExcelSheetList> work = doParse(source, key);
        sheets = co_await std::move(work);
    } catch (...) {
        // Held back until the entry is removed and the waiting callers have been given the same
        // error.
        error = std::current_exception();
    }
    // Removed on success and failure alike, or later calls would keep getting this outcome. A new
    // call after a failure parses again, as only successes are cached.
    inflight_.remove(key);
    if (error) {
        outcome.completeError(error);
        std::rethrow_exception(error);
    }
    outcome.complete(sheets);
    co_return sheets;
}

// Source and key are taken by value so that they live in the coroutine across its suspensions.
QCoro::Task<ExcelSheetList> ExcelParseFacade::doParse(std::shared_ptr<const ExcelSource> source, QString key) {
    // A hit does not move its entry, so the oldest result is dropped first, however often it is
    // used.
    for (const auto& entry : std::as_const(resultCache_)) {
        if (entry.first == key) {
            co_return ExcelSheetList(entry.second);
        }
    }
    // These bytes serve only to detect the kind. An error while reading them leaves as it is, not
    // as an ExcelParseException.
    QCoro::Task<QByteArray> reading = source->readBytes();
    const QByteArray bytes = co_await std::move(reading);
    const ExcelContentKind kind = ExcelFormatDetector::detect(bytes);

    QStringList messages;
    for (const auto& reader : strategiesFor(kind)) {
        try {
            QCoro::Task<ExcelSheetList> parsing = reader->parseAllSheets(*source);
            ExcelSheetList sheets = co_await std::move(parsing);
            if (hasDataRow(sheets)) {
                resultCache_.append({key, sheets});
                while (resultCache_.size() > kCacheSize) {
                    resultCache_.removeFirst();
                }
                co_return sheets;
            }
            messages.append(reader->name() + QStringLiteral(": 解析成功但无有效数据"));
        } catch (const ExcelGridLimitError& e) {
            // Beyond the bounds of one read: the next reader of the same content would be too.
            messages.append(reader->name() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            break;
        } catch (...) {
            // Any other error is only noted, and the next reader gets its turn.
            messages.append(reader->name() + QStringLiteral(": ") + exceptionText(std::current_exception()));
        }
    }
    const QString head = QStringLiteral("无法解析 Excel 文件");
    // Each reader that returns no result leaves a message, so an empty list means none was tried.
    if (messages.isEmpty()) {
        throw ExcelParseException(head + QStringLiteral("（格式不支持）"));
    }
    throw ExcelParseException(head + QStringLiteral("（") + messages.join(QStringLiteral("；")) + QStringLiteral("）"));
}

ExcelParser& ExcelParser::instance() {
    // Made on the first call and shared, so both entry points use the same cache and running
    // parses.
    static ExcelParser parser;
    return parser;
}

QCoro::Task<ExcelSheetList> ExcelParser::parseAllSheets(const QString& filePath) {
    // This is no coroutine: the source is built from the reference argument before the task is
    // returned.
    return facade_.parse(std::make_shared<ExcelPathSource>(filePath));
}

QCoro::Task<ExcelSheetList> ExcelParser::parseAllSheetsFromBytes(const QByteArray& bytes, const QString& name) {
    return facade_.parse(std::make_shared<ExcelBytesSource>(bytes, name));
}

}  // namespace qp
