# OpenCV from Debian's per-module -dev packages (which ship no CMake package file).
# Gives the imported target qp::opencv with the processing modules the project links, and
# qp::opencv_imgcodecs with the picture codec module. The application does not link the codec module (it
# brings in over a hundred libraries): it loads it on first use by its file name, QP_OPENCV_IMGCODECS_SONAME.
set(_qp_opencv_modules core imgproc photo)
find_path(QP_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(qp_opencv INTERFACE)
target_include_directories(qp_opencv SYSTEM INTERFACE ${QP_OPENCV_INCLUDE_DIR})
foreach(_m IN LISTS _qp_opencv_modules)
  find_library(QP_OPENCV_${_m}_LIBRARY opencv_${_m} REQUIRED)
  target_link_libraries(qp_opencv INTERFACE ${QP_OPENCV_${_m}_LIBRARY})
endforeach()
add_library(qp::opencv ALIAS qp_opencv)

find_library(QP_OPENCV_imgcodecs_LIBRARY opencv_imgcodecs REQUIRED)
add_library(qp_opencv_imgcodecs INTERFACE)
target_link_libraries(qp_opencv_imgcodecs INTERFACE qp_opencv ${QP_OPENCV_imgcodecs_LIBRARY})
add_library(qp::opencv_imgcodecs ALIAS qp_opencv_imgcodecs)
execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${QP_OPENCV_imgcodecs_LIBRARY} OUTPUT_VARIABLE _qp_codecs_dump ERROR_QUIET)
string(REGEX MATCH "SONAME[ \t]+([^ \t\r\n]+)" _qp_codecs_soname "${_qp_codecs_dump}")
if(CMAKE_MATCH_1)
  set(QP_OPENCV_IMGCODECS_SONAME ${CMAKE_MATCH_1})
else()
  set(QP_OPENCV_IMGCODECS_SONAME ${QP_OPENCV_imgcodecs_LIBRARY})
endif()
