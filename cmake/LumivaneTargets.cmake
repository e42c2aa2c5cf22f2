# Helpers shared by every folder's CMakeLists.
#
# Each source folder is one static library whose sources are the folder's own
# .cpp/.h files (sub-folders excluded), so adding a class means adding files,
# not editing build scripts. Dependencies are named explicitly and point one
# way: media, engine and project never link Qt Widgets.

# The layer order, lowest first (cmake/Layers.txt, also read by the include
# check under tests/support).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/Layers.txt _lmv_layer_lines)
set(LMV_LAYERS "")
foreach(_l IN LISTS _lmv_layer_lines)
  string(STRIP "${_l}" _l)
  if(_l AND NOT _l MATCHES "^#")
    list(APPEND LMV_LAYERS ${_l})
  endif()
endforeach()

# Layer index of a library target (lmv_ui_viewer -> index of ui/viewer), -1
# for targets that are not one of the layers.
function(lmv_layer_index target out)
  set(_idx -1)
  set(_i 0)
  foreach(_l IN LISTS LMV_LAYERS)
    string(REPLACE "/" "_" _name "lmv_${_l}")
    if(_name STREQUAL target)
      set(_idx ${_i})
    endif()
    math(EXPR _i "${_i} + 1")
  endforeach()
  set(${out} ${_idx} PARENT_SCOPE)
endfunction()

# Stops the configuration when a library links a layer at or above its own.
function(lmv_check_layer_deps target)
  lmv_layer_index(${target} _own)
  if(_own LESS 0)
    message(FATAL_ERROR "${target} is not a layer of cmake/Layers.txt")
  endif()
  foreach(_dep IN LISTS ARGN)
    lmv_layer_index(${_dep} _idx)
    if(_idx GREATER_EQUAL _own)
      message(FATAL_ERROR "${target} may not link ${_dep}: it is not below it in cmake/Layers.txt")
    endif()
  endforeach()
endfunction()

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
  lmv_check_layer_deps(${target} ${ARG_DEPS})
  add_library(${target} STATIC ${_srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  lmv_apply_warnings(${target})
endfunction()
