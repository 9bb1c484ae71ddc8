function(sfx_warnings target)
  # -Wshadow: a name that hides another reads as the other one.
  # -Wmissing-declarations: a procedure with external linkage that no header declares is
  # either meant to be file-local or out of step with its header.
  # -Wundef: an unknown macro in #if would silently count as 0.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wmissing-declarations -Wundef)
  if(SFX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
