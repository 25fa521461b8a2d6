# varek_separate_debug_info(TARGET): in optimised builds, the executable is
# stripped of its debug data and symbols as soon as it is linked, and they
# go to TARGET's file name plus ".debug" beside it. The executable names
# that file (a .gnu_debuglink section with its CRC), so a debugger finds it,
# and addr2line reads a crash address against it (README, "Reading a crash
# address"). Being built from the same objects, the debug file is as
# reproducible as the executable, which it must be: its CRC is part of it.
function(varek_separate_debug_info target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  # objcopy writes the time of the copy into a PE header, unless this
  # variable names another: zero, as the linker leaves it.
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
            $<TARGET_FILE:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
