# One interface target carries the project's warning flags; every target links it.
add_library(kvaros_warnings INTERFACE)
target_compile_options(kvaros_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Wdouble-promotion
    $<$<BOOL:${KVAROS_WERROR}>:-Werror>)
