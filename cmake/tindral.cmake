# Helpers that every folder's CMakeLists.txt uses.
#
# Firmware sources from all folders end up in one static library, tindral_fw,
# compiled as for the board: no exceptions, no RTTI. The layers call each other
# in both directions (the runtime raises into the supervisor's safe mode, the
# supervisor runs the runtime), and one archive lets the linker resolve that.
# The simulated board (sim/) is a second library that may use the whole
# standard library.

set(TN_FIRMWARE_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics)

define_property(GLOBAL PROPERTY TN_FIRMWARE_SOURCES BRIEF_DOCS "firmware sources" FULL_DOCS "firmware sources")
define_property(GLOBAL PROPERTY TN_SIM_SOURCES BRIEF_DOCS "simulator sources" FULL_DOCS "simulator sources")
define_property(GLOBAL PROPERTY TN_FIRMWARE_DEPS BRIEF_DOCS "generated targets" FULL_DOCS "generated targets")

# tn_firmware_sources(file...): adds sources, relative to the calling folder.
function(tn_firmware_sources)
  foreach(f IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY TN_FIRMWARE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
endfunction()

# tn_firmware_generated(target file...): generated sources and the target that makes them.
function(tn_firmware_generated target)
  set_property(GLOBAL APPEND PROPERTY TN_FIRMWARE_DEPS ${target})
  foreach(f IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY TN_FIRMWARE_SOURCES ${f})
  endforeach()
endfunction()

function(tn_sim_sources)
  foreach(f IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY TN_SIM_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
endfunction()

# Generated headers live here; firmware code includes them by plain name.
set(TN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${TN_GENERATED_DIR})

# tn_firmware_folder() / tn_sim_folder(): the whole CMakeLists.txt of most
# folders: every .cpp here is a firmware (or simulator) source, and every
# subfolder with a CMakeLists.txt joins.
macro(tn_firmware_folder)
  file(GLOB _tn_sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  tn_firmware_sources(${_tn_sources})
  tn_add_subdirs()
endmacro()

macro(tn_sim_folder)
  file(GLOB _tn_sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  tn_sim_sources(${_tn_sources})
  tn_add_subdirs()
endmacro()

# Generators that need every firmware source (interned strings, messages)
# register a function here; each is called once all folders have been added.
define_property(GLOBAL PROPERTY TN_GENERATOR_HOOKS BRIEF_DOCS "generators" FULL_DOCS "generators")
function(tn_add_generator_hook fn)
  set_property(GLOBAL APPEND PROPERTY TN_GENERATOR_HOOKS ${fn})
endfunction()

function(tn_finish_firmware)
  get_property(hooks GLOBAL PROPERTY TN_GENERATOR_HOOKS)
  foreach(hook IN LISTS hooks)
    cmake_language(CALL ${hook})
  endforeach()
  get_property(fw GLOBAL PROPERTY TN_FIRMWARE_SOURCES)
  get_property(sim GLOBAL PROPERTY TN_SIM_SOURCES)
  get_property(deps GLOBAL PROPERTY TN_FIRMWARE_DEPS)
  if(fw)
    add_library(tindral_fw STATIC ${fw})
    target_compile_options(tindral_fw PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${TN_FIRMWARE_FLAGS}>)
    target_include_directories(tindral_fw PUBLIC ${CMAKE_SOURCE_DIR} ${TN_GENERATED_DIR})
    if(deps)
      add_dependencies(tindral_fw ${deps})
    endif()
  endif()
  if(sim)
    add_library(tindral_sim STATIC ${sim})
    target_include_directories(tindral_sim PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/sim/rtos/include ${TN_GENERATED_DIR})
    target_link_libraries(tindral_sim PUBLIC pthread)
    if(fw)
      target_include_directories(tindral_fw PUBLIC ${CMAKE_SOURCE_DIR}/sim/rtos/include)
    endif()
  endif()
  tn_link_board_programs()
endfunction()

# tn_board_program(name source...): an executable over the firmware and the
# simulated board. The two libraries exist only once every folder has added its
# sources, so the link is made at the end (tn_finish_firmware).
define_property(GLOBAL PROPERTY TN_BOARD_PROGRAMS BRIEF_DOCS "programs" FULL_DOCS "programs")
function(tn_board_program name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/sim/rtos/include ${TN_GENERATED_DIR})
  set_property(GLOBAL APPEND PROPERTY TN_BOARD_PROGRAMS ${name})
endfunction()

function(tn_link_board_programs)
  set(libs)
  foreach(lib IN ITEMS tindral_fw tindral_sim)
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  if(NOT libs)
    return()
  endif()
  # They call each other in both directions: one link group.
  string(REPLACE ";" "," group "${libs}")
  get_property(programs GLOBAL PROPERTY TN_BOARD_PROGRAMS)
  foreach(p IN LISTS programs)
    target_link_libraries(${p} PRIVATE "$<LINK_GROUP:RESCAN,${group}>")
    foreach(lib IN LISTS libs)
      add_dependencies(${p} ${lib})
    endforeach()
  endforeach()
endfunction()

# tn_add_subdirs(): adds every immediate subfolder that has a CMakeLists.txt, so
# a new module folder joins the build without editing its parent.
# Names given are left out.
function(tn_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    get_filename_component(name ${child} NAME)
    if(name IN_LIST ARGN)
      continue()
    endif()
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
