# Install rules and the Debian package.
#
# Layout under the prefix:
#   lib/quillet-pro/            the executable, libApp.so, the plug-in libraries, libfluxon_component.so
#                               (RUNPATH $ORIGIN only) and libweb_view.so (opened by libApp.so on the
#                               first in-app web page)
#   bin/quillet-pro             relative symbolic link to the executable, which finds its folder through it
#   share/applications/, share/metainfo/, share/icons/hicolor/   desktop entry, AppStream metadata, icons
#   share/man/man1/             the manual page of quillet-pro
#   lib/udev/rules.d/           the USB printer access rule
#   share/doc/quillet-pro/      copyright and changelog
# scripts/package builds a release tree and makes quillet-pro_<version>_<arch>.deb of it with CPack.

set(_qp_private_dir lib/quillet-pro)
set(_qp_runner Quillet_Pro_PC)
set(_qp_linux_dir ${CMAKE_SOURCE_DIR}/packaging/linux)
set(_qp_generated_dir ${CMAKE_BINARY_DIR}/packaging)

set(_qp_installed_targets ${_qp_runner} App_runtime norvo_printer_plugin rasterpage_plugin hostspool_plugin
                          fluxon_component web_view)
install(TARGETS ${_qp_installed_targets}
        RUNTIME DESTINATION ${_qp_private_dir}
        LIBRARY DESTINATION ${_qp_private_dir})
# A stripped install (the package's) also drops the compiler's and linker's notes, as Debian strips.
install(CODE "set(_qp_strip \"${CMAKE_STRIP}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    file(GLOB _qp_installed_files "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/quillet-pro/*")
    execute_process(COMMAND "${_qp_strip}" --remove-section=.comment --remove-section=.note ${_qp_installed_files}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
]])
# What the package installs, built alone (scripts/package): installing and packaging build nothing
# themselves, so a build folder with tests packages without building them.
add_custom_target(package_files)
add_dependencies(package_files ${_qp_installed_targets})
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The executable and the libraries find the libraries of the folder they share (the plug-ins and the
# one shared copy of fluxon_component) in that folder; the rest come from the system.
set_target_properties(${_qp_runner} App_runtime norvo_printer_plugin rasterpage_plugin hostspool_plugin
                      PROPERTIES INSTALL_RPATH "$ORIGIN")

file(MAKE_DIRECTORY ${_qp_generated_dir})
file(CREATE_LINK ../${_qp_private_dir}/${_qp_runner} ${_qp_generated_dir}/quillet-pro SYMBOLIC)
install(PROGRAMS ${_qp_generated_dir}/quillet-pro DESTINATION bin)

# The release's date: that of the build time a release build is given (QP_BUILD_TIME), else today's
# (or that of SOURCE_DATE_EPOCH).
set(_qp_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(QP_BUILD_TIME)
  set(ENV{SOURCE_DATE_EPOCH} "${QP_BUILD_TIME}")
endif()
string(TIMESTAMP QP_APP_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QP_APP_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_qp_saved_epoch}")

configure_file(${_qp_linux_dir}/quillet-pro.desktop.in ${_qp_generated_dir}/${QP_APP_ID}.desktop @ONLY)
configure_file(${_qp_linux_dir}/quillet-pro.metainfo.xml.in ${_qp_generated_dir}/${QP_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_qp_generated_dir}/${QP_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${_qp_generated_dir}/${QP_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${_qp_linux_dir}/icons/hicolor DESTINATION share/icons
        FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/udev/70-quillet-pro-usb-printers.rules DESTINATION lib/udev/rules.d)

set(QP_PACKAGE_MAINTAINER "Quillet Pro <${QP_SUPPORT_EMAIL}>" CACHE STRING "Maintainer of the Debian package")
configure_file(${_qp_linux_dir}/debian/changelog.in ${_qp_generated_dir}/changelog @ONLY)
# Debian keeps changelogs compressed at the highest level, without name or time in the gzip header.
execute_process(COMMAND gzip -9nc ${_qp_generated_dir}/changelog
                OUTPUT_FILE ${_qp_generated_dir}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${_qp_linux_dir}/debian/copyright ${_qp_generated_dir}/changelog.gz DESTINATION share/doc/quillet-pro)
# Manual pages too.
configure_file(${_qp_linux_dir}/quillet-pro.1.in ${_qp_generated_dir}/quillet-pro.1 @ONLY)
execute_process(COMMAND gzip -9nc ${_qp_generated_dir}/quillet-pro.1
                OUTPUT_FILE ${_qp_generated_dir}/quillet-pro.1.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${_qp_generated_dir}/quillet-pro.1.gz DESTINATION share/man/man1)

# The Debian package (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet-pro)
set(CPACK_PACKAGE_VERSION ${QP_APP_VERSION})
set(CPACK_PACKAGE_CONTACT "${QP_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "label designer for thermal label printers")
set(CPACK_PACKAGE_DESCRIPTION "Quillet Pro designs labels with text, barcodes, QR codes, pictures, shapes
and tables, and prints them on thermal label printers connected over USB,
Bluetooth LE or the network, and on the system's print queues.")
# The linked libraries come from dpkg-shlibdeps (the plug-in libraries are the package's own); the
# libraries loaded on first call, which no dynamic section names, from cmake/QpDebianDepends.cmake at
# packaging time. Beyond libraries: the CUPS tools run by path and the fonts read by path or needed by
# the string tables (Chinese, Japanese and Korean; Thai).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_target_property(_qp_plugin_dir norvo_printer_plugin LIBRARY_OUTPUT_DIRECTORY)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${_qp_plugin_dir})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "cups-client, fonts-material-design-icons-iconfont, fonts-noto-cjk, fonts-dejavu-core, fonts-tlwg-loma-ttf")
# The Wayland platform, the Bluetooth daemon, the Secret Service (the login token), xdg-open and DNS-SD.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, bluez, gnome-keyring, xdg-utils, avahi-daemon")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_qp_linux_dir}/debian/postinst ${_qp_linux_dir}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
get_property(QP_APP_LAZY_SONAMES GLOBAL PROPERTY QP_APP_LAZY_SONAMES)
configure_file(${CMAKE_SOURCE_DIR}/cmake/QpDebianDepends.cmake ${_qp_generated_dir}/QpDebianDepends.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${_qp_generated_dir}/QpDebianDepends.cmake)
include(CPack)
