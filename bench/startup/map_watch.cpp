// Starts a program on the current X display and reports, as "<mapped ms> <content ms> <kilobytes>", the time
// until its first top-level window is mapped, the time until that window first shows content (two lines of
// it, at a quarter and at half of its height, hold more than one colour: an unpainted or blank window is
// one colour), and its resident memory a settling time after the mapping; then ends it. Content not seen
// within five seconds is reported as -1.
// Usage: map_watch <settle milliseconds> <program> [arguments...]
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// True when the two sampled lines of the window hold more than one colour.
bool showsContent(xcb_connection_t* connection, xcb_window_t window, uint16_t width, uint16_t height) {
    uint32_t first = 0;
    bool haveFirst = false;
    for (const int y : {height / 4, height / 2}) {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, int16_t(y), width, 1, ~0u),
            nullptr);
        if (!image) return false;
        const uint8_t* data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        for (int i = 0; i + 4 <= length; i += 4) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, data + i, 4);
            pixel &= 0xFFFFFFu;
            if (!haveFirst) {
                first = pixel;
                haveFirst = true;
            } else if (pixel != first) {
                std::free(image);
                return true;
            }
        }
        std::free(image);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <settle ms> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const int settleMs = std::atoi(argv[1]);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect to the X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[2], argv + 2);
        std::perror("execv");
        _exit(127);
    }
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    double mappedMs = -1;
    xcb_window_t window = 0;
    while (mappedMs < 0) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                mappedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            }
            std::free(event);
            if (mappedMs >= 0) break;
        }
        if (mappedMs >= 0) break;
        if (poll(&fd, 1, 30000) <= 0) break;  // no window within 30 s
    }
    long rss = -1;
    double contentMs = -1;
    if (mappedMs >= 0) {
        const auto mappedAt = std::chrono::steady_clock::now();
        if (xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr)) {
            const auto giveUp = mappedAt + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < giveUp) {
                if (showsContent(connection, window, geometry->width, geometry->height)) {
                    contentMs =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            std::free(geometry);
        }
        std::this_thread::sleep_until(mappedAt + std::chrono::milliseconds(settleMs));
        rss = residentKilobytes(pid);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    xcb_disconnect(connection);
    if (mappedMs < 0) {
        std::fprintf(stderr, "no window was mapped\n");
        return 1;
    }
    std::printf("%.1f %.1f %ld\n", mappedMs, contentMs, rss);
    return 0;
}
