# mirrel_library(NAME source...)
#
# One of our libraries: the real target mirrel_NAME (a parent project may have its own NAME),
# used as mirrel::NAME here, from a parent's build and from the installed package alike. Its
# public headers are its include/ directory; C++20 is passed on to whoever links it.

# Installed headers have one root, include/mirrel/ (each library's include/ holds a mirrel/ folder),
# so they are spelled <mirrel/...> everywhere and generic names such as runner/ never land at the
# top of a shared include directory.
set(MIRREL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})

function(mirrel_library name)
  set(target mirrel_${name})
  add_library(${target} ${ARGN})
  add_library(mirrel::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
           $<INSTALL_INTERFACE:${MIRREL_INSTALL_INCLUDEDIR}>)
  set_property(GLOBAL APPEND PROPERTY MIRREL_EXPORTED_LIBRARIES ${target})
  set_property(GLOBAL APPEND PROPERTY MIRREL_PUBLIC_HEADER_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/include)
endfunction()
