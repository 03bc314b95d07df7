# OpenCV from Debian's per-module -dev packages (which ship no CMake package file).
# Gives the imported target qp::opencv with the modules the project uses.
set(_qp_opencv_modules core imgproc imgcodecs photo)
find_path(QP_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(qp_opencv INTERFACE)
target_include_directories(qp_opencv SYSTEM INTERFACE ${QP_OPENCV_INCLUDE_DIR})
foreach(_m IN LISTS _qp_opencv_modules)
  find_library(QP_OPENCV_${_m}_LIBRARY opencv_${_m} REQUIRED)
  target_link_libraries(qp_opencv INTERFACE ${QP_OPENCV_${_m}_LIBRARY})
endforeach()
add_library(qp::opencv ALIAS qp_opencv)
