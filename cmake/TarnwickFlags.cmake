# One INTERFACE target carries the flags every Tarnwick target shares, so that no target can drift from them.
add_library(tarnwick_flags INTERFACE)
target_compile_features(tarnwick_flags INTERFACE cxx_std_20)
target_compile_options(tarnwick_flags INTERFACE -Wall -Wextra -Wpedantic)
if(TARNWICK_WERROR)
    target_compile_options(tarnwick_flags INTERFACE -Werror)
endif()
target_compile_definitions(tarnwick_flags INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_FOREACH
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_KEYWORDS
    QT_USE_QSTRINGBUILDER
)
