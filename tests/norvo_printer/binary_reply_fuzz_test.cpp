// Arbitrary and mutated bytes through the fuzz harness's body of the printer replies
// (printer_reply_fuzz_body.h), in each binary language, cut whole and as a stream: no crash, no read
// outside the bytes (AddressSanitizer), claimed lengths within the bytes, every byte cut exactly once
// and only the failures the languages name.

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <random>

#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/vxlink_a4.h"
#include "norvo_printer/printer_reply_fuzz_body.h"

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

// The body's first byte: the language (KPL, VXLink, VXLink A4 are 0, 1, 2) and the size of the pieces
// the reply arrives in (0: one piece).
char languageAndPieces(int language, int pieceSize) { return char(language + 8 * pieceSize); }

// One input through the body in every binary language, whole and in pieces of 17 bytes.
void exercise(const QByteArray& bytes) {
    for (int language : {0, 1, 2})
        for (int pieceSize : {0, 17}) {
            const QByteArray input = languageAndPieces(language, pieceSize) + bytes;
            EXPECT_TRUE(
                fuzz::readPrinterReplies(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())))
                << "language " << language << ", pieces of " << pieceSize << ": " << bytes.toHex().toStdString();
        }
}

}  // namespace

TEST(BinaryReplyFuzz, RecognisersAndDecodersSurviveArbitraryAndMutatedBytes) {
    // The decoders log every parse; keep the run quiet.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    const auto corpus = seeds();
    std::mt19937 rng(20261216);
    for (const auto& seed : corpus) exercise(seed);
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
        exercise(b);
    }
    // One long mixed stream, cut whole and in pieces.
    QByteArray stream;
    for (int i = 0; i < 200; ++i) stream += corpus[rng() % corpus.size()].left(static_cast<qsizetype>(5 + rng() % 30));
    exercise(stream);
    QLoggingCategory::setFilterRules(QString());
}
