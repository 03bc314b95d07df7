// Replays the Windows USB access fuzzer's corpus and simple mutations of it: whatever the Win32
// layer answers, the enumeration and the link neither crash nor keep a record without ids nor give
// more bytes than a read holds.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/fuzz_replay.h"
#include "win_usb_fuzz_body.h"

using namespace qp;

namespace {

bool survives(const QByteArray& b) {
    return fuzz::runWinUsbAccess(reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
}

TEST(WinUsbAccessFuzzReplay, CorpusTruncationsAndByteChanges) {
    EXPECT_GT(test::replayFuzzInputs(QStringLiteral("system_printer_win"), fuzz::runWinUsbAccess), 0);

    const QDir dir(QStringLiteral(QP_FIXTURES_DIR "/system_printer_win/fuzz_corpus"));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray seed = f.readAll();
        EXPECT_TRUE(survives(seed)) << name.toStdString();
        for (qsizetype cut = 0; cut < seed.size(); ++cut)
            EXPECT_TRUE(survives(seed.left(cut))) << name.toStdString() << " cut " << cut;
        for (qsizetype i = 0; i < seed.size(); ++i) {
            for (int v : {0x00, 0x01, 0x05, 0x7f, 0xfe, 0xff}) {
                QByteArray changed = seed;
                changed[i] = static_cast<char>(v);
                EXPECT_TRUE(survives(changed)) << name.toStdString() << " byte " << i << " = " << v;
            }
        }
    }
}

}  // namespace
