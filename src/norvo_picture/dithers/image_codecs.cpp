#include "norvo_picture/dithers/image_codecs.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <typeinfo>

namespace qp::ImageCodecs {

namespace {

using DecodeFn = cv::Mat (*)(const cv::_InputArray&, int);
using EncodeFn = bool (*)(const std::string&, const cv::_InputArray&, std::vector<uchar>&, const std::vector<int>&);

// The entry points by their C++ (Itanium ABI) names: cv::imdecode(InputArray, int) and
// cv::imencode(const String&, InputArray, std::vector<uchar>&, const std::vector<int>&).
constexpr const char* kDecodeSymbol = "_ZN2cv8imdecodeERKNS_11_InputArrayEi";
constexpr const char* kEncodeSymbol =
    "_ZN2cv8imencodeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_11_InputArrayERSt6vectorIhSaIhEERKSB_"
    "IiSaIiEE";

struct Codecs {
    DecodeFn decode;
    EncodeFn encode;
};

// Loaded once, by the library's file name through the system's library search (as the linker would
// have); kept for the life of the process. A failed load is retried on the next call.
const Codecs& codecs() {
    static const Codecs loaded = [] {
        void* library = dlopen(QP_OPENCV_IMGCODECS_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            throw std::runtime_error(std::string("cannot load the picture codecs: ") + (why ? why : "unknown error"));
        }
        Codecs c{reinterpret_cast<DecodeFn>(dlsym(library, kDecodeSymbol)),
                 reinterpret_cast<EncodeFn>(dlsym(library, kEncodeSymbol))};
        if (!c.decode || !c.encode) {
            throw std::runtime_error("the picture codec library lacks its decode or encode entry");
        }
        return c;
    }();
    return loaded;
}

}  // namespace

cv::Mat decode(cv::InputArray bytes, int flags) { return codecs().decode(bytes, flags); }

bool encode(const std::string& extension, cv::InputArray image, std::vector<uchar>& bytes,
            const std::vector<int>& params) {
    return codecs().encode(extension, image, bytes, params);
}

const cv::Exception* openCvError(const std::exception& error) {
    // OpenCV throws cv::Exception itself, never a type derived from it.
    if (std::strcmp(typeid(error).name(), "N2cv9ExceptionE") != 0) {
        return nullptr;
    }
    return static_cast<const cv::Exception*>(&error);
}

}  // namespace qp::ImageCodecs
