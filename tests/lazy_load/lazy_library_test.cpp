/*
 * Tests on-demand loading of shared libraries through stubs: the libraries must be absent from the
 * process at first, appear when one of their functions is called, and then give the right answers.
 * The helpers ask the dynamic linker what is loaded at that moment, and the tests check this
 * before and after a call. The set of loaded libraries is state shared by the whole process, so a
 * first call can be observed just once; the binding tests therefore use separately named probe
 * libraries. The last two tests skip the stubs and pass hand-built tables to qp_lazy_library_load,
 * with the failing loads run in child processes.
 */
#include "lazy_load/lazy_library.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <cups/cups.h>
#include <dlfcn.h>
#include <gmp.h>
#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>
#include <link.h>
#include <webp/decode.h>
#include <zint.h>
#include <zip.h>

#include <QByteArray>
#include <QPdfDocument>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QSvgRenderer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

// The probe libraries' functions, reached only through the stubs linked into this test.
extern "C" {
// Must match the definition in lazy_probe.c, since no shared header ties the two together. Six
// longs take 48 bytes on x86-64, too large to be returned in registers.
struct QpLazyProbeBig {
    long values[6];
};
// On x86-64 the integers a to f fill the six integer argument registers and x0 to x7 the eight
// vector ones, which pushes g and x8 onto the stack. Changing the order or number of parameters
// would lose that coverage.
double qp_lazy_probe_registers_mix(int a, long b, short c, long d, int e, long f, double x0, double x1, double x2,
                                   double x3, double x4, double x5, double x6, double x7, long g, double x8);
double qp_lazy_probe_variadic_sum(int count, ...);
QpLazyProbeBig qp_lazy_probe_memory_big(long seed);
long qp_lazy_probe_threads_add(long a, long b);
}

namespace qp {
namespace {

// The file of a loaded library whose path contains `name`, or empty when none is loaded.
std::string lazyTestLoadedPath(const std::string& name) {
    struct Search {
        std::string name;
        std::string path;
    } search{name, {}};
    // Matching is by substring, so callers pass "/lib" + stem + ".so": the slash and the suffix
    // keep "webp" from matching a name such as libwebpmux.so.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, s->name.c_str()) != nullptr) {
                s->path = info->dlpi_name;
            }
            // Zero continues the walk, so if several paths match, the last one is kept.
            return 0;
        },
        &search);
    return search.path;
}

bool lazyTestIsLoaded(const std::string& name) { return !lazyTestLoadedPath(name).empty(); }

std::vector<std::string> lazyTestStems() {
    std::vector<std::string> stems;
    std::string list = QP_LAZY_STEMS;
    // Splits at commas. For "a,b" the starts are 0 and 2; the second find returns npos, which min
    // clamps to the size 3, and start becomes 4 and ends the loop. An empty list still yields one
    // empty stem.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        stems.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return stems;
}

// A function of an already loaded library, looked up in it directly (not through the stubs).
template <typename Function>
Function lazyTestReal(const std::string& stem, const char* symbol) {
    const std::string path = lazyTestLoadedPath("/lib" + stem + ".so");
    // RTLD_NOLOAD gives a handle only for a library already in the process, so this lookup can't
    // cause the load that the test is looking for. The result is null if the library or the symbol
    // isn't found.
    void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return handle != nullptr ? reinterpret_cast<Function>(dlsym(handle, symbol)) : nullptr;
}

// The application library names none of the libraries it loads on first use as needed.
TEST(LazyLibraryStubs, TheApplicationLibraryDoesNotNeedThem) {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(QP_APP_RUNTIME)});
    ASSERT_TRUE(readelf.waitForFinished(60000));
    const QString dynamic = QString::fromLocal8Bit(readelf.readAllStandardOutput());
    // A positive control: without it, empty readelf output would satisfy all the absence checks
    // below.
    ASSERT_TRUE(dynamic.contains(QStringLiteral("libQt6Core.so"))) << dynamic.toStdString();
    for (const std::string& stem : lazyTestStems()) {
        // readelf prints needed libraries in brackets, as in [libzip.so.5], so the bracket ties
        // the match to the start of the file name.
        EXPECT_FALSE(dynamic.contains(QString::fromStdString("[lib" + stem + ".so"))) << stem;
    }
}

// Each library is absent until a function of it is called through the application's stubs; the call
// then loads it and answers as the library itself does.
TEST(LazyLibraryStubs, EachLibraryLoadsOnItsFirstCallAndAnswersAsItself) {
    const std::vector<std::string> stems = lazyTestStems();
    // Absence is checked for all stems before any call is made, because loading one library can
    // bring in another: avahi-client itself depends on avahi-common.
    for (const std::string& stem : stems) {
        EXPECT_FALSE(lazyTestIsLoaded("/lib" + stem + ".so")) << stem << " is loaded before its first call";
    }
    // Keyed by stem. An ASSERT inside one of these functions leaves only that function, so the
    // loop at the end still goes on to the remaining libraries.
    const std::map<std::string, std::function<void()>> firstCalls{
        {"cups",
         [] {
             // No request has failed yet: the same answer (no text) as the library's own function.
             const char* viaStub = cupsLastErrorString();
             const auto real = lazyTestReal<const char* (*)()>("cups", "cupsLastErrorString");
             ASSERT_NE(real, nullptr);
             // Compares the two pointers, not the text they point to.
             EXPECT_EQ(viaStub, real());
         }},
        {"avahi-common",
         [] {
             const std::string viaStub = avahi_strerror(AVAHI_ERR_NO_MEMORY);
             const auto real = lazyTestReal<const char* (*)(int)>("avahi-common", "avahi_strerror");
             ASSERT_NE(real, nullptr);
             EXPECT_EQ(viaStub, real(AVAHI_ERR_NO_MEMORY));
             // A second code must give another text, which shows that the argument reaches the
             // function.
             EXPECT_NE(viaStub, avahi_strerror(AVAHI_ERR_TIMEOUT));
         }},
        {"avahi-client",
         [] {
             AvahiThreadedPoll* poll = avahi_threaded_poll_new();
             ASSERT_NE(poll, nullptr);
             int error = 0;
             // Without NO_FAIL and with whatever daemon there is: a client, or a reason why not.
             AvahiClient* client = avahi_client_new(
                 avahi_threaded_poll_get(poll), AvahiClientFlags(0), [](AvahiClient*, AvahiClientState, void*) {},
                 nullptr, &error);
             EXPECT_TRUE(client != nullptr || error < 0);
             // The client uses the poll object, so it has to be freed first.
             if (client != nullptr) {
                 avahi_client_free(client);
             }
             avahi_threaded_poll_free(poll);
         }},
        {"usb-1.0",
         [] {
             EXPECT_NE(libusb_has_capability(LIBUSB_CAP_HAS_CAPABILITY), 0);
             const auto real = lazyTestReal<int (*)(uint32_t)>("usb-1.0", "libusb_has_capability");
             ASSERT_NE(real, nullptr);
             // Hotplug support depends on the platform, so the expected value comes from the
             // library rather than from a constant.
             EXPECT_EQ(libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG), real(LIBUSB_CAP_HAS_HOTPLUG));
         }},
        {"zip",
         [] {
             zip_error_t error;
             zip_error_init(&error);
             // Copied into a string because the returned text belongs to the error object and ends
             // with zip_error_fini.
             const std::string text = zip_error_strerror(&error);
             EXPECT_EQ(text, "No error");
             zip_error_fini(&error);
         }},
        {"zint",
         [] {
             zint_symbol* symbol = ZBarcode_Create();
             ASSERT_NE(symbol, nullptr);
             EXPECT_EQ(symbol->symbology, BARCODE_CODE128);
             ZBarcode_Delete(symbol);
         }},
        {"webp",
         [] {
             // A RIFF container of type WAVE, with the last four bytes zero, so the header is
             // plausible but isn't WebP.
             const unsigned char notWebp[16] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
             WebPBitstreamFeatures features;
             EXPECT_NE(WebPGetFeatures(notWebp, sizeof notWebp, &features), VP8_STATUS_OK);
         }},
        {"gmp",
         [] {
             mpz_t number;
             ASSERT_EQ(mpz_init_set_str(number, "12345678901234567890", 10), 0);
             char text[64];
             EXPECT_STREQ(mpz_get_str(text, 16, number), "ab54a98ceb1f0ad2");
             mpz_clear(number);
         }},
        {"pugixml",
         [] {
             // A writable array, because parsing in place modifies the buffer. It's declared
             // before the document so that it outlives it.
             char xml[] = "<sheet name=\"a\"/>";
             pugi::xml_document document;
             ASSERT_TRUE(document.load_buffer_inplace(xml, std::strlen(xml)));
             EXPECT_STREQ(document.document_element().name(), "sheet");
         }},
        {"Qt6Svg",
         [] {
             const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="10"/>)";
             auto* renderer = new QSvgRenderer(svg, nullptr);
             EXPECT_TRUE(renderer->isValid());
             EXPECT_EQ(renderer->defaultSize(), QSize(40, 10));
             delete static_cast<QObject*>(renderer);  // through the virtual destructor, as the application does
         }},
        {"Qt6Pdf",
         [] {
             auto* document = new QPdfDocument(nullptr);
             EXPECT_EQ(document->load(QStringLiteral("/no/such/file.pdf")), QPdfDocument::Error::FileNotFound);
             EXPECT_EQ(document->error(), QPdfDocument::Error::FileNotFound);
             EXPECT_EQ(document->pageCount(), 0);
             delete static_cast<QObject*>(document);
         }},
        {"opencv_core",
         [] {
             const cv::Mat seven(4, 4, CV_8UC1, cv::Scalar(7));
             EXPECT_EQ(seven.total(), 16U);
         }},
        {"opencv_imgproc",
         [] {
             const cv::Mat seven(4, 4, CV_8UC1, cv::Scalar(7));
             cv::Mat blurred;
             cv::GaussianBlur(seven, blurred, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
             // Blurring a uniform picture leaves it at 7, since the kernel weights sum to one and
             // the border reflects the same value.
             EXPECT_EQ(blurred.at<unsigned char>(2, 2), 7);
         }},
        {"opencv_photo",
         [] {
             const cv::Mat grey(8, 8, CV_8UC3, cv::Scalar(200, 200, 200));
             cv::Mat sketch;
             cv::Mat colour;
             cv::pencilSketch(grey, sketch, colour, 60, 0.07F, 0.02F);
             EXPECT_EQ(sketch.rows, 8);
             EXPECT_EQ(colour.type(), CV_8UC3);
         }},
    };
    for (const std::string& stem : stems) {
        const auto call = firstCalls.find(stem);
        // A stem added to the build's list without an entry above stops the test here.
        ASSERT_NE(call, firstCalls.end()) << "no first call for " << stem;
        call->second();
        EXPECT_TRUE(lazyTestIsLoaded("/lib" + stem + ".so")) << stem << " is not loaded after its first call";
    }
}

// Arguments in every integer and vector register and on the stack reach the function through the
// first call, which loads the library.
TEST(LazyLibraryBinding, TheFirstCallKeepsEveryArgument) {
    ASSERT_FALSE(lazyTestIsLoaded(QP_LAZY_PROBE_registers));
    const double result =
        qp_lazy_probe_registers_mix(1, 2, 3, 4, 5, 6, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5, 14.5, 15, 16.5);
    // The weights run from 1 to 32768. All terms are multiples of one half, so the sum, 1007585,
    // is exact in a double and can be compared with EXPECT_EQ. Swapping the first two arguments
    // would turn 1 + 4 into 2 + 2.
    const double expected = 1 * 1.0 + 2 * 2.0 + 3 * 4.0 + 4 * 8.0 + 5 * 16.0 + 6 * 32.0 + 7.5 * 64 + 8.5 * 128 +
                            9.5 * 256 + 10.5 * 512 + 11.5 * 1024 + 12.5 * 2048 + 13.5 * 4096 + 14.5 * 8192 +
                            15 * 16384.0 + 16.5 * 32768;
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(lazyTestIsLoaded(QP_LAZY_PROBE_registers));
    // A repeat call with the library now loaded; only the last argument, passed on the stack, is
    // nonzero.
    EXPECT_EQ(qp_lazy_probe_registers_mix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 32768.0);
}

// A variadic call (al holds its count of vector registers) and a structure returned through memory.
TEST(LazyLibraryBinding, VariadicCallsAndStructuresReturnedInMemory) {
    ASSERT_FALSE(lazyTestIsLoaded(QP_LAZY_PROBE_variadic));
    // Eight doubles travel in vector registers and the ninth on the stack; the weighted sum is
    // 285. The callee may skip saving the vector registers when al is zero, so al must survive the
    // load.
    EXPECT_EQ(qp_lazy_probe_variadic_sum(9, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0),
              1.0 + 4 + 9 + 16 + 25 + 36 + 49 + 64 + 81);
    ASSERT_FALSE(lazyTestIsLoaded(QP_LAZY_PROBE_memory));
    // The hidden result pointer takes the first integer register and moves the seed to the second;
    // both must survive. The values are 7, 14 and so on up to 42.
    const QpLazyProbeBig big = qp_lazy_probe_memory_big(7);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(big.values[i], 7L * (i + 1)) << i;
    }
}

// Threads that make the first call at once all reach the function; the library is loaded once.
TEST(LazyLibraryBinding, ConcurrentFirstCallsAllArrive) {
    ASSERT_FALSE(lazyTestIsLoaded(QP_LAZY_PROBE_threads));
    std::atomic<bool> go{false};
    std::vector<long> results(8, 0);
    std::vector<std::thread> threads;
    for (long i = 0; i < 8; ++i) {
        threads.emplace_back([&go, &results, i] {
            // Holds the threads until all eight exist, so that their first calls overlap as far as
            // possible.
            while (!go.load()) {
                std::this_thread::yield();
            }
            // Each thread writes its own element of a vector that is already sized, so no lock is
            // needed; the joins make the writes visible to the checks.
            results[static_cast<std::size_t>(i)] = qp_lazy_probe_threads_add(i, 1000);
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (long i = 0; i < 8; ++i) {
        EXPECT_EQ(results[static_cast<std::size_t>(i)], 1000 + i);
    }
}

// Versioned names are looked up at the version they were linked against.
TEST(LazyLibraryBinding, VersionedNamesBindToTheirVersion) {
    const char* names[] = {"strlen"};
    const char* versions[] = {"GLIBC_2.2.5"};
    void* targets[] = {nullptr};
    // The three arrays run in parallel by index, and the 1 is their length. The load fills
    // targets[0], which is called below.
    QpLazyLibrary libc{"libc.so.6", names, versions, targets, 1, 0};
    qp_lazy_library_load(&libc);
    EXPECT_EQ(libc.loaded, 1U);
    EXPECT_EQ(reinterpret_cast<std::size_t (*)(const char*)>(targets[0])("four"), 4U);
}

// A library that is missing, or lacks a function, is a broken installation: the process names it and
// stops rather than calling nowhere.
TEST(LazyLibraryBindingDeathTest, MissingLibrariesAndFunctionsStopTheProcessNamingThem) {
    // This style runs the test binary again for each death check instead of continuing in a plain
    // fork, which matters in a process that has used threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* names[] = {"qp_lazy_probe_present_add", "qp_lazy_probe_present_absent"};
    const char* versions[] = {nullptr, nullptr};
    void* targets[] = {nullptr, nullptr};
    QpLazyLibrary absent{"libqp-absent-library.so.0", names, versions, targets, 2, 0};
    EXPECT_DEATH(qp_lazy_library_load(&absent), "library libqp-absent-library.so.0 cannot be loaded");
    // The first name exists in this probe and the second doesn't, so the message has to pick out
    // the one that failed.
    QpLazyLibrary lacking{QP_LAZY_PROBE_present, names, versions, targets, 2, 0};
    EXPECT_DEATH(qp_lazy_library_load(&lacking),
                 "lacks a function the application calls \\(qp_lazy_probe_present_absent\\)");
    const char* wrongVersion[] = {"QP_NO_SUCH_VERSION", nullptr};
    QpLazyLibrary badVersion{"libc.so.6", names + 0, wrongVersion, targets, 1, 0};
    // The table holds a pointer to the array, so this change is seen by the load below. It comes
    // after the earlier checks, which need the probe's name here. strlen does exist in libc, so
    // only the version can make the lookup fail.
    names[0] = "strlen";
    EXPECT_DEATH(qp_lazy_library_load(&badVersion), "lacks a function the application calls \\(strlen\\)");
}

}  // namespace
}  // namespace qp
