# The console's glyph sheet: tools/gen_font.py reads the 6x12 fixed font of
# Debian's xfonts-base (misc-fixed, public domain; tools/install-deps installs
# it) and writes tn_font_sheet.h into the generated folder.
set(TN_CONSOLE_FONT /usr/share/fonts/X11/misc/6x12.pcf.gz CACHE FILEPATH "PCF font the console's glyph sheet is made from")

function(tn_gen_font_hook)
  set(output ${TN_GENERATED_DIR}/tn_font_sheet.h)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_font.py --font ${TN_CONSOLE_FONT} --out ${output}
    DEPENDS ${TN_CONSOLE_FONT} ${CMAKE_SOURCE_DIR}/tools/gen_font.py ${CMAKE_SOURCE_DIR}/tools/gen_common.py
    COMMENT "Making the console's glyph sheet"
    VERBATIM)
  add_custom_target(tn_font_sheet DEPENDS ${output})
  tn_firmware_generated(tn_font_sheet)
endfunction()
tn_add_generator_hook(tn_gen_font_hook)
