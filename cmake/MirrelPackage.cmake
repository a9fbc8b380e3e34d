# Installing the libraries as a package: headers, static libraries, a CMake package configuration
# (find_package(mirrel CONFIG) gives mirrel::debugrepr, mirrel::argparse, mirrel::cli,
# mirrel::runner and mirrel::runner_main, and mirrel_discover_tests) and one pkg-config module per
# library, mirrel-runner-main for the ready-made main among them.

include(CMakePackageConfigHelpers)

set(MIRREL_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mirrel)

get_property(_mirrel_libraries GLOBAL PROPERTY MIRREL_EXPORTED_LIBRARIES)
get_property(_mirrel_header_dirs GLOBAL PROPERTY MIRREL_PUBLIC_HEADER_DIRS)
install(TARGETS ${_mirrel_libraries} EXPORT mirrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(_mirrel_dir IN LISTS _mirrel_header_dirs)
  install(DIRECTORY ${_mirrel_dir}/ DESTINATION ${MIRREL_INSTALL_INCLUDEDIR})
endforeach()

install(EXPORT mirrelTargets NAMESPACE mirrel:: DESTINATION ${MIRREL_CMAKE_INSTALL_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/mirrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/mirrelConfig.cmake
  INSTALL_DESTINATION ${MIRREL_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/mirrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/mirrelConfig.cmake
  ${PROJECT_BINARY_DIR}/package/mirrelConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/MirrelTestDiscovery.cmake
  ${PROJECT_SOURCE_DIR}/cmake/MirrelTestDiscoveryAddTests.cmake
  DESTINATION ${MIRREL_CMAKE_INSTALL_DIR})

# pkg-config: paths relative to the .pc file, so `cmake --install --prefix` anywhere works. The
# libraries are static, so what they link stands in Libs rather than Libs.private. Cflags carry
# the standard our headers are written in: a compiler whose default is older (g++ 12 defaults to
# C++17) cannot read them otherwise.
file(RELATIVE_PATH _mirrel_pc_to_prefix
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" _mirrel_pc_to_prefix ${_mirrel_pc_to_prefix})
set(_mirrel_pc_cxx_standard -std=c++20)
# _mirrel_pkg_config(module library description requires extra-libs): mirrel-MODULE.pc for the
# library mirrel_LIBRARY.
function(_mirrel_pkg_config module library description requires libs)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/mirrel-${module}.pc CONTENT
"prefix=\${pcfiledir}/${_mirrel_pc_to_prefix}
includedir=\${prefix}/${MIRREL_INSTALL_INCLUDEDIR}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}

Name: mirrel-${module}
Description: ${description} (C++20)
Version: ${PROJECT_VERSION}
Requires: ${requires}
Cflags: ${_mirrel_pc_cxx_standard} -I\${includedir}
Libs: -L\${libdir} -lmirrel_${library}${libs}
" @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/mirrel-${module}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
_mirrel_pkg_config(debugrepr debugrepr "Single-line diagnostic rendering of values" "" "")
_mirrel_pkg_config(argparse argparse "Generic declarative command-line parser" "mirrel-debugrepr" "")
_mirrel_pkg_config(cli cli "The mirrel command-line grammar" "mirrel-argparse" "")
if(WIN32)
  _mirrel_pkg_config(runner runner "Unit-test runner" "mirrel-debugrepr" " -ldbghelp -lshell32 -pthread")
else()
  _mirrel_pkg_config(runner runner "Unit-test runner" "mirrel-debugrepr" " -pthread")
endif()
# The ready-made main that runs every RUNNER_TEST; listed before the runner, as a static link
# needs it.
_mirrel_pkg_config(runner-main runner_main "A main that runs every test registered with RUNNER_TEST"
  "mirrel-runner" "")
