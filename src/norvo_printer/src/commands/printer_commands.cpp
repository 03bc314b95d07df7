/*
 * Turns calls on a session into command bytes for one printer and sorts what comes back into
 * replies and unsolicited reports. A query takes its command and response helper from the current
 * language, passes through exchange, and resumes when the read listener completes m_pendingReply;
 * pieces recognised as notifications go to broadcast streams instead. The language is derived from
 * the model's template, which a successful type query may replace mid-session, so it is looked up
 * again rather than stored. create must run first, because the timers and the listener need a
 * session already owned by a shared_ptr. Coroutines hold such an owner for as long as they run,
 * while timer and listener callbacks hold only weak references.
 */
#include "norvo_printer/src/commands/printer_commands.h"

#include <algorithm>

#include "fluxon_component/async/event_loop_post.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/isa/ipp_isa.h"
#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/uint8_list_ext.h"
#include "norvo_printer/isa/vxlink.h"
#include "norvo_printer/models/device_isa_operator.h"

namespace qp {

namespace {

QString hex(QByteArrayView bytes) { return Uint8ListExt::toHexString(bytes); }

QString numberList(QByteArrayView bytes) { return Uint8ListExt::toNumberListString(bytes); }

// Log text of a state list: with display set it uses the readable texts, otherwise the names
// prefixed with "PrinterState.". Two states give "[a, b]" and an empty list gives "[]". The text
// is read with an explicit length, so it needs no terminating null.
QString statesText(const PrinterStateList& states, bool display) {
    QStringList parts;
    for (PrinterState s : states) {
        const auto name = display ? printerStateText(s) : printerStateName(s);
        const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        parts << (display ? text : QStringLiteral("PrinterState.") + text);
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

// --- construction -----------------------------------------------------------------------------

PrinterCommands::PrinterCommands(BaseConnector* connector, PrinterDeviceModelPtr model, bool autoGetPrinterType)
    : m_connector(connector), m_model(std::move(model)), m_autoGetPrinterType(autoGetPrinterType) {
    // Checked once here so that printerTemplate can dereference the template without testing it
    // again. A template whose languages are all unknown passes this check and fails later, in isa.
    if (!m_model || !m_model->printerInfoTemplate) throw NorvoPrinterError("unsupported printer");
}

std::shared_ptr<PrinterCommands> PrinterCommands::create(BaseConnector* connector, PrinterDeviceModelPtr model,
                                                         bool autoGetPrinterType) {
    // Construction and connecting are separate steps because weak_from_this gives an empty pointer
    // until a shared_ptr owns the object; callbacks set up in the constructor would never reach
    // the session. If onConnect throws, the session is destroyed and the caller gets the
    // exception.
    std::shared_ptr<PrinterCommands> session(new PrinterCommands(connector, std::move(model), autoGetPrinterType));
    session->onConnect();
    return session;
}

PrinterCommands::~PrinterCommands() {
    // The timers are destroyed with their unique_ptrs, but the subscription is cancelled
    // explicitly. It is absent when onConnect threw before the listener was set up.
    if (m_readSubscription) m_readSubscription->cancel();
}

void PrinterCommands::onConnect() {
    // Comes first because isa throws for a template without a known language, which ends the
    // connect step before a listener or timer exists.
    isa()->reset();
    initReadListener();
    if (!isVxlinkPrinter() && m_autoGetPrinterType) listenPrinterType();
}

// The reference belongs to the template current at this moment. handlePrinterType can swap the
// template while a coroutine is suspended, so fetch it again after a co_await.
const BasePrinterInfoTemplate& PrinterCommands::printerTemplate() const { return *m_model->printerInfoTemplate; }

// Order in the template decides: {unknown, KPL, VXLINK} gives KPL. An empty list, or one with
// nothing but unknown entries, gives unknown.
DeviceISA PrinterCommands::deviceIsa() const {
    for (DeviceISA i : printerTemplate().isas)
        if (i != DeviceISA::unknown) return i;
    return DeviceISA::unknown;
}

std::shared_ptr<BaseISA> PrinterCommands::isa() const {
    auto language = DeviceISAOperator::isaOperator(deviceIsa());
    if (!language) throw NorvoPrinterError("unsupported printer");
    return language;
}

// Searches the whole list, unlike deviceIsa, which stops at the first known entry. For {KPL,
// VXLINK} this is true although deviceIsa gives KPL, so the two tests are not interchangeable.
bool PrinterCommands::isVxlinkPrinter() const {
    const auto& isas = printerTemplate().isas;
    return std::find(isas.begin(), isas.end(), DeviceISA::VXLINK) != isas.end() ||
           std::find(isas.begin(), isas.end(), DeviceISA::VXLINK_A4) != isas.end();
}

bool PrinterCommands::isOrbanColorfulPrinter() const {
    const auto& isas = printerTemplate().isas;
    return std::find(isas.begin(), isas.end(), DeviceISA::COLORPRINT) != isas.end();
}

// --- writes and exchanges -------------------------------------------------------------------

QCoro::Task<void> PrinterCommands::writeThrough(BaseConnector* connector, QByteArray bytes) {
    Completer<void> ended;
    Stream<double> progress = connector->writeToDevice(std::move(bytes));
    StreamSubscription sub = progress.listen([](const double&) {},
                                             [ended](std::exception_ptr error) mutable {
                                                 // A stream can report an error and then its end; the
                                                 // isCompleted tests let only the first of them
                                                 // settle the completer.
                                                 if (!ended.isCompleted()) ended.completeError(error);
                                             },
                                             [ended]() mutable {
                                                 if (!ended.isCompleted()) ended.complete();
                                             });
    try {
        co_await ended.future();
    } catch (...) {
        // The subscription is cancelled on the failure path too, then the write error goes on
        // unchanged to the caller.
        sub.cancel();
        throw;
    }
    sub.cancel();
}

QCoro::Task<void> PrinterCommands::writeAndFlush(QByteArray bytes) {
    auto keep = shared_from_this();
    // Held until the connector's stream has ended, so the bytes of two commands cannot interleave.
    // Code that already holds this lock must not call writeAndFlush, as it would wait for itself.
    auto guard = co_await m_writeLock.scopedLock();
    NPLogger::debug([&] { return QStringLiteral("开始发送数据： ") + hex(bytes) + QLatin1Char(' '); });
    auto write = writeThrough(m_connector, bytes);
    co_await write;
    NPLogger::debug([&] { return QStringLiteral("结束发送数据: ") + numberList(bytes) + QLatin1Char(' '); });
}

QCoro::Task<QByteArray> PrinterCommands::exchange(QByteArray bytes, std::chrono::milliseconds limit,
                                                  std::function<void()> afterWrite) {
    auto keep = shared_from_this();
    // Only one exchange may wait at a time, since there is a single m_pendingReply and replies are
    // not matched to requests by content. Locks are taken in the order request, then write; taking
    // them the other way round elsewhere could deadlock.
    auto guard = co_await m_requestLock.scopedLock();
    // Made before anything is written, so a reply that arrives during the write is caught.
    Completer<QByteArray> pending;
    // Both variables refer to the same completion, so parseReadData completing the member wakes
    // the wait on the local one.
    m_pendingReply = pending;
    // The limit covers the wait for the write lock as well as the write, and starts anew for the
    // reply. With the default of 5000 ms an exchange can take about 10 s, not counting the time
    // spent queuing for the request lock.
    auto write = withTimeout(writeAndFlush(std::move(bytes)), limit);
    co_await write;
    // Runs between the write and the wait, with the request lock still held, so it must not start
    // another exchange and wait for it.
    if (afterWrite) afterWrite();
    auto wait = withTimeout(pending.future(), limit);
    QByteArray reply = co_await wait;
    co_return reply;
}

// Takes no request lock, so it can be sent while an exchange is waiting for its reply. Use it for
// commands whose answer nobody awaits: if the printer does answer, that piece could complete the
// exchange in progress.
QCoro::Task<void> PrinterCommands::writeDataWithoutResponse(QByteArray bytes) {
    auto keep = shared_from_this();
    auto write = withTimeout(writeAndFlush(std::move(bytes)), kDefaultLimit);
    co_await write;
}

// Queries already under way are not aborted, which is why stateTick tests m_statePoll again before
// adding. The state notification, A4 progress and RFID streams stay open. A closed poll stream is
// not reopened, so later calls of getPrinterStateStream start no timer.
void PrinterCommands::cancelBackgroundTask() {
    if (m_stateTimer) m_stateTimer->stop();
    if (m_typeTimer) m_typeTimer->stop();
    m_statePoll.close();
    if (m_readSubscription) m_readSubscription->cancel();
    if (m_flushTimer) m_flushTimer->stop();
    m_taskResults.close();
}

// --- input side -------------------------------------------------------------------------------

void PrinterCommands::initReadListener() {
    std::weak_ptr<PrinterCommands> weak = weak_from_this();
    // The timer has to exist before the listener is attached, because cut uses it without a null
    // test on each chunk.
    m_flushTimer = std::make_unique<QTimer>();
    m_flushTimer->setSingleShot(true);
    QObject::connect(m_flushTimer.get(), &QTimer::timeout, [weak] {
        if (auto self = weak.lock()) self->flushHeldBytes();
    });
    m_readSubscription = m_connector->readFromDeviceStream().listen([weak](const QByteArray& chunk) {
        if (auto self = weak.lock()) self->onChunk(chunk);
    });
}

// Feeds a chunk to the cutter and returns the pieces that are complete; bytes that might begin a
// longer reply stay in the cutter for the next chunk or the flush timer.
std::vector<ReceivedDataSegment> PrinterCommands::cut(const QByteArray& chunk) {
    const DeviceISA language = deviceIsa();
    auto languageObject = isa();
    std::vector<ReceivedDataSegment> pieces;
    if (!m_cutter || m_cutterIsa != language) {
        // The template changed: bytes held for the old language go on as they are.
        if (m_cutter) pieces = m_cutter->flush();
        // The cutter is built from the response helpers of one language, so a change of language
        // needs a new one. The old cutter is flushed first, which keeps its pieces ahead of those
        // from the new chunk.
        m_cutter.emplace(languageObject->needEnsuredTypeResponseHelpers());
        m_cutterIsa = language;
    }
    for (auto& p : m_cutter->feed(chunk)) pieces.push_back(std::move(p));
    if (m_cutter->heldBytes().isEmpty())
        m_flushTimer->stop();
    else
        m_flushTimer->start(kSplitReplyFlush);
    return pieces;
}

void PrinterCommands::onChunk(const QByteArray& chunk) {
    NPLogger::trace([&] { return QStringLiteral("收到数据: ") + hex(chunk); });
    std::vector<ReceivedDataSegment> pieces;
    try {
        // A failure here, such as a template without a known language, is logged and the chunk
        // goes no further, so the exception does not reach the connector's stream.
        pieces = cut(chunk);
    } catch (const std::exception& e) {
        NPLogger::error(QStringLiteral("分割原始数据失败: ") + QString::fromUtf8(e.what()));
        return;
    }
    NPLogger::trace([&] {
        QStringList parts;
        for (const auto& p : pieces) parts << p.toString();
        return QStringLiteral("分割原始数据结果: [") + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    });
    for (const auto& p : pieces) parseReadData(p);
}

void PrinterCommands::flushHeldBytes() {
    // The cutter is made with the first chunk, so it can be absent here.
    if (!m_cutter) return;
    for (const auto& p : m_cutter->flush()) parseReadData(p);
}

// Routes one piece. Notifications are separated first so that an unsolicited report cannot be
// taken for the reply to a waiting query. Anything left, including a piece with no helper,
// completes the pending exchange.
void PrinterCommands::parseReadData(const ReceivedDataSegment& piece) {
    const auto& helper = piece.responseHelper;
    if (helper && helper->responseType() == PrinterResponseType::notify) {
        notifyDataHandler(piece);
        return;
    }
    // These answers are dropped, so they do not end an exchange that waits for something else.
    if (helper && helper->contentType() == PrinterResponseContentType::setPrintPageId) return;
    // The first piece wins: when a chunk yields two replies, the second finds the completer done
    // and is dropped. A piece is also dropped when no exchange has been made yet.
    if (m_pendingReply && !m_pendingReply->isCompleted()) m_pendingReply->complete(piece.data);
}

// Reached only from parseReadData, which has checked that responseHelper is set; the dereference
// relies on that. The same content type is parsed differently per language, so both decide which
// stream gets the result.
void PrinterCommands::notifyDataHandler(const ReceivedDataSegment& piece) {
    NPLogger::debug([&] { return QStringLiteral("收到机器主动上报的消息: ") + piece.toString(); });
    const CMDResponseHelper& helper = *piece.responseHelper;
    if (!helper.contentType()) return;
    const DeviceISA language = deviceIsa();
    switch (*helper.contentType()) {
        case PrinterResponseContentType::printProgress:
            if (language == DeviceISA::VXLINK_A4) {
                const auto report = helper.parseRawAs<VxlinkA4PrintProgress>(piece.data);
                if (!report) {
                    NPLogger::error(QStringLiteral("VxlinkA4打印进度上报，解析失败"));
                    return;
                }
                NPLogger::debug([&] {
                    return QStringLiteral("VxlinkA4打印进度上报，任务ID: ") + QString::number(report->taskId) +
                           QStringLiteral(", 进度类型: ") + VxlinkA4PrintProgressTypeExt::toString(report->type) +
                           QStringLiteral(", 是否错误: ") +
                           (VxlinkA4PrintProgressTypeExt::isError(report->type) ? QStringLiteral("true")
                                                                                : QStringLiteral("false"));
                });
                if (!m_a4Progress.isClosed()) m_a4Progress.add(*report);
            } else if (const auto result = helper.parseRawAs<PrintTaskResult>(piece.data)) {
                if (!m_taskResults.isClosed()) m_taskResults.add(*result);
                NPLogger::trace([&] {
                    const auto it = m_sendFinishedTimes.find(static_cast<int>(result->pageId));
                    const qint64 since = it == m_sendFinishedTimes.end() ? 0 : it->second.toMSecsSinceEpoch();
                    return QStringLiteral("打印任务： ") + QString::number(result->pageId) +
                           QStringLiteral(" 收到打印结束的通知  时间：") + nowText() + QStringLiteral(" 耗时：") +
                           QString::number(QDateTime::currentMSecsSinceEpoch() - since) + QStringLiteral(" ms \r\n");
                });
            }
            return;
        case PrinterResponseContentType::printerStatusReport:
            if (language == DeviceISA::VXLINK_A4) {
                const auto states = helper.parseRawAs<PrinterStateList>(piece.data);
                if (!states) {
                    NPLogger::error(QStringLiteral("VxlinkA4打印机状态上报，解析失败"));
                    return;
                }
                NPLogger::debug(
                    [&] { return QStringLiteral("VxlinkA4打印机状态上报，状态列表: ") + statesText(*states, true); });
                if (!states->empty()) m_stateNotify.add(*states);
            } else if (language == DeviceISA::KPL) {
                const auto event = helper.parseContentAs<KplReportEvent>(piece.data);
                NPLogger::debug([&] {
                    return QStringLiteral("收到机器主动上报的状态: ") +
                           (event ? statesText(event->states, false) : QStringLiteral("null"));
                });
                if (event && !event->states.empty()) m_stateNotify.add(event->states);
            }
            return;
        case PrinterResponseContentType::RFIDReport:
            if (language == DeviceISA::KPL) {
                const auto report = helper.parseContentAs<KplReportRFID>(piece.data);
                const QString text = report ? report->oriInfoString() : QString();
                const QString line = QStringLiteral("收到机器主动上报的RFID: ") + text;
                NPLogger::debug(line);
                qDebug().noquote() << line;
                // Listeners get an event even when the report does not parse; the text is then a
                // null QString.
                m_rfid.add(text);
            }
            return;
        default:
            return;
    }
}

// --- queries ----------------------------------------------------------------------------------

void PrinterCommands::listenPrinterType() {
    std::weak_ptr<PrinterCommands> weak = weak_from_this();
    m_typeTimer = std::make_unique<QTimer>();
    m_typeTimer->setInterval(m_typeQueryPeriod);
    QObject::connect(m_typeTimer.get(), &QTimer::timeout, [weak] {
        auto self = weak.lock();
        // A tick is skipped while the previous type query still waits.
        if (!self || self->m_typeQueryPending) return;
        self->typeTick();
    });
    m_typeTimer->start();
}

QCoro::Task<void> PrinterCommands::typeTick() {
    auto keep = shared_from_this();
    // Set before the first suspension, so the next timer tick already sees it. The timer drops the
    // returned task, and keep holds the session alive until the query ends.
    m_typeQueryPending = true;
    try {
        co_await getType();
    } catch (const std::exception& e) {
        // A failed query is only logged: the poll keeps running and the next free tick asks again.
        NPLogger::trace(QStringLiteral("机型查询失败，") + QString::fromUtf8(e.what()));
    }
    m_typeQueryPending = false;
}

QCoro::Task<std::optional<QString>> PrinterCommands::getType() {
    auto keep = shared_from_this();
    // These printers get none without anything being sent, and the stored type is left untouched.
    if (isOrbanColorfulPrinter() || isVxlinkPrinter()) co_return std::nullopt;
    auto language = isa();
    // The helper is copied into the parser, which runs only when the reply arrives.
    const CMDResponseHelper helper = language->printerTypeResponseHelper();
    auto query = writeDataWithResponse<std::optional<QString>>(
        language->getPrinterType_CMD(), [helper](const QByteArray& reply) {
            NPLogger::trace([&] { return QStringLiteral("机型: ") + numberList(reply); });
            return helper.parseContentAs<QString>(reply);
        });
    const std::optional<QString> text = co_await query;
    // Stored even when the reply gave no type, replacing an earlier value; handlePrinterType then
    // returns at its first test and the poll goes on.
    m_firmwareInfo.printerType = text;
    handlePrinterType();
    co_return text;
}

// Matches the reported type to a known template and switches the session to it. Since the language
// is looked up on use, the new template takes effect with the next command and the next received
// chunk.
void PrinterCommands::handlePrinterType() {
    if (!m_firmwareInfo.hasPrinterType()) return;
    const auto found = PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(*m_firmwareInfo.printerType);
    NPLogger::trace(QStringLiteral("根据机型回复判断机型结果：") +
                    (found ? found->customerName : QStringLiteral("null")));
    if (!found) return;
    const QString oldName = printerTemplate().customerName;
    if (found->customerName != oldName) {
        NPLogger::debug(QStringLiteral("机型信息更新：") + found->customerName + QStringLiteral(" 原始机型：") +
                        oldName);
        m_model->printerInfoTemplate = found;
    }
    // Reached when a template was found, whether or not it differs from the old one, so the poll
    // ends once the type is recognised. The timer is absent when getType is called without a poll.
    if (m_typeTimer) m_typeTimer->stop();
}

bool PrinterCommands::isSupportPrinterStatePush() const {
    const DeviceISA language = deviceIsa();
    return language == DeviceISA::KPL || language == DeviceISA::VXLINK_A4;
}

QCoro::Task<std::optional<PrinterStateList>> PrinterCommands::getPrinterState() {
    auto keep = shared_from_this();
    if (isOrbanColorfulPrinter()) co_return std::nullopt;
    std::optional<PrinterStateList> result;
    // Tested before the VXLink case, so a subclass that reports an IPP session takes its own path
    // whatever else the template lists.
    if (isIppSession()) {
        auto query = getPrinterStateFromIpp();
        result = co_await query;
    } else if (isVxlinkPrinter()) {
        result = co_await getPrinterStateFromVxlink();
    } else {
        auto language = isa();
        const CMDResponseHelper helper = language->printerStatusResponseHelper();
        auto query = writeDataWithResponse<std::optional<PrinterStateList>>(
            language->getPrinterStatus_CMD(),
            [helper](const QByteArray& reply) { return helper.parseContentAs<PrinterStateList>(reply); });
        result = co_await query;
    }
    PrinterStateList copy = result.value_or(PrinterStateList{});
    // No answer and an empty list are treated alike: the caller gets none and the notification
    // stream stays silent. A result from the poll reaches listeners of both streams, here and in
    // stateTick.
    if (copy.empty()) co_return std::nullopt;
    m_stateNotify.add(copy);
    co_return copy;
}

QCoro::Task<std::optional<PrinterStateList>> PrinterCommands::getPrinterStateFromVxlink() {
    auto keep = shared_from_this();
    auto language = isa();
    const CMDResponseHelper helper = language->printerStatusResponseHelper();
    NPLogger::debug(QStringLiteral("时间: ") + nowText() + QStringLiteral(" 开始查询VXLink打印机状态"));
    // Calls exchange directly instead of writeDataWithResponse to log the moment between the
    // finished write and the wait for the reply.
    auto query = exchange(language->getPrinterStatus_CMD(), kDefaultLimit, [] {
        NPLogger::debug(QStringLiteral("时间: ") + nowText() +
                        QStringLiteral(" 查询VXLink打印机状态发送成功，等待响应"));
    });
    const QByteArray reply = co_await query;
    NPLogger::debug([&] {
        return QStringLiteral("时间: ") + nowText() + QStringLiteral(" VXLink打印机状态接收成功: ") + numberList(reply);
    });
    co_return helper.parseContentAs<PrinterStateList>(reply);
}

BroadcastStream<PrinterStateList> PrinterCommands::getPrinterStateStream() {
    // A repeated call restarts the countdown for all listeners, as they share one stream and one
    // timer. Calls at 0 ms and 700 ms put the first query at 1700 ms.
    if (m_stateTimer) m_stateTimer->stop();
    if (m_statePoll.isClosed()) return m_statePoll;
    std::weak_ptr<PrinterCommands> weak = weak_from_this();
    m_stateTimer = std::make_unique<QTimer>();
    m_stateTimer->setInterval(1000);
    QObject::connect(m_stateTimer.get(), &QTimer::timeout, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The first tick makes this test too, so a caller must start listening within a second of
        // the call or the poll ends without a query. To resume after that, call
        // getPrinterStateStream again.
        if (!self->m_statePoll.hasListener()) {
            NPLogger::debug(QStringLiteral("打印机状态流取消"));
            self->m_stateTimer->stop();
            return;
        }
        // A tick is skipped while the previous state query still waits.
        if (self->m_stateQueryPending) return;
        self->stateTick();
    });
    m_stateTimer->start();
    return m_statePoll;
}

QCoro::Task<void> PrinterCommands::stateTick() {
    auto keep = shared_from_this();
    m_stateQueryPending = true;
    NPLogger::debug(QStringLiteral("开始查询打印机状态"));
    try {
        const auto states = co_await getPrinterState();
        if (states && !states->empty()) {
            // The stream may have been closed by cancelBackgroundTask while the query was waiting.
            if (!m_statePoll.isClosed()) m_statePoll.add(*states);
        } else {
            NPLogger::debug(QStringLiteral("打印机状态查询结果为空"));
        }
    } catch (const std::exception& e) {
        NPLogger::trace(QStringLiteral("时间: ") + nowText() + QStringLiteral(" 打印机状态查询失败，") +
                        QString::fromUtf8(e.what()));
    }
    m_stateQueryPending = false;
}

QCoro::Task<std::optional<QString>> PrinterCommands::getFirmwareVersion() {
    auto keep = shared_from_this();
    if (isOrbanColorfulPrinter()) co_return std::nullopt;
    std::optional<QString> version;
    if (isIppSession()) {
        auto query = getFirmwareVersionFromIpp();
        version = co_await query;
    } else if (isVxlinkPrinter()) {
        version = co_await getFirmwareVersionFromVxlink();
    } else {
        auto language = isa();
        const CMDResponseHelper helper = language->firmwareVersionResponseHelper();
        auto query = writeDataWithResponse<std::optional<QString>>(
            language->getFirmwareVersion_CMD(),
            [helper](const QByteArray& reply) { return helper.parseContentAs<QString>(reply); });
        version = co_await query;
    }
    // Keeps the latest answer for firmwareInfo, including none. A query that throws leaves the
    // earlier value in place.
    m_firmwareInfo.firmwareVersion = version;
    co_return version;
}

QCoro::Task<std::optional<QString>> PrinterCommands::getFirmwareVersionFromVxlink() {
    auto keep = shared_from_this();
    auto language = isa();
    const CMDResponseHelper helper = language->firmwareVersionResponseHelper();
    // The request is built here from its fields, not taken from the language's
    // getFirmwareVersion_CMD; the reply is still parsed by the language's helper.
    const QByteArray command = VXLinkFuncDefinesCommon{.group = 1, .command = 7, .type = 1}.requestBytes();
    auto query = exchange(command, kDefaultLimit, [command] {
        NPLogger::trace([&] { return QStringLiteral("发送固件命令: ") + numberList(command); });
    });
    const QByteArray reply = co_await query;
    // An unparsable reply becomes the unknown text, so on this path none is not returned; a
    // timeout or write error still throws.
    co_return helper.parseContentAs<QString>(reply).value_or(FirmwareBaseInfo::unknownText());
}

QCoro::Task<std::optional<QString>> PrinterCommands::getSN() {
    auto keep = shared_from_this();
    if (isOrbanColorfulPrinter()) co_return std::nullopt;
    // Here the VXLink test precedes the IPP one, the reverse of the state and firmware queries.
    // The serial number is returned without being stored in the session.
    if (isVxlinkPrinter()) {
        auto sn = co_await getSNFromVxlink();
        co_return sn;
    }
    if (isIppSession()) {
        auto query = getSNFromIpp();
        auto sn = co_await query;
        co_return sn;
    }
    auto language = isa();
    const CMDResponseHelper helper = language->SNResponseHelper();
    const QByteArray command = language->getSN_CMD();
    NPLogger::trace([&] { return QStringLiteral("发送sn命令: ") + numberList(command); });
    auto query = writeDataWithResponse<std::optional<QString>>(command, [helper](const QByteArray& reply) {
        NPLogger::trace([&] { return QStringLiteral("sn号: ") + numberList(reply); });
        return helper.parseContentAs<QString>(reply);
    });
    auto sn = co_await query;
    co_return sn;
}

QCoro::Task<std::optional<QString>> PrinterCommands::getSNFromVxlink() {
    auto keep = shared_from_this();
    auto language = isa();
    const CMDResponseHelper helper = language->SNResponseHelper();
    const QByteArray command = language->getSN_CMD();
    auto query = exchange(command, kDefaultLimit, [command] {
        NPLogger::trace([&] { return QStringLiteral("发送sn命令: ") + numberList(command); });
    });
    const QByteArray reply = co_await query;
    NPLogger::trace([&] { return QStringLiteral("sn号: ") + numberList(reply); });
    // The reply is checked against the expected command before the raw bytes are parsed; a
    // mismatch gives none instead of an exception.
    if (!helper.isThisCommandPossible(reply)) co_return std::nullopt;
    co_return helper.parseRawAs<QString>(reply);
}

bool PrinterCommands::canConfigNetwork() const {
    // IPP must be the first known language, not just one in the list, and the model must not offer
    // wifiAp as a connection type.
    if (deviceIsa() != DeviceISA::IPP) return false;
    const auto& types = m_model->availableConnectTypes;
    return std::find(types.begin(), types.end(), ConnectType::wifiAp) == types.end();
}

QCoro::Task<std::optional<QStringList>> PrinterCommands::getWifiSSIDList() {
    auto keep = shared_from_this();
    if (!canConfigNetwork()) co_return std::nullopt;
    try {
        // Uses an IppISA of its own, as canConfigNetwork has already established the language.
        // Write and reply may take kSsidListLimit each, so the call can last about 30 s. Failures
        // are logged and come back as none, which callers cannot tell from an unsupported printer.
        IppISA language;
        const CMDResponseHelper helper = language.getSSIDListResponseHelper();
        auto query = writeDataWithResponse<std::optional<QStringList>>(
            language.getSSIDList_CMD(),
            [helper](const QByteArray& reply) { return helper.parseContentAs<QStringList>(reply); }, kSsidListLimit);
        auto list = co_await query;
        co_return list;
    } catch (const std::exception& e) {
        NPLogger::debug(QStringLiteral("获取周围ssid失败: ") + QString::fromUtf8(e.what()) + QLatin1Char(' '));
    }
    co_return std::nullopt;
}

}  // namespace qp

namespace qp {

// Default for sessions where isIppSession is false, which do not get here through the public
// queries. A subclass that returns true there should override this and the two below, or its
// state, firmware version and serial number come back as none.
QCoro::Task<std::optional<PrinterStateList>> PrinterCommands::getPrinterStateFromIpp() { co_return std::nullopt; }

QCoro::Task<std::optional<QString>> PrinterCommands::getFirmwareVersionFromIpp() { co_return std::nullopt; }

QCoro::Task<std::optional<QString>> PrinterCommands::getSNFromIpp() { co_return std::nullopt; }

}  // namespace qp
