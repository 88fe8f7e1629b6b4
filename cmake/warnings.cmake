# One warning set for every target, native and MinGW alike; warnings are errors.
function(kel_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Werror)
endfunction()
