# Compressed message texts: tools/gen_messages.py scans every firmware source
# and header for QX_ERROR_TEXT("...") and writes tn_messages.h (the compressed
# texts and their compile-time look-up) and tn_messages_tables.h (the decoding
# tables) into the generated folder. The headers are rewritten only when their
# content changes, so editing a source without touching a message rebuilds
# nothing else.

# tn_generate_messages(target output namespace source...): one corpus.
function(tn_generate_messages target output namespace)
  string(REPLACE ".h" "_tables.h" tables ${output})
  set(list_file ${CMAKE_BINARY_DIR}/${target}_sources.txt)
  string(REPLACE ";" "\n" lines "${ARGN}")
  file(GENERATE OUTPUT ${list_file} CONTENT "${lines}\n")
  add_custom_command(
    OUTPUT ${output} ${tables}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_messages.py
            --out ${output} --namespace ${namespace} --sources ${list_file}
    DEPENDS ${ARGN} ${list_file} ${CMAKE_SOURCE_DIR}/tools/gen_messages.py ${CMAKE_SOURCE_DIR}/tools/gen_qstr.py
            ${CMAKE_SOURCE_DIR}/tools/gen_common.py
    COMMENT "Compressing message texts (${namespace})"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${output} ${tables})
endfunction()

function(tn_gen_messages_hook)
  get_property(fw GLOBAL PROPERTY TN_FIRMWARE_SOURCES)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*.h)
  set(firmware_headers)
  foreach(h IN LISTS headers)
    if(NOT h MATCHES "^(sim|tests|tools|bench|build[^/]*)/")
      list(APPEND firmware_headers ${CMAKE_SOURCE_DIR}/${h})
    endif()
  endforeach()
  list(FILTER fw EXCLUDE REGEX "^${TN_GENERATED_DIR}/")
  tn_generate_messages(tn_messages ${TN_GENERATED_DIR}/tn_messages.h tn_messages ${fw} ${firmware_headers})
  tn_firmware_generated(tn_messages)
endfunction()
tn_add_generator_hook(tn_gen_messages_hook)
