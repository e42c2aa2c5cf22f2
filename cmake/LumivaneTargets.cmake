# Helpers shared by every folder's CMakeLists.
#
# Each source folder is one static library whose sources are the folder's own
# .cpp/.h files (sub-folders excluded), so adding a class means adding files,
# not editing build scripts. Dependencies are named explicitly and point one
# way: media, engine and project never link Qt Widgets.

set(LMV_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

function(lmv_apply_warnings target)
  target_compile_options(${target} PRIVATE ${LMV_WARNINGS})
endfunction()

# lmv_add_library(<target> DEPS <targets...> [EXCLUDE <files...>])
function(lmv_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_ex})
  endforeach()
  add_library(${target} STATIC ${_srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  lmv_apply_warnings(${target})
endfunction()
