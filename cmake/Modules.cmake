# A module is a folder of sources, compiled as an object library, and a folder of public headers.
#
# Each module gets an include root of its own in the build tree, holding links to just its two folders. A source
# therefore finds only the headers of its own module and of those it USES: <vek/math/point.h> or <korvex/wire/...>
# for public headers, "geometry/..." for private ones. Private headers do not leave their library.

function(_korvex_link_folder folder link)
  cmake_path(GET link PARENT_PATH parent)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${folder} ${link} SYMBOLIC)
  endif()
endfunction()

# korvex_module(<library> <header prefix> <name> [USES <module>...] [THIRD_PARTY <target>...])
# Defines <name>_headers, which carries the include roots, and <name>, the objects that go into <library>.
function(korvex_module library prefix name)
  cmake_parse_arguments(ARG "" "" "USES;THIRD_PARTY" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/modules/${name})
  _korvex_link_folder(${PROJECT_SOURCE_DIR}/include/${prefix}/${name} ${root}/public/${prefix}/${name})
  _korvex_link_folder(${CMAKE_CURRENT_SOURCE_DIR}/${name} ${root}/private/${name})
  target_include_directories(${library} INTERFACE $<BUILD_INTERFACE:${root}/public>)

  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE ${root}/public ${root}/private)
  foreach(used IN LISTS ARG_USES)
    target_link_libraries(${name}_headers INTERFACE ${used}_headers)
    get_property(parts GLOBAL PROPERTY KORVEX_PARTS_${used})
    set_property(GLOBAL APPEND PROPERTY KORVEX_PARTS_${name} ${parts})
  endforeach()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${name} OBJECT ${sources})
  target_link_libraries(${name} PRIVATE ${name}_headers ${ARG_THIRD_PARTY})
  target_sources(${library} PRIVATE $<TARGET_OBJECTS:${name}>)
  target_link_libraries(${library} PRIVATE ${ARG_THIRD_PARTY})
  # What a program needs in order to hold this module without the shared library.
  set_property(GLOBAL APPEND PROPERTY KORVEX_PARTS_${name} $<TARGET_OBJECTS:${name}>)
  foreach(dependency IN LISTS ARG_THIRD_PARTY)
    set_property(GLOBAL APPEND PROPERTY KORVEX_PARTS_${name} $<LINK_ONLY:${dependency}>)
  endforeach()
endfunction()

# korvex_shared_library(<target> <exported name>): a shared library, to be filled by its modules.
function(korvex_shared_library target exported)
  add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/include/vek/base/export.h)
  add_library(Korvex::${exported} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${exported} INSTALL_RPATH $ORIGIN LINKER_LANGUAGE CXX)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${target} PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
  if(NOT KORVEX_SANITIZE)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()
