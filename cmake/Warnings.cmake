# Our own targets compile with these warnings; third-party code never passes
# through here. CORVELIN_WERROR (on in the presets and the test command) makes
# them errors; it is off by default, so a build with another compiler or other
# flags than ours still completes.
function(corvelin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                           $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
  if(CORVELIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
