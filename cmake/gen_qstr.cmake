# Interned-string pools: tools/gen_qstr.py scans every firmware source and
# header for QX_QSTR_<name> and writes qstr_ids.h and qstr_pools.cpp into the
# generated folder. It re-runs when any of them changes, and rewrites an output
# only when its content changes, so edits that add no name rebuild little.

function(tn_gen_qstr_hook)
  get_property(fw GLOBAL PROPERTY TN_FIRMWARE_SOURCES)
  set(tops)
  foreach(src IN LISTS fw)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    string(REGEX MATCH "^[^/]+" top ${rel})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${top})
      list(APPEND tops ${top})
    endif()
  endforeach()
  # Headers of the firmware's folders (py/ holds headers whose users are elsewhere).
  list(APPEND tops py supervisor)
  list(REMOVE_DUPLICATES tops)
  set(headers)
  foreach(top IN LISTS tops)
    file(GLOB_RECURSE h CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${top}/*.h)
    list(APPEND headers ${h})
  endforeach()
  set(scanned ${fw} ${headers})
  list(FILTER scanned EXCLUDE REGEX "^${TN_GENERATED_DIR}/")
  list(JOIN scanned "\n" listing)
  set(listfile ${CMAKE_BINARY_DIR}/qstr_sources.txt)
  file(GENERATE OUTPUT ${listfile} CONTENT "${listing}\n")
  set(outputs ${TN_GENERATED_DIR}/qstr_ids.h ${TN_GENERATED_DIR}/qstr_pools.cpp)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_qstr.py --sources ${listfile} --out ${TN_GENERATED_DIR}
    DEPENDS ${scanned} ${listfile} ${CMAKE_SOURCE_DIR}/tools/gen_qstr.py ${CMAKE_SOURCE_DIR}/tools/gen_common.py
    COMMENT "Generating interned-string pools"
    VERBATIM)
  add_custom_target(tn_qstr DEPENDS ${outputs})
  tn_firmware_generated(tn_qstr ${TN_GENERATED_DIR}/qstr_pools.cpp)
endfunction()
tn_add_generator_hook(tn_gen_qstr_hook)
