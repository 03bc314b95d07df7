# Read by cpack before it makes the Debian package (CPACK_PROJECT_CONFIG_FILE; configured into the build
# folder by cmake/QpInstall.cmake). The application library loads some libraries on their first call, so
# no dynamic section names them and dpkg-shlibdeps cannot see them: the stub generator lists their sonames
# (cmake/lazy_stubs.py --sonames), and each becomes a dependency on the package that holds it here, with
# the version that package's shlibs file asks for.
set(_qp_sonames_file "@QP_APP_LAZY_SONAMES@")
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT _qp_sonames_file)
  return()
endif()
if(NOT EXISTS "${_qp_sonames_file}")
  message(FATAL_ERROR "${_qp_sonames_file} is missing: build the application before packaging it")
endif()
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _qp_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS "${_qp_sonames_file}" _qp_sonames)
set(_qp_lazy_depends)
foreach(_qp_soname IN LISTS _qp_sonames)
  # The packages of this architecture holding a file of that name in any folder (the database names
  # /usr/lib or /lib as shipped, whichever the loader reports).
  execute_process(COMMAND dpkg-query -S "*/${_qp_soname}" OUTPUT_VARIABLE _qp_found ERROR_QUIET)
  string(REPLACE "\n" ";" _qp_lines "${_qp_found}")
  set(_qp_packages)
  foreach(_qp_line IN LISTS _qp_lines)
    # "package:arch: path", or "package: path" for a package that is not multi-arch.
    if(_qp_line MATCHES "^([^: ]+)(:${_qp_arch})?: ")
      list(APPEND _qp_packages ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _qp_packages)
  list(LENGTH _qp_packages _qp_count)
  if(NOT _qp_count EQUAL 1)
    message(FATAL_ERROR "${_qp_soname}, loaded on first call, is in ${_qp_count} installed packages "
                        "(${_qp_packages}); exactly one must hold it")
  endif()
  # libNAME.so.VERSION is the shlibs entry "libNAME VERSION <dependency>".
  set(_qp_depend ${_qp_packages})
  string(REGEX REPLACE "^(.+)\\.so\\.(.+)$" "\\1 \\2 " _qp_shlibs_key "${_qp_soname}")
  execute_process(COMMAND dpkg-query --control-show ${_qp_packages} shlibs
                  OUTPUT_VARIABLE _qp_shlibs ERROR_QUIET)
  string(REPLACE "\n" ";" _qp_shlibs "${_qp_shlibs}")
  foreach(_qp_line IN LISTS _qp_shlibs)
    string(FIND "${_qp_line}" "${_qp_shlibs_key}" _qp_at)
    if(_qp_at EQUAL 0)
      string(LENGTH "${_qp_shlibs_key}" _qp_key_length)
      string(SUBSTRING "${_qp_line}" ${_qp_key_length} -1 _qp_depend)
    endif()
  endforeach()
  message(STATUS "${_qp_soname} (loaded on first call): ${_qp_depend}")
  list(APPEND _qp_lazy_depends "${_qp_depend}")
endforeach()
list(REMOVE_DUPLICATES _qp_lazy_depends)
list(JOIN _qp_lazy_depends ", " _qp_lazy_depends)
if(_qp_lazy_depends)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${_qp_lazy_depends}")
endif()
