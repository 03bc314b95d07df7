// Arbitrary and mutated bytes through every recogniser and decoder of the binary languages: no
// crash, no read outside the bytes (AddressSanitizer), claimed lengths within the bytes, and only
// the failures the languages name.

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <random>

#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/response_stream_cutter.h"
#include "norvo_printer/isa/vxlink_a4.h"

using namespace qp;

namespace {

// Valid frames of every kind to mutate.
std::vector<QByteArray> seeds() {
    std::vector<QByteArray> out;
    KPL kpl;
    for (int g : {1, 5})
        for (int f = 0; f < 70; f += 3)
            for (auto io : {KPLResponseIOType::request, KPLResponseIOType::report, KPLResponseIOType::setting})
                out.push_back(
                    KPLStruct::request(uint8_t(g), uint8_t(f), io, QByteArray(f % 5, char(f)), KPLDefine::KPLV2Define)
                        .cmdBytes);
    out.push_back(kpl.getSetCompressRate(4));
    for (int g = 1; g <= 6; ++g)
        for (int c = 0; c < 22; ++c) {
            VXLinkFuncDefinesCommon d;
            d.group = uint8_t(g);
            d.command = uint8_t(c);
            d.data = QByteArray(
                         "\x01\x02\x00\x05\x01\x03\x04\x00"
                         "ABC\x00",
                         12)
                         .left(c % 13);
            out.push_back(d.requestBytes());
        }
    return out;
}

std::vector<CMDResponseHelper> allRecognisers() {
    std::vector<CMDResponseHelper> all;
    for (const auto& h : KPL().needEnsuredTypeResponseHelpers()) all.push_back(h);
    KPL kpl;
    all.push_back(kpl.setDensityResponseHelper());
    Vxlink vx;
    for (const auto& h : vx.needEnsuredTypeResponseHelpers()) all.push_back(h);
    for (const auto& h : VxlinkA4().needEnsuredTypeResponseHelpers()) all.push_back(h);
    return all;
}

// Exercises one input; failures other than the named ones fail the test.
void exercise(const std::vector<CMDResponseHelper>& helpers, const QByteArray& bytes) {
    for (const auto& h : helpers) {
        if (auto n = h.hasThisCommandEnsure(bytes)) {
            EXPECT_GT(*n, 0);
            EXPECT_LE(*n, bytes.size());
        }
        if (auto n = h.frameLengthIfPrefix(bytes)) EXPECT_GT(*n, bytes.size());
        h.isThisCommandPossible(bytes);
        try {
            h.parseContent(bytes);
        } catch (const VxlinkTLVError&) {
        } catch (const VxlinkA4JsonError&) {
        }
    }
    KPLStruct::fromBTBytes(bytes);
    KPLStruct::framePrefixLength(bytes);
    VXLinkStatusParser::parsePrinterStatus(bytes);
    VXLinkCmdResponseHelper::decodeHardwareAndSoftwareVersion(bytes);
    VxlinkFinishPrintResponse::fromBytes(bytes);
    VxlinkA4CmdResponse::decodePrinterStatus(bytes);
    VxlinkA4PrintProgress::fromParamData(bytes);
    VxlinkA4StartSendResult::fromTLVBytes(bytes);
    VxlinkA4CommandResultExt::fromResponseBytes(bytes);
    PaperTypeKPLExt::fromKPLValue(bytes);
    try {
        VxlinkA4WifiResult::fromBytes(bytes);
    } catch (const VxlinkTLVError&) {
    }
    try {
        VxlinkTLVUtil::splitTLVBytes(bytes);
    } catch (const VxlinkTLVError&) {
    }
    try {
        VxlinkA4WifiListItemModel::decodeListFromResponseBytes(bytes);
    } catch (const VxlinkA4JsonError&) {
    }
}

}  // namespace

TEST(BinaryReplyFuzz, RecognisersAndDecodersSurviveArbitraryAndMutatedBytes) {
    // The decoders log every parse; keep the run quiet.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    const auto helpers = allRecognisers();
    const auto corpus = seeds();
    std::mt19937 rng(20261216);
    for (const auto& seed : corpus) exercise(helpers, seed);
    for (int round = 0; round < 1500; ++round) {
        QByteArray b;
        switch (round % 4) {
            case 0: {  // random bytes, often starting with a frame's start byte
                b.resize(static_cast<qsizetype>(rng() % 40));
                for (auto& c : b) c = static_cast<char>(rng() & 0xFF);
                if (!b.isEmpty() && rng() % 2) b[0] = (rng() % 2) ? char(0x1A) : char(0x1D);
                break;
            }
            case 1: {  // a seed with a few bytes changed (lengths included)
                b = corpus[rng() % corpus.size()];
                for (int k = 0, n = 1 + int(rng() % 3); k < n && !b.isEmpty(); ++k)
                    b[static_cast<qsizetype>(rng() % b.size())] = static_cast<char>(rng() & 0xFF);
                break;
            }
            case 2: {  // a seed cut short or followed by more
                b = corpus[rng() % corpus.size()];
                b = (rng() % 2) ? b.left(static_cast<qsizetype>(rng() % (b.size() + 1)))
                                : b + corpus[rng() % corpus.size()];
                break;
            }
            default: {  // a TLV or JSON payload inside a VXLink frame
                VXLinkFuncDefinesCommon d;
                d.group = uint8_t(1 + rng() % 3);
                d.command = uint8_t(rng() % 22);
                const char* payloads[] = {"{\"wifilist\":[{\"ssid\":1}]}",
                                          "{\"wifilist\":7}",
                                          "[[[[",
                                          "\x01\xFF\xFF",
                                          "\x03\x02\x00hi\x01\x01\x00\x04",
                                          "{\"wifilist\":[{\"ssid\":\"a\",\"rssi\":\"b\",\"flags\":\"c\"}]}"};
                d.data = QByteArray(payloads[rng() % 6]);
                b = d.requestBytes();
                break;
            }
        }
        exercise(helpers, b);
    }
    // The cutter over one long mixed stream.
    QByteArray stream;
    for (int i = 0; i < 200; ++i) stream += corpus[rng() % corpus.size()].left(static_cast<qsizetype>(5 + rng() % 30));
    for (const auto* isa : std::initializer_list<const BaseISA*>{new KPL(), new Vxlink(), new VxlinkA4()}) {
        ResponseStreamCutter cutter(isa->needEnsuredTypeResponseHelpers());
        qsizetype total = 0;
        for (qsizetype at = 0; at < stream.size(); at += 17)
            for (const auto& p :
                 cutter.feed(QByteArrayView(stream).sliced(at, std::min<qsizetype>(17, stream.size() - at))))
                total += p.data.size();
        for (const auto& p : cutter.flush()) total += p.data.size();
        EXPECT_EQ(total, stream.size());
        delete isa;
    }
    QLoggingCategory::setFilterRules(QString());
}
