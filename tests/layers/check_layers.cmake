# Compiles one include at a time with the include roots a layer's library builds with, and
# checks that what a layer may use compiles and what it may not is refused.
#   cmake -DCOMPILER=... -DLAYERS=<build>/layers -P check_layers.cmake
cmake_policy(SET CMP0007 NEW)

# library | the libraries it links (their roots are its roots too) | include | expected
set(cases
  "dovoze_screen||platform/pc.h|ok"
  "dovoze_screen||editor/field_editor.h|refused"
  "dovoze_screen||files/files.h|refused"
  "dovoze_files||common/short_string.h|ok"
  "dovoze_files||screen/screen.h|refused"
  "dovoze_files||installer/installer.h|refused"
  "dovoze_files||platform/sim/sim_pc.h|refused"
  "dovoze_editor|dovoze_screen|screen/screen.h|ok"
  "dovoze_editor|dovoze_screen|installer/installer.h|refused"
  "dovoze_editor|dovoze_screen|files/files.h|refused"
  "dovoze_editor|dovoze_screen|platform/host/host_pc.h|refused"
  "dovoze_installer|dovoze_editor,dovoze_files,dovoze_screen|files/files.h|ok"
  "dovoze_installer|dovoze_editor,dovoze_files,dovoze_screen|editor/field_editor.h|ok"
  "dovoze_installer|dovoze_editor,dovoze_files,dovoze_screen|platform/host/host_pc.h|refused"
  "dovoze_installer|dovoze_editor,dovoze_files,dovoze_screen|platform/sim/sim_pc.h|refused"
  "dovoze_files||platform/dos_environment.h|refused"
  "dovoze_installer|dovoze_editor,dovoze_files,dovoze_screen|platform/real_pc.h|refused"
  "dovoze_host|dovoze_platform|platform/real_pc.h|ok"
  "dovoze_host|dovoze_platform|platform/host/key_decoder.h|ok"
  "dovoze_host|dovoze_platform|platform/dos_environment.h|ok"
  "dovoze_host|dovoze_platform|screen/screen.h|refused"
  "dovoze_host|dovoze_platform|installer/program.h|refused"
  "dovoze_host|dovoze_platform|platform/win/console.h|refused"
  "dovoze_sim||platform/sim/sim_pc.h|ok"
  "dovoze_sim||platform/host/host_pc.h|refused"
)

set(source ${CMAKE_CURRENT_BINARY_DIR}/layer_check.cpp)
set(failures 0)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 library)
  list(GET fields 1 linked)
  list(GET fields 2 header)
  list(GET fields 3 expected)
  string(REPLACE "," ";" linked "${linked}")
  set(flags -I${LAYERS}/${library})
  foreach(other ${linked})
    list(APPEND flags -I${LAYERS}/${other})
  endforeach()
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${source}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    set(found ok)
  else()
    set(found refused)
  endif()
  if(NOT found STREQUAL expected)
    message(SEND_ERROR "${library} including ${header}: expected ${expected}, found ${found}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
list(LENGTH cases total)
message(STATUS "${total} includes checked, ${failures} not as expected")
